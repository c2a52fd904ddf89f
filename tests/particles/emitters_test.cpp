// The counters' tables (with the C runtime's rand sequence), the birth points of the
// geometric emitters, the position array's slots and the trail tracer.
#include <gtest/gtest.h>

#include <cmath>

#include "particles/emitters.h"
#include "particles/particle_tracer.h"
#include "particles/routines.h"
#include "platform/win/crt_rand.h"
#include "particles_fixtures.h"
#include "support/byte_builder.h"
#include "support/stream_fixture.h"

using test_support::Reader;

TEST(Counters, EvenRateCarriesItsRemainder) {
    KZI_EvenImitter even;   // 20 per second
    std::vector<int> first;
    int total = 0;
    for (int i = 0; i < 125; ++i) {
        const int n = even.Count(0.016f);
        if (i < 6) first.push_back(n);
        total += n;
    }
    EXPECT_EQ(first, (std::vector<int>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(total, 40);   // 2 s at 20 per second, no drift

    KZI_EvenImitter off;
    off.rate.Set(0);
    off.accumulator = 0.3f;
    EXPECT_EQ(off.Count(1.0f), 0);
    EXPECT_FLOAT_EQ(off.accumulator, 0.3f);

    KZI_EvenImitter flood;   // a step never asks for more than one layer draws
    flood.rate.Set(0xFFFFFFFFu);
    EXPECT_EQ(flood.Count(0.2f), 16384);
}

TEST(Counters, RandomIntervalTable) {
    struct Step {
        float dt;
        int expected;
    };
    struct Case {
        const char* name;
        float minimum, maximum;
        std::vector<Step> steps;
    };
    // crt_srand(1): 41, 18467, 6334, ... so the intervals of 0.5..1.5 are 0.50125,
    // 1.06358, 0.69330.
    const Case cases[] = {
        {"fixed half second", 0.5f, 0.5f, {{1.2f, 3}, {0.2f, 0}, {0.2f, 1}}},
        {"drawn intervals", 0.5f, 1.5f, {{1.0f, 2}, {0.5f, 0}, {0.1f, 1}, {0.6f, 0}, {0.1f, 1}}},
        {"both zero: one every call", 0.0f, 0.0f, {{0.0f, 0}, {0.1f, 1}, {0.1f, 1}}},
        {"negative bounds count as zero", -1.0f, -0.5f, {{0.1f, 1}, {0.1f, 1}}},
        {"inverted bounds draw between them", 1.5f, 0.5f, {{0.1f, 1}, {0.5f, 0}, {1.0f, 1}}},
        {"a tiny interval after a long pause stops at the cap", 0.0f, 1e-9f,
         {{1.0f, KZI_RndImitter::kMaxEventsPerStep}, {0.0f, 0}, {0.5f, KZI_RndImitter::kMaxEventsPerStep}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crt_srand(1);
        KZI_RndImitter rnd;
        rnd.minimum.Load(c.minimum);
        rnd.maximum.Load(c.maximum);
        for (const Step& s : c.steps) EXPECT_EQ(rnd.Count(s.dt), s.expected) << "at " << rnd.elapsed;
    }
}

TEST(GeometricEmitters, BirthPoints) {
    KZI_SectorImitter sector;
    sector.point.Load({100, 200, 0});
    sector.sector.Load(90);
    sector.length.Load(50);
    crt_srand(5);
    ParticleList up = sector.Emit(20);
    ASSERT_EQ(up.size(), 20u);
    for (const ParticleHandle& p : up) {
        EXPECT_NEAR(p->position.x, 100.0f, 1e-3f);   // straight up the screen
        EXPECT_LE(p->position.y, 200.0f);
        EXPECT_GE(p->position.y, 150.0f);
        EXPECT_FALSE(p->LifeRoutine());
        EXPECT_TRUE(p->routines.empty());
        EXPECT_EQ(p.UseCount(), 1);   // the list holds the only handle
    }

    KZI_CircleImitter dot;
    dot.point.Load({3, 4, 5});
    for (const ParticleHandle& p : dot.Emit(5)) EXPECT_EQ(p->position, D3DXVECTOR3(3, 4, 5));
    dot.diameter = 10.0f;
    for (const ParticleHandle& p : dot.Emit(50)) {
        const D3DXVECTOR3 d = p->position - D3DXVECTOR3(3, 4, 5);
        EXPECT_LE(std::sqrt(d.x * d.x + d.y * d.y), 5.0f + 1e-4f);
    }

    KZI_RectImitter rect;
    rect.quad.SetCentered(40, 20, D3DXVECTOR3(100, 100, 0));
    crt_srand(1);
    ParticleList inBox = rect.Emit(2);
    // u1 (41/32767) goes to y, u2 (18467/32767) to x.
    EXPECT_NEAR(inBox.front()->position.x, 80.0f + 40.0f * 18467.0f / 32767.0f, 1e-3f);
    EXPECT_NEAR(inBox.front()->position.y, 90.0f + 20.0f * 41.0f / 32767.0f, 1e-3f);
    EXPECT_TRUE(rect.Emit(0).empty());
    EXPECT_TRUE(rect.Emit(-3).empty());
}

TEST(PositionArray, OneParticlePerEntryAndEntriesComeBack) {
    ByteBuilder b;
    b.u32(3).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7).f32(8).f32(9);
    KZI_PosArrImitter array;
    {
        Reader r(b.data());
        array.Read(r.context());
        EXPECT_EQ(r.remaining(), 0u);
    }
    EXPECT_EQ(array.FreeList(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(test_support::Written(array), b.data());

    ParticleList live = array.Emit(5);
    ASSERT_EQ(live.size(), 3u);
    EXPECT_TRUE(array.FreeList().empty());
    EXPECT_TRUE(array.Emit(1).empty());
    const D3DXVECTOR3 freed = live.front()->position;
    live.pop_front();   // its death routine gives the entry back
    ASSERT_EQ(array.FreeList().size(), 1u);
    EXPECT_EQ(array.Entries()[size_t(array.FreeList()[0])].x, freed.x);
    ParticleList again = array.Emit(5);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.front()->position, freed);
}

TEST(PositionArray, ParticlesOutlivingTheirEntriesGiveNothingBack) {
    ParticleList survivors;
    {
        KZI_PosArrImitter array;
        array.AddPosition({1, 1, 0});
        array.AddPosition({2, 2, 0});
        survivors = array.Emit(1);
        ParticleList other = array.Emit(1);
        // Read again: the old particles no longer hold entries of the new list.
        ByteBuilder b;
        b.u32(1).f32(9).f32(9).f32(9);
        Reader r(b.data());
        array.Read(r.context());
        other.clear();
        EXPECT_EQ(array.FreeList(), (std::vector<int>{0}));
        EXPECT_EQ(array.Entries().size(), 1u);
    }
    survivors.clear();   // the emitter is gone: nothing to give back to, no fault
    SUCCEED();
}

TEST(PositionArray, ACountPastTheDataIsALoadFailure) {
    ByteBuilder b;
    b.u32(0x10000000).f32(1);
    KZI_PosArrImitter array;
    Reader r(b.data());
    EXPECT_ANY_THROW(array.Read(r.context()));
}

TEST(Tracer, TrailsAroundTheHostsAndBackToTheOrigin) {
    ParticleList hosts;
    SpawnParticle(hosts, {50, 50, 0});
    KZI_ParticleTracer tracer;   // lifetime 0: nothing new
    tracer.counter.rate.Set(500);   // 100 per second
    SpawnParticle(tracer.trail, {0, 0, 0})->SetLifeRoutine(RoutineHandle(new IPR_ConstantAge(0.15f)));
    tracer.Trace(hosts, 10.0f, 0.1f);
    EXPECT_EQ(tracer.trail.size(), 1u);   // stepped, still alive
    tracer.Trace(hosts, 10.0f, 0.1f);
    EXPECT_TRUE(tracer.trail.empty());    // stepped out of its life

    tracer.lifetime.Set(50);   // 0.5 s
    tracer.spread.Set(100);
    tracer.Trace(hosts, 10.0f, 0.1f);
    ASSERT_EQ(tracer.trail.size(), 10u);
    for (const ParticleHandle& q : tracer.trail) {
        EXPECT_EQ(q->alpha, 0.0f);
        // Launch -1: it reaches the origin (the host) exactly at the end of its life.
        const D3DXVECTOR3 end = q->position + q->velocity * (0.5f - q->age);
        EXPECT_NEAR(end.x, 50.0f, 1e-3f);
        EXPECT_NEAR(end.y, 50.0f, 1e-3f);
    }
}

TEST(Tracer, StoredBlockInEveryVersion) {
    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE("tracer version " + std::to_string(version));
        ByteBuilder b;
        b.i32(version);
        if (version >= 2) {
            b.i32(11).wstr("trail");
            particles_test::AppearanceBody(b, 11);
        }
        b.u32(250).u32(75);            // counter rate 50 per second, lifetime 0.75 s
        if (version == 1) b.u32(33);   // the trail's base size
        b.u32(40).u32(100);            // spread 0.4, launch 2 - 1 = 1
        if (version < 4) b.i32(-7);    // read and dropped
        KZI_ParticleTracer tracer;
        Reader r(b.data());
        tracer.Read(r.context());
        EXPECT_EQ(r.remaining(), 0u);
        EXPECT_FLOAT_EQ(tracer.counter.rate.Result(), 50.0f);
        EXPECT_FLOAT_EQ(tracer.lifetime.Result(), 0.75f);
        EXPECT_FLOAT_EQ(tracer.spread.Result(), 0.4f);
        EXPECT_FLOAT_EQ(tracer.launch.Result(), 1.0f);
        const ParticleAppearance& a = tracer.appearance;
        EXPECT_EQ(a.name.Get(), version >= 2 ? u"trail" : u"");
        EXPECT_EQ(a.baseSize.Get(), version == 1 ? 33u : 24u);
        // Older trails always fell and slowed; the oldest also faded only in and out.
        const DWORD storedFlags = version >= 2 ? 0x1Du : 0u;
        EXPECT_EQ(a.flags, version < 4 ? (storedFlags | ParticleAppearance::kFlagGravity) : storedFlags);
        EXPECT_EQ(a.sizeProfile.fadeInEnd.Get(), version >= 3 ? 20u : 0u);
        EXPECT_EQ(a.sizeProfile.fadeOutStart.Get(), version >= 3 ? 80u : 0u);
        EXPECT_EQ(a.alphaProfile.fadeInEnd.Get(), 10u);   // stored 10; set to 10 below version 3
        EXPECT_EQ(a.alphaProfile.fadeOutStart.Get(), version >= 3 ? 70u : 0u);
        if (version == 4) EXPECT_EQ(test_support::Written(tracer), b.data());
    }
}
