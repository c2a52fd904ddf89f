// Rain on glass and rays of light: their stored blocks (byte fixtures) read, written
// back and recoded; drops falling, running, merging and vanishing on a fixture pane;
// rays kept at their count with lives that rise and fall, and the geometry of a ray.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "stored_item.h"
#include "core/stream/memory_writer.h"
#include "particles/rain_on_glass.h"
#include "particles/rays_of_light.h"
#include "particles/routines.h"
#include "platform/win/crt_rand.h"
#include "rain_rays_fixtures.h"
#include "recode.h"
#include "scene/slides/slide_show.h"
#include "support/one_slide_scene.h"
#include "support/stream_fixture.h"

using namespace particles_test;
using test_support::Reader;

namespace {

// Cuts the block at every seventh length from 0 and expects each shorter copy to throw on reading,
// the empty one included. The step of 7 samples the cuts rather than trying each one. The length
// is traced so that a failure names its cut.
void ExpectTruncationsFail(const ByteBuilder& b) {
    // The comparison is written as n + 1 < size because size() is unsigned: size() - 1 would wrap
    // round for an empty block and the loop would run far past it.
    for (size_t n = 0; n + 1 < b.size(); n += 7) {
        ByteBuilder cut;
        cut.raw(b.data().data(), n);
        EXPECT_ANY_THROW(ReadItem(cut)) << n;
    }
}

// Corners are stored in columns, not round the outline: top left, bottom left, top right, bottom
// right. Tests that set the quad by hand have to keep this order, or its edges would cross.
void SetPane(QS_RainOnGlass& rain, float left, float top, float right, float bottom) {
    rain.emitter.quad.corners[0].Load(D3DXVECTOR3(left, top, 0));
    rain.emitter.quad.corners[1].Load(D3DXVECTOR3(left, bottom, 0));
    rain.emitter.quad.corners[2].Load(D3DXVECTOR3(right, top, 0));
    rain.emitter.quad.corners[3].Load(D3DXVECTOR3(right, bottom, 0));
}

// A drop that has landed: a bead, or a runner, with the chain a drop has after its fall.
ParticleHandle LandedDrop(QS_RainOnGlass& rain, const D3DXVECTOR3& at, float size, bool running) {
    // The particle joins the system's list here, before its size, flags and routines are set, so a
    // drop must be complete before the next Simulate call.
    ParticleHandle p = SpawnParticle(rain.particles, at);
    p->size = size;
    p->flags = running ? kDropRunning : 0;
    // The acceleration is worked out here and handed to the routine as a finished vector, so a
    // test must set the direction and gravity it wants before it makes its drops.
    p->AddRoutine(RoutineHandle(new IPR_RainDynamic(rain.ScreenDirection() * rain.gravity.Result())), false);
    p->AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
    // The drop takes the interaction routine that the system holds at this moment. A test that
    // puts in another one must do so before this call, or the drop keeps the earlier one.
    p->AddRoutine(rain.interaction, false);
    return p;
}

// Compares the particles themselves, not their values, so a new drop at the same place does not
// count as the old one. The test's own handle still names a drop after the system has let it go.
bool Contains(const ParticleList& list, const ParticleHandle& p) {
    return std::any_of(list.begin(), list.end(), [&](const ParticleHandle& q) { return q.get() == p.get(); });
}

}  // namespace

