// The lake light without a device: its stored block in every version, written back in the
// current one; the bump matrix's clock; the horizon, band and mirror sizes of any stored
// value.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "background_fixtures.h"
#include "fuzz_seeds.h"
#include "backgrounds/lake_light.h"

using namespace bg_test;

namespace {

constexpr const char* kIdentity = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

// Version 2 holds the settings and the identity; older versions the identity only.
ByteBuilder LakeBlock(std::uint32_t version) {
    ByteBuilder b;
    b.block("FakeLake2D", version);
    if (version > 1) {
        b.u32(150);          // bump tiling: 1.5
        b.u32(100);          // bump speed: 2.0
        b.u32(40);           // horizon: 0.3
        b.u32(60);           // calm top: 0.6
        b.u32(50);           // tint strength: 0.4
        b.u32(40);           // tint fade: 0.4
        b.u32(12);           // bump amplitude
        b.u32(9);            // horizon band
        b.i32(2);            // mirror size: 512
        b.u32(0x00FF8040);   // water colour
    }
    b.guid(kIdentity).wstr("lake").u8(0);
    PlainLight(b);
    return b;
}

GUID IdentityGuid() {
    GUID g{};
    CLSIDFromString(W(kIdentity), &g);
    return g;
}

}  // namespace

TEST(LakeLightBlock, Version2AndTheWriter) {
    size_t left = 1;
    auto lake = ReadLight<FakeLake2D>(LakeBlock(2), &left);
    ASSERT_TRUE(lake);
    EXPECT_EQ(left, 0u);
    EXPECT_FLOAT_EQ(lake->bumpTiling.Result(), 1.5f);
    EXPECT_EQ(lake->bumpSpeed.Get(), 100u);
    EXPECT_FLOAT_EQ(lake->bumpSpeed.Factor(), 2.0f);   // at once, not the default's 1.0
    EXPECT_FLOAT_EQ(lake->horizon.Result(), 0.3f);
    EXPECT_FLOAT_EQ(lake->calmTop.Result(), 0.6f);
    EXPECT_FLOAT_EQ(lake->tintStrength.Result(), 0.4f);
    EXPECT_FLOAT_EQ(lake->tintFade.Result(), 0.4f);
    EXPECT_EQ(lake->bumpAmplitude.Get(), 12u);
    EXPECT_EQ(lake->horizonBand.Get(), 9u);
    EXPECT_EQ(lake->mirrorSize.Get(), 2);
    EXPECT_EQ(lake->waterColor.Get(), 0x00FF8040u);
    EXPECT_FALSE(lake->identity.guid < IdentityGuid() || IdentityGuid() < lake->identity.guid);
    EXPECT_EQ(lake->identity.name, W("lake"));
    EXPECT_FALSE(lake->identity.flag);
    EXPECT_EQ(lake->pictureLink.Path(), W("sunset.jpg"));
    EXPECT_EQ(Written(*lake), LakeBlock(2).data());
    ExpectRewrittenByteForByte(*lake);
    ExpectCutsFail<FakeLake2D>(LakeBlock(2));
}

TEST(LakeLightBlock, OlderVersionsHoldTheIdentityOnly) {
    FakeLake2D fresh;
    const std::vector<BYTE> defaults = Written(fresh);
    for (std::uint32_t version : {0u, 1u}) {
        SCOPED_TRACE(version);
        size_t left = 1;
        auto lake = ReadLight<FakeLake2D>(LakeBlock(version), &left);
        ASSERT_TRUE(lake);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(lake->identity.name, W("lake"));
        EXPECT_FLOAT_EQ(lake->horizon.Result(), 0.375f);
        EXPECT_FLOAT_EQ(lake->tintStrength.Result(), 0.248f);
        EXPECT_FLOAT_EQ(lake->bumpSpeed.Factor(), 1.0f);
        // Written as version 2 with the defaults' fields: those of a new lake.
        const std::vector<BYTE> written = Written(*lake);
        const size_t own = ByteBuilder().block("FakeLake2D", 2).size() + 10 * 4;
        ASSERT_GT(written.size(), own);
        EXPECT_TRUE(std::equal(written.begin(), written.begin() + std::ptrdiff_t(own), defaults.begin()));
        ExpectRewrittenByteForByte(*lake);
    }
}

