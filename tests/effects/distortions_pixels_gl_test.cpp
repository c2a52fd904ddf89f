// The distortions, clouds, day to night, flows and heat shimmer drawn on the headless
// device over a picture of four coloured quarters: read back at chosen points at two
// times, with the centre, line or region where the settings put it.
#include <gtest/gtest.h>

#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "effects/central_distortions.h"
#include "effects/cloud_fx.h"
#include "effects/day_to_night.h"
#include "effects/heat_distortion.h"
#include "effects/line_distortions.h"
#include "effects/quillfin_flows.h"
#include "effects_test_util.h"
#include "gl_fixture.h"

using namespace fx_test;

namespace {

// The quarters of the 256 x 256 picture: top left, top right, bottom left, bottom right.
constexpr std::uint32_t kA = 0x208040, kB = 0xC02010, kC = 0x1030C0, kD = 0xE0E020;

std::vector<BYTE> QuartersBmp() {
    std::vector<BYTE> b = SolidBmp(256, 256, kA);
    const int row = 256 * 3;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Bottom-up rows: stored row 0 is the picture's last.
            const bool top = y >= 128, left = x < 128;
            const std::uint32_t c = top ? (left ? kA : kB) : (left ? kC : kD);
            BYTE* p = &b[54 + size_t(y) * row + size_t(x) * 3];
            p[0] = BYTE(c), p[1] = BYTE(c >> 8), p[2] = BYTE(c >> 16);
        }
    return b;
}

class DistortionPixelTest : public LightTest {
public:
    void SetUp() override {
        LightTest::SetUp();
        UsePicture(QuartersBmp());
    }
    QS_DocResManager& Document() { return *document_; }
    void UseSceneEffect(QS_FX_Constructor& fx, const std::string& name) {
        std::ifstream in(std::string(ORVESSA_SOURCE_DIR) + "/resources/scene-effects/" + name + ".fx", std::ios::binary);
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(bytes.empty()) << name;
        EmbeddedFileRecord record(Utf8ToWide(name + ".fx"));
        record.SetData(bytes.data(), bytes.size());
        const QS_FileLink3 link(record);
        document_->Tables().embeddedFiles[link.Key()] = {record};
        fx.effectFile.AssignValue(link.Path(), link.Stamp());
    }
    // Region corners in picture pixels.
    static void Place(QS_FX_Constructor& fx, float x0, float y0, float x1, float y1) {
        fx.region.corners[0].Load(D3DXVECTOR3(x0, y0, 0));
        fx.region.corners[1].Load(D3DXVECTOR3(x1, y0, 0));
        fx.region.corners[2].Load(D3DXVECTOR3(x0, y1, 0));
        fx.region.corners[3].Load(D3DXVECTOR3(x1, y1, 0));
    }
    // Frames a tenth of a second apart up to t, so that no step is cut short.
    std::vector<std::uint32_t> FramesTo(float t) {
        std::vector<std::uint32_t> frame;
        for (int k = 1; float(k) * 0.1f <= t + 1e-4f; ++k) frame = FrameAt(float(k) * 0.1f);
        return frame;
    }
};

}  // namespace

namespace {

struct Point {
    int x, y;
    std::uint32_t colour;
};

// Blends of two quarters' colours, a of the first.
std::uint32_t Mix(std::uint32_t p, std::uint32_t q, float a) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const float v = float((p >> shift) & 0xFF) * a + float((q >> shift) & 0xFF) * (1.0f - a);
        out |= std::uint32_t(v + 0.5f) << shift;
    }
    return out;
}

struct PixelCase {
    const char* what;
    std::function<QS_FX_Constructor*(DistortionPixelTest&)> make;
    std::vector<int> modes;            // the full-frame settings drawn
    float times[2];
    std::vector<Point> at[2];          // read back at each time (screen pixels)
    std::vector<std::pair<int, int>> moving;   // points whose colour changes between the times
    std::vector<std::pair<int, int>> blends;   // points showing the upper quarters blended, at both times
};

