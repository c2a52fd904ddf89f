// The light effects: their stored blocks (the coloured light in both versions) read
// from fixtures written from their layouts and written back, and their flicker.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/light_effects.h"
#include "effects_test_util.h"

using namespace fx_test;

namespace {

// The 70 and the 2 are the light's own fields, multiplier and flicker mode; FxBase then appends
// the base fields in base version 4. Each call builds a fresh block, so a test can read one and
// compare the written bytes with another.
ByteBuilder LightBlock() {
    ByteBuilder b;
    b.block("QS_LightFX", 1).u32(70).i32(2);
    return FxBase(b, 4);
}

// The version changes only the header: both versions store the same fields in the same order, so
// any difference after reading comes from the upgrade. The colour keeps red in its lowest byte.
ByteBuilder ColourLightBlock(std::uint32_t version, std::int32_t blendMode) {
    ByteBuilder b;
    b.block("QS_LightFX_II", version).u32(80).i32(3).i32(blendMode).u32(0x000000FF);
    return FxBase(b, 4);
}

}  // namespace

TEST(LightBlock, ReadsAndWritesEveryField) {
    // Starts at 1 so that the check for 0 passes only if ReadItem really stored the count of
    // unread bytes.
    size_t left = 1;
    auto fx = ReadItem<QS_LightFX>(LightBlock(), &left);
    ASSERT_TRUE(fx);
    EXPECT_EQ(left, 0u);
    EXPECT_FLOAT_EQ(fx->multiplier.Result(), 0.7f);
    EXPECT_EQ(fx->flickerMode.Get(), 2);
    EXPECT_EQ(fx->speed.Get(), 75u);
    EXPECT_EQ(fx->effectFile.Stamp(), 210);
    ExpectWritesTheStoredLayout(*fx, LightBlock());
    ExpectCutsFail<QS_LightFX>(LightBlock());
    QS_LightFX d;
    // A fresh light has stamp 76 and multiplier 0.4 where the fixture gives 210 and 0.7, so the
    // checks above cannot pass on untouched defaults.
    EXPECT_EQ(d.effectFile.Stamp(), 76);
    EXPECT_FLOAT_EQ(d.multiplier.Result(), 0.4f);
    EXPECT_FLOAT_EQ(d.speed.Result(), 40.0f);
    EXPECT_EQ(d.timing.flags & 1u, 1u);
    EXPECT_EQ(d.tag, 1);
}

TEST(ColourLightBlock, BothVersionsAndTheUpgradeOfTheOlder) {
    struct Case {
        std::uint32_t version;
        std::int32_t storedMode, mode;
        std::int64_t effectStamp;
    };
    // Version 1 takes the library's coloured light and its mode 3 is the sum.
    const Case cases[] = {{2, 3, 3, 210}, {1, 3, 4, 190}, {1, 1, 1, 190}, {2, 4, 4, 210}};
    // For {1, 3, 4, 190} the stored mode 3 becomes 4 and the stamp 190 replaces the 210 that the
    // same block yields as version 2; {1, 1, 1, 190} shows that mode 1 keeps its number.
    for (const Case& c : cases) {
        size_t left = 1;
        auto fx = ReadItem<QS_LightFX_II>(ColourLightBlock(c.version, c.storedMode), &left);
        ASSERT_TRUE(fx) << c.version;
        EXPECT_EQ(left, 0u);
        EXPECT_FLOAT_EQ(fx->multiplier.Result(), 0.8f);
        EXPECT_EQ(fx->flickerMode.Get(), 3);
        EXPECT_EQ(fx->blendMode.Get(), c.mode) << c.version << " " << c.storedMode;
        EXPECT_EQ(fx->color.Get(), 0x000000FFu);
        EXPECT_EQ(fx->effectFile.Stamp(), c.effectStamp) << c.version;
        EXPECT_EQ(fx->effectFile.Path(), u"Parvenna.dll");
    }
    // Only version 2 can be compared with its own fixture, because a version 1 block is not
    // written back as version 1.
    auto current = ReadItem<QS_LightFX_II>(ColourLightBlock(2, 3));
    ASSERT_TRUE(current);
    ExpectWritesTheStoredLayout(*current, ColourLightBlock(2, 3));
    ExpectCutsFail<QS_LightFX_II>(ColourLightBlock(2, 3));
    // An upgraded block is written as the current version with what it became.
    auto old = ReadItem<QS_LightFX_II>(ColourLightBlock(1, 3));
    ASSERT_TRUE(old);
    const std::vector<BYTE> written = Written(*old);
    ByteBuilder again;
    again.raw(written.data(), written.size());
    auto back = ReadItem<QS_LightFX_II>(again);
    ASSERT_TRUE(back);
    // The mode must not be renumbered a second time: 3 became 4 on the first read, and 4 under a
    // version 2 header stays 4.
    EXPECT_EQ(back->blendMode.Get(), 4);
    EXPECT_EQ(back->effectFile.Stamp(), 190);
}

