// The splash and spray systems: their stored blocks in every version (byte fixtures)
// with the upgrade of the old fades, the current blocks written back and recoded, the
// splash's count over the rise of its timeline, the spray's rate, where particles are
// born and where they fly, and the fog's slower scales.
#include <gtest/gtest.h>

#include <cmath>

#include "core/util/math_util.h"
#include "particles/splash_systems.h"
#include "platform/win/crt_rand.h"
#include "recode.h"
#include "scene/slides/slide_show.h"
#include "splash_stream_fixtures.h"
#include "support/one_slide_scene.h"

using namespace particles_test;

namespace {

// Builds stored splash and spray blocks as bytes, reads them through the class registry, and
// checks the decoded fields, the bytes written back and the failure of cut-off blocks. The later
// tests skip storage: they set raw values on a fresh system, drive it with Simulate or EmitStep,
// and look at its particle list. Where visibility matters, a HeldTimeline gives the system a value
// the test can set between steps. Lifetimes are set very long wherever particles are counted,
// because the counts rely on nothing dying meanwhile.
ByteBuilder Splash(unsigned version, unsigned controllerVersion = 4) {
    ByteBuilder b;
    SplashBlock(b, version, controllerVersion);
    return b;
}

// The three versions belong to nested blocks and vary independently: Spray(2, 0) is a current
// spray around an old splash block, which must still go through the upgrade of the old fades.
ByteBuilder Spray(unsigned version, unsigned splashVersion = 2, unsigned controllerVersion = 4) {
    ByteBuilder b;
    SprayBlock(b, version, splashVersion, controllerVersion);
    return b;
}

// The screen angle of a velocity, degrees counter-clockwise (y down).
float ScreenDegrees(const D3DXVECTOR3& v) { return std::atan2(-v.y, v.x) * 180.0f / kMathPi; }

}  // namespace

TEST(SplashBlock, EveryStoredVersion) {
    for (unsigned version : {0u, 1u, 2u, 3u}) {
        SCOPED_TRACE("splash version " + std::to_string(version));
        // Starts at 1 so that the check for 0 below can only pass if ReadItem stored the count of
        // unread bytes.
        size_t left = 1;
        auto splash = ReadItem<KZI_SplashPtclSys>(Splash(version), &left);
        ASSERT_TRUE(splash);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(splash->area.quad.corners[0].Get(), D3DXVECTOR3(10, 20, 0));
        EXPECT_EQ(splash->area.quad.corners[3].Get(), D3DXVECTOR3(310, 220, 0));
        EXPECT_EQ(splash->around.point.Get(), D3DXVECTOR3(50, 60, 0));
        EXPECT_EQ(splash->around.length.Get(), 400u);
        EXPECT_EQ(splash->around.sector.Get(), 45u);
        EXPECT_EQ(splash->around.sector.spread.Get(), 90u);
        EXPECT_EQ(splash->emitterChoice.Get(), 1);
        EXPECT_EQ(splash->count.Get(), 100u);
        EXPECT_EQ(splash->name, u"embers");
        const ParticleAppearance& a = splash->appearance;
        // Versions 2 and 3 are read alike, so a number above the written version 2 is taken as the
        // current layout. Versions 0 and 1 carry the old fade durations instead of a lifetime,
        // directions and speed.
        if (version >= 2) {
            EXPECT_FLOAT_EQ(splash->lifetime.Seconds(), 1.5f);
            EXPECT_EQ(splash->directions.Get(), 90u);
            EXPECT_EQ(splash->directions.spread.Get(), 30u);
            EXPECT_FLOAT_EQ(splash->flightSpeed.Result(), 120.0f);
            EXPECT_EQ(a.sizeVariation.Get(), 0u);
        } else {
            // Durations 50, 100, 50 fading by alpha: 2 s, alpha in to 25 % and out from
            // 75 %, all round and standing still.
            EXPECT_FLOAT_EQ(splash->lifetime.Seconds(), 2.0f);
            EXPECT_EQ(a.sizeVariation.Get(), 30u);
            EXPECT_EQ(a.sizeProfile.fadeInEnd.Get(), 0u);
            EXPECT_EQ(a.sizeProfile.fadeOutStart.Get(), 100u);
            EXPECT_EQ(a.alphaProfile.fadeInEnd.Get(), 25u);
            EXPECT_EQ(a.alphaProfile.fadeOutStart.Get(), 75u);
            EXPECT_EQ(splash->directions.spread.Get(), 360u);
            EXPECT_EQ(splash->directions.Get(), 0u);
            EXPECT_EQ(splash->flightSpeed.Get(), 0u);
        }
    }
}

