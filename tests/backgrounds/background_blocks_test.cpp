// The background lights' stored blocks in every version, read through the light registry
// from fixtures written from their layouts, and written back in the current version.
#include <gtest/gtest.h>

#include <cmath>

#include "background_fixtures.h"
#include "fuzz_seeds.h"
#include "backgrounds/flame_light.h"
#include "backgrounds/underwater_light.h"
#include "backgrounds/water_ring_light.h"

using namespace bg_test;

namespace {

// The bytes of a light's own fields: everything before its first embedded block.
std::vector<BYTE> Prefix(const std::vector<BYTE>& bytes, size_t n) {
    return std::vector<BYTE>(bytes.begin(), bytes.begin() + std::min(n, bytes.size()));
}

void ExpectLoadFailure(const ByteBuilder& b) {
    try {
        ReadLight<QS_2D_Light>(b);
        ADD_FAILURE() << "read";
    } catch (const HResultError& e) {
        EXPECT_EQ(e.code(), ORV_E_MEDIANOTFOUND);
    }
}

}  // namespace

// ---- flame ----------------------------------------------------------------------------------

TEST(FlameLightBlock, Version2EmbedsTheFire) {
    fx_test::ScopedDocument doc(640, 480);
    size_t left = 1;
    auto light = ReadLight<QS_FlameLight>(FlameBlock(2), &left);
    ASSERT_TRUE(light);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(light->flameOn.Get(), 1);
    EXPECT_EQ(light->heatHazeOn.Get(), 1);
    EXPECT_EQ(light->flameHeight.Get(), 40u);
    EXPECT_EQ(light->heatHaze.bumpImage.Path(), u"haze.png");
    EXPECT_EQ(light->heatHaze.bumpImage.Stamp(), 12);
    EXPECT_EQ(light->heatHaze.effectFile.Path(), u"haze.fx");
    EXPECT_EQ(light->heatHaze.effectFile.Stamp(), 13);
    EXPECT_EQ(light->heatHaze.speed.Get(), 80u);
    // The speed read takes effect at once (0.001 per raw step), as strength and bump scale do.
    EXPECT_FLOAT_EQ(light->heatHaze.speed.Factor(), 0.08f);
    EXPECT_FLOAT_EQ(light->heatHaze.strength.Result(), 0.06f);
    EXPECT_FLOAT_EQ(light->heatHaze.bumpScale.Result(), 1.0f - 0.009f * 70);
    EXPECT_EQ(light->fire.color1.Get(), 0x0000FF00u);
    EXPECT_EQ(light->fire.mode.Get(), 5);
    EXPECT_EQ(light->fire.patternImage.Path(), u"flame.png");
    EXPECT_EQ(light->fire.noiseImage.Stamp(), 4);
    EXPECT_FLOAT_EQ(light->fire.patternScale.Result(), 2.0f);
    EXPECT_EQ(light->fire.speed.Get(), 75u);
    EXPECT_EQ(light->pictureLink.Path(), u"sunset.jpg");
    EXPECT_EQ(light->pictureLink.Stamp(), 7);

    // Written in the current version: the light's own fields as stored, then the fire and the base.
    const std::vector<BYTE> written = Written(*light);
    const size_t own = ByteBuilder()
                           .block("QS_FlameLight", 2)
                           .i32(1).i32(1).u32(40)
                           .wstr("haze.png").i64(12).wstr("haze.fx").i64(13)
                           .u32(80).u32(30).u32(70)
                           .size();
    EXPECT_EQ(Prefix(written, own), Prefix(FlameBlock(2).data(), own));
    EXPECT_EQ(Prefix(std::vector<BYTE>(written.begin() + own, written.end()), 40),
              Prefix(Written(light->fire), 40));
    ExpectRewrittenByteForByte(*light);
}

TEST(FlameLightBlock, OlderVersionsKeepTheFireDefaultsButItsSpeed) {
    for (std::uint32_t version : {0u, 1u}) {
        SCOPED_TRACE(version);
        size_t left = 1;
        auto light = ReadLight<QS_FlameLight>(FlameBlock(version), &left);
        ASSERT_TRUE(light);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(light->fire.patternImage.Path(), u"Parvenna.dll");
        EXPECT_EQ(light->fire.patternImage.Stamp(), 7);
        EXPECT_EQ(light->fire.noiseImage.Stamp(), 8);
        EXPECT_EQ(light->fire.color1.Get(), 0x00FFFFu);
        EXPECT_EQ(light->fire.speed.Get(), 75u);
        EXPECT_FLOAT_EQ(light->fire.speed.Result(), 75 * 0.02f);   // not the default's 1.0
        EXPECT_EQ(light->heatHaze.speed.Get(), 80u);
        ExpectRewrittenByteForByte(*light);
        // Written back as version 2, with the fire embedded.
        const std::vector<BYTE> written = Written(*light);
        auto again = ReadLight<QS_FlameLight>(ByteBuilder().raw(written.data(), written.size()));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->fire.patternImage.Stamp(), 7);
        EXPECT_FLOAT_EQ(again->fire.speed.Result(), 1.5f);
    }
}