TEST(RainBlock, OneLayoutForEveryVersionWrittenBackAsStored) {
    for (unsigned version : {0u, 1u, 2u}) {
        SCOPED_TRACE(version);
        // Starts at 1 so that the check for 0 below proves both that the reader set it and that
        // the block was read to its last byte.
        size_t left = 1;
        auto rain = ReadItem<QS_RainOnGlass>(RainBlock(version), &left);
        ASSERT_TRUE(rain);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(rain->counter.rate.Get(), 150u);
        // The stored rate counts fifths of a drop a second: 150 / 5 = 30. The other tests rely on
        // the same scale, where 50 gives 10 a second and 1000 gives 200.
        EXPECT_FLOAT_EQ(rain->counter.rate.Result(), 30.0f);
        EXPECT_EQ(rain->emitter.quad.corners[0].Get(), D3DXVECTOR3(10, 20, 0));
        EXPECT_EQ(rain->emitter.quad.corners[3].Get(), D3DXVECTOR3(310, 220, 0));
        EXPECT_FLOAT_EQ(rain->gravity.Result(), 80.0f);
        EXPECT_EQ(rain->direction.Get(), 270u);
        EXPECT_EQ(rain->name, u"embers");
        // The angle is read straight; the clone that runs points down the screen.
        std::unique_ptr<QS_RainOnGlass> copy(rain->Clone());
        // Direction 270 has to come out as (0, 1): angles turn anticlockwise as seen, while y
        // grows down the screen, so the sign of y is flipped on the way.
        EXPECT_NEAR(copy->ScreenDirection().x, 0.0f, 1e-6f);
        EXPECT_NEAR(copy->ScreenDirection().y, 1.0f, 1e-6f);
    }
    // Whatever version was read, version 1 is written: a block of version 0 comes back with the
    // same fields under the new number.
    ExpectWrittenAsStored(*ReadItem(RainBlock(0)), RainBlock(1));
    ExpectTruncationsFail(RainBlock());
}

TEST(RaysBlock, OneLayoutForEveryVersionWrittenBackAsStored) {
    for (unsigned version : {0u, 1u, 2u}) {
        SCOPED_TRACE(version);
        size_t left = 1;
        // As for the rain, one layout serves the three version numbers, and the count of bytes
        // left over shows that no field was skipped or read twice.
        auto rays = ReadItem<QS_RayOfLight>(RaysBlock(version), &left);
        ASSERT_TRUE(rays);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(rays->area.corners[1].Get(), D3DXVECTOR3(50, 400, 0));
        EXPECT_EQ(rays->area.corners[2].Get(), D3DXVECTOR3(300, 0, 0));
        EXPECT_EQ(rays->rayCount.Get(), 7u);
        EXPECT_FLOAT_EQ(rays->lifetime.Result(), 10.0f);
        // A value and its jitter are stored and scaled apart, so each is checked by its scaled
        // result. Mixing up two neighbouring fields would show here, since nearly all the numbers
        // differ.
        EXPECT_FLOAT_EQ(rays->lifetime.jitter.Result(), 0.9f);
        EXPECT_FLOAT_EQ(rays->width.Result(), 40.0f);
        EXPECT_FLOAT_EQ(rays->width.jitter.Result(), 0.8f);
        EXPECT_FLOAT_EQ(rays->drift.Result(), 0.01f);
        EXPECT_FLOAT_EQ(rays->drift.jitter.Result(), 0.7f);
        EXPECT_FLOAT_EQ(rays->widening.Result(), 2.0f);
        EXPECT_FLOAT_EQ(rays->topFade.Result(), 0.1f);
        EXPECT_FLOAT_EQ(rays->bottomFade.Result(), 0.3f);
        EXPECT_FLOAT_EQ(rays->sideFade.Result(), 0.1f);
        EXPECT_EQ(rays->extra.Get(), -4);
        // Copies keep the scales.
        std::unique_ptr<QS_RayOfLight> copy(rays->Clone());
        // The scale belongs to the field, not to the stored number. A clone that copied the raw
        // values alone would give other results here.
        EXPECT_FLOAT_EQ(copy->lifetime.Result(), 10.0f);
        EXPECT_FLOAT_EQ(copy->drift.Result(), 0.01f);
    }
    // Version 2 comes back as version 1 too, so the writer does not keep the number it read.
    ExpectWrittenAsStored(*ReadItem(RaysBlock(2)), RaysBlock(1));
    ExpectTruncationsFail(RaysBlock());
}

TEST(RainBlock, ASceneHoldingRainAndRaysRecodesTheSame) {
    const std::vector<BYTE> scene = test_support::OneSlideScene([](QS_SlideContainer& slide) {
        // release() hands the item over to the slide's list. If the pointer returned by ReadItem
        // kept it as well, it would be deleted twice.
        slide.settingsA.emplace_back(ReadItem(RainBlock()).release());
        slide.settingsB.emplace_back(ReadItem(RaysBlock()).release());
    });
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    // The equality below could also hold if a block were carried over as unread bytes, so the
    // blocks recognised on the way are checked by name and version first.
    for (const char* block : {"QS_RainOnGlass v1", "QS_RayOfLight v1"})
        EXPECT_NE(std::find(first.blocks.begin(), first.blocks.end(), block), first.blocks.end()) << block;
    EXPECT_EQ(first.rewritten, scene);
}

