// The generators' frame work without a device: the clock and the emission from the
// origins, the default particle start, the moving origins of the origin kind, the quad
// builders with the colour packing, and what the run-time object answers.
#include <gtest/gtest.h>

#include <cmath>

#include "generator_test_util.h"
#include "effects/effects_test_util.h"
#include "platform/win/crt_rand.h"
#include "scene/render/render_context.h"

using namespace gen_test;

namespace {

using Generator = Drawn<QS_TexParticleGenerator>;

// The run-time object handed to steps that do not touch it.
QS_ParticlesObj& Unused() {
    static QS_ParticlesObj unused(new Generator());
    return unused;
}

// A generator with one origin at `at`, the rate and emitting as given.
std::unique_ptr<Generator> Emitter(unsigned rate, int emitting, D3DXVECTOR3 at = {0, 0, 0}) {
    auto g = std::make_unique<Generator>();
    g->emissionRate.Set(rate);
    g->emitting.Assign(emitting);
    g->lifeTime.Set(2u);
    g->origins.emplace_back(at);
    return g;
}

}  // namespace

TEST(EmitFromOrigins, RatesAgainstFrameSteps) {
    struct Case {
        unsigned rate;
        int emitting;
        float step;         // generator time per frame
        int frames;
        std::vector<size_t> emitted;   // particles after each frame
        float lastEmission;  // the rate's last emission time at the end
    };
    const Case cases[] = {
        // 0.625 of a particle is not yet one; 1.25 is one and the quarter is dropped.
        {10, 1, 0.0625f, 4, {0, 1, 1, 2}, 0.25f},
        // 1.5 truncated: one particle, the half lost.
        {30, 1, 0.05f, 1, {1}, 0.05f},
        // Not emitting: nothing, but the last emission time still moves.
        {10, 0, 0.0625f, 4, {0, 0, 0, 0}, 0.25f},
    };
    for (const Case& c : cases) {
        auto g = Emitter(c.rate, c.emitting);
        for (int f = 0; f < c.frames; ++f) {
            g->EmitFromOrigins(c.step * float(f + 1));
            EXPECT_EQ(g->particles.size(), c.emitted[size_t(f)]) << c.rate << " frame " << f;
        }
        EXPECT_FLOAT_EQ(g->emissionRate.LastTime(), c.lastEmission);
    }
}

TEST(EmitFromOrigins, AMovingOriginEmitsAlongItsPath) {
    auto g = Emitter(20, 1);
    g->origins.front().position = D3DXVECTOR3(30, 0, 0);   // moved since the last emission
    g->EmitFromOrigins(0.1f);                              // n = 2
    ASSERT_EQ(g->particles.size(), 2u);
    EXPECT_FLOAT_EQ(g->particles.front().position.x, 10.0f);
    EXPECT_FLOAT_EQ(g->particles.back().position.x, 20.0f);
    EXPECT_FLOAT_EQ(g->particles.back().previousPosition.x, 20.0f);
    EXPECT_FLOAT_EQ(g->origins.front().previousPosition.x, 30.0f);

    // Not emitting, the origin's previous position stays where it was.
    g->emitting.Assign(0);
    g->origins.front().position = D3DXVECTOR3(60, 0, 0);
    g->EmitFromOrigins(0.2f);
    EXPECT_FLOAT_EQ(g->origins.front().previousPosition.x, 30.0f);
}

TEST(EmitFromOrigins, AHugeStoredRateIsBoundedByTheLiveParticleLimit) {
    auto g = Emitter(0xFFFFFFFFu, 1);
    g->EmitFromOrigins(0.2f);
    EXPECT_EQ(g->particles.size(), kMaxGeneratorParticles);
}

TEST(GeneratorStep, ClockStepsClampedAndNeverBackwards) {
    Generator g;
    QS_ParticlesObj& none = Unused();
    g.particles.emplace_back();
    g.particles.front().AddProcess(new PAgeConst(100.0f));
    g.speed.Set(100u);   // factor 2
    g.UpdateParticles(0.5f, none);
    EXPECT_FLOAT_EQ(g.speed.Step(), 0.4f);   // min(0.5, 0.2) x 2
    EXPECT_FLOAT_EQ(g.particles.front()[Age], 0.4f);
    g.UpdateParticles(0.3f, none);
    EXPECT_EQ(g.speed.Step(), 0.0f);
    g.UpdateParticles(0.35f, none);
    EXPECT_FLOAT_EQ(g.speed.Total(), 0.5f);
}

