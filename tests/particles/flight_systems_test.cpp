// Star fields through space, fields on fixed positions, Brownian wanderers and
// fireflies, the picture walking a path, the particle stream and trace along a spline
// path: their stored blocks (byte fixtures) read, written back and recoded, and their
// behaviour without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "stored_item.h"
#include "flight_fixtures.h"
#include "core/stream/memory_writer.h"
#include "core/timing/timing.h"
#include "particles/brownian.h"
#include "particles/path_object.h"
#include "particles/path_systems.h"
#include "particles/routines.h"
#include "particles/through_space.h"
#include "platform/win/crt_rand.h"
#include "recode.h"
#include "scene/loader/scene_loader.h"
#include "scene/slides/slide_show.h"
#include "support/one_slide_scene.h"
#include "support/stream_fixture.h"

using namespace particles_test;
using test_support::Reader;

namespace {

// A timeline held at a state, value and cycle length the test sets.
class HeldTimeline : public KZI_Timing {
public:
    float GetValue() const override { return held; }
    int GetState() const override { return state; }
    float GetCycleLength() const override { return cycle; }
    float held = 1.0f;
    int state = kTimingOn;
    float cycle = 0.0f;
};

// Loads the timeline kind first, then puts the held timeline in place, and returns the raw pointer
// so that a test can change its state and cycle between steps, as the trace test does. The default
// of value 1, state on and cycle 0 suits tests that only need a kind other than continuous.
HeldTimeline* Hold(KZI_SmartTiming& timing, int kind) {
    auto* timeline = new HeldTimeline();
    timing.Load(kind);
    timing.SetTimeLine(timeline);
    return timeline;
}

// What we write of a stored block is what was stored, up to the scene-item base block.
void ExpectWrittenAsStored(const ByteBuilder& stored) {
    // A failed ASSERT here leaves only this helper, so a caller's loop goes on with its next
    // check. The qualified name below reaches the two-argument helper, which this function's own
    // name would otherwise hide.
    auto item = ReadItem(stored);
    ASSERT_TRUE(item);
    particles_test::ExpectWrittenAsStored(*item, stored);
}

// BrownBody writes only fields, because FireflyBlock places the same body behind its own header; a
// block that stands alone needs the header added here.
ByteBuilder BrownBlock(unsigned controllerVersion = 4) {
    ByteBuilder b;
    b.block("KZI_BrownAnimation", 1);
    BrownBody(b, controllerVersion);
    return b;
}

// Leaves exactly two points whatever the path held before. The curve is rebuilt last, once both
// points are in, and a test that needs a cursor makes it after this call. Equal ends are allowed
// and give a path of no length.
void StraightPath(SplinePath& path, const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
    path.Points().clear();
    path.AddPoint(DX_SmartPnt(from), nullptr);
    path.AddPoint(DX_SmartPnt(to), nullptr);
    path.RebuildCurve();
}

}  // namespace

TEST(FlightBlocks, ThroughSpaceEveryStoredVersion) {
    for (unsigned version = 1; version <= 3; ++version) {
        for (bool receding : {false, true}) {
            SCOPED_TRACE("version " + std::to_string(version) + (receding ? " receding" : ""));
            // Starts at a wrong value, so the 0 expected below can only come from the reader
            // reporting that no bytes remain.
            size_t left = 1;
            auto s = ReadItem<KZI_ThroughSpaceCtrl>(ThroughSpaceBlock(version, receding), &left);
            ASSERT_TRUE(s);
            EXPECT_EQ(left, 0u);
            // Emission rates are stored in fifths: raw 150 is 30 a second, and the raw 5 used by
            // later tests is one a second.
            EXPECT_FLOAT_EQ(s->counter.rate.Result(), 30.0f);
            EXPECT_EQ(s->area.quad.corners[3].Get(), D3DXVECTOR3(400, 250, 0));
            EXPECT_FLOAT_EQ(s->rotation.Result(), 10.0f);
            EXPECT_EQ(s->rotationDirection.Get(), 1);
            EXPECT_EQ(s->centre.Get(), D3DXVECTOR3(320, 240, 0));
            EXPECT_EQ(s->receding, receding);
            // The first fields flew at the appearance clock's speed, which then runs at 1.
            EXPECT_EQ(s->flightSpeed.Get(), version == 1 ? 150u : 300u);
            // Raw 100 is a speed of 1. Version 1 stores no flight speed, so the 150 found in the
            // appearance clock moves here as 1.5 and the clock is set to 100. From version 2 on
            // the block brings its own 300 and the clock keeps its 150.
            EXPECT_FLOAT_EQ(s->flightSpeed.Result(), version == 1 ? 1.5f : 3.0f);
            EXPECT_EQ(s->appearance.clock.Get(), version == 1 ? 100u : 150u);
            // The defaults serve as the expected values for version 3, which gets no upgrade, and
            // the legacy controller brings no appearance block that could replace them.
            const FadeProfile fresh;
            const ParticleAppearance& a = s->appearance;
            // Before version 3 stars did not change size through the profile, and their alpha
            // faded only at the far end of the flight: over the first 10 percent when approaching,
            // over the last 10 percent when receding.
            const bool old = version < 3;
            EXPECT_EQ(a.sizeProfile.fadeInEnd.Get(), old ? 0u : fresh.fadeInEnd.Get());
            EXPECT_EQ(a.sizeProfile.fadeOutStart.Get(), old ? 100u : fresh.fadeOutStart.Get());
            EXPECT_EQ(a.alphaProfile.fadeInEnd.Get(), old ? (receding ? 0u : 10u) : fresh.fadeInEnd.Get());
            EXPECT_EQ(a.alphaProfile.fadeOutStart.Get(), old ? (receding ? 90u : 100u) : fresh.fadeOutStart.Get());
        }
    }
    // A current appearance block overrides the profiles an old field was given.
    auto s = ReadItem<KZI_ThroughSpaceCtrl>(ThroughSpaceBlock(2, false, 5));
    // The upgrade of version 2 alone would leave size fade-in at 0 and alpha fade-out at 100.
    // Reading 20 and 70 shows that the appearance block has the last word; the alpha fade-in of 10
    // is the same either way.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->appearance.sizeProfile.fadeInEnd.Get(), 20u);
    EXPECT_EQ(s->appearance.alphaProfile.fadeInEnd.Get(), 10u);
    EXPECT_EQ(s->appearance.alphaProfile.fadeOutStart.Get(), 70u);
}