// Strictly between the two upper quarters, each channel by the same share.
bool BlendOfUpperQuarters(std::uint32_t c) {
    const float a = (float((kB >> 16) & 0xFF) - float((c >> 16) & 0xFF)) / float(((kB >> 16) & 0xFF) - ((kA >> 16) & 0xFF));
    return a > 0.05f && a < 0.95f && Near(c, Mix(kA, kB, a), 6);
}

}  // namespace

// Screen pixels are half the picture's: the seams lie at 64 across and down.
TEST_F(DistortionPixelTest, EachEffectDistortsWhereItsSettingsSay) {
    const std::vector<PixelCase> cases = {
        {"expand about (96, 96)",
         [](DistortionPixelTest&) {
             auto* fx = new QS_ExpandFX();
             fx->center.Load(D3DXVECTOR3(96, 96, 0));
             fx->expansion.Set(150);
             return fx;
         },
         {0, 1}, {0.4f, 0.8f},
         // Beside the centre the seams are pushed away from it; far off nothing moves.
         {{{48, 48, kA}, {68, 48, kA}, {48, 68, kA}, {120, 120, kD}, {10, 120, kC}},
          {{48, 48, kA}, {68, 48, kA}, {48, 68, kA}, {120, 120, kD}, {10, 120, kC}}},
         {}},
        {"radial waves from (96, 96)",
         [](DistortionPixelTest&) {
             auto* fx = new QS_RadialWaveFX();
             fx->center.Load(D3DXVECTOR3(96, 96, 0));
             fx->amplitude.Set(400);
             return fx;
         },
         {0, 1}, {0.4f, 0.8f},
         // The centre itself never moves; the rings run along the seams.
         {{{48, 48, kA}, {110, 110, kD}, {20, 20, kA}}, {{48, 48, kA}, {110, 110, kD}, {20, 20, kA}}},
         {{64, 20}, {64, 30}, {64, 40}, {64, 50}, {64, 60}, {64, 70}, {64, 80}, {64, 90}, {64, 100}, {64, 110}}},
        {"rotation about (96, 96)",
         [](DistortionPixelTest& t) {
             auto* fx = new QS_RotationFX();
             t.UseSceneEffect(*fx, "rotation");
             fx->center.Load(D3DXVECTOR3(96, 96, 0));
             fx->speed.Set(400);   // 2 radians a second
             return fx;
         },
         {0, 1}, {0.4f, 0.8f},
         // A point right of the centre shows what lies 0.8 and then 1.6 radians round.
         {{{48, 48, kA}, {100, 48, kD}}, {{48, 48, kA}, {100, 48, kC}}},
         {{100, 48}}},
        {"bend of the region about (128, 128)",
         [](DistortionPixelTest& t) {
             auto* fx = new QS_BendFX();
             t.UseSceneEffect(*fx, "bend");
             fx->center.Load(D3DXVECTOR3(128, 128, 0));
             Place(*fx, 64, 64, 192, 192);
             fx->motionMode.Assign(1);
             fx->angleA.Set(400);   // 0.8 radians
             return fx;
         },
         {0}, {0.4f, 0.8f},
         // Inside, the upper left quarter shows the upper right; outside nothing moves.
         {{{56, 40, kB}, {10, 10, kA}, {60, 10, kA}, {120, 70, kD}},
          {{56, 40, kB}, {10, 10, kA}, {60, 10, kA}, {120, 70, kD}}},
         {}},
        {"clouds over the upper half",
         [](DistortionPixelTest& t) {
             auto* fx = new QS_CloudFX();
             t.UseSceneEffect(*fx, "clouds");
             // Corner 2 below corner 1, corner 3 to its right, as the clouds take them.
             Place(*fx, 0, 0, 256, 128);
             std::swap(fx->region.corners[1].Ref(), fx->region.corners[2].Ref());
             const std::vector<BYTE> grey = SolidBmp(16, 16, 0x808080);
             EmbeddedFileRecord record(u"clouds.bmp");
             record.SetData(grey.data(), grey.size());
             fx->picture = t.Document().AddImageFile(record);
             fx->color1.Assign(0x000000FF);
             fx->color2.Assign(0x00FF0000);   // thick clouds are blue
             fx->density.Set(50);
             return fx;
         },
         {0}, {0.4f, 0.8f},
         {{{20, 20, 0x0000FF}, {100, 50, 0x0000FF}, {20, 100, kC}, {100, 100, kD}},
          {{20, 20, 0x0000FF}, {100, 50, 0x0000FF}, {20, 100, kC}, {100, 100, kD}}},
         {}},
        {"tilt about the level line through (64, 48) of the screen",
         [](DistortionPixelTest& t) {
             auto* fx = new QS_PerspectiveFX();
             t.UseSceneEffect(*fx, "perspective");
             fx->center.Load(D3DXVECTOR3(64, 48, 0));
             Place(*fx, 0, 0, 256, 256);
             fx->tiltA.Set(400);
             fx->depth.Set(1);
             return fx;
         },
         {0}, {0.4f, 0.8f},
         // Foreshortened towards the line: just below it the upper quarters show.
         {{{20, 48, kA}, {20, 56, kA}, {100, 56, kB}, {20, 100, kC}, {20, 20, kA}},
          {{20, 48, kA}, {20, 56, kA}, {100, 56, kB}, {20, 100, kC}, {20, 20, kA}}},
         {}},
        {"stretch away from the level line through (64, 48) of the screen",
         [](DistortionPixelTest& t) {
             auto* fx = new QS_StretchFX();
             t.UseSceneEffect(*fx, "stretch");
             fx->center.Load(D3DXVECTOR3(64, 48, 0));
             Place(*fx, 0, 0, 256, 256);
             fx->motionMode.Assign(1);
             fx->stretchA.Set(50);
             return fx;
         },
         {0}, {0.4f, 0.8f},
         {{{20, 72, kA}, {100, 72, kB}, {20, 110, kC}, {100, 110, kD}},
          {{20, 72, kA}, {100, 72, kB}, {20, 110, kC}, {100, 110, kD}}},
         {}},
        {"night over the left half",
         [](DistortionPixelTest& t) {
             auto* fx = new QS_DayToNight();
             t.UseSceneEffect(*fx, "day_to_night");
             Place(*fx, 0, 0, 128, 256);
             fx->multiplyColor.Assign(0x00804020);
             fx->softLightColor.alpha = 0.0f;
             return fx;
         },
         {0}, {0.4f, 0.8f},
         {{{20, 20, 0x042020}, {20, 100, 0x020C60}, {100, 20, kB}, {100, 100, kD}},
          {{20, 20, 0x042020}, {20, 100, 0x020C60}, {100, 20, kB}, {100, 100, kD}}},
         {}},
        {"night over the whole frame",
         [](DistortionPixelTest& t) {
             auto* fx = new QS_DayToNight();
             t.UseSceneEffect(*fx, "day_to_night");
             Place(*fx, 0, 0, 128, 256);
             fx->multiplyColor.Assign(0x00804020);
             fx->softLightColor.alpha = 0.0f;
             return fx;
         },
         {1}, {0.4f, 0.8f},
         {{{20, 20, 0x042020}, {100, 20, 0x180808}, {100, 100, 0x1C3810}},
          {{20, 20, 0x042020}, {100, 20, 0x180808}, {100, 100, 0x1C3810}}},
         {}},
        {"a flow to the right over the middle band",
         [](DistortionPixelTest& t) {
             auto* fx = new QS_QuillfinLinear();
             t.UseSceneEffect(*fx, "flow_linear");
             Place(*fx, 64, 0, 192, 256);
             fx->strength.Set(100);   // a fifth of the picture a cycle
             fx->speed.Set(20);       // 2 a second
             return fx;
         },
         {0}, {0.4f, 0.8f},
         // The upper left quarter flows on over the upper right, blended with the copy
         // half a cycle on; outside the band nothing moves.
         {{{10, 10, kA}, {120, 120, kD}}, {{10, 10, kA}, {120, 120, kD}}},
         {{74, 20}},
         {{74, 20}, {80, 30}}},
        {"a flow out of (128, 128)",
         [](DistortionPixelTest& t) {
             auto* fx = new QS_QuillfinRadial();
             t.UseSceneEffect(*fx, "flow_radial");
             fx->center.Load(D3DXVECTOR3(128, 128, 0));
             Place(*fx, 64, 64, 192, 192);
             fx->amplitude.Set(40);
             fx->amplitudeAxis.Assign(1);
             fx->speed.Set(20);
             return fx;
         },
         {0}, {0.4f, 0.8f},
         {{{10, 10, kA}, {120, 120, kD}, {40, 40, kA}}, {{10, 10, kA}, {120, 120, kD}, {40, 40, kA}}},
         {{60, 48}, {68, 48}, {60, 80}, {68, 80}}},
        {"a whirl about (128, 128)",
         [](DistortionPixelTest& t) {
             auto* fx = new QS_QuillfinVortical();
             t.UseSceneEffect(*fx, "flow_vortex");
             fx->center.Load(D3DXVECTOR3(128, 128, 0));
             Place(*fx, 64, 64, 192, 192);
             fx->amplitude.Set(40);
             fx->speed.Set(20);
             return fx;
         },
         {0}, {0.4f, 0.8f},
         {{{10, 10, kA}, {120, 120, kD}, {40, 40, kA}}, {{10, 10, kA}, {120, 120, kD}, {40, 40, kA}}},
         {{70, 40}, {58, 88}, {40, 58}, {88, 70}}},
        {"heat over the lower half",
         [](DistortionPixelTest& t) {
             auto* fx = new QS_HeatDistortion();
             t.UseSceneEffect(*fx, "heat_distortion");
             Place(*fx, 0, 128, 256, 256);
             fx->heatStrength.Set(2000);
             fx->scrollSpeed.Set(1000);
             return fx;
         },
         {0}, {0.4f, 0.8f},
         {{{62, 20, kA}, {66, 20, kB}, {30, 40, kA}}, {{62, 20, kA}, {66, 20, kB}, {30, 40, kA}}},
         {{64, 70}, {64, 80}, {64, 90}, {64, 100}, {64, 110}, {64, 120}}},
    };
    for (const PixelCase& c : cases)
        for (int fullFrame : c.modes) {
            SCOPED_TRACE(testing::Message() << c.what << ", full frame " << fullFrame);
            QS_FX_Constructor* fx = c.make(*this);
            fx->fullFrame.Assign(fullFrame);
            fx->timing.timeMode.Load(0);
            MakeShow({fx});
            const std::vector<std::uint32_t> first = FramesTo(c.times[0]);
            const std::vector<std::uint32_t> second = FramesTo(c.times[1]);
            for (int k = 0; k < 2; ++k)
                for (const Point& p : c.at[k])
                    EXPECT_TRUE(Near(At(k ? second : first, p.x, p.y), p.colour, 6))
                        << "at " << c.times[k] << " s, " << p.x << "," << p.y << ": " << std::hex
                        << At(k ? second : first, p.x, p.y) << " for " << p.colour;
            for (auto [x, y] : c.blends)
                for (const auto* frame : {&first, &second})
                    EXPECT_TRUE(BlendOfUpperQuarters(At(*frame, x, y))) << x << "," << y << ": " << std::hex << At(*frame, x, y);
            if (c.moving.empty()) continue;
            bool moved = false;
            for (auto [x, y] : c.moving) moved = moved || !Near(At(first, x, y), At(second, x, y), 8);
            EXPECT_TRUE(moved) << "nothing moved between the two times";
        }
}