TEST(FlameLightBlock, DefaultsOfANewLight) {
    QS_FlameLight light;
    EXPECT_EQ(light.flameOn.Get(), 1);
    EXPECT_EQ(light.heatHazeOn.Get(), 1);
    EXPECT_EQ(light.fire.patternImage.Stamp(), 7);
    EXPECT_EQ(light.fire.noiseImage.Stamp(), 8);
    EXPECT_EQ(light.heatHaze.bumpImage.Stamp(), 62);
    EXPECT_EQ(light.heatHaze.effectFile.Stamp(), 63);
    EXPECT_FLOAT_EQ(light.heatHaze.speed.Factor(), 0.05f);
    EXPECT_FLOAT_EQ(light.heatHaze.strength.Result(), 0.05f);
    EXPECT_NEAR(light.heatHaze.bumpScale.Result(), 0.208f, 1e-6);
    EXPECT_TRUE(light.NeedsBackgroundCopy());
    // Any value of the switch but 1 keeps the frame on the screen.
    for (int on : {0, 2, -1}) {
        light.heatHazeOn.Load(on);
        EXPECT_FALSE(light.NeedsBackgroundCopy()) << on;
    }
}

TEST(FlameLightBlock, AnEmbeddedBlockOfAnotherClassIsALoadFailure) {
    ExpectLoadFailure(FlameBlock(2, "QS_WavesFX"));
    ExpectCutsFail<QS_FlameLight>(FlameBlock(2));
    ExpectCutsFail<QS_FlameLight>(FlameBlock(1));
}

// ---- underwater ------------------------------------------------------------------------------

TEST(UnderwaterLightBlock, EveryVersion) {
    for (std::uint32_t version : {0u, 2u, 3u}) {
        SCOPED_TRACE(version);
        size_t left = 1;
        auto light = ReadLight<FakeUndervater>(UnderwaterBlock(version), &left);
        ASSERT_TRUE(light);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(light->effect.amplitude.Get(), 80u);
        EXPECT_EQ(light->effect.wavelength.Get(), 100u);
        EXPECT_EQ(light->effect.speed.Get(), 75u);
        EXPECT_EQ(light->effect.fullFrame.Get(), 1);
        EXPECT_EQ(light->pictureLink.Path(), u"sunset.jpg");
        ExpectRewrittenByteForByte(*light);
        const std::vector<BYTE> written = Written(*light);
        const size_t own = ByteBuilder().block("FakeUndervater", 2).block("QS_UnderwaterFX", 1).u32(80).u32(100).size();
        EXPECT_EQ(Prefix(written, own), Prefix(UnderwaterBlock(2).data(), own));
    }
    // Version 1: the old speed at half its value, the factor following.
    for (const auto& [stored, raw] : {std::pair{51u, 25u}, std::pair{1u, 0u}, std::pair{0u, 0u}}) {
        auto light = ReadLight<FakeUndervater>(UnderwaterBlock(1, stored));
        ASSERT_TRUE(light);
        EXPECT_EQ(light->effect.speed.Get(), raw) << stored;
        EXPECT_FLOAT_EQ(light->effect.speed.Result(), float(raw) * light->effect.speed.Scale()) << stored;
        EXPECT_EQ(light->effect.amplitude.Get(), 50u);   // the effect's default
    }
}

TEST(UnderwaterLightBlock, AnEmbeddedBlockOfAnotherClassIsALoadFailure) {
    ExpectLoadFailure(UnderwaterBlock(2, 0, "QS_WavesFX"));
    ExpectCutsFail<FakeUndervater>(UnderwaterBlock(2));
    ExpectCutsFail<FakeUndervater>(UnderwaterBlock(1));
}

// ---- water ring -----------------------------------------------------------------------------