TEST(FlightBlocks, FieldBrownianAndFireflyFields) {
    size_t left = 1;
    auto field = ReadItem<KZI_FieldPtclSys>(FieldBlock(), &left);
    ASSERT_TRUE(field);
    EXPECT_EQ(left, 0u);
    // Lifetimes are stored in hundredths of a second and the density in percent, while the
    // direction, spread and speed that follow keep their raw numbers.
    EXPECT_FLOAT_EQ(field->lifetime.Seconds(), 2.5f);
    EXPECT_FLOAT_EQ(field->density.Result(), 0.5f);
    ASSERT_EQ(field->positions.Entries().size(), 3u);
    EXPECT_EQ(field->positions.Entries()[2].y, 60.0f);
    EXPECT_EQ(field->directions.Get(), 45u);
    EXPECT_EQ(field->directions.spread.Get(), 20u);
    EXPECT_FLOAT_EQ(field->speedValue.Result(), 30.0f);

    auto brown = ReadItem<KZI_BrownAnimation>(BrownBlock(), &left);
    ASSERT_TRUE(brown);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(brown->count.Get(), 7u);
    // These three scales differ from the plain percent used elsewhere: raw 25 is a speed factor of
    // 1, raw 45 one change a second, and raw 10 a transition of 0.22.
    EXPECT_FLOAT_EQ(brown->speedFactor.Result(), 1.0f);
    EXPECT_FLOAT_EQ(brown->frequency.Result(), 1.0f);
    EXPECT_FLOAT_EQ(brown->transition.Result(), 0.22f);
    EXPECT_EQ(brown->area.quad.corners[0].Get(), D3DXVECTOR3(100, 50, 0));
    // The Brownian fields hold no name. It comes from the controller block behind them, so a right
    // name also shows that the reader was still in step there.
    EXPECT_EQ(brown->name, u"embers");

    auto firefly = ReadItem<KZI_Firefly>(FireflyBlock(2), &left);
    ASSERT_TRUE(firefly);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(firefly->count.Get(), 7u);
    EXPECT_EQ(firefly->trails.appearance.name.Get(), kzi_string(WString(u"Trails")));
    // Raw 60 in fifths is 12 a second, whereas the lifetime below is in hundredths, so raw 80 is
    // 0.8 s.
    EXPECT_FLOAT_EQ(firefly->trails.counter.rate.Result(), 12.0f);
    EXPECT_FLOAT_EQ(firefly->trails.lifetime.Result(), 0.8f);
}

TEST(FlightBlocks, FireflyVersionOneSplitsItsTwoPictures) {
    for (unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        // The controller's picture list holds links 301 and 302 in both rounds; only the version
        // of the outer block decides whether the list is split.
        auto f = ReadItem<KZI_Firefly>(FireflyBlock(version, true));
        ASSERT_TRUE(f);
        const auto& own = f->appearance.textureSet.Get().links;
        const auto& trail = f->trails.appearance.textureSet.Get().links;
        if (version == 1) {
            ASSERT_EQ(own.size(), 1u);
            ASSERT_EQ(trail.size(), 1u);
            EXPECT_EQ(trail.front().Stamp(), 301);   // the trails show the first
            EXPECT_EQ(own.front().Stamp(), 302);     // the wanderers the second
            // In version 1 the trails take their look from the wanderers' appearance: the
            // transparency of 20 and the effect 300 checked below are the values
            // TwoPictureController writes.
            EXPECT_EQ(f->trails.appearance.color.colors.Get(), f->appearance.color.colors.Get());
            EXPECT_EQ(f->trails.appearance.color.transparency.Get(), 20u);
            EXPECT_EQ(f->trails.appearance.effect.Stamp(), 300);
        } else {
            // The first trail link is 301 in both versions, so this list keeping both its links is
            // what tells an unsplit block from a split one.
            EXPECT_EQ(own.size(), 2u);
            EXPECT_EQ(trail.front().Stamp(), 301);   // the tracer's own appearance block
        }
    }
}