TEST(LakeLightBlock, DefaultsOfANewLake) {
    FakeLake2D lake;
    EXPECT_FLOAT_EQ(lake.bumpSpeed.Factor(), 1.0f);
    EXPECT_FLOAT_EQ(lake.bumpTiling.Result(), 1.0f);
    EXPECT_FLOAT_EQ(lake.horizon.Result(), 0.375f);
    EXPECT_FLOAT_EQ(lake.calmTop.Result(), 1.0f);
    EXPECT_FLOAT_EQ(lake.tintStrength.Result(), 0.248f);
    EXPECT_FLOAT_EQ(lake.tintFade.Result(), 0.58f);
    EXPECT_EQ(lake.bumpAmplitude.Get(), 25u);
    EXPECT_EQ(lake.horizonBand.Get(), 7u);
    EXPECT_EQ(lake.mirrorSize.Get(), 1);
    EXPECT_EQ(lake.waterColor.Get(), 0x408000u);
    EXPECT_TRUE(lake.identity.flag);
    EXPECT_TRUE(lake.identity.name.empty());
    // Each new lake has an identity of its own.
    FakeLake2D other;
    EXPECT_TRUE(lake.identity < other.identity || other.identity < lake.identity);
    for (float m : {lake.BumpMatrix()[0], lake.BumpMatrix()[1], lake.BumpMatrix()[2], lake.BumpMatrix()[3]})
        EXPECT_EQ(m, 0.0f);
}

// The bump matrix turns 4.5 radians per second of slide time at speed 1.0, with steps of
// at most 0.2 s and none back when time runs back; a stored speed turns it at its own rate.
TEST(LakeLight, BumpMatrixTurnsWithTheSlideTime) {
    FakeLake2D lake;
    const struct {
        float t, angle;
    } steps[] = {{0.1f, 0.45f}, {0.2f, 0.9f}, {5.2f, 1.8f},   // a 5 s gap turns 0.9 at most
                 {1.0f, 1.8f},                                 // back in time: no step
                 {1.1f, 2.25f}};
    for (const auto& s : steps) {
        lake.UpdateCamera(s.t);
        const float* m = lake.BumpMatrix();
        EXPECT_NEAR(m[0], std::cos(s.angle) * 0.04f, 1e-5) << s.t;
        EXPECT_NEAR(m[1], -std::sin(s.angle) * 0.04f, 1e-5) << s.t;
        EXPECT_NEAR(m[2], std::sin(s.angle) * 0.04f, 1e-5) << s.t;
        EXPECT_NEAR(m[3], std::cos(s.angle) * 0.04f, 1e-5) << s.t;
    }
    auto read = ReadLight<FakeLake2D>(LakeBlock(2));   // speed 2.0
    ASSERT_TRUE(read);
    read->UpdateCamera(0.1f);
    EXPECT_NEAR(read->BumpMatrix()[2], std::sin(0.9f) * 0.04f, 1e-5);
}

// The horizon gives the lake's share of the picture; at raw 100 and beyond there is no
// lake, and its band (which divides by that share) has no height. A band taller than
// the picture above the horizon keeps its height; the mirror's side stays between 128
// and 2048 pixels.
TEST(LakeLight, HorizonBandAndMirrorOfAnyStoredValue) {
    FakeLake2D lake;
    const struct {
        unsigned horizon, band;
        float fraction, height;
    } cases[] = {{25, 7, 0.375f, 7.0f},  {0, 7, 0.5f, 7.0f},     {60, 7, 0.2f, 7.0f}, {99, 7, 0.005f, 7.0f},
                 {100, 7, 0.0f, 0.0f},   {101, 7, 0.0f, 0.0f},    {4000000000u, 7, 0.0f, 0.0f},
                 {25, 0, 0.375f, 0.0f},  {25, 600, 0.375f, 600.0f},   {25, 4000000000u, 0.375f, 4e9f}};
    for (const auto& c : cases) {
        lake.horizon.Set(c.horizon);
        lake.horizonBand.Load(c.band);
        EXPECT_NEAR(lake.LakeFraction(), c.fraction, 1e-6) << c.horizon;
        const float h = lake.BandHeight(768.0f);
        EXPECT_TRUE(std::isfinite(h));
        EXPECT_NEAR(h, c.height, std::max(1.0f, c.height * 1e-6f)) << c.horizon << " " << c.band;
        EXPECT_EQ(lake.BandHeight(0.0f), 0.0f);
    }
    const std::pair<int, UINT> mirrors[] = {{0, 128}, {1, 256}, {2, 512}, {4, 2048}, {5, 2048},
                                            {31, 2048}, {INT_MAX, 2048}, {-1, 128}, {INT_MIN, 128}};
    for (const auto& [size, side] : mirrors) {
        lake.mirrorSize.Load(size);
        EXPECT_EQ(lake.MirrorSide(), side) << size;
    }
}

// The fuzz target's seeds are these fixtures. ORVESSA_WRITE_SEEDS=1 writes them again.
TEST(LakeLightBlock, FuzzSeedsAreTheFixturesAndReadWhole) {
    for (std::uint32_t version : {1u, 2u}) ExpectFuzzSeed("lake_v" + std::to_string(version), LakeBlock(version));
}
