// The light effects with the library's effects: the constants and techniques they
// set per frame, and their pixels over the whole picture at two times.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/light_effects.h"
#include "effects_test_util.h"
#include "gl_fixture.h"
#include "support/recording_renderer.h"

using namespace fx_test;

namespace {

// The -999 fill makes a constant that was not read stand out in the failure. The vector has count
// elements even when the name is missing, so callers may index it straight away. EXPECT is used
// because ASSERT needs a function that returns void.
std::vector<float> Floats(ID3DXEffect* e, const char* name, UINT count) {
    std::vector<float> v(count, -999.0f);
    D3DXHANDLE h = e->GetParameterByName(nullptr, name);
    EXPECT_TRUE(h) << name;
    if (h) e->GetFloatArray(h, v.data(), count);
    return v;
}

// Without a current timeline the effect counts as fully on, hence 1. Read it after Update and
// Draw, so that it is the value the constants were set with.
float Timeline(QS_BrushObj& brush) {
    const KZI_Timing* timeline = brush.Effect()->timing.CurrentTimeline();
    return timeline ? timeline->GetValue() : 1.0f;
}

// Frame pixels are packed with red on top, so 0xC02010 gives 192, 32 and 16. The light's own
// colour field is the other way round, with red in the lowest byte.
int Red(std::uint32_t c) { return int((c >> 16) & 0xFF); }
int Green(std::uint32_t c) { return int((c >> 8) & 0xFF); }
int Blue(std::uint32_t c) { return int(c & 0xFF); }

const std::pair<int, int> kPoints[] = {{2, 2}, {64, 64}, {125, 10}, {30, 120}};

}  // namespace

TEST_F(LightTest, FlickeringLightConstants) {
    struct Case {
        int fullFrame, flickerMode;
        float level;   // at phase 0
        const char* technique;
    };
    const Case cases[] = {{0, 0, 0.5f, "Main"}, {1, 0, 0.5f, "MainFX"}, {0, 1, 0.0f, "Main"}};
    // The full frame setting picks the technique and the flicker mode the level. At phase 0 the
    // sine gives 0.5, so the multiplier is 0.4 x 0.5 = 0.2 times the timeline; on/off gives 0.
    for (const Case& c : cases) {
        QS_LightFX fx;
        fx.fullFrame.Assign(c.fullFrame);
        fx.flickerMode.Assign(c.flickerMode);
        // The brush works on a clone, so fx only supplies the settings.
        QS_BrushObj brush(static_cast<QS_FX_Constructor*>(fx.Clone()));
        ID3DXEffect* e = brush.Effect()->effect.Get();
        ASSERT_TRUE(e) << "the library's light effect did not compile";
        RecordingRenderer renderer;
        renderer.imageWidth = 1024;
        renderer.imageHeight = 768;
        // Time 0 keeps the phase at 0, which the expected levels depend on; Draw then sets the
        // constants that are read below.
        brush.Update(0.0f);
        brush.Draw(renderer);
        ASSERT_EQ(renderer.Ops(), std::vector<std::string>{"DrawWithEffect"});
        EXPECT_EQ(renderer.calls[0].technique, e->GetTechniqueByName(c.technique));
        EXPECT_NEAR(Floats(e, "multiplier", 1)[0], Timeline(brush) * 0.4f * c.level, 1e-6) << c.flickerMode;
        // Width over height of the recorded picture: 1024 / 768 = 4/3.
        EXPECT_NEAR(Floats(e, "Scale", 2)[0], 4.0f / 3.0f, 1e-5);
    }
    EXPECT_EQ(QS_BrushObj(static_cast<QS_FX_Constructor*>(QS_LightFX().Clone())).NeedsBackgroundCopy(), 0);
}