TEST(FlightBlocks, WalkerPathAndTraceFields) {
    size_t left = 1;
    auto walker = ReadItem<KZI_SigleObjectPath>(PathWalkerBlock(), &left);
    ASSERT_TRUE(walker);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(walker->pathSpeed.Get(), 10u);
    EXPECT_EQ(walker->orientation.Get(), 2);
    ASSERT_EQ(walker->path.PointCount(), 2);
    EXPECT_EQ(walker->path.Point(1)->Position(), D3DXVECTOR3(500, 300, 0));
    EXPECT_EQ(walker->path.smoothing.Get(), 0);
    // The clone that plays recomputes the value read straight.
    std::unique_ptr<KZI_SigleObjectPath> copy(walker->Clone());
    EXPECT_FLOAT_EQ(copy->pathSpeed.Result(), 1.0f);

    auto stream = ReadItem<KZI_ParticlePath>(ParticlePathBlock(), &left);
    ASSERT_TRUE(stream);
    EXPECT_EQ(left, 0u);
    ASSERT_EQ(stream->path.PointCount(), 2);
    // A point record stores the position, then the outgoing handle, then the incoming one. The
    // fixture fills only the outgoing handle of the first point and the incoming handle of the
    // second, so swapping the two on reading would give zero vectors here.
    EXPECT_EQ(stream->path.Point(0)->handleOut.Get(), D3DXVECTOR3(50, -40, 0));
    EXPECT_EQ(stream->path.Point(1)->handleIn.Get(), D3DXVECTOR3(-50, 40, 0));
    EXPECT_FLOAT_EQ(stream->emitter.rate.Result(), 30.0f);
    // The stream's path speed is in pixels a second as stored, unlike the walker's, where raw 10
    // gives 1.
    EXPECT_FLOAT_EQ(stream->pathSpeed.Result(), 80.0f);
    EXPECT_FLOAT_EQ(stream->speedVariation.Result(), 0.5f);
    EXPECT_EQ(stream->width.Get(), 30u);
    EXPECT_EQ(stream->noiseMode.Get(), 1);
    // Raw 25 gives a frequency of 0.01, while the four levels and ramp limits after it are
    // percentages: 10, 20, 30 and 70 become 0.1 to 0.7.
    EXPECT_FLOAT_EQ(stream->frequency.Result(), 0.01f);
    EXPECT_FLOAT_EQ(stream->startLevel.Result(), 0.1f);
    EXPECT_FLOAT_EQ(stream->endLevel.Result(), 0.2f);
    EXPECT_FLOAT_EQ(stream->rampInEnd.Result(), 0.3f);
    EXPECT_FLOAT_EQ(stream->rampOutStart.Result(), 0.7f);

    auto trace = ReadItem<KZI_ParticleTrace>(ParticleTraceBlock(), &left);
    ASSERT_TRUE(trace);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(trace->path.PointCount(), 2);
    EXPECT_EQ(trace->count.Get(), 11u);
    EXPECT_FLOAT_EQ(trace->lifetime.Seconds(), 1.5f);
    EXPECT_EQ(trace->radius.Get(), 6u);
    EXPECT_FLOAT_EQ(trace->drift.Result(), 12.0f);
}

TEST(FlightBlocks, EveryClassWritesItsCurrentLayoutAndTruncationFails) {
    ByteBuilder brown = BrownBlock(5);
    // Each block uses the newest layout of its class and of the controller, because an older one
    // would be written back in the current layout and so could not match its own bytes.
    const ByteBuilder blocks[] = {ThroughSpaceBlock(3, true, 5), FieldBlock(5), brown, FireflyBlock(2, false, 5),
                                  PathWalkerBlock(5), ParticlePathBlock(5), ParticleTraceBlock(5)};
    for (const ByteBuilder& b : blocks) {
        ExpectWrittenAsStored(b);
        // Cuts at 0, 11, 22 and so on sample places across the whole block, the empty stream
        // included, at a fraction of the cost of trying each length. Adding 1 to n, rather than
        // taking 1 from the size, keeps the unsigned comparison from wrapping.
        for (size_t n = 0; n + 1 < b.size(); n += 11) {
            ByteBuilder cut;
            cut.raw(b.data().data(), n);
            EXPECT_ANY_THROW(ReadItem(cut)) << n;
        }
    }
}

TEST(FlightBlocks, ASceneHoldingEveryClassRecodesTheSame) {
    // Several items are read from old blocks on purpose. Building the scene writes them in their
    // current layouts, so the bytes being recoded are already upgraded; release() hands each item
    // over to the slide's lists.
    const std::vector<BYTE> scene = test_support::OneSlideScene([](QS_SlideContainer& slide) {
        slide.settingsA.emplace_back(ReadItem(ThroughSpaceBlock(1)).release());
        slide.settingsA.emplace_back(ReadItem(FieldBlock()).release());
        slide.settingsA.emplace_back(ReadItem(BrownBlock()).release());
        slide.settingsB.emplace_back(ReadItem(FireflyBlock(1, true)).release());
        slide.settingsB.emplace_back(ReadItem(PathWalkerBlock(5)).release());
        slide.settingsB.emplace_back(ReadItem(ParticlePathBlock()).release());
        slide.settingsB.emplace_back(ReadItem(ParticleTraceBlock(5)).release());
    });
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    // The star field and the firefly were read from version 1 blocks, so finding v3 and v2 here
    // shows that the upgrade reached the written scene.
    for (const char* block : {"KZI_ThroughSpaceCtrl v3", "KZI_FieldPtclSys v1", "KZI_BrownAnimation v1",
                              "KZI_Firefly v2", "KZI_SigleObjectPath v1", "KZI_ParticlePathCtrl v1",
                              "KZI_ParticlePath v1", "KZI_ParticleTrace v1"})
        EXPECT_NE(std::find(first.blocks.begin(), first.blocks.end(), block), first.blocks.end()) << block;
    // The comparison is with the scene as first written, not with the fixture bytes: a second pass
    // must change nothing.
    EXPECT_EQ(first.rewritten, scene);
}