TEST(Rain, ADropFallsOntoThePaneOneStepAFrameAndSettlesShort) {
    // Landing points are drawn at random, and the seed makes them repeat from run to run. The
    // checks below are still relative to the landing point, not to fixed numbers.
    crt_srand(3);
    QS_RainOnGlass rain;
    SetPane(rain, 0, 0, 200, 200);
    rain.appearance.baseSize.Load(10);
    rain.appearance.color.colors.Ref()[0] = 0x336699;
    rain.direction.Set(270);
    rain.counter.rate.Set(50);   // 10 a second: one drop a frame of 0.1 s
    rain.Simulate(0.1f);
    ASSERT_EQ(rain.particles.size(), 1u);
    // Each later step adds another drop, so the first one is held by its handle rather than looked
    // up again.
    const ParticleHandle drop = rain.particles.front();
    auto* fall = dynamic_cast<IPR_RainFall*>(drop->routines.at(0).get());
    ASSERT_NE(fall, nullptr);
    // A copy, so the checks made once the fall is over do not need the fall routine any more.
    const D3DXVECTOR3 L = fall->landing;
    EXPECT_GE(L.x, 0.0f);
    EXPECT_LE(L.y, 200.0f);
    // The order matters to the tests: fall, slide, motion, then interaction. LandedDrop builds the
    // same chain without its first link.
    ASSERT_EQ(drop->routines.size(), 4u);
    EXPECT_NE(dynamic_cast<IPR_RainDynamic*>(drop->routines[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<IPR_Kinematic*>(drop->routines[2].get()), nullptr);
    // The last routine is one object shared with the system, not a copy for each drop.
    EXPECT_TRUE(drop->routines[3].SharesWith(rain.interaction));
    EXPECT_EQ(drop->Life(), nullptr);
    // Born falling and clear, 10 base sizes back along the direction: above its landing point.
    EXPECT_TRUE(drop->flags & kDropFalling);
    EXPECT_EQ(drop->alpha, 0.0f);
    EXPECT_NEAR(drop->position.x, L.x, 1e-4f);
    EXPECT_NEAR(drop->position.y, L.y - 100.0f, 1e-3f);
    // The colour of the appearance, as no colour routine sets it.
    EXPECT_EQ(drop->color, 0x336699u);

    // One step in the next frame: two thirds of the way, two thirds opaque.
    rain.Simulate(0.1f);
    // The fall takes 0.15 s, so a step of 0.1 s leaves 0.05 s. It covers 0.1 / 0.15 of the 100
    // pixels, which is 66.7, and stops 33.3 above the landing point.
    EXPECT_NEAR(fall->remaining, 0.05f, 1e-6f);
    EXPECT_NEAR(drop->position.y, L.y - 100.0f / 3.0f, 1e-3f);
    EXPECT_NEAR(drop->alpha, 2.0f / 3.0f, 1e-5f);
    // The next ends the fall without moving it: a third of the distance short.
    rain.Simulate(0.1f);
    EXPECT_FALSE(drop->flags & kDropFalling);
    EXPECT_EQ(drop->alpha, 1.0f);
    EXPECT_NEAR(drop->position.y, L.y - 100.0f / 3.0f, 1e-3f);
}

TEST(Rain, DropsAreRunnersOrBeadsInTheirAtlasCells) {
    crt_srand(11);
    QS_RainOnGlass rain;
    SetPane(rain, 0, 0, 1000, 1000);
    rain.appearance.startAngle.Load(30);
    rain.counter.rate.Set(1000);   // 200 a second
    rain.Simulate(0.2f);
    // 200 drops a second for 0.2 s give 40 in a single step.
    ASSERT_EQ(rain.particles.size(), 40u);
    int seen[4] = {};
    for (const ParticleHandle& p : rain.particles) {
        ASSERT_EQ(p->atlasCell[0], 0.5f);
        ASSERT_EQ(p->atlasCell[1], 0.5f);
        // Reads the cell back as a number from 0 to 3: the third entry gives 1 when it is not
        // zero, the fourth gives 2. Shape 0 is the runner's and the other three are beads.
        const int shape = (p->atlasCell[2] != 0.0f ? 1 : 0) + (p->atlasCell[3] != 0.0f ? 2 : 0);
        ++seen[shape];
        // Turned by plus the start angle (no spread).
        EXPECT_NEAR(p->transform._12, 0.5f, 1e-5f);
        // The shape decides the rest: a runner has size 1 exactly, while a bead is drawn between
        // 0.5 and 0.8 and does not run.
        if (shape == 0) {
            EXPECT_TRUE(p->flags & kDropRunning);
            EXPECT_EQ(p->size, 1.0f);
        } else {
            EXPECT_FALSE(p->flags & kDropRunning);
            EXPECT_GE(p->size, 0.5f);
            EXPECT_LE(p->size, 0.8f);
        }
    }
    // Depends on the seed: with 40 drops all four shapes should turn up, but a change in how many
    // random numbers each drop uses changes the sequence and could leave one out.
    for (int shape = 0; shape < 4; ++shape) EXPECT_GT(seen[shape], 0) << shape;
}

TEST(Rain, TouchingBeadsMergeIntoTheLowerOneWhichStartsToRun) {
    QS_RainOnGlass rain;
    SetPane(rain, 0, 0, 200, 200);
    rain.appearance.baseSize.Load(20);
    // No new drops, so the two made by hand are the whole pane.
    rain.counter.rate.Set(0);
    // 0.6 of the base size 20 is 12 pixels, more than the 10 between the two centres, so the beads
    // touch from the start.
    ParticleHandle upper = LandedDrop(rain, {100, 100, 0}, 0.6f, false);
    ParticleHandle lower = LandedDrop(rain, {100, 110, 0}, 0.6f, false);
    lower->atlasCell[2] = 0.5f;   // a bead's cell, turned
    D3DXMatrixRotationZ(&lower->transform, 0.5f);
    // Given some speed so that the check for zero after the first step shows the merge stopping
    // it.
    upper->velocity = {3, 4, 0};

    rain.Simulate(0.05f);
    // Read back rather than taken as 100, because the speed given above can move the drop a little
    // in the step that starts the merge.
    const float startY = upper->position.y;
    EXPECT_TRUE(upper->flags & kDropMerging);
    EXPECT_EQ(upper->velocity, D3DXVECTOR3(0, 0, 0));
    auto* merge = dynamic_cast<IPR_RainMerge*>(upper->routines.back().get());
    ASSERT_NE(merge, nullptr);
    EXPECT_TRUE(merge->other.get() == lower.get());
    EXPECT_FALSE(lower->flags & kDropMerging);

    // Halfway into the lower drop and half faded.
    rain.Simulate(0.05f);
    EXPECT_NEAR(upper->alpha, 0.5f, 1e-5f);
    EXPECT_NEAR(upper->position.y, 110.0f - (110.0f - startY) * 0.5f, 1e-4f);
    // Gone after 0.1 s; the lower one grew by volume and runs upright as shape 0.
    rain.Simulate(0.06f);
    EXPECT_FALSE(Contains(rain.particles, upper));
    ASSERT_TRUE(Contains(rain.particles, lower));
    // Volumes add, not sizes: the cube root of 0.216 + 0.216 = 0.432 is 0.756.
    EXPECT_NEAR(lower->size, 0.756f, 1e-3f);
    EXPECT_TRUE(lower->flags & kDropRunning);
    EXPECT_EQ(lower->atlasCell[2], 0.0f);
    EXPECT_EQ(lower->atlasCell[3], 0.0f);
    // The bead was turned by 0.5 radians above. A runner's shape has to stand upright, so the turn
    // is reset together with the cell.
    EXPECT_EQ(lower->transform._12, 0.0f);
    EXPECT_EQ(lower->transform._11, 1.0f);
}

TEST(Rain, MergeRulesAndTheirBounds) {
    // The grown drop is at most 1.3.
    Particle a;
    ParticleHandle b(new Particle());
    a.size = 1.2f;
    b->size = 1.0f;
    IPR_RainMerge big(b);
    // False means the merge is over. By volume the new size would be the cube root of 1.728 + 1,
    // about 1.4, so the cap of 1.3 applies.
    EXPECT_FALSE(big.Apply(0.2f, a));
    EXPECT_EQ(b->size, 1.3f);
    // A merge whose time is used up ends on a still step too, rather than fade by 0 / 0.
    IPR_RainMerge still(b);
    still.remaining = 0.0f;
    a.size = 0.5f;
    b->size = 0.5f;
    EXPECT_FALSE(still.Apply(0.0f, a));
    EXPECT_TRUE(std::isfinite(a.alpha) && std::isfinite(a.position.x));
    // The volume is handed over even when no time passes: the cube root of 0.125 + 0.125.
    EXPECT_NEAR(b->size, std::cbrt(0.25f), 1e-5f);

    // Only free drops start a merge: a busy upper one ends its search, a busy lower one
    // lets the search go on.
    PRA_RainMerge& action = PRA_RainMerge::Shared();
    struct Case {
        std::int32_t upper, lower;
        // searchOn is what Perform returns: true to go on to other drops, false to stop. Starting
        // a merge also returns false, since a drop can flow into one other at a time.
        bool searchOn, merges;
    };
    const Case cases[] = {
        {0, 0, false, true},           {kDropRunning, kDropRunning, false, true},
        {kDropFalling, 0, false, false}, {kDropMerging, 0, false, false},
        {0, kDropFalling, true, false},  {0, kDropMerging, true, false},
    };
    for (const Case& c : cases) {
        Particle upper;
        ParticleHandle lower(new Particle());
        upper.flags = c.upper;
        lower->flags = c.lower;
        EXPECT_EQ(action.Perform(upper, lower), c.searchOn) << c.upper << " " << c.lower;
        // An upper drop that was merging beforehand keeps its flag, so it is left out here: only a
        // flag that Perform itself set counts as a merge begun.
        EXPECT_EQ((upper.flags & kDropMerging) != 0 && !(c.upper & kDropMerging), c.merges);
        EXPECT_EQ(upper.routines.size(), c.merges ? 1u : 0u);
    }
}

TEST(Rain, RunnersSlideBrakeStopAndShrink) {
    const D3DXVECTOR3 g(0, 100, 0);
    struct Case {
        const char* name;
        std::int32_t flags;
        float size;
        D3DXVECTOR3 velocity;
        float dt;
        bool fullGravity, stops;
        // Running costs 0.001 of size per pixel whichever way the drop moves: 5 pixels a second
        // for 0.1 s is 0.5 pixels, or 0.0005. A drop above 0.7 is not taken below it, and one
        // already at or below it keeps its size.
        float sizeAfter;
    };
    const Case cases[] = {
        {"a big drop always slides", kDropRunning, 1.2f, {0, -5, 0}, 0.1f, true, false, 1.2f - 0.0005f},
        {"a small one against gravity stops", kDropRunning, 0.5f, {0, -5, 0}, 0.1f, false, true, 0.5f},
        {"a small one with gravity brakes", kDropRunning, 0.5f, {0, 10, 0}, 0.1f, false, false, 0.5f},
        {"0.001 of size per pixel run", kDropRunning, 0.8f, {0, 100, 0}, 0.1f, false, false, 0.79f},
        {"no smaller than 0.7 after a long fast step", kDropRunning, 0.75f, {0, 100000, 0}, 0.2f, false, false, 0.7f},
        {"0.7 or less shrinks no more", kDropRunning, 0.65f, {0, 100, 0}, 0.1f, false, false, 0.65f},
        {"a bead stays", 0, 0.6f, {0, 0, 0}, 0.1f, false, false, 0.6f},
        {"a falling drop is left alone", kDropRunning | kDropFalling, 1.0f, {0, 0, 0}, 0.1f, false, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each routine draws its own drag and the time until the next draw, so only their ranges
        // can be checked. No seed is needed, as the checks below use the drag actually drawn.
        IPR_RainDynamic r(g);
        EXPECT_GE(r.drag, 1.0f);
        EXPECT_LE(r.drag, 20.0f);
        EXPECT_GE(r.interval, 0.1f);
        EXPECT_LE(r.interval, 1.0f);
        Particle p;
        p.flags = c.flags;
        p.size = c.size;
        p.velocity = c.velocity;
        // A value the routine would not produce by itself, so finding it unchanged proves that
        // beads and falling drops are skipped.
        const D3DXVECTOR3 sentinel(7, 7, 7);
        p.constantAcceleration = sentinel;
        EXPECT_TRUE(r.Apply(c.dt, p));
        if (!(c.flags & kDropRunning) || (c.flags & kDropFalling)) {
            EXPECT_EQ(p.constantAcceleration, sentinel);
        } else if (c.fullGravity) {
            EXPECT_EQ(p.constantAcceleration, g);
        } else if (c.stops) {
            EXPECT_EQ(p.velocity, D3DXVECTOR3(0, 0, 0));
            EXPECT_EQ(p.constantAcceleration, D3DXVECTOR3(0, 0, 0));
        } else {
            // The brake grows as the drop shrinks: at size 0.5 the cube is 0.125, so the drag
            // counts eightfold. With a drag of 2 and a speed of 10 the result is 100 - 10 * 16 =
            // -60. The size from before the step is used, not the shrunken one.
            const float k = r.drag / (c.size * c.size * c.size);
            // The tolerance grows with the brake, because the case with speed 100000 gives values
            // in the hundreds of thousands or more, where a float cannot hold a fixed small error.
            EXPECT_NEAR(p.constantAcceleration.y, g.y - c.velocity.y * k, std::fabs(c.velocity.y * k) * 1e-5f + 1e-3f);
        }
        EXPECT_NEAR(p.size, c.sizeAfter, 1e-5f);
    }
    // A new drag every 0.1 to 1 s.
    IPR_RainDynamic r(g);
    Particle p;
    p.flags = kDropRunning;
    int changes = 0;
    for (int i = 0; i < 100; ++i) {
        const float before = r.drag;
        r.Apply(0.05f, p);
        if (r.drag != before) ++changes;
    }
    // 100 steps of 0.05 s make 5 s. Intervals of 1 s give about 5 changes and intervals of 0.1 s
    // about 50; the lower bound leaves one spare for a last interval still running.
    EXPECT_GE(changes, 4);
    EXPECT_LE(changes, 50);
}

TEST(Rain, DropsThatLeaveThePaneVanish) {
    QS_RainOnGlass rain;
    SetPane(rain, 0, 0, 200, 200);
    rain.direction.Set(270);
    rain.gravity.Set(1000);
    rain.counter.rate.Set(0);
    // Has to stand after SetPane and before the drops are made: the routine is built from the
    // pane's quad, and each drop takes hold of it in LandedDrop.
    rain.interaction = RoutineHandle(new IPR_RainInteractionRoutine(rain.emitter.quad));
    // At size 1.2 it slides without braking, so it covers the 50 pixels to the lower edge within
    // the five steps. The bead beside it has the same gravity but does not run.
    ParticleHandle runner = LandedDrop(rain, {100, 150, 0}, 1.2f, true);
    ParticleHandle bead = LandedDrop(rain, {30, 150, 0}, 0.6f, false);
    // Still falling onto the glass from above the pane: not tested yet.
    ParticleHandle falling = LandedDrop(rain, {160, -50, 0}, 1.0f, false);
    falling->flags = kDropFalling;
    for (int i = 0; i < 5; ++i) rain.Simulate(0.1f);
    EXPECT_FALSE(Contains(rain.particles, runner));
    EXPECT_TRUE(Contains(rain.particles, bead));
    EXPECT_TRUE(Contains(rain.particles, falling));
    // Once it counts as landed, the very next step finds it 50 pixels above the pane and removes
    // it.
    falling->flags = 0;
    rain.Simulate(0.1f);
    EXPECT_FALSE(Contains(rain.particles, falling));

    // A pane of one point has edges that never tell a drop it is outside.
    MediaQuad point;
    for (auto& c : point.corners) c.Load(D3DXVECTOR3(50, 50, 0));
    IPR_RainInteractionRoutine nowhere(point);
    Particle far;
    far.Init(D3DXVECTOR3(500, -300, 0));
    // True keeps the drop, although it is far from the single point of the pane.
    EXPECT_TRUE(nowhere.Apply(0.1f, far));
}

TEST(Rain, StoredRatesAreCapped) {
    QS_RainOnGlass rain;
    SetPane(rain, 0, 0, 1000, 1000);   // base size 0: no drop touches another
    // Close to the largest 32-bit count: 800 million drops a second, or 80 million in this step,
    // if nothing held it back.
    rain.counter.rate.Set(4000000000u);
    rain.Simulate(0.1f);
    EXPECT_EQ(rain.particles.size(), size_t(QS_RainOnGlass::kMaxDropsPerStep));
    // Twenty more steps at the cap per step must be enough to reach the cap on the total. If
    // either cap changes, this count may have to change with it.
    for (int i = 0; i < 20; ++i) rain.Simulate(0.1f);
    EXPECT_EQ(rain.particles.size(), QS_RainOnGlass::kMaxDrops);
}

TEST(Rays, KeptAtTheirCountWithLivesThatRiseAndFall) {
    crt_srand(5);
    QS_RayOfLight rays;
    rays.rayCount.Load(5);
    rays.lifetime.Set(100);   // 10 s, no jitter
    rays.width.Set(40);
    rays.drift.Set(50);       // a hundredth of the area a second
    rays.Simulate(0.1f);
    ASSERT_EQ(rays.particles.size(), 5u);
    for (const ParticleHandle& p : rays.particles) {
        EXPECT_EQ(p->alpha, 0.0f);
        EXPECT_EQ(p->size, 40.0f);
        // The sign is left open because a ray may drift to either side. Positions and speeds are
        // fractions of the area's width, not pixels.
        EXPECT_NEAR(std::fabs(p->velocity.x), 0.01f, 1e-7f);
        EXPECT_GE(p->position.x, 0.0f);
        EXPECT_LE(p->position.x, 1.0f);
        EXPECT_EQ(p->Life(), nullptr);
    }
    bool replaced = false;
    for (int step = 1; step <= 120; ++step) {
        rays.Simulate(0.1f);
        // A ray that has ended is replaced in the same step, so the count never dips.
        ASSERT_EQ(rays.particles.size(), 5u) << step;
        for (const ParticleHandle& p : rays.particles) {
            const float age = p->age;
            // After step 100 the first rays are about 10 s old, so one younger than 5 s must be a
            // replacement.
            if (step > 100 && age < 5.0f) replaced = true;
            // Brightness climbs evenly to 1 at half the life and falls back: 0.5 at 2.5 s and
            // again at 7.5 s. The clamp at 0 covers an age that rounding has carried just past 10
            // s.
            const float expected = age <= 5.0f ? age / 5.0f : std::max(0.0f, (10.0f - age) / 5.0f);
            EXPECT_NEAR(p->alpha, expected, 1e-3f) << age;
        }
    }
    EXPECT_TRUE(replaced);
}

TEST(Rays, AgeAndDriftOneStepAFrame) {
    QS_RayOfLight rays;
    rays.rayCount.Load(3);
    rays.lifetime.Set(1000);
    rays.drift.Set(500);   // a tenth of the area a second
    // UpdateParticles takes the local time, not the length of a step as Simulate does, so the loop
    // below passes growing times.
    rays.UpdateParticles(0.1f);
    ASSERT_EQ(rays.particles.size(), 3u);
    std::vector<float> born;
    // The positions are matched by their order in the list later on. That holds because a life of
    // 100 s lets no ray be replaced during the test.
    for (const ParticleHandle& p : rays.particles) born.push_back(p->position.x);
    for (int frame = 2; frame <= 10; ++frame) rays.UpdateParticles(0.1f * float(frame));
    ASSERT_EQ(rays.particles.size(), 3u);
    // Born in the first frame, then nine steps of 0.1 s.
    size_t i = 0;
    for (const ParticleHandle& p : rays.particles) {
        EXPECT_NEAR(p->age, 0.9f, 1e-4f);
        EXPECT_NEAR(std::fabs(p->position.x - born[i++]), 0.09f, 1e-5f);
    }
}

TEST(Rays, GeometryOfARayWidensAndFadesAtItsEnds) {
    QS_RayOfLight rays;
    rays.area.corners[0].Load(D3DXVECTOR3(0, 0, 0));
    rays.area.corners[1].Load(D3DXVECTOR3(0, 400, 0));
    rays.area.corners[2].Load(D3DXVECTOR3(200, 0, 0));
    rays.area.corners[3].Load(D3DXVECTOR3(200, 400, 0));
    rays.widening.Set(20);     // twice as wide at the bottom
    rays.topFade.Set(10);      // fully bright from 10 %
    rays.bottomFade.Set(30);   // to 70 % of the length
    rays.appearance.color.colors.Ref()[0] = 0x336699;
    Particle ray;
    ray.position = {0.5f, 0, 0};
    ray.size = 40;
    ray.alpha = 0.5f;
    // WriteRay fills twelve vertices, three quads of four, so a smaller array would be overrun.
    DX_V::PCT v[12];
    rays.WriteRay(ray, 1.0f, 1.0f, v);
    struct Corner {
        float x, y, u, v;
        D3DCOLOR color;
    };
    // The appearance keeps red in its lowest byte and the vertex colour keeps it in the third, so
    // 0x336699 turns into 0x996633. Half brightness gives an alpha of 0x80.
    const D3DCOLOR lit = 0x80996633u, clear = 0x00996633u;
    // The centre is at 0.5 * 200 = 100 and the width grows evenly from 40 to 80. At 10 % it is 44,
    // from 78 to 122; at 70 % it is 68, from 66 to 134. Each quad runs bottom left, top left,
    // bottom right, top right.
    const Corner expected[12] = {
        // middle: from 70 % up to 10 %
        {66, 280, 0, 0.7f, lit}, {78, 40, 0, 0.1f, lit}, {134, 280, 1, 0.7f, lit}, {122, 40, 1, 0.1f, lit},
        // top: 40 wide at the top edge, clear there
        {78, 40, 0, 0.1f, lit}, {80, 0, 0, 0, clear}, {122, 40, 1, 0.1f, lit}, {120, 0, 1, 0, clear},
        // bottom: 80 wide at the bottom edge, clear there
        {60, 400, 0, 1, clear}, {66, 280, 0, 0.7f, lit}, {140, 400, 1, 1, clear}, {134, 280, 1, 0.7f, lit},
    };
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[i].x, expected[i].x, 1e-3f);
        EXPECT_NEAR(v[i].y, expected[i].y, 1e-3f);
        EXPECT_NEAR(v[i].u, expected[i].u, 1e-6f);
        EXPECT_NEAR(v[i].v, expected[i].v, 1e-6f);
        EXPECT_EQ(v[i].color, expected[i].color);
    }

    // The brightness factor near the sides; with no side fade a ray beyond a side is clear.
    struct Side {
        unsigned raw;
        float u;
        int alpha;
    };
    // A raw side fade of 20 dims the outer tenth of the area: at 0.05 the ray is half way in, 0.5
    // * 255 = 128, and at 0.97 it is 0.03 from the side, 0.3 * 255 = 77.
    const Side sides[] = {{20, 0.05f, 128}, {20, 0.5f, 255}, {20, 0.97f, 77},
                          {0, 0.5f, 255},   {0, 1.2f, 0},    {0, -0.1f, 0}};
    ray.alpha = 1.0f;
    for (const Side& s : sides) {
        rays.sideFade.Set(s.raw);
        ray.position.x = s.u;
        rays.WriteRay(ray, 1.0f, 1.0f, v);
        // The first vertex belongs to the middle quad, which the top and bottom fades leave fully
        // lit, so its alpha shows the side factor alone.
        EXPECT_NEAR(int(v[0].color >> 24), s.alpha, 1) << s.raw << " " << s.u;
    }
    // Without colours the rays are white.
    rays.appearance.color.colors.Ref().clear();
    rays.WriteRay(ray, 1.0f, 1.0f, v);
    // The alpha is masked off because the last case above left the ray beyond the side, where it
    // is clear.
    EXPECT_EQ(v[0].color & 0xFFFFFFu, 0xFFFFFFu);
}

TEST(Rays, StoredCountsAreCappedAndAZeroLifetimeReplacesEveryRay) {
    QS_RayOfLight rays;
    rays.rayCount.Load(4000000000u);
    for (int i = 0; i < 3; ++i) {
        rays.Simulate(0.1f);
        ASSERT_EQ(rays.particles.size(), size_t(QS_RayOfLight::kMaxRays));
        // A ray with no lifetime is over by the next step and is replaced within it, so the list
        // stays full while its first ray is new each time.
        EXPECT_EQ(rays.particles.front()->age, 0.0f);   // each step's rays are new
    }
}
