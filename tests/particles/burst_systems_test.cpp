// The burst and fountain systems: their stored blocks in every version (byte fixtures),
// the current blocks written back and recoded, the burst's count over the rise of its
// timeline, the fountain's rate, lifetimes, aimed shots, fire and smoke set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "stored_item.h"
#include "burst_fixtures.h"
#include "core/stream/memory_writer.h"
#include "core/timing/timing.h"
#include "particles/burst_systems.h"
#include "particles/routines.h"
#include "platform/win/crt_rand.h"
#include "recode.h"
#include "scene/document/doc_res_manager.h"
#include "scene/slides/slide_show.h"
#include "support/stream_fixture.h"
#include "scene/loader/scene_loader.h"
#include "support/one_slide_scene.h"

using namespace particles_test;
using test_support::Reader;

namespace {

// The format tests build stored blocks byte by byte, read them back through ReadItem and compare
// fields, leftover bytes and rewritten bytes. The behaviour tests skip storage: they set
// properties on a fresh system and then drive it with Simulate, or call EmitParticles or EmitStep
// directly when the state at birth matters. Emission depends on the timeline's value, so some
// tests put a HeldTimeline into the system and change it between steps. Launch speed must be set
// before a system releases anything.
ByteBuilder BurstBlock(unsigned version, unsigned controllerVersion = 4) {
    ByteBuilder b;
    b.block("KZI_BurstPtclSys", version);
    BurstBody(b, version, controllerVersion);
    return b;
}

// The burst version applies to the block nested inside the fountain, so it has no bearing on
// fountain version 1, which has none. The controller version matters for rewriting, because output
// carries the current controller layout.
ByteBuilder Fountain(unsigned version, unsigned burstVersion = 4, unsigned controllerVersion = 4) {
    ByteBuilder b;
    FountainBlock(b, version, burstVersion, controllerVersion);
    return b;
}

// A timeline held at a value and state the test sets.
class HeldTimeline : public KZI_Timing {
public:
    float GetValue() const override { return held; }
    int GetState() const override { return off ? kTimingOff : kTimingOn; }
    float held = 1.0f;
    bool off = false;
};

}  // namespace

TEST(BurstBlock, EveryStoredVersion) {
    for (unsigned version = 0; version <= 4; ++version) {
        SCOPED_TRACE("burst version " + std::to_string(version));
        // Starting at 1 makes the later check for 0 prove that the reader reported its remaining
        // bytes and used up the whole block.
        size_t left = 1;
        auto burst = ReadItem<KZI_BurstPtclSys>(BurstBlock(version), &left);
        ASSERT_TRUE(burst);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(burst->emitter.point.Get(), D3DXVECTOR3(12, 34, 5));
        EXPECT_EQ(burst->count.Get(), 100u);
        EXPECT_FLOAT_EQ(burst->launchSpeed.Result(), 200.0f);
        EXPECT_EQ(burst->travel.Get(), 300u);
        EXPECT_EQ(burst->threeD.Get(), 1);
        EXPECT_EQ(burst->sector.Get(), 90u);
        EXPECT_EQ(burst->sector.spread.Get(), 30u);
        // Aim mode and radius are expected from version 2 on. Older blocks must leave both at 0,
        // which means plain sector shots.
        EXPECT_EQ(burst->aimMode.Get(), version >= 2 ? 1 : 0);
        EXPECT_EQ(burst->radius.Get(), version >= 2 ? 7u : 0u);
        const ParticleAppearance& a = burst->appearance;
        // Old blocks carried the gravity: the int 5 means up, and gravity is switched on.
        EXPECT_EQ(a.gravity.Get(), version <= 3 ? 4u : 0u);
        // Direction 2 is up and 1 is down. Version 4 leaves the direction at 0 and the flag unset,
        // since gravity then no longer comes from the burst's own block.
        EXPECT_EQ(a.gravityDirection.Get(), version <= 3 ? 2 : 0);
        EXPECT_EQ((a.flags & ParticleAppearance::kFlagGravity) != 0, version <= 3);
        // The oldest fade in over the first 10 % and out over the last 40 %.
        const bool faded = version <= 2;
        // A default profile supplies the expected values for versions 3 and 4, so the test holds
        // even if those defaults change.
        const FadeProfile fresh;
        // A fade-out start of 100 means the size never shrinks; in the oldest versions only the
        // alpha fades.
        EXPECT_EQ(a.sizeProfile.fadeOutStart.Get(), faded ? 100u : fresh.fadeOutStart.Get());
        EXPECT_EQ(a.alphaProfile.fadeInEnd.Get(), faded ? 10u : fresh.fadeInEnd.Get());
        EXPECT_EQ(a.alphaProfile.fadeOutStart.Get(), faded ? 60u : fresh.fadeOutStart.Get());
        EXPECT_EQ(burst->name, u"embers");
        // The angle is read straight; the clone that runs has vectors matching it.
        std::unique_ptr<KZI_BurstPtclSys> copy(burst->Clone());
        // The stored 90 degrees point up the screen. Screen y grows downwards, so the vector is
        // (cos 90, -sin 90) = (0, -1).
        EXPECT_NEAR(copy->ScreenDirection().x, 0.0f, 1e-6f);
        EXPECT_NEAR(copy->ScreenDirection().y, -1.0f, 1e-6f);
    }
    // A zero gravity int is down.
    ByteBuilder down;
    // BurstBlock has no argument for the gravity int, so this version 3 block is laid out by hand.
    // The order and width of the fields must match the stored layout exactly, with the controller
    // block last.
    down.block("KZI_BurstPtclSys", 3).f32(0).f32(0).f32(0);
    down.u32(1).u32(1).u32(1).i32(0).u32(0).u32(0).u32(4).i32(0).i32(0).u32(0);
    ControllerBlock(down, 4);
    auto burst = ReadItem<KZI_BurstPtclSys>(down);
    ASSERT_TRUE(burst);
    EXPECT_EQ(burst->appearance.gravityDirection.Get(), 1);
}