TEST(ThroughSpace, StarDepthGivesTheScale) {
    struct Case {
        float depth, scale;
    };
    // Depth 0 (a receding star before its first step) would scale without bound, and
    // a star past it would flip: neither is drawn.
    const Case cases[] = {{1.0f, 1.0f}, {0.5f, 2.0f}, {0.25f, 4.0f}, {2.0f, 0.5f}, {0.0f, 0.0f}, {-0.1f, 0.0f},
                          {1e-30f, 1e30f}, {1e-45f, 0.0f}};
    // The scale is 1 divided by the depth, so 0.25 gives 4. The smallest case, 1e-45, is stored as
    // a denormal of about 1.4e-45, whose reciprocal of about 7e44 exceeds the float limit of
    // 3.4e38; the result must then be 0 and not infinity.
    KZI_ThroughSpaceCtrl s;
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(s.DepthScale(c.depth), c.scale) << c.depth;
        EXPECT_TRUE(std::isfinite(s.DepthScale(c.depth)));
    }
}

TEST(ThroughSpace, StarsAreBornAtTheirDepthAndFlyTwiceTheFlightStep) {
    for (bool receding : {false, true}) {
        SCOPED_TRACE(receding);
        KZI_ThroughSpaceCtrl s;
        s.receding = receding;
        s.area.quad.SetCentered(100, 100, D3DXVECTOR3(200, 200, 0));
        s.counter.rate.Set(5);   // one star a second
        s.flightSpeed.Set(100);
        s.rotation.Set(25);      // 10 degrees a second
        s.rotationDirection.Load(receding ? 1 : 0);
        // UpdateParticles takes the absolute time, not a step: the call at 0 starts the clock and
        // the ten after it add up to 1 s, just enough for one birth at one star a second.
        for (int i = 0; i <= 10; ++i) s.UpdateParticles(float(i) * 0.1f);
        ASSERT_EQ(s.particles.size(), 1u);
        const Particle& first = *s.particles.front();
        // Born in the rectangle; 1 s of flight, stepped twice: 0.4 of depth.
        EXPECT_GE(first.position.x, 150.0f);
        EXPECT_LE(first.position.x, 250.0f);
        // The velocity is 0.2 of depth a second towards or away from the viewer; the double step
        // turns it into 0.4. An approaching star starting at depth 1 is therefore at 0.6 after a
        // second, and a receding one starting at 0 is at 0.4.
        EXPECT_NEAR(first.velocity.z, receding ? 0.2f : -0.2f, 1e-6f);
        EXPECT_NEAR(s.angle, receding ? -10.0f : 10.0f, 1e-3f);
        for (int i = 11; i <= 20; ++i) s.UpdateParticles(float(i) * 0.1f);
        ASSERT_EQ(s.particles.size(), 2u);
        // The newer star: drawn first when flying forwards, last when receding.
        const Particle& newer = receding ? *s.particles.back() : *s.particles.front();
        const Particle& older = receding ? *s.particles.front() : *s.particles.back();
        // Confirms that the end of the list chosen above does hold the newer star, which is what
        // the drawing order rests on.
        EXPECT_LT(newer.age, older.age);
        // One second after its birth.
        EXPECT_NEAR(older.position.z, receding ? 0.4f : 0.6f, 1e-3f);
    }
    // Crossing the depth range takes 2.5 s of flight: the star's life of 5 ends there.
    KZI_ThroughSpaceCtrl s;
    s.counter.rate.Set(5);
    s.flightSpeed.Set(100);
    s.UpdateParticles(0.0f);
    for (int i = 1; i <= 10; ++i) s.UpdateParticles(float(i) * 0.1f);
    // Births stop after the first second. The remaining 3 s outlast the 2.5 s needed to cross a
    // depth of 1 at 0.4 a second, so an empty list means that the star has ended and nothing has
    // replaced it.
    s.counter.rate.Set(0);
    for (int i = 11; i <= 40; ++i) s.UpdateParticles(float(i) * 0.1f);
    EXPECT_TRUE(s.particles.empty());
}

TEST(Field, DensityKeepsPositionsFilledOnePerPosition) {
    struct Case {
        unsigned density;
        size_t kept;
    };
    // The number kept is the density in percent of the ten positions: 50 keeps 5. From 100 upwards
    // it stays at 10, one for each position, even for a raw value whose product with the count
    // would overflow 32 bits.
    const Case cases[] = {{50, 5}, {200, 10}, {100, 10}, {0, 0}, {4000000000u, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.density);
        // A fixed seed makes the random ages and the choice of positions the same on each run.
        crt_srand(3);
        KZI_FieldPtclSys field;
        for (int i = 0; i < 10; ++i) field.positions.AddPosition(D3DXVECTOR3(float(i) * 10, 0, 0));
        field.density.Set(c.density);
        field.lifetime.Set(50);   // 0.5 s
        // With a continuous timeline the field starts full, at random ages.
        field.Reset();
        ASSERT_EQ(field.particles.size(), c.kept);
        std::set<float> ages;
        for (const ParticleHandle& p : field.particles) ages.insert(p->age);
        if (c.kept > 1) EXPECT_GT(ages.size(), 1u);
        // 30 steps of 0.1 s cover six lifetimes of 0.5 s, so particles die and are replaced many
        // times, and the count has to be right after each step, not just at the end.
        for (int step = 0; step < 30; ++step) {
            field.Simulate(0.1f);
            EXPECT_EQ(field.particles.size(), c.kept) << step;
            // The set drops equal values and the positions lie 10 apart in x, so a set smaller
            // than the list reveals two particles at the same x.
            std::set<float> places;
            for (const ParticleHandle& p : field.particles) places.insert(p->position.x);
            EXPECT_EQ(places.size(), field.particles.size()) << step;   // never two on one position
        }
    }
    // With density 100 and one position, a continuous timeline would start with one particle.
    // Under any other kind the field has to start empty and fill as it runs.
    KZI_FieldPtclSys idle;
    idle.positions.AddPosition(D3DXVECTOR3(0, 0, 0));
    idle.density.Set(100);
    Hold(idle.timing, kTimelineRandom);
    idle.Reset();
    EXPECT_TRUE(idle.particles.empty());
}