TEST(SplashBlock, OldFadesBecomeLifetimeAndProfiles) {
    struct Case {
        const char* name;
        unsigned t1, t2, t3;
        // 1 puts the fades on the size profile and leaves alpha at 0 and 100; 0 does the reverse.
        int bySize;
        unsigned life, sizeIn, sizeOut, alphaIn, alphaOut;
    };
    // The lifetime is the sum of the durations, in hundredths of a second. Fade-in ends at t1 *
    // 100 / sum and fade-out starts at (t1 + t2) * 100 / sum: 50, 100, 50 gives 5000 / 200 = 25
    // and 15000 / 200 = 75. For 1, 1, 1 the second is 200 / 3 = 66; taking the last third off 100
    // would give 67, so this row pins the order of the arithmetic.
    const Case cases[] = {
        {"by alpha", 50, 100, 50, 0, 200, 0, 100, 25, 75},
        {"by size", 50, 100, 50, 1, 200, 25, 75, 0, 100},
        {"integer division", 1, 1, 1, 0, 3, 0, 100, 33, 66},
        {"no durations: no fades, no division by zero", 0, 0, 0, 0, 0, 0, 100, 0, 100},
        {"no durations by size", 0, 0, 0, 1, 0, 0, 100, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteBuilder b;
        b.block("KZI_SplashPtclSys", 1);
        // After the quad come eight zero fields of four bytes each. They have no part in the
        // checks, but the reader takes fields by position, so dropping one would shift the
        // durations that follow.
        Quad(b).f32(0).f32(0).f32(0).u32(0).u32(0).u32(0).i32(0).u32(0);
        OldFades(b, c.t1, c.t2, c.t3, c.bySize);
        ControllerBlock(b, 4);
        auto splash = ReadItem<KZI_SplashPtclSys>(b);
        ASSERT_TRUE(splash);
        const ParticleAppearance& a = splash->appearance;
        EXPECT_EQ(splash->lifetime.Get(), c.life);
        EXPECT_EQ(a.sizeProfile.fadeInEnd.Get(), c.sizeIn);
        EXPECT_EQ(a.sizeProfile.fadeOutStart.Get(), c.sizeOut);
        EXPECT_EQ(a.alphaProfile.fadeInEnd.Get(), c.alphaIn);
        EXPECT_EQ(a.alphaProfile.fadeOutStart.Get(), c.alphaOut);
    }
}

TEST(SplashBlock, SprayVersionsAndDescendants) {
    // Version 1 is the older layout without a splash block; others hold one.
    for (unsigned version : {0u, 1u, 2u, 5u}) {
        SCOPED_TRACE("spray version " + std::to_string(version));
        size_t left = 1;
        auto spray = ReadItem<KZI_SprayPtclSys>(Spray(version), &left);
        ASSERT_TRUE(spray);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(spray->counter.rate.Get(), 150u);
        // The raw rate counts fifths of a particle a second: 150 * 0.2 = 30.
        EXPECT_FLOAT_EQ(spray->counter.rate.Result(), 30.0f);
        EXPECT_EQ(spray->area.quad.corners[3].Get(), D3DXVECTOR3(310, 220, 0));
        // With no splash block to read, the emitter choice, count and sector length stay 0, while
        // the 2 s lifetime and the alpha fade come from old durations just as in an old splash.
        const bool old = version == 1;
        EXPECT_EQ(spray->emitterChoice.Get(), old ? 0 : 1);
        EXPECT_EQ(spray->count.Get(), old ? 0u : 100u);
        EXPECT_EQ(spray->around.length.Get(), old ? 0u : 400u);
        EXPECT_FLOAT_EQ(spray->lifetime.Seconds(), old ? 2.0f : 1.5f);
        EXPECT_EQ(spray->directions.spread.Get(), old ? 360u : 30u);
        // The newer layouts are compared with a freshly built FadeProfile, so this expectation
        // follows the default if that changes.
        EXPECT_EQ(spray->appearance.alphaProfile.fadeInEnd.Get(), old ? 25u : FadeProfile().fadeInEnd.Get());
    }
    // A spray over an old splash block gets the old fades too.
    auto overOld = ReadItem<KZI_SprayPtclSys>(Spray(2, 0));
    ASSERT_TRUE(overOld);
    EXPECT_EQ(overOld->directions.spread.Get(), 360u);

    size_t left = 1;
    auto fog = ReadItem<QS_PtclFog>(SprayDescendant("QS_PtclFog"), &left);
    ASSERT_TRUE(fog);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(fog->extra.Get(), 44u);
    auto smoke = ReadItem<QS_PtclSmoke3>(SprayDescendant("QS_PtclSmoke3"), &left);
    ASSERT_TRUE(smoke);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(smoke->extra.Get(), 55u);
    auto bokeh = ReadItem<QS_BokehLights>(SprayDescendant("QS_BokehLights"), &left);
    ASSERT_TRUE(bokeh);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(bokeh->extra.Get(), -6);
    auto shimmer = ReadItem<QS_Shimmer>(SprayDescendant("QS_Shimmer"), &left);
    ASSERT_TRUE(shimmer);
    EXPECT_EQ(left, 0u);
    // The rate comes from the spray level and the count from the splash level below it, so
    // together they show that both nested levels were read.
    EXPECT_EQ(shimmer->counter.rate.Get(), 150u);
    EXPECT_EQ(shimmer->count.Get(), 100u);
}

TEST(SplashBlock, EveryClassWritesItsCurrentLayout) {
    // The bytes can only match for a fixture already in the layout the writer produces, hence
    // splash version 2 and controller version 5. The temporary item lives until the end of the
    // full statement, so passing it by reference is fine.
    ExpectWrittenAsStored(*ReadItem(Splash(2, 5)), Splash(2, 5));
    ExpectWrittenAsStored(*ReadItem(Spray(2, 2, 5)), Spray(2, 2, 5));
    for (const char* name : {"QS_Shimmer", "QS_PtclFog", "QS_BokehLights", "QS_PtclSmoke3"}) {
        SCOPED_TRACE(name);
        auto item = ReadItem(SprayDescendant(name, 5));
        ASSERT_TRUE(item);
        ExpectWrittenAsStored(*item, SprayDescendant(name, 5));
    }
}

TEST(SplashBlock, TruncatedBlocksAreLoadFailures) {
    ExpectTruncationsFail(Splash(2, 5));
    // Covers the older spray layout, which is read without a splash block.
    ExpectTruncationsFail(Spray(1));
    ExpectTruncationsFail(SprayDescendant("QS_BokehLights"));
}

TEST(SplashBlock, ASceneHoldingEveryClassRecodesTheSame) {
    const std::vector<BYTE> scene = test_support::OneSlideScene([](QS_SlideContainer& slide) {
        // Versions 1 are upgraded as they are read, so the scene built here already holds them as
        // v2. That is why the block list below expects v2 and the rewritten scene can equal the
        // input byte for byte.
        slide.settingsA.emplace_back(ReadItem(Splash(1)).release());
        slide.settingsA.emplace_back(ReadItem(Spray(1)).release());
        for (const char* name : {"QS_Shimmer", "QS_PtclFog", "QS_BokehLights", "QS_PtclSmoke3"})
            slide.settingsB.emplace_back(ReadItem(SprayDescendant(name, 5)).release());
    });
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    for (const char* block : {"KZI_SplashPtclSys v2", "KZI_SprayPtclSys v2", "QS_Shimmer v1", "QS_PtclFog v1",
                              "QS_BokehLights v1", "QS_PtclSmoke3 v1"})
        EXPECT_NE(std::find(first.blocks.begin(), first.blocks.end(), block), first.blocks.end()) << block;
    EXPECT_EQ(first.rewritten, scene);
}

TEST(Splash, CountFollowsTheRiseOfTheTimelineAndRearmsAfterAnOffPhase) {
    struct Step {
        float value;
        bool off;
        size_t released;
    };
    // Each step releases 100 times the rise above the highest value so far. After 0.5 and a dip to
    // 0.3, the value 1 releases 50; measuring from the dip would give 70. The off step clears that
    // mark, so the next 1 releases the full 100.
    const std::vector<Step> steps = {{0.25f, false, 25}, {0.5f, false, 25}, {0.3f, false, 0},
                                     {1, false, 50},     {0, true, 0},      {1, false, 100}};
    KZI_SplashPtclSys splash;
    splash.count.Load(100);
    splash.lifetime.Set(100000);   // nothing ends during the test
    // The raw pointer is kept so that each step can change what the timeline reports; the test
    // itself never deletes it.
    auto* timeline = new HeldTimeline();
    splash.timing.SetTimeLine(timeline);
    for (const Step& s : steps) {
        timeline->held = s.value;
        timeline->off = s.off;
        // The growth of the list equals the births only because no particle dies between the two
        // readings.
        const size_t before = splash.particles.size();
        splash.Simulate(0.1f);
        EXPECT_EQ(splash.particles.size() - before, s.released) << s.value;
    }
    splash.Reset();
    EXPECT_TRUE(splash.particles.empty());
    EXPECT_EQ(splash.emitted, 0);
}

TEST(Splash, StoredCountsAndRatesAreCappedAtOneLayer) {
    KZI_SplashPtclSys splash;
    // Above the largest signed 32-bit value, so the cap must hold before the count is narrowed to
    // an int.
    splash.count.Load(4000000000u);
    splash.lifetime.Set(100000);
    splash.Simulate(0.1f);
    EXPECT_EQ(splash.particles.size(), size_t(KZI_SplashPtclSys::kMaxBirthsPerStep));
    // The first step stops at the births allowed per step; these further steps fill the list up to
    // the live limit, and equality shows it is both reached and kept.
    for (int i = 0; i < 20; ++i) splash.Simulate(0.1f);
    EXPECT_EQ(splash.particles.size(), KZI_SplashPtclSys::kMaxLiveParticles);

    KZI_SprayPtclSys spray;
    spray.counter.rate.Set(4000000000u);
    spray.lifetime.Set(100000);
    for (int i = 0; i < 20; ++i) spray.Simulate(0.2f);
    EXPECT_EQ(spray.particles.size(), KZI_SplashPtclSys::kMaxLiveParticles);
}

TEST(Splash, NoLifetimeReleasesNothing) {
    // Such particles would be drawn whole on the frame of their birth.
    KZI_SplashPtclSys splash;
    splash.count.Load(50);
    // Count and speed are both set, so the missing lifetime is the only thing holding the
    // particles back.
    splash.flightSpeed.Set(100);
    splash.Simulate(0.1f);
    EXPECT_TRUE(splash.particles.empty());
    KZI_SprayPtclSys spray;
    for (int i = 0; i < 10; ++i) spray.Simulate(0.1f);
    EXPECT_TRUE(spray.particles.empty());
    spray.lifetime.Set(1);   // a hundredth of a second is a life
    spray.Simulate(0.1f);
    EXPECT_FALSE(spray.particles.empty());
}

TEST(Spray, SteadyRateScaledByTheTimelineAndTheFogsSlowerScales) {
    struct Case {
        const char* name;
        bool fog;
        float value;
        float seconds;
        size_t expected;
    };
    // Expected counts are default rate * timeline value * seconds: 20 * 0.5 * 1 = 10 for the half
    // visible spray, 1 * 1 * 4 = 4 for the fog.
    const Case cases[] = {
        {"spray, full", false, 1.0f, 1.0f, 20},
        {"spray, half visible", false, 0.5f, 1.0f, 10},
        {"spray, invisible", false, 0.0f, 1.0f, 0},
        {"fog: a particle a second", true, 1.0f, 4.0f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KZI_SprayPtclSys> spray(c.fog ? new QS_PtclFog() : new KZI_SprayPtclSys());
        spray->lifetime.Set(100000);
        auto* timeline = new HeldTimeline();
        timeline->held = c.value;
        spray->timing.SetTimeLine(timeline);
        // Stopping half a step early keeps float rounding in t from adding or losing a step: 1 s
        // is always 10 steps and 4 s is 40.
        for (float t = 0.0f; t < c.seconds - 0.05f; t += 0.1f) spray->Simulate(0.1f);
        // One particle either way is allowed for the fraction still due at the end.
        EXPECT_NEAR(double(spray->particles.size()), double(c.expected), 1.0);
    }
    // The raw values mean a hundredth of the spray's: speed raw 300 is 3 pixels a
    // second, the spin clock runs at 0.0005 a raw step; the copy keeps the scales.
    QS_PtclFog fog;
    fog.flightSpeed.Set(300);
    fog.appearance.spin.Set(100);
    std::unique_ptr<QS_PtclFog> copy(fog.Clone());
    EXPECT_FLOAT_EQ(copy->flightSpeed.Result(), 3.0f);
    EXPECT_FLOAT_EQ(copy->counter.rate.Result(), 1.0f);
    EXPECT_FLOAT_EQ(copy->appearance.spin.Result(), 0.05f);
    EXPECT_FLOAT_EQ(copy->PrerollSeconds(), 8.0f);
    EXPECT_FLOAT_EQ(KZI_SprayPtclSys().PrerollSeconds(), 5.0f);
}

TEST(Splash, BirthPlacesAndFlightDirections) {
    // A fixed seed makes the random places repeatable, which the checks on the extremes below
    // depend on.
    crt_srand(11);
    // The area: anywhere in the box of the first and last corner.
    KZI_SplashPtclSys splash;
    splash.area.quad.SetCentered(800, 600, D3DXVECTOR3(400, 300, 0));
    splash.lifetime.Set(1000);
    splash.flightSpeed.Set(100);
    splash.directions.Set(90);
    splash.directions.spread.Load(30);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const ParticleHandle& p : splash.EmitStep(400)) {
        minX = std::min(minX, p->position.x), maxX = std::max(maxX, p->position.x);
        minY = std::min(minY, p->position.y), maxY = std::max(maxY, p->position.y);
        // Directions 90 +- the whole spread: 60 to 120 degrees, up the screen.
        const float degrees = ScreenDegrees(p->velocity);
        EXPECT_GE(degrees, 60.0f - 1e-3f);
        EXPECT_LE(degrees, 120.0f + 1e-3f);
        EXPECT_NEAR(D3DXVec3Length(&p->velocity), 100.0f, 1e-3f);
    }
    EXPECT_GE(minX, 0.0f);
    EXPECT_LE(maxX, 800.0f);
    EXPECT_GE(minY, 0.0f);
    EXPECT_LE(maxY, 600.0f);
    // The outer bounds alone would also pass if all births crowded the middle. With 400 births,
    // some must fall within a twentieth of the box from each edge.
    EXPECT_LT(minX, 40.0f);
    EXPECT_GT(maxX, 760.0f);
    EXPECT_LT(minY, 30.0f);
    EXPECT_GT(maxY, 570.0f);

    // The sector: within 400 pixels of the point, in the quarter round 45 degrees.
    splash.emitterChoice.Load(1);
    splash.around.point.Load(D3DXVECTOR3(400, 300, 0));
    splash.around.length.Load(400);
    splash.around.sector.Load(45);
    // Here the spread is the full width, half to each side: 45 +- 45 gives 0 to 90 degrees. The
    // flight directions above instead take their whole spread to each side.
    splash.around.sector.spread.Load(90);
    for (const ParticleHandle& p : splash.EmitStep(200)) {
        const D3DXVECTOR3 offset = p->position - D3DXVECTOR3(400, 300, 0);
        EXPECT_LE(D3DXVec3Length(&offset), 400.0f + 1e-2f);
        // Almost on the point the offset is mostly rounding error, so its angle says nothing.
        if (D3DXVec3Length(&offset) < 1e-3f) continue;
        const float degrees = ScreenDegrees(offset);
        EXPECT_GE(degrees, -1e-2f);
        EXPECT_LE(degrees, 90.0f + 1e-2f);
    }
}