TEST(BurstBlock, FountainVersionsAndDescendants) {
    // Version 1 is the older layout without a burst block; others hold one.
    for (unsigned version : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE("fountain version " + std::to_string(version));
        size_t left = 1;
        // Version 7 is higher than the version 2 that is written today. It must still be read with
        // the layout that holds a burst block, because only version 1 is the exception.
        auto f = ReadItem<KZI_FontainPtclSys>(Fountain(version), &left);
        ASSERT_TRUE(f);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(f->counter.rate.Get(), 150u);
        // The raw rate counts fifths of a particle per second, so 150 gives 150 / 5 = 30.
        EXPECT_FLOAT_EQ(f->counter.rate.Result(), 30.0f);
        EXPECT_EQ(f->emitter.point.Get(), D3DXVECTOR3(12, 34, 5));
        EXPECT_FLOAT_EQ(f->launchSpeed.Result(), 200.0f);
        EXPECT_EQ(f->travel.Get(), 300u);
        EXPECT_EQ(f->sector.spread.Get(), 30u);
        // Count, aim mode and radius come from the nested burst block. Version 1 lacks it and
        // leaves them at 0, while speed, travel and spread are present in both layouts.
        EXPECT_EQ(f->count.Get(), version == 1 ? 0u : 100u);
        EXPECT_EQ(f->aimMode.Get(), version == 1 ? 0 : 1);
        EXPECT_EQ(f->radius.Get(), version == 1 ? 0u : 7u);
        if (version == 1) {
            const ParticleAppearance& a = f->appearance;
            EXPECT_EQ(a.gravity.Get(), 4u);
            // Here the old gravity comes out as down, unlike the old burst blocks above, whose
            // stored int meant up.
            EXPECT_EQ(a.gravityDirection.Get(), 1);
            EXPECT_TRUE(a.flags & ParticleAppearance::kFlagGravity);
            EXPECT_EQ(a.sizeProfile.fadeInEnd.Get(), 0u);
            EXPECT_EQ(a.sizeProfile.fadeOutStart.Get(), 100u);
            EXPECT_EQ(a.alphaProfile.fadeInEnd.Get(), 10u);
            EXPECT_EQ(a.alphaProfile.fadeOutStart.Get(), 60u);
        }
    }

    size_t left = 1;
    auto fire = ReadItem<QS_PtclFire>(DescendantBlock("QS_PtclFire"), &left);
    ASSERT_TRUE(fire);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(fire->extraInt, -3);
    // The three values differ from one another, so reading them in the wrong order would show.
    EXPECT_EQ(fire->extra1.Get(), 11u);
    EXPECT_EQ(fire->extra2.Get(), 22u);
    EXPECT_EQ(fire->extra3.Get(), 33u);
    EXPECT_EQ(fire->count.Get(), 100u);
    auto smoke = ReadItem<QS_PtclSmoke>(DescendantBlock("QS_PtclSmoke"), &left);
    ASSERT_TRUE(smoke);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(smoke->extra.Get(), 44u);
    EXPECT_FLOAT_EQ(smoke->wind.Result(), 100.0f);
    auto stream = ReadItem<QS_PtclFireStream>(DescendantBlock("QS_PtclFireStream"), &left);
    ASSERT_TRUE(stream);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(stream->extra.Get(), 55u);
    for (const char* name : {"QS_WaterJet", "QS_LightBeams"}) {
        auto preset = ReadItem<KZI_FontainPtclSys>(DescendantBlock(name), &left);
        ASSERT_TRUE(preset) << name;
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(preset->counter.rate.Get(), 150u);
    }
    // The loop above reads both presets through their common fountain base. These two reads ask
    // for the exact class behind each name.
    EXPECT_TRUE(ReadItem<QS_WaterJet>(DescendantBlock("QS_WaterJet")));
    EXPECT_TRUE(ReadItem<QS_LightBeams>(DescendantBlock("QS_LightBeams")));
}