TEST(Brownian, WandererIntervalsAndWalk) {
    KZI_BrownAnimation owner;
    owner.area.quad.SetCentered(200, 200, D3DXVECTOR3(100, 100, 0));   // (0, 0) .. (200, 200)
    owner.speedFactor.Set(25);   // 1.0
    // Frequency raw 0: 0.1 a second, intervals of 5 to 15 s.
    for (int i = 0; i < 200; ++i) {
        // The routine gets the addresses of the owner's box and settings, so the owner must
        // outlive it. At 0.1 changes a second the mean interval is 10 s, and the 5 to 15 s checked
        // below are half and one and a half times that.
        IPR_Brownian b(&owner.area.quad, &owner.speedFactor, &owner.frequency, &owner.transition);
        EXPECT_GE(b.nextChange, 5.0f);
        EXPECT_LE(b.nextChange, 15.0f);
        const float v = D3DXVec3Length(&b.ownVelocity);
        EXPECT_GE(v, 75.0f - 1e-3f);
        EXPECT_LE(v, 100.0f + 1e-3f);
    }

    // Outside the box: home towards the middle at 100, no random picks until inside.
    IPR_Brownian b(&owner.area.quad, &owner.speedFactor, &owner.frequency, &owner.transition);
    // The wanderer starts 100 to the right of the box and moving further away, so it has to turn
    // round completely within the ten steps.
    b.ownVelocity = D3DXVECTOR3(80, 0, 0);
    Particle p;
    p.Init(D3DXVECTOR3(300, 100, 0));
    b.nextChange = 0.01f;   // a pick is due at once
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(b.Apply(0.01f, p));
        EXPECT_FALSE(b.inside);
    }
    // The middle (100, 100) lies straight to the left of (300, 100), so heading home has no y
    // part. A random pick, due from the first step, would almost surely have left one.
    EXPECT_NEAR(b.ownVelocity.x, -100.0f, 1e-2f);
    EXPECT_NEAR(b.ownVelocity.y, 0.0f, 1e-3f);
    EXPECT_LT(p.position.x, 300.0f);

    // Speed factor 0: frozen, while the routine runs on.
    owner.speedFactor.Set(0);
    Particle still;
    still.Init(D3DXVECTOR3(50, 60, 0));
    IPR_Brownian frozen(&owner.area.quad, &owner.speedFactor, &owner.frequency, &owner.transition);
    // 20 s of steps outlast the longest interval of 15 s, so a change of direction falls due while
    // the wanderer stands still. The position is compared exactly: not even rounding may move it.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(frozen.Apply(0.2f, still));
    EXPECT_EQ(still.position, D3DXVECTOR3(50, 60, 0));
    EXPECT_LT(frozen.nextChange, 15.0f);
}

TEST(Brownian, PopulationFollowsTheCountAndShowsUnderAnyTimeline) {
    KZI_BrownAnimation b;
    b.area.quad.SetCentered(100, 100, D3DXVECTOR3(50, 50, 0));
    b.count.Load(8);
    b.Populate();
    ASSERT_EQ(b.particles.size(), 8u);
    for (const ParticleHandle& p : b.particles) {
        EXPECT_GE(p->position.x, 0.0f);
        EXPECT_LE(p->position.x, 100.0f);
        EXPECT_EQ(p->Life(), nullptr);   // wanderers never end
    }
    // The handle is kept to compare objects, not positions: lowering the count must leave the
    // first three wanderers in place rather than create three new ones.
    const ParticleHandle third = *std::next(b.particles.begin(), 2);
    b.count.Load(3);
    b.Populate();
    ASSERT_EQ(b.particles.size(), 3u);
    EXPECT_EQ(b.particles.back().get(), third.get());   // cut from the end
    b.count.Load(0);
    b.Populate();
    EXPECT_TRUE(b.particles.empty());
    // A stored count can be any 32-bit number, so the population is capped before it can exhaust
    // memory.
    b.count.Load(4000000000u);
    b.Populate();
    EXPECT_EQ(b.particles.size(), size_t(KZI_BrownAnimation::kMaxWanderers));

    // A timeline other than continuous used to clear the wanderers for good.
    KZI_BrownAnimation timed;
    timed.count.Load(5);
    Hold(timed.timing, kTimelineRandom);
    timed.Populate();
    timed.Reset();
    EXPECT_EQ(timed.particles.size(), 5u);
    KZI_Firefly fireflies;
    fireflies.count.Load(4);
    Hold(fireflies.timing, kTimelineManual);
    // Populate was not called here, so Reset itself has to create the wanderers up to the count.
    fireflies.Reset();
    EXPECT_EQ(fireflies.particles.size(), 4u);
    // A copy walks in its own box, not in the particles of the original.
    std::unique_ptr<KZI_BrownAnimation> copy(timed.Clone());
    EXPECT_TRUE(copy->particles.empty());
}