TEST(GeneratorStep, DefaultStartFadesFromTheOriginsAlphaOverTheLifetime) {
    auto g = Emitter(10, 1);
    g->lifeTime.Set(1u);
    g->startSpeed.Set(50u);
    g->origins.front()[Alpha] = 0.8f;
    crt_srand(3);
    g->EmitFromOrigins(0.1f);
    ASSERT_EQ(g->particles.size(), 1u);
    GeneratorParticle& p = g->particles.front();
    EXPECT_FLOAT_EQ(p[Alpha], 0.8f);
    ASSERT_EQ(p.processes.size(), 3u);
    const auto* kinetic = dynamic_cast<const PKinetic*>(p.processes[2].get());
    ASSERT_TRUE(kinetic);
    EXPECT_LE(D3DXVec3Length(&kinetic->velocity), 50.0f + 1e-3f);
    StepParticles(g->particles, 0.5f);
    EXPECT_NEAR(g->particles.front()[Alpha], 0.3f, 1e-5f);
    StepParticles(g->particles, 0.5f);
    EXPECT_TRUE(g->particles.empty());
}

namespace {

using OriginGen = Drawn<QS_ParticleOriginGenerator>;

std::unique_ptr<OriginGen> Launcher(unsigned rate, float value, FixedTimeline** timeline) {
    auto g = std::make_unique<OriginGen>();
    g->originRate.Assign(rate);
    g->originLife.Set(250u);   // 10 s
    g->originClock.Set(50u);   // real time
    *timeline = new FixedTimeline(value);
    g->timing.SetTimeLine(*timeline);
    return g;
}

}  // namespace

TEST(OriginGenerator, LaunchesAtTheTimelineValueTimesTheRate) {
    struct Case {
        float value;
        std::vector<size_t> after;   // origins after each 0.125 s step
    };
    const Case cases[] = {{1.0f, {0, 0, 1, 1, 2, 2, 3, 3}}, {0.5f, {0, 0, 0, 0, 1, 1, 1, 1}}, {0.0f, {0, 0, 0, 0, 0, 0, 0, 0}}};
    QS_ParticlesObj& none = Unused();
    for (const Case& c : cases) {
        FixedTimeline* timeline = nullptr;
        auto g = Launcher(4, c.value, &timeline);
        for (size_t i = 0; i < c.after.size(); ++i) {
            g->UpdateParticles(0.125f * float(i + 1), none);
            EXPECT_EQ(g->originRecords.size(), c.after[i]) << c.value << " step " << i;
        }
    }
}

TEST(OriginGenerator, TimeWhileNothingCanLaunchIsNotSpentInOneBurst) {
    QS_ParticlesObj& none = Unused();
    FixedTimeline* timeline = nullptr;
    auto g = Launcher(100, 0.0f, &timeline);
    for (int i = 1; i <= 50; ++i) g->UpdateParticles(0.2f * float(i), none);   // 10 s at value 0
    EXPECT_TRUE(g->originRecords.empty());
    EXPECT_LE(g->spawnAccumulator, 0.2f + 1e-6f);
    timeline->SetValue(1.0f);
    g->UpdateParticles(10.2f, none);
    // The step's own 0.2 s at 100 per second, not a thousand saved up.
    EXPECT_LE(g->originRecords.size(), 41u);
    EXPECT_GE(g->originRecords.size(), 19u);
}

TEST(OriginGenerator, AHugeStoredRateLaunchesABoundedNumberPerStep) {
    QS_ParticlesObj& none = Unused();
    FixedTimeline* timeline = nullptr;
    auto g = Launcher(0xFFFFFFFFu, 1.0f, &timeline);
    g->UpdateParticles(0.2f, none);
    EXPECT_EQ(g->originRecords.size(), kMaxLaunchesPerStep);
    g->UpdateParticles(0.4f, none);
    EXPECT_EQ(g->originRecords.size(), 2 * kMaxLaunchesPerStep);
}