TEST(WaterRingLightBlock, EveryVersion) {
    size_t left = 1;
    auto light = ReadLight<QS_WaterRingLight>(WaterRingBlock(2), &left);
    ASSERT_TRUE(light);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(light->rippleSpeed.Get(), 10u);
    EXPECT_EQ(light->rowDensity.Get(), 20u);
    EXPECT_EQ(light->density.Get(), 30u);
    EXPECT_EQ(light->dropStrength.Get(), 40u);
    EXPECT_EQ(light->damping.Get(), 60u);
    EXPECT_EQ(light->refractionDepth.Get(), 25u);
    EXPECT_FLOAT_EQ(light->dropRate.Result(), 1.0f);
    EXPECT_FLOAT_EQ(light->specularLevel.Result(), 0.8f);
    EXPECT_FLOAT_EQ(light->specularPower.Result(), 32.0f);
    EXPECT_EQ(light->mode.Get(), 1);
    EXPECT_TRUE(light->NeedsBackgroundCopy());
    EXPECT_FLOAT_EQ(light->GridTimeStep(), 1.2f);
    EXPECT_FLOAT_EQ(light->GridDropStrength(), 0.38f);
    EXPECT_FLOAT_EQ(light->GridDamping(), 0.99f + 10 * 0.009f * 0.02f);
    EXPECT_FLOAT_EQ(light->GridRefractionDepth(), 0.25f);
    const std::vector<BYTE> written = Written(*light);
    ByteBuilder base;
    PlainLight(base);
    const size_t own = WaterRingBlock(2).size() - base.size();
    EXPECT_EQ(Prefix(written, own), Prefix(WaterRingBlock(2).data(), own));
    ExpectRewrittenByteForByte(*light);

    // Version 1: the mode only, every other setting at its default.
    auto old = ReadLight<QS_WaterRingLight>(WaterRingBlock(1), &left);
    ASSERT_TRUE(old);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(old->mode.Get(), 1);
    EXPECT_EQ(old->dropStrength.Get(), 50u);
    EXPECT_EQ(old->damping.Get(), 50u);
    EXPECT_EQ(old->refractionDepth.Get(), 20u);
    EXPECT_FLOAT_EQ(old->dropRate.Result(), 0.5f);
    EXPECT_FLOAT_EQ(old->specularPower.Result(), 40.0f);
    ExpectCutsFail<QS_WaterRingLight>(WaterRingBlock(2));
}

// The settings as grid values; damping and time step stop where the waves would grow
// without end (the settings' own ranges end at 100).
TEST(WaterRingLightBlock, SettingsAsGridValues) {
    QS_WaterRingLight light;
    EXPECT_FLOAT_EQ(light.GridDropStrength(), 0.45f);
    EXPECT_FLOAT_EQ(light.GridDamping(), 0.99f);
    const struct {
        unsigned raw;
        float damping;
    } damping[] = {{0, 0.9f}, {49, 0.9882f}, {50, 0.99f}, {100, 0.999f}, {1000, 0.999f}, {4000000000u, 0.999f}};
    for (const auto& c : damping) {
        light.damping.Load(c.raw);
        EXPECT_NEAR(light.GridDamping(), c.damping, 1e-6) << c.raw;
    }
    const struct {
        unsigned raw;
        float step;
    } steps[] = {{0, 1.0f}, {50, 2.0f}, {100, 3.0f}, {5000, 3.0f}};
    for (const auto& c : steps) {
        light.rippleSpeed.Load(c.raw);
        EXPECT_FLOAT_EQ(light.GridTimeStep(), c.step) << c.raw;
    }
}

// Drops come strictly more than 1 / rate seconds apart, counted afresh after time
// runs back; a rate of 0 gives no drops after the first. A picture without a size gives
// a square surface.
TEST(WaterRingLightBlock, DropsFollowTheSlideTime) {
    QS_WaterRingLight light;   // 0.5 drops a second
    light.RebuildGrid();
    EXPECT_EQ(light.Grid().Columns(), 128u);
    EXPECT_EQ(light.Grid().Rows(), 128u);
    const struct {
        float t, lastDrop;
    } steps[] = {{1.0f, 0.0f}, {2.0f, 0.0f}, {2.05f, 2.05f}, {4.0f, 2.05f}, {4.1f, 4.1f},
                 {1.0f, 1.0f},   // back in time: the interval starts again
                 {2.9f, 1.0f}, {3.05f, 3.05f}};
    for (const auto& s : steps) {
        light.UpdateCamera(s.t);
        EXPECT_FLOAT_EQ(light.LastDropTime(), s.lastDrop) << s.t;
    }
    for (const RippleVertex& v : light.Grid().Vertices()) ASSERT_TRUE(std::isfinite(v.u) && std::isfinite(v.y));
    QS_WaterRingLight still;
    still.dropRate.Set(0);
    still.RebuildGrid();
    for (float t : {5.0f, 100.0f, 1000.0f}) still.UpdateCamera(t);
    EXPECT_FLOAT_EQ(still.LastDropTime(), 0.0f);
}

// The fuzz target's seeds are these fixtures, so that fuzzing starts inside each light's
// reader. ORVESSA_WRITE_SEEDS=1 writes them again after a layout change.
TEST(BackgroundFuzzSeeds, AreTheFixturesAndReadWhole) {
    const std::pair<const char*, ByteBuilder> seeds[] = {
        {"flame_v1", FlameBlock(1)},           {"flame_v2", FlameBlock(2)},
        {"underwater_v1", UnderwaterBlock(1)}, {"underwater_v2", UnderwaterBlock(2)},
        {"water_ring_v1", WaterRingBlock(1)},  {"water_ring_v2", WaterRingBlock(2)},
    };
    for (const auto& [name, fixture] : seeds) ExpectFuzzSeed(name, fixture);
}