TEST(Firefly, TrailParticlesDieAtTheirLifetimeAndWanderersTakeTheFirstColour) {
    KZI_Firefly f;
    f.count.Load(2);
    // Standing wanderers keep the test on the trails alone.
    f.speedFactor.Set(0);
    f.area.quad.SetCentered(10, 10, D3DXVECTOR3(100, 100, 0));
    f.appearance.color.colors.Ref()[0] = 0x3366CC;
    f.appearance.baseSize.Load(20);
    f.trails.counter.rate.Set(50);    // 10 a second per wanderer
    f.trails.lifetime.Set(50);        // 0.5 s
    f.Populate();
    f.UpdateParticles(0.0f);
    for (const ParticleHandle& p : f.particles) EXPECT_EQ(p->color, 0x3366CCu);
    // One second is twice the trail lifetime, so births and deaths have balanced: 10 a second for
    // 0.5 s from each of 2 wanderers gives about 10. The tolerance of 2 allows for where births
    // and deaths fall within a step.
    for (int i = 1; i <= 10; ++i) f.UpdateParticles(float(i) * 0.1f);
    ASSERT_FALSE(f.trails.trail.empty());
    for (const ParticleHandle& q : f.trails.trail) EXPECT_LE(q->age, 0.5f + 1e-4f);
    // About 0.5 s worth of trail particles live: 5 per wanderer.
    EXPECT_NEAR(double(f.trails.trail.size()), 10.0, 2.0);
    // With births stopped, 0.6 s outlasts the lifetime of 0.5 s and the trail empties, while the
    // wanderers, which have no life to run out, remain.
    f.trails.counter.rate.Set(0);
    for (int i = 11; i <= 16; ++i) f.UpdateParticles(float(i) * 0.1f);
    EXPECT_TRUE(f.trails.trail.empty());
    EXPECT_EQ(f.particles.size(), 2u);

    // A stored rate times many wanderers stays within one layer's reach.
    KZI_Firefly swarm;
    swarm.count.Load(3000);
    swarm.trails.counter.rate.Set(4000000000u);
    // A lifetime of 10 s rules out deaths within the 0.1 s simulated, so only the cap can hold the
    // number down.
    swarm.trails.lifetime.Set(1000);
    swarm.Populate();
    swarm.UpdateParticles(0.0f);
    swarm.UpdateParticles(0.1f);
    EXPECT_LE(swarm.trails.trail.size(), KZI_ParticleTracer::kMaxTrailParticles);
    EXPECT_GT(swarm.trails.trail.size(), 0u);

    struct Case {
        int trail, own, copies;
    };
    // Of the modes tried, only glow mode 2 needs a copy of the background. Trails and wanderers
    // are drawn separately and each asks for its own, so two of them need 2 copies.
    for (const Case& c : {Case{0, 0, 0}, Case{2, 0, 1}, Case{0, 2, 1}, Case{2, 2, 2}, Case{1, 1, 0}}) {
        f.trails.appearance.glowMode.Load(c.trail);
        f.appearance.glowMode.Load(c.own);
        EXPECT_EQ(f.NeedsBackgroundCopy(), c.copies) << c.trail << " " << c.own;
    }
}