TEST(OriginGenerator, OriginsAgeOnTheirClockAndDieBelowZero) {
    QS_ParticlesObj& none = Unused();
    OriginGen g;
    g.originClock.Set(100u);   // factor 2: steps of 0.125 s make 0.25 s
    OriginParticle o;
    o.life = 1.0f;
    o.AddRoutine(OriginKinetic);
    o.AddRoutine(OriginFadeOut, {2.0f, 0.5f});
    g.originRecords.push_back(o);
    for (int i = 1; i <= 4; ++i) g.UpdateParticles(0.125f * float(i), none);
    ASSERT_EQ(g.originRecords.size(), 1u);   // life 0 is still alive
    EXPECT_NEAR(g.originRecords.front().position.y, -200.0f, 1e-3f);   // the default velocity
    EXPECT_NEAR(g.originRecords.front().alpha, 0.0f, 1e-5f);           // faded at life 0.25 and 0
    g.UpdateParticles(0.625f, none);
    EXPECT_TRUE(g.originRecords.empty());

    // The default clock runs 50 times slower than real time.
    OriginGen slow;
    slow.UpdateParticles(0.2f, none);
    EXPECT_FLOAT_EQ(slow.originClock.Step(), 0.004f);
}

TEST(OriginRoutines, FadeAndGrowOnlyOnTheirSideOfTheLife) {
    OriginParticle o;
    o.life = 1.0f;
    OriginFadeIn(o, 0.1f, {2.0f, 0.5f});
    EXPECT_FLOAT_EQ(o.alpha, 1.2f);
    OriginFadeOut(o, 0.1f, {2.0f, 0.5f});
    EXPECT_FLOAT_EQ(o.alpha, 1.2f);
    o.life = 0.4f;
    OriginFadeIn(o, 0.1f, {2.0f, 0.5f});
    OriginFadeOut(o, 0.1f, {2.0f, 0.5f});
    EXPECT_FLOAT_EQ(o.alpha, 1.0f);
    OriginGrowSize(o, 0.5f, {10.0f});
    EXPECT_FLOAT_EQ(o.size, 105.0f);
    o.axisU = D3DXVECTOR3(1, 0, 0);
    OriginRotate(o, 1.0f, {90.0f});
    EXPECT_NEAR(o.axisU.y, 1.0f, 1e-6f);
    // Routines given too few parameters leave the origin alone.
    OriginFadeIn(o, 1.0f, {});
    OriginGrowSize(o, 1.0f, {});
    EXPECT_FLOAT_EQ(o.alpha, 1.0f);
}

TEST(OriginGenerator, NewOriginStartsAtTheCentreWithinTheSector) {
    OriginGen g;
    g.originLife.Set(50u);
    g.centre.Assign(D3DXVECTOR3(7, 8, 0));
    g.launchDirection.Assign(90u);
    const OriginParticle o = g.NewOrigin();
    EXPECT_FLOAT_EQ(o.life, 2.0f);
    EXPECT_EQ(o.position.x, 7.0f);
    EXPECT_NEAR(o.velocity.x, 0.0f, 1e-3f);   // (cos 90, -sin 90) x 100
    EXPECT_NEAR(o.velocity.y, -100.0f, 1e-3f);
    EXPECT_TRUE(o.routines.empty());
}

