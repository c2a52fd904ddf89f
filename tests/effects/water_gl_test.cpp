// The underwater, waves and water effects with the library's effects: the constants
// they set per frame, and their pixels over a picture of two halves in both modes.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/water_effects.h"
#include "effects_test_util.h"
#include "gl_fixture.h"
#include "support/recording_renderer.h"

using namespace fx_test;

namespace {

// Draws the three water effects with the library's shaders and checks them in two ways. The
// constant tests wrap a clone of the settings in a brush, run one frame against a recording
// renderer through DrawOnce and read the values back from the effect by name. The pixel tests show
// a picture of two flat halves and compare two frames, where a displacement can be seen along the
// seam and nowhere else. The expected constants follow from the default settings and the 1024 x
// 768 picture size.
std::vector<float> Floats(ID3DXEffect* e, const char* name, UINT count) {
    // Filled with a value that no check expects, so a parameter that is missing or not written
    // fails the comparison instead of passing as zero.
    std::vector<float> v(count, -999.0f);
    D3DXHANDLE h = e->GetParameterByName(nullptr, name);
    EXPECT_TRUE(h) << name;
    if (h) e->GetFloatArray(h, v.data(), count);
    return v;
}

void ExpectFloats(ID3DXEffect* e, const char* name, std::initializer_list<float> want, float tolerance = 1e-4f) {
    const std::vector<float> got = Floats(e, name, UINT(want.size()));
    size_t i = 0;
    for (float w : want) {
        EXPECT_NEAR(got[i], w, tolerance) << name << "[" << i << "]";
        ++i;
    }
}

// One frame of the effect against a recording renderer of a 1024 x 768 picture.
ID3DXEffect* DrawOnce(QS_BrushObj& brush, float t) {
    // A plain pointer into the brush's effect: it is good for as long as the brush lives, and the
    // callers keep the brush until their last check.
    ID3DXEffect* e = brush.Effect()->effect.Get();
    EXPECT_TRUE(e) << "the library's effect did not compile";
    if (!e) return nullptr;
    RecordingRenderer renderer;
    renderer.imageWidth = 1024;
    renderer.imageHeight = 768;
    // Update must come before Draw, since it moves the clock that the time constants are computed
    // from. The argument is the clock's reading, not a step.
    brush.Update(t);
    brush.Draw(renderer);
    EXPECT_EQ(renderer.Ops(), std::vector<std::string>{"DrawWithEffect"});
    return e;
}

constexpr std::uint32_t kLeft = 0x208040, kRight = 0xC02010;

class WaterTest : public LightTest {
protected:
    void UseHalvesPicture() { UsePicture(HalvesBmp(256, 256, kLeft, kRight)); }
    // Along the seam at x = 64 the halves are displaced; far from it the picture stays.
    void ExpectTheSeamMovesAndTheRestStays(QS_FX_Constructor* fx) {
        MakeShow({fx});
        const auto first = FrameAt(0.3f);
        const auto second = FrameAt(0.7f);
        // The first count shows that the picture changes with time, the second that the first
        // frame is already displaced. Of the 60 x 17 = 1020 sampled pixels, more than 20 must pass
        // each test.
        int moved = 0, bent = 0;
        for (int y = 4; y < 124; y += 2)
            for (int x = 56; x <= 72; ++x) {
                if (!Near(At(first, x, y), At(second, x, y), 4)) ++moved;
                const std::uint32_t straight = x < 64 ? kLeft : kRight;
                if (!Near(At(first, x, y), straight, 4)) ++bent;
            }
        EXPECT_GT(moved, 20);
        EXPECT_GT(bent, 20);
        // These points lie 44 pixels or more from the seam, inside a flat colour, so a small
        // displacement fetches the same colour again.
        for (auto [x, y] : {std::pair{8, 8}, std::pair{20, 100}, std::pair{110, 20}, std::pair{120, 120}}) {
            const std::uint32_t straight = x < 64 ? kLeft : kRight;
            EXPECT_TRUE(Near(At(first, x, y), straight, 4)) << x << "," << y << " " << std::hex << At(first, x, y);
            EXPECT_TRUE(Near(At(second, x, y), straight, 4)) << x << "," << y << " " << std::hex << At(second, x, y);
        }
    }
};

}  // namespace

TEST_F(WaterTest, UnderwaterConstantsPerFrame) {
    QS_UnderwaterFX fx;
    QS_BrushObj brush(static_cast<QS_FX_Constructor*>(fx.Clone()));
    ID3DXEffect* e = DrawOnce(brush, 0.0f);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetCurrentTechnique(), e->GetTechniqueByName("Main"));
    // The default wavelength 0.101 gives 1 / 0.101 = 9.90099, and x is that times the aspect 1024
    // / 768, which is 13.2013.
    ExpectFloats(e, "frequency", {13.2013f, 9.90099f});
    ExpectFloats(e, "amplitude", {0.00625f});
    ExpectFloats(e, "time", {0.0f});
    ExpectFloats(e, "Scale", {4.0f / 3.0f, 1.0f});
    // Speed 25: 0.2 s of clock is a phase of 5, "time" 0.4.
    DrawOnce(brush, 0.2f);
    ExpectFloats(e, "time", {0.4f});
}