TEST(ParticlePath, PrerollIsTheCrossingTimeAndAlwaysEnds) {
    struct Case {
        const char* name;
        D3DXVECTOR3 to;
        unsigned speed;
        float seconds;
    };
    // The expected time is the path length divided by the speed: 400 / 100 is 4 s. At speed 1 it
    // would be 400 s, which the limit cuts short; speed 0 and length 0 must give 0 rather than a
    // division by zero.
    const Case cases[] = {
        {"400 pixels at 100 a second", {500, 300, 0}, 100, 4.0f},
        {"speed 0 never gets there: no pre-roll", {500, 300, 0}, 0, 0.0f},
        {"coincident points: no length", {100, 300, 0}, 100, 0.0f},
        {"a crawl is bounded", {500, 300, 0}, 1, KZI_ParticlePath::kMaxPrerollSeconds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZI_ParticlePath s;
        StraightPath(s.path, D3DXVECTOR3(100, 300, 0), c.to);
        s.pathSpeed.Set(c.speed);
        EXPECT_NEAR(s.PrerollSeconds(), c.seconds, 1e-3f);
        s.Reset();   // ends
        // Coincident points give the path no direction, so this guards against a NaN from
        // normalising a zero vector reaching the positions.
        for (const ParticleHandle& p : s.particles) {
            ASSERT_TRUE(std::isfinite(p->position.x) && std::isfinite(p->position.y));
        }
    }
    // A stream filling its path: particles from the start to near the end. A dense
    // crawl: the pre-roll stops at its budget of particle steps.
    for (bool dense : {false, true}) {
        KZI_ParticlePath s;
        StraightPath(s.path, D3DXVECTOR3(100, 300, 0), D3DXVECTOR3(500, 300, 0));
        s.pathSpeed.Set(dense ? 1 : 100);
        s.emitter.rate.Set(dense ? 4000000000u : 100);   // 20 a second
        s.Reset();
        float farthest = 0.0f;
        for (const ParticleHandle& p : s.particles) farthest = std::max(farthest, p->position.x);
        if (dense) {
            // At one pixel a second from x 100, a full pre-roll of 120 s would reach x 220.
            // Staying below 120 shows that the work limit stopped it early, with the list already
            // at its cap.
            EXPECT_EQ(s.particles.size(), KZI_ParticlePath::kMaxLiveParticles);
            EXPECT_LT(farthest, 120.0f);   // well short of the 120 s of a full pre-roll
        } else {
            // 20 particles a second over the 4 s crossing make 80, and the oldest has come nearly
            // 400 pixels, from x 100 to almost 500.
            EXPECT_NEAR(double(s.particles.size()), 80.0, 2.0);
            EXPECT_GT(farthest, 490.0f);
        }
    }
}

TEST(ParticlePath, SpeedFactorsAndTheCrossing) {
    // The variation only speeds particles up: a factor lies between 1 and 1 plus the variation in
    // percent, so 50 allows up to 1.5 and none is slower than the path speed.
    for (auto [variation, highest] : {std::pair{0u, 1.0f}, {50u, 1.5f}, {100u, 2.0f}}) {
        SCOPED_TRACE(variation);
        crt_srand(11);
        KZI_ParticlePath s;
        StraightPath(s.path, D3DXVECTOR3(100, 300, 0), D3DXVECTOR3(500, 300, 0));
        s.pathSpeed.Set(100);
        s.speedVariation.Set(variation);
        s.emitter.rate.Set(500);   // 100 a second
        s.Simulate(0.2f);
        ASSERT_FALSE(s.particles.empty());
        for (const ParticleHandle& p : s.particles) {
            // The path tracker is also the routine that ends the particle, which is why it is
            // found through Life().
            auto* tracker = dynamic_cast<const IPR_PathTracker*>(p->Life());
            ASSERT_NE(tracker, nullptr);
            EXPECT_GE(tracker->speedFactor, 1.0f - 1e-5f);
            EXPECT_LE(tracker->speedFactor, highest + 1e-5f);
            EXPECT_NEAR(p->position.y, 300.0f, 1e-3f);   // width 0: on the path
        }
    }
    // Factor 1: across 400 pixels in 4 s, gone just after.
    KZI_ParticlePath s;
    StraightPath(s.path, D3DXVECTOR3(100, 300, 0), D3DXVECTOR3(500, 300, 0));
    s.pathSpeed.Set(100);
    s.emitter.rate.Set(5);   // one a second
    // One particle is born at the end of this second, still at the start of the path. After 3.9 s
    // at 100 pixels a second it is at 100 + 390 = 490, and the last 0.2 s takes it past the 4 s
    // crossing.
    s.Simulate(1.0f);
    ASSERT_EQ(s.particles.size(), 1u);
    s.emitter.rate.Set(0);
    for (int i = 0; i < 39; ++i) s.Simulate(0.1f);
    ASSERT_EQ(s.particles.size(), 1u);
    EXPECT_NEAR(s.particles.front()->position.x, 490.0f, 0.5f);
    s.Simulate(0.2f);
    EXPECT_TRUE(s.particles.empty());
    // One control point: nothing.
    KZI_ParticlePath single;
    single.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(1, 2, 0)), nullptr);
    single.Simulate(1.0f);
    EXPECT_TRUE(single.particles.empty());
}