TEST_F(LightTest, ColouredLightConstantsAndTechniques) {
    // Indexed by blend mode, so the order here is the numbering of the current version.
    const char* const techniques[] = {"Blend_Normal", "Blend_Screen", "Blend_ColorDodge", "Linear_Dodge", "Blend_Sum"};
    ID3DXEffect* shared = nullptr;
    for (int mode = 0; mode < 5; ++mode) {
        QS_LightFX_II fx;
        // The technique names below are looked up in this effect, not in the one a fresh coloured
        // light starts with.
        fx.effectFile = QS_HLSLEffectFile(QS_LightFX_II::kOlderScenesEffectId, u"Parvenna.dll");
        fx.blendMode.Assign(mode);
        fx.multiplier.Set(50);
        fx.color.Assign(0x000000FF);
        QS_BrushObj brush(static_cast<QS_FX_Constructor*>(fx.Clone()));
        ID3DXEffect* e = brush.Effect()->effect.Get();
        ASSERT_TRUE(e) << "the library's coloured light did not compile";
        // The pointer holds no reference of its own: the checks after the loop need the compiled
        // effect to outlive the brush that ends with each pass.
        shared = e;
        RecordingRenderer renderer;
        brush.Update(0.0f);
        brush.Draw(renderer);
        ASSERT_EQ(renderer.Ops(), std::vector<std::string>{"DrawWithEffect"}) << mode;
        EXPECT_EQ(renderer.calls[0].technique, e->GetTechniqueByName(techniques[mode])) << mode;
        // The low byte 0xFF of the colour arrives as red 1.0 in the first element; the fourth
        // carries the strength, 50 x 0.01 = 0.5 times the timeline.
        const std::vector<float> blend = Floats(e, "BlendColor", 4);
        EXPECT_FLOAT_EQ(blend[0], 1.0f);
        EXPECT_FLOAT_EQ(blend[1], 0.0f);
        EXPECT_FLOAT_EQ(blend[2], 0.0f);
        EXPECT_NEAR(blend[3], 0.5f * Timeline(brush), 1e-6);   // steady
        EXPECT_EQ(brush.NeedsBackgroundCopy(), mode > 0 ? 1 : 0);
    }
    // A blend mode without a technique draws nothing rather than with the last one.
    ASSERT_TRUE(shared);
    // Taken after the loop, so it is the technique left by the last mode drawn. The brushes below
    // use the same effect, and any technique they set would show here.
    const D3DXHANDLE last = shared->GetCurrentTechnique();
    // One past the last mode, one below the first and one far outside.
    for (int mode : {5, -1, 1000}) {
        QS_LightFX_II fx;
        fx.effectFile = QS_HLSLEffectFile(QS_LightFX_II::kOlderScenesEffectId, u"Parvenna.dll");
        fx.blendMode.Assign(mode);
        QS_BrushObj brush(static_cast<QS_FX_Constructor*>(fx.Clone()));
        RecordingRenderer renderer;
        brush.Draw(renderer);
        EXPECT_TRUE(renderer.calls.empty()) << mode;
        EXPECT_EQ(shared->GetCurrentTechnique(), last);
    }
}

TEST_F(LightTest, FlickeringLightBrightensTheWholePictureInBothModes) {
    for (int fullFrame : {0, 1}) {
        SCOPED_TRACE(fullFrame);
        auto* fx = new QS_LightFX();
        fx->multiplier.Set(100);
        fx->flickerMode.Assign(0);
        fx->fullFrame.Assign(fullFrame);
        MakeShow({fx});
        // The sine may be near its low point at one of the two times, so a visible change is asked
        // of at least one frame, not of both.
        int brighter = 0;
        for (float t : {0.4f, 1.0f}) {
            const auto frame = FrameAt(t);
            // The first point is the reference for its frame: the light has no shape, so the other
            // points must match it within 2.
            const std::uint32_t first = At(frame, kPoints[0].first, kPoints[0].second);
            for (auto [x, y] : kPoints) {
                const std::uint32_t c = At(frame, x, y);
                EXPECT_TRUE(Near(c, first, 2)) << x << "," << y << " " << std::hex << c;   // the whole picture alike
                // The light may only add; the 2 allows for rounding.
                EXPECT_GE(Red(c) + 2, Red(kPicture));
                EXPECT_GE(Blue(c) + 2, Blue(kPicture));
            }
            if (!Near(first, kPicture, 3)) ++brighter;
        }
        EXPECT_GT(brighter, 0);
    }
}

TEST_F(LightTest, ColouredLightTintsTheWholePicture) {
    // Mode 0 blends without the background copy and mode 4 is the sum that needs it, so both ways
    // of drawing are covered.
    for (int mode : {0, 4}) {
        SCOPED_TRACE(mode);
        auto* fx = new QS_LightFX_II();
        fx->effectFile = QS_HLSLEffectFile(QS_LightFX_II::kOlderScenesEffectId, u"Parvenna.dll");
        fx->blendMode.Assign(mode);
        fx->multiplier.Set(100);
        fx->color.Assign(0x000000FF);   // red
        MakeShow({fx});
        for (float t : {0.4f, 1.0f}) {
            const auto frame = FrameAt(t);
            for (auto [x, y] : kPoints) {
                const std::uint32_t c = At(frame, x, y);
                // The margin of 8 is well above the rounding allowed elsewhere, so the tint has to
                // be a real one at both times.
                EXPECT_GT(Red(c), Red(kPicture) + 8) << x << "," << y << " " << std::hex << c;
                // The sum adds red only; the plain blend moves towards red.
                if (mode == 4) {
                    EXPECT_NEAR(Green(c), Green(kPicture), 3);
                    EXPECT_NEAR(Blue(c), Blue(kPicture), 3);
                } else {
                    // Moving towards pure red can only lower green, by an amount that varies with
                    // the timeline, so only the upper side is bounded.
                    EXPECT_LE(Green(c), Green(kPicture) + 2);
                }
            }
        }
    }
}