TEST(BurstBlock, EveryClassWritesItsCurrentLayout) {
    // The controller must be version 5 here. With the default of 4 the item would load, but it
    // would be written back with a version 5 controller and the bytes would differ.
    ExpectWrittenAsStored(*ReadItem(BurstBlock(4, 5)), BurstBlock(4, 5));
    ExpectWrittenAsStored(*ReadItem(Fountain(2, 4, 5)), Fountain(2, 4, 5));
    for (const char* name : {"QS_WaterJet", "QS_LightBeams", "QS_PtclFire", "QS_PtclSmoke", "QS_PtclFireStream"}) {
        SCOPED_TRACE(name);
        auto item = ReadItem(DescendantBlock(name, 5));
        ASSERT_TRUE(item);
        ExpectWrittenAsStored(*item, DescendantBlock(name, 5));
    }
}

TEST(BurstBlock, TruncatedBlocksAreLoadFailures) {
    for (const ByteBuilder& b : {BurstBlock(4, 5), Fountain(1), DescendantBlock("QS_PtclFire")}) {
        // Cuts start with an empty block and move on by 7 bytes, so they fall inside four-byte
        // fields as well as between them. The bound keeps at least two bytes missing, and adding
        // to n instead of subtracting from the size cannot wrap below zero.
        for (size_t n = 0; n + 1 < b.size(); n += 7) {
            ByteBuilder cut;
            cut.raw(b.data().data(), n);
            EXPECT_ANY_THROW(ReadItem(cut)) << n;
        }
    }
}

TEST(BurstBlock, ASceneHoldingEveryClassRecodesTheSame) {
    const std::vector<BYTE> scene = test_support::OneSlideScene([](QS_SlideContainer& slide) {
        // Old blocks are upgraded when they are read, so the scene bytes built here already hold
        // the current versions. That is why the recode can list the burst as v4 and still
        // reproduce the scene exactly. release() passes each item to the slide.
        slide.settingsA.emplace_back(ReadItem(BurstBlock(1)).release());
        slide.settingsA.emplace_back(ReadItem(Fountain(1)).release());
        for (const char* name : {"QS_WaterJet", "QS_LightBeams", "QS_PtclFire", "QS_PtclSmoke", "QS_PtclFireStream"})
            slide.settingsB.emplace_back(ReadItem(DescendantBlock(name, 5)).release());
    });
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    for (const char* block : {"KZI_BurstPtclSys v4", "KZI_FontainPtclSys v2", "QS_WaterJet v0", "QS_LightBeams v1",
                              "QS_PtclFire v1", "QS_PtclSmoke v1", "QS_PtclFireStream v1"})
        EXPECT_NE(std::find(first.blocks.begin(), first.blocks.end(), block), first.blocks.end()) << block;
    EXPECT_EQ(first.rewritten, scene);
}