TEST_F(WaterTest, WavesConstantsPerFrame) {
    struct Case {
        unsigned angle;
        int normalFlag;
        std::initializer_list<float> direction, normal;
    };
    // The shader gets minus the setting's direction: angle 0 points along (1, 0) and is sent as
    // (-1, 0). The normal is sent with its sign unchanged.
    const Case cases[] = {{0, 0, {-1, 0}, {0, 1}}, {0, 1, {-1, 0}, {-1, 0}}, {90, 0, {0, 1}, {1, 0}}};
    for (const Case& c : cases) {
        QS_WavesFX fx;
        fx.angle.Set(c.angle);
        fx.normalFlag.Set(c.normalFlag);
        fx.fullFrame.Assign(1);
        QS_BrushObj brush(static_cast<QS_FX_Constructor*>(fx.Clone()));
        ID3DXEffect* e = DrawOnce(brush, 0.1f);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->GetCurrentTechnique(), e->GetTechniqueByName("MainFX"));
        ExpectFloats(e, "direction", c.direction);
        ExpectFloats(e, "direction_n", c.normal);
        ExpectFloats(e, "frequency", {1.0f / 0.026f}, 1e-3f);
        ExpectFloats(e, "time", {0.2f});   // 0.1 s at speed 25, times 0.08
        // The amplitude is scaled by the current timeline's value, so the expected number is
        // worked out from the same timeline; without one the factor is 1.
        const KZI_Timing* timeline = brush.Effect()->timing.CurrentTimeline();
        ExpectFloats(e, "amplitude", {(timeline ? timeline->GetValue() : 1.0f) * 0.0125f});
    }
}

TEST_F(WaterTest, WaterConstantsPerFrame) {
    QS_WaterFX fx;
    QS_BrushObj brush(static_cast<QS_FX_Constructor*>(fx.Clone()));
    ID3DXEffect* e = DrawOnce(brush, 0.0f);
    ASSERT_TRUE(e);
    const float c = std::cos(40 * 3.14159265f / 180), s = std::sin(40 * 3.14159265f / 180);
    ExpectFloats(e, "BampTrans", {0.02f, 0, 0, 0.02f});
    // -0.998 is the default surface factor 0.002 minus 1, and the middle value of P2 is
    // WaterSurfaceCurve(0.002).
    ExpectFloats(e, "P1", {-0.998f, -1, -0.998f});
    ExpectFloats(e, "P2", {1, 1.03267f, 1});
    ExpectFloats(e, "Time", {0});
    // 45.4545 is half of 1 / 0.011, the default wave length.
    ExpectFloats(e, "Direction1", {c * -45.4545f, s * -45.4545f}, 1e-3f);
    ExpectFloats(e, "Direction2", {c * -0.0025f, s * -0.0025f});
    ExpectFloats(e, "Shadows", {0});
    // The vector (1, 2, 0) brought to length one: 1 / sqrt(5) and 2 / sqrt(5).
    ExpectFloats(e, "Vhalf", {0.447214f, 0.894427f, 0});
    ExpectFloats(e, "Color", {1, 1, 1});
    // The aspect 4 / 3 and 1, each divided by the default mask scale 0.6.
    ExpectFloats(e, "Scale", {4.0f / 3.0f / 0.6f, 1.0f / 0.6f});
    EXPECT_TRUE(brush.Effect()->effect);
    IDirect3DBaseTexture9* bump = nullptr;
    e->GetTexture(e->GetParameterByName(nullptr, "BumpMap"), &bump);
    EXPECT_TRUE(bump) << "the library's bump picture";
    // GetTexture handed out a reference of its own, which has to be given back here.
    if (bump) bump->Release();
    DrawOnce(brush, 0.1f);
    ExpectFloats(e, "Time", {0.2f});

    // Surface factors at the curve's pole and past it still give finite constants.
    for (unsigned raw : {0u, 10000u, 20001u}) {
        // The brush draws its clone, so the change is made there; setting it on fx would not reach
        // the constants.
        static_cast<QS_WaterFX*>(brush.Effect())->surfaceFactor.Set(raw);
        DrawOnce(brush, 0.2f);
        for (float f : Floats(e, "P2", 3)) EXPECT_TRUE(std::isfinite(f)) << raw;
    }
}

TEST_F(WaterTest, UnderwaterWobblesTheWholePictureInBothModes) {
    UseHalvesPicture();
    for (int fullFrame : {0, 1}) {
        SCOPED_TRACE(fullFrame);
        // A slower wobble of about a screen pixel and a half.
        auto* fx = new QS_UnderwaterFX();
        // 100 / 8000 = 0.0125 of a screen 128 pixels wide is 1.6 pixels.
        fx->amplitude.Set(100);
        fx->speed.Set(2);
        fx->fullFrame.Assign(fullFrame);
        // The underwater effect has no scene class; a slide holds it as any item.
        ExpectTheSeamMovesAndTheRestStays(fx);
    }
}

TEST_F(WaterTest, WavesRunAcrossTheWholePictureInBothModes) {
    UseHalvesPicture();
    for (int fullFrame : {0, 1}) {
        SCOPED_TRACE(fullFrame);
        auto* fx = new QS_WavesFX();
        // The seam runs up and down, so a push sideways is needed to bend it; a push along y would
        // slide each half over itself and show nothing.
        fx->angle.Set(90);          // running down the picture, pushing sideways
        fx->amplitude.Set(80);      // 0.02 of the picture
        fx->timing.timeMode.Load(0);
        fx->fullFrame.Assign(fullFrame);
        ExpectTheSeamMovesAndTheRestStays(fx);
    }
}

TEST_F(WaterTest, WaterMovesOverTheWholePictureInBothModes) {
    UseHalvesPicture();
    for (int fullFrame : {0, 1}) {
        SCOPED_TRACE(fullFrame);
        auto* fx = new QS_WaterFX();
        fx->bumpAmount.Set(200);
        fx->fullFrame.Assign(fullFrame);
        ExpectTheSeamMovesAndTheRestStays(fx);
    }
}