TEST(ParticlePath, WaveRampsInAndOutAlongThePath) {
    struct Case {
        const char* name;
        unsigned rampIn, rampOut, start, end;
        std::vector<std::pair<float, float>> levels;   // distance, ramp level
    };
    // Ramp limits are percentages of the 500 pixel path: 20 and 80 lie at 100 and 400. At 450 the
    // way out is half done, so the level is 0.5, and with an end level of 60 it falls to 0.6
    // instead of 0. Equal limits of 50 meet at 250.
    const Case cases[] = {
        {"in over 100, out over the last 100", 20, 80, 0, 0, {{0, 0}, {50, 0.5f}, {100, 1}, {250, 1}, {450, 0.5f}, {500, 0}}},
        {"from and to stored levels", 20, 80, 40, 60, {{0, 0.4f}, {250, 1}, {500, 0.6f}}},
        {"not greater: both levels 0", 50, 50, 40, 60, {{0, 0}, {250, 1}, {500, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZI_ParticlePath s;
        StraightPath(s.path, D3DXVECTOR3(0, 300, 0), D3DXVECTOR3(500, 300, 0));
        s.noiseMode.Load(0);
        s.rampInEnd.Set(c.rampIn);
        s.rampOutStart.Set(c.rampOut);
        s.startLevel.Set(c.start);
        s.endLevel.Set(c.end);
        Particle p;
        p.Init(D3DXVECTOR3(0, 300, 0));
        // Builds the routine chain on a particle made by hand, so the ramps can be tried at chosen
        // distances without running the stream.
        s.SetUpParticle(p);
        // The two ramps, in chain order: in, then out.
        std::vector<IPR_IncrementM*> ramps;
        for (const RoutineHandle& r : p.routines)
            if (auto* m = dynamic_cast<IPR_IncrementM*>(r.get())) ramps.push_back(m);
        ASSERT_EQ(ramps.size(), 2u);
        IPR_IncrementM *in = ramps[0], *out = ramps[1];
        for (auto [distance, level] : c.levels) {
            // For a particle on a path, age holds the distance travelled, not seconds, so setting
            // it places the particle. The ramps multiply into the channel, which must go back to 1
            // before each pair or the previous level would carry over.
            p.age = distance;
            p.multipliers[kChannelPathSide] = 1.0f;
            in->Apply(0, p);
            out->Apply(0, p);
            EXPECT_NEAR(p.multipliers[kChannelPathSide], level, 1e-4f) << distance;
        }
    }
}

TEST(ParticleTrace, LaysEvenlySpacedPointsOncePerOnPhase) {
    KZI_ParticleTrace t;
    StraightPath(t.path, D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(500, 100, 0));
    // The cursor is made from the path, so it has to come after the points are set and the curve
    // is rebuilt.
    t.cursor = t.path.MakeCursor();
    // Eleven points have ten gaps, the first point being at the start and the last at the end: 500
    // / 10 is 50.
    t.count.Load(11);     // 50 pixels apart
    t.lifetime.Set(1000);
    t.radius.Load(0);
    HeldTimeline* timeline = Hold(t.timing, kTimelineRandom);
    timeline->cycle = 5.0f;   // the path once in 5 s: 100 pixels a second
    t.Simulate(0.0f);
    t.Simulate(0.0f);   // steps of no time lay the first point once
    ASSERT_EQ(t.particles.size(), 1u);
    EXPECT_NEAR(t.particles.front()->position.x, 0.0f, 1e-3f);   // the first at the start
    for (int i = 0; i < 21; ++i) t.Simulate(0.1f);   // 2.1 s: 210 pixels
    // 210 pixels pass the marks at 50, 100, 150 and 200, which with the first point makes 5. The
    // list is in order of birth, so the loop below can expect x to rise by 50 each time.
    ASSERT_EQ(t.particles.size(), 5u);
    float x = 0.0f;
    for (const ParticleHandle& p : t.particles) {
        EXPECT_NEAR(p->position.x, x, 1e-2f);
        EXPECT_NEAR(p->position.y, 100.0f, 1e-3f);   // drift 0: where it was born
        x += 50.0f;
    }
    // Fading: idle, and the next on phase starts again from the path's start.
    timeline->state = kTimingFadingOut;
    t.Simulate(0.1f);
    EXPECT_EQ(t.particles.size(), 5u);
    timeline->state = kTimingOn;
    t.Simulate(0.1f);
    ASSERT_EQ(t.particles.size(), 6u);
    EXPECT_NEAR(t.particles.back()->position.x, 0.0f, 1e-3f);
    // A long step lays the rest of the trail up to the path's end, then nothing more
    // until the next phase.
    t.Simulate(1000.0f);
    // The new phase has laid one of its 11 points, so at most 10 can follow, however long the
    // step.
    EXPECT_LE(t.particles.size(), 6u + 10u);
    for (const ParticleHandle& p : t.particles) EXPECT_LE(p->position.x, 500.0f + 1e-2f);
    const size_t laid = t.particles.size();
    t.Simulate(1.0f);
    EXPECT_EQ(t.particles.size(), laid);
    // A count no cycle could lay, at a cycle of next to no time: a bounded step.
    t.count.Load(4000000000u);
    timeline->cycle = 1e-30f;
    // Going off and on again begins a new phase; without it the finished trail would lay nothing
    // and the limit would not be tried.
    timeline->state = kTimingOff;
    t.Simulate(0.1f);
    timeline->state = kTimingOn;
    t.Simulate(0.1f);
    t.Simulate(0.1f);
    // Each of the two steps in the on state may lay up to the limit, and one more is allowed for
    // the first point of the phase.
    EXPECT_LE(t.particles.size(), laid + 1 + 2 * size_t(KZI_ParticleTrace::kMaxPointsPerStep));

    // Idle without a cycle, with a count below 2, and with one point.
    for (int idle = 0; idle < 3; ++idle) {
        KZI_ParticleTrace u;
        // In the last round both points are at the same place, so the path has two points but no
        // length to lay a trail along.
        StraightPath(u.path, D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(idle == 2 ? 0.0f : 500.0f, 100, 0));
        u.cursor = u.path.MakeCursor();
        u.count.Load(idle == 1 ? 1 : 11);
        Hold(u.timing, kTimelineRandom)->cycle = idle == 0 ? 0.0f : 5.0f;
        // One second would be enough to show a failure: a trail that was not idle would cover 100
        // pixels at the normal settings and lay its first points.
        for (int i = 0; i < 10; ++i) u.Simulate(0.1f);
        EXPECT_TRUE(u.particles.empty()) << idle;
    }
}

TEST(ParticleTrace, DriftIsSidewaysOfThePath) {
    crt_srand(5);
    KZI_ParticleTrace t;
    StraightPath(t.path, D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(500, 100, 0));
    t.drift.Set(20);
    t.radius.Load(4);
    // The direction given has length 3. The drift speed of 20 checked below shows that only its
    // heading counts, not its length.
    for (int i = 0; i < 20; ++i) t.EmitTraceParticle(D3DXVECTOR3(250, 100, 0), D3DXVECTOR3(3, 0, 0));
    ASSERT_EQ(t.particles.size(), 20u);
    for (const ParticleHandle& p : t.particles) {
        const D3DXVECTOR3 off = p->position - D3DXVECTOR3(250, 100, 0);
        // Particles are born exactly at the radius from the path point, not spread inside it, and
        // drift at right angles to the path.
        EXPECT_NEAR(D3DXVec3Length(&off), 4.0f, 1e-3f);
        EXPECT_NEAR(p->velocity.x, 0.0f, 1e-3f);   // nothing along the path
        EXPECT_NEAR(D3DXVec3Length(&p->velocity), 20.0f, 1e-3f);
    }
}