TEST(Burst, CountFollowsTheRiseOfTheTimelineAndRearmsAfterAnOffPhase) {
    struct Step {
        float value;
        bool off;
        size_t released;   // in this step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The number released follows the highest value reached since the last rearm. Fading in with a
    // count of 100, the values 0.25, 0.5, 0.9 and 1 call for 25, 50, 90 and 100 in total, so the
    // steps add 25, 25, 40 and 10. After 0.6, a fall to 0.3 and a return to 0.6 add nothing, and
    // 0.7 adds the missing 10.
    const Case cases[] = {
        {"continuous: the whole count at once, then none", {{1, false, 100}, {1, false, 0}, {1, false, 0}}},
        {"fading in: by the value", {{0.25f, false, 25}, {0.5f, false, 25}, {0.9f, false, 40}, {1, false, 10}}},
        {"falling or holding releases nothing", {{0.6f, false, 60}, {0.3f, false, 0}, {0.6f, false, 0}, {0.7f, false, 10}}},
        {"an off phase rearms it", {{1, false, 100}, {0, true, 0}, {0.5f, false, 50}, {1, false, 50}}},
        {"value 0 releases nothing", {{0, false, 0}, {0, false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZI_BurstPtclSys burst;
        burst.count.Load(100);
        // Speed 0 would release nothing. Raw 50 is 200 pixels a second, so the travel below gives
        // each particle 500 seconds to live.
        burst.launchSpeed.Set(50);
        burst.travel.Load(100000);   // nothing ends during the test
        // The pointer is kept so the steps can change value and state while the system uses the
        // timeline. The test does not delete it.
        auto* timeline = new HeldTimeline();
        burst.timing.SetTimeLine(timeline);
        for (const Step& s : c.steps) {
            timeline->held = s.value;
            timeline->off = s.off;
            // The growth of the list equals the births only because no particle dies during the
            // steps.
            const size_t before = burst.particles.size();
            burst.Simulate(0.1f);
            EXPECT_EQ(burst.particles.size() - before, s.released) << s.value;
        }
        burst.Reset();   // a restart clears and rearms
        EXPECT_TRUE(burst.particles.empty());
        // With emitted back at 0, the next rise of the timeline counts from nothing again.
        EXPECT_EQ(burst.emitted, 0);
    }
}

TEST(Burst, StoredCountsAndRatesAreCappedAtOneLayer) {
    KZI_BurstPtclSys burst;
    // This count fits an unsigned 32-bit value but is beyond the signed range of 2147483647, so it
    // must be limited before it is used as an int.
    burst.count.Load(4000000000u);
    burst.launchSpeed.Set(50);
    burst.travel.Load(100000);
    burst.Simulate(0.1f);
    EXPECT_EQ(burst.particles.size(), size_t(KZI_BurstPtclSys::kMaxBirthsPerStep));
    // Further steps must end exactly at the limit on live particles, neither short of it nor above
    // it.
    for (int i = 0; i < 20; ++i) burst.Simulate(0.1f);
    EXPECT_EQ(burst.particles.size(), KZI_BurstPtclSys::kMaxLiveParticles);

    KZI_FontainPtclSys fountain;
    fountain.counter.rate.Set(4000000000u);
    fountain.launchSpeed.Set(50);
    fountain.travel.Load(1);   // each particle gone in its first step
    for (int i = 0; i < 5; ++i) {
        fountain.Simulate(0.2f);
        // With a travel of 1 pixel at 200 pixels a second a particle lives 0.005 s, far less than
        // the step. Earlier births are gone, so no more than one step's births can be alive.
        EXPECT_LE(fountain.particles.size(), size_t(KZI_BurstPtclSys::kMaxBirthsPerStep));
    }
    fountain.travel.Load(100000);
    for (int i = 0; i < 20; ++i) fountain.Simulate(0.2f);
    EXPECT_EQ(fountain.particles.size(), KZI_BurstPtclSys::kMaxLiveParticles);
}

TEST(Fountain, SteadyRateScaledByTheTimeline) {
    // Ten steps of 0.1 s make one second, so the expected number is 20 times the timeline value,
    // for example 0.5 * 20 = 10. The tolerance of one particle allows for a fraction not yet
    // turned into a birth.
    for (auto [value, expected] : {std::pair{1.0f, 20u}, {0.5f, 10u}, {0.0f, 0u}}) {
        KZI_FontainPtclSys fountain;   // default rate: 20 a second
        fountain.launchSpeed.Set(50);
        fountain.travel.Load(100000);
        auto* timeline = new HeldTimeline();
        timeline->held = value;
        fountain.timing.SetTimeLine(timeline);
        for (int i = 0; i < 10; ++i) fountain.Simulate(0.1f);
        EXPECT_NEAR(double(fountain.particles.size()), double(expected), 1.0) << value;
    }
}

TEST(Burst, LifetimeIsTravelOverSpeedAndSpeedZeroReleasesNothing) {
    KZI_BurstPtclSys burst;
    burst.count.Load(1);
    burst.launchSpeed.Set(50);   // 200 pixels a second
    burst.travel.Load(300);
    burst.Simulate(0.1f);
    ASSERT_EQ(burst.particles.size(), 1u);
    // The reference is into a particle the list holds. All checks on it come before the loop that
    // lets it expire.
    const Particle& p = *burst.particles.front();
    ASSERT_NE(p.Life(), nullptr);
    // 300 pixels at 200 pixels a second take 1.5 s.
    EXPECT_FLOAT_EQ(p.Life()->LifeLimit(), 1.5f);
    EXPECT_NEAR(D3DXVec3Length(&p.velocity), 200.0f, 1e-3f);
    EXPECT_EQ(p.alpha, 0.0f);   // no random alpha variation
    // Sixteen steps add 1.6 s, clearly past the limit. Fifteen would land right on 1.5 s, where
    // rounding decides.
    for (int i = 0; i < 16; ++i) burst.Simulate(0.1f);
    EXPECT_TRUE(burst.particles.empty());   // gone after 1.5 s

    // The launch speed stays at its default of 0. Travel over speed would then be 300 / 0, which
    // is infinite, or 0 / 0, which is not a number, so neither may reach a lifetime.
    for (unsigned travel : {300u, 0u}) {
        KZI_BurstPtclSys still;
        still.count.Load(10);
        still.travel.Load(travel);
        still.Simulate(0.1f);
        EXPECT_TRUE(still.particles.empty()) << travel;
    }
}

TEST(Burst, ShotsWithinTheSectorAndThroughTheFocalPoint) {
    struct Case {
        const char* name;
        int aim;
        unsigned spread, radius;
        bool parallel;   // every velocity along the direction
    };
    // The focal distance is the radius over the sine of half the spread: 100 / sin 45 = 141.42.
    // With a spread of 0 or 360 that sine is zero and no focal point exists, and with radius 0 the
    // point falls on the emitter itself. These cases must fly along the direction instead.
    const Case cases[] = {
        {"sector: within 90 +- 15 degrees", 0, 30, 0, false},
        {"aimed through the focal point 141.42 along", 1, 90, 100, false},
        {"aimed with spread 0 flies parallel", 1, 0, 100, true},
        {"aimed with a whole turn of spread flies parallel", 1, 360, 100, true},
        {"aimed with radius 0 flies parallel", 1, 90, 0, true},
    };
    const D3DXVECTOR3 origin(400, 300, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding inside the loop gives each case the same random sequence, whatever ran before
        // it.
        crt_srand(7);
        KZI_BurstPtclSys burst;
        burst.emitter.point.Load(origin);
        burst.count.Load(50);
        burst.launchSpeed.Set(25);   // 100 pixels a second
        burst.travel.Load(1000);
        burst.sector.Set(90);        // up the screen
        burst.sector.spread.Load(c.spread);
        burst.aimMode.Load(c.aim);
        burst.radius.Load(c.radius);
        // Calling this directly leaves the particles unstepped, so their positions are still the
        // starting points. A step of zero seconds yields the full count because a burst follows
        // the timeline value, not the elapsed time.
        ParticleList born = burst.EmitParticles(0.0f);
        ASSERT_EQ(born.size(), 50u);
        // Up the screen means a smaller y, so the point lies at 300 - 141.42 = 158.58.
        const D3DXVECTOR3 focus(origin.x, origin.y - 141.42f, 0);
        for (const ParticleHandle& p : born) {
            const D3DXVECTOR3 offset = p->position - origin;
            EXPECT_LE(D3DXVec3Length(&offset), float(c.radius) + 1e-3f);
            EXPECT_NEAR(D3DXVec3Length(&p->velocity), 100.0f, 1e-3f);
            ASSERT_TRUE(std::isfinite(p->velocity.x) && std::isfinite(p->velocity.y));
            if (c.parallel) {
                EXPECT_NEAR(p->velocity.x, 0.0f, 1e-3f);
                EXPECT_NEAR(p->velocity.y, -100.0f, 1e-3f);
            } else if (c.aim) {
                // The velocity points from the start to the focal point.
                D3DXVECTOR3 towards = focus - p->position;
                D3DXVec3Normalize(&towards, &towards);
                EXPECT_NEAR(p->velocity.x / 100.0f, towards.x, 1e-3f);
                EXPECT_NEAR(p->velocity.y / 100.0f, towards.y, 1e-3f);
            } else {
                // Negating y turns the screen direction into the usual counterclockwise angle,
                // where 90 is up.
                const float degrees = std::atan2(-p->velocity.y, p->velocity.x) * 180.0f / kMathPi;
                EXPECT_GE(degrees, 75.0f - 1e-3f);
                EXPECT_LE(degrees, 105.0f + 1e-3f);
            }
        }
    }
}

TEST(Burst, FixedAlphaParticlesStayVisible) {
    KZI_BurstPtclSys burst;
    burst.count.Load(1);
    burst.launchSpeed.Set(25);
    burst.travel.Load(100);
    // This assignment replaces all the flags, so no other appearance option takes part.
    burst.appearance.flags = ParticleAppearance::kFlagFixedAlpha;
    burst.Simulate(0.1f);
    ASSERT_EQ(burst.particles.size(), 1u);
    // The particle's own alpha is only its variation and is 0 without one. The visible alpha must
    // still come out as 1.
    EXPECT_EQ(burst.appearance.AlphaAtAge(*burst.particles.front()), 1.0f);
}

TEST(Fountain, FireAcceleratesAlongItsDirectionAndSmokeDriftsWithTheWind) {
    QS_PtclFire fire;
    fire.launchSpeed.Set(25);
    fire.travel.Load(100);
    fire.sector.Set(90);
    fire.appearance.flags = ParticleAppearance::kFlagGravity;
    fire.appearance.gravityDirection.Load(1);   // down, replaced by the flame's
    fire.appearance.gravity.Set(10);            // 50 pixels per second squared
    ParticleList flames = fire.EmitStep(3);
    ASSERT_EQ(flames.size(), 3u);
    for (const ParticleHandle& p : flames) {
        EXPECT_NEAR(p->constantAcceleration.x, 0.0f, 1e-4f);
        // Up the screen is negative y. The downward direction set above would have given +50.
        EXPECT_NEAR(p->constantAcceleration.y, -50.0f, 1e-4f);
    }

    // The raw wind is centred on 50 in steps of 10 pixels a second: 60 gives (60 - 50) * 10 = 100,
    // and 0 gives -500.
    for (auto [raw, wind] : {std::pair{50u, 0.0f}, {60u, 100.0f}, {0u, -500.0f}}) {
        QS_PtclSmoke smoke;
        smoke.launchSpeed.Set(25);
        smoke.travel.Load(1000);
        smoke.wind.Set(raw);
        smoke.appearance.flags = ParticleAppearance::kFlagGravity;
        smoke.appearance.gravityDirection.Load(1);
        smoke.appearance.gravity.Set(10);
        smoke.appearance.drag.Set(100);   // k = 1
        ParticleList puffs = smoke.EmitStep(1);
        ASSERT_EQ(puffs.size(), 1u);
        Particle& p = *puffs.front();
        EXPECT_EQ(p.constantAcceleration, D3DXVECTOR3(0, 0, 0)) << raw;   // no gravity
        // Emission clears the flag in the system's own appearance, not just for this one puff.
        EXPECT_FALSE(smoke.appearance.flags & ParticleAppearance::kFlagGravity);
        // The wind comes first in the chain: it pulls the velocity towards it.
        auto* first = dynamic_cast<IPR_Wind*>(p.routines.front().get());
        ASSERT_NE(first, nullptr);
        EXPECT_FLOAT_EQ(first->wind.x, wind);
        EXPECT_FLOAT_EQ(first->k, 1.0f);
        const float vx = p.velocity.x;
        p.Step(0.1f);
        // One step changes the velocity by (wind - vx) * k * dt. From vx 0 with wind 100 that is
        // 100 * 1 * 0.1 = 10. The tolerance grows with the difference, because the absolute
        // rounding error does too.
        EXPECT_NEAR(p.velocity.x - vx, (wind - vx) * 0.1f, 1e-3f + std::fabs(wind - vx) * 1e-4f) << raw;
    }
}