TEST(GeneratorQuads, BuildersKeepTheCornerOrder) {
    const GeneratorQuad c = QuadCentered(D3DXVECTOR3(100, 50, 0), 16, 16);
    const float expected[4][4] = {{92, 58, 0, 1}, {92, 42, 0, 0}, {108, 58, 1, 1}, {108, 42, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(c.v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(c.v[i].y, expected[i][1]) << i;
        EXPECT_EQ(c.v[i].u, expected[i][2]) << i;
        EXPECT_EQ(c.v[i].v, expected[i][3]) << i;
        EXPECT_EQ(c.v[i].color, 0xFFFFFFFFu);
    }
    const QuadBounds b = BoundsOf(c);
    EXPECT_FLOAT_EQ(b.x, 92.0f);
    EXPECT_FLOAT_EQ(b.y, 42.0f);
    EXPECT_FLOAT_EQ(b.width, 16.0f);
    EXPECT_FLOAT_EQ(b.height, 16.0f);

    const GeneratorQuad corner = QuadFromCorner(D3DXVECTOR3(92, 42, 0), 16, 16);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(corner.v[i].x, c.v[i].x);

    MediaQuad m;
    m.SetCentered(16, 16, D3DXVECTOR3(100, 50, 0));
    const GeneratorQuad fromMedia = QuadFromMediaQuad(m);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(fromMedia.v[i].y, c.v[i].y) << i;

    // Along a segment from (0,0) to (10,0): the side is (0, 1/2) times the widths.
    const GeneratorQuad s = QuadAlongSegment(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0), 10, 4, 2);
    EXPECT_FLOAT_EQ(s.v[0].y, 2.0f);
    EXPECT_FLOAT_EQ(s.v[1].y, -2.0f);
    EXPECT_FLOAT_EQ(s.v[2].x, 10.0f);
    EXPECT_FLOAT_EQ(s.v[3].y, -1.0f);
    // A segment of no length makes a point, not NaNs.
    const GeneratorQuad dot = QuadAlongSegment(D3DXVECTOR3(3, 3, 0), D3DXVECTOR3(0, 0, 0), 0, 4, 2);
    EXPECT_EQ(dot.v[0].x, 3.0f);
}

TEST(GeneratorQuads, PackColorClampsAndRounds) {
    ColorWithAlpha c(0x000080FF);
    EXPECT_EQ(PackColor(c, 0.5f), 0x80FF8000u);
    EXPECT_EQ(PackColor(c, 2.0f) >> 24, 0xFFu);
    EXPECT_EQ(PackColor(c, -1.0f) >> 24, 0u);
    c.transparency.Set(50u);   // alpha byte 127
    EXPECT_EQ(PackColor(c, 1.0f) >> 24, 127u);
}

TEST(ParticlesObj, AnswersForItsGeneratorAndListsItsQuadBounds) {
    for (int mode : {0, 1, 2, 3, 4, -1}) {
        auto* clone = new Generator();
        clone->blendMode.Assign(mode);
        QS_ParticlesObj obj(clone);
        EXPECT_EQ(obj.NeedsBackgroundCopy(), mode == 1 || mode == 2 ? 1 : 0) << mode;
        obj.SetEnabled(false);
        EXPECT_EQ(obj.NeedsBackgroundCopy(), 0);
    }
    QS_ParticlesObj obj(new Generator());
    obj.SetLayerCount(2);
    obj.ResizeLayer(0, 3);
    obj.ResizeLayer(1, 2);
    obj.layerBounds[1][0].x = 42.0f;
    std::vector<ScreenRect> rects;
    obj.AddScreenRects(rects);
    ASSERT_EQ(rects.size(), 5u);
    EXPECT_EQ(rects[3].x, 42.0f);
    // Without a device there is nothing to lock; past the last layer neither.
    EXPECT_FALSE(obj.LockLayer(0));
    EXPECT_FALSE(obj.LockLayer(2));
    obj.ResizeLayer(5, 1);   // ignored
    EXPECT_EQ(obj.LayerCount(), 2u);
}

TEST(PlacementKinds, PlaceThemselvesOnlyWhileTheKeepIdFlagIsClear) {
    RenderContext rc;
    rc.viewWidth = 800.0f;
    rc.viewHeight = 600.0f;
    RenderContextSlot::Set(&rc);
    {
        fx_test::ScopedDocument document(1000, 500);
        for (BYTE keep : {BYTE(1), BYTE(0)}) {
            SCOPED_TRACE(int(keep));
            auto* centre = new Drawn<QS_StaticGenerator>();
            centre->centre.Assign(D3DXVECTOR3(5, 6, 0));
            centre->keepId = keep;
            QS_ParticlesObj a(centre);
            EXPECT_EQ(centre->centre.Get().x, keep ? 5.0f : 400.0f);
            EXPECT_EQ(centre->centre.Get().y, keep ? 6.0f : 300.0f);
            EXPECT_EQ(centre->keepId, 1);

            auto* region = new Drawn<QS_ParticleRctRgnGenerator>();
            region->keepId = keep;
            QS_ParticlesObj b(region);
            EXPECT_EQ(region->region.corners[3].Get().x, keep ? 0.0f : 1000.0f);
            EXPECT_EQ(region->region.corners[3].Get().y, keep ? 0.0f : 500.0f);
            EXPECT_EQ(region->region.corners[0].Get().x, 0.0f);
        }
    }
    RenderContextSlot::Set(nullptr);
}