TEST(LightFlicker, LevelsByMode) {
    const float top = 2.5f * 3.14159265f;   // sin(0.2 x phase) = 1
    struct Case {
        int mode;
        float phase;
        // A negative plain level means that the row does not check QS_LightFX.
        float plain, coloured;   // QS_LightFX, QS_LightFX_II
    };
    // The sine runs as 0.5 + 0.5 x sin(0.2 x phase), so 0.5 at phase 0 and 1 at top. The coloured
    // light has steady as its mode 0, which puts its sine and on/off one number higher than in the
    // plain light. The rows -3 and 7 cover modes outside the numbering.
    const Case cases[] = {
        {0, 0.0f, 0.5f, 1.0f},   // sine / steady
        {1, 0.0f, 0.0f, 0.5f},   // on/off exactly at 0.5 is off / sine
        {2, 0.0f, -1, 0.0f},     // noise / on/off
        {1, top, 1.0f, 1.0f},
        {-3, top, 1.0f, 1.0f},
        {7, 0.0f, -1, 1.0f},
    };
    for (const Case& c : cases) {
        QS_LightFX plain;
        QS_LightFX_II coloured;
        plain.flickerMode.Assign(c.mode);
        coloured.flickerMode.Assign(c.mode);
        plain.phase = coloured.phase = c.phase;
        if (c.plain >= 0) EXPECT_NEAR(plain.Flicker(), c.plain, 1e-5) << c.mode << " " << c.phase;
        EXPECT_NEAR(coloured.Flicker(), c.coloured, 1e-5) << c.mode << " " << c.phase;
    }
    // Noise stays a level.
    QS_LightFX_II noise;
    noise.flickerMode.Assign(3);
    // The bounds leave half a level of overshoot on either side of 0 to 1, so the noise need not
    // be clamped to pass.
    for (float p = 0.0f; p < 50.0f; p += 0.7f) {
        noise.phase = p;
        const float k = noise.Flicker();
        EXPECT_TRUE(std::isfinite(k));
        EXPECT_GE(k, -0.5f);
        EXPECT_LE(k, 1.5f);
    }
}

TEST(ColourLight, OnlyBlendingModesAskForTheFrame) {
    QS_LightFX_II fx;
    fx.fullFrame.Assign(1);
    // With the full frame on throughout, the answer depends on the blend mode alone. Mode 5 still
    // asks for the copy although it has no technique.
    for (int mode : {-1, 0, 1, 4, 5}) {
        fx.blendMode.Assign(mode);
        EXPECT_EQ(fx.NeedsBackgroundCopy(), mode > 0) << mode;
    }
    EXPECT_STREQ(LightBlendTechnique(3), "Linear_Dodge");
    EXPECT_EQ(LightBlendTechnique(5), nullptr);
    EXPECT_EQ(LightBlendTechnique(-1), nullptr);
}
