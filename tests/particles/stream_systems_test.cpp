// The stream, the second smoke and the vortex: their stored blocks (byte fixtures),
// written back and recoded; where the stream's particles aim and how fast, the
// vortex's arms, their turning and its lifetimes, and the whirl routine.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "particles/routines.h"
#include "particles/stream_systems.h"
#include "platform/win/crt_rand.h"
#include "recode.h"
#include "scene/slides/slide_show.h"
#include "splash_stream_fixtures.h"
#include "support/one_slide_scene.h"

using namespace particles_test;

namespace {

ByteBuilder Stream(unsigned version = 1, unsigned controllerVersion = 4, bool pairsDiffer = true) {
    ByteBuilder b;
    StreamBlock(b, version, controllerVersion, pairsDiffer);
    return b;
}

float ScreenDegrees(const D3DXVECTOR3& v) { return std::atan2(-v.y, v.x) * 180.0f / kMathPi; }

// The stream's particles born by one step of `dt`.
ParticleList Born(QS_StreamPtclSys& stream, float dt) {
    const size_t before = stream.particles.size();
    EXPECT_TRUE(stream.EmitParticles(dt).empty());   // already in the list
    ParticleList out;
    auto it = stream.particles.begin();
    std::advance(it, before);
    out.insert(out.end(), it, stream.particles.end());
    return out;
}

}  // namespace

TEST(StreamBlock, StoredBlocksOfEveryClass) {
    for (unsigned version : {0u, 1u, 4u}) {
        SCOPED_TRACE("stream version " + std::to_string(version));
        size_t left = 1;
        auto stream = ReadItem<QS_StreamPtclSys>(Stream(version), &left);
        ASSERT_TRUE(stream);
        EXPECT_EQ(left, 0u);
        EXPECT_FLOAT_EQ(stream->counter.rate.Result(), 30.0f);
        EXPECT_EQ(stream->quad.corners[1].Get(), D3DXVECTOR3(10, 220, 0));
        EXPECT_FLOAT_EQ(stream->lifetime.Seconds(), 2.0f);
        // The second of the two stored speed pairs stays.
        EXPECT_FLOAT_EQ(stream->flightSpeed.Result(), 120.0f);
        EXPECT_EQ(stream->flightSpeed.jitter.Get(), 10u);
        EXPECT_FLOAT_EQ(stream->spread.Result(), 0.2f);
        EXPECT_EQ(stream->name, u"embers");
    }
    size_t left = 1;
    auto smoke = ReadItem<QS_PtclSmoke2>(Smoke2Block(), &left);
    ASSERT_TRUE(smoke);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(smoke->extra1.Get(), 11u);
    EXPECT_EQ(smoke->extra2.Get(), 22u);
    EXPECT_EQ(smoke->extra3.Get(), -33);
    EXPECT_FLOAT_EQ(smoke->flightSpeed.Result(), 120.0f);

    for (unsigned version : {0u, 1u, 3u}) {
        SCOPED_TRACE("vortex version " + std::to_string(version));
        auto vortex = ReadItem<KZI_VortexPtclSys>(VortexBlock(version), &left);
        ASSERT_TRUE(vortex);
        EXPECT_EQ(left, 0u);
        EXPECT_FLOAT_EQ(vortex->counter.rate.Result(), 30.0f);
        EXPECT_EQ(vortex->emitter.point.Get(), D3DXVECTOR3(400, 300, 0));
        EXPECT_FLOAT_EQ(vortex->outwardSpeed.Result(), 50.0f);
        EXPECT_FLOAT_EQ(vortex->swirl.Result(), 0.5f);
        EXPECT_EQ(vortex->reverse.Get(), 1);
        EXPECT_EQ(vortex->sector.Get(), 30u);
        EXPECT_EQ(vortex->sector.spread.Get(), 20u);
        EXPECT_EQ(vortex->arms.Get(), 3u);
        EXPECT_EQ(vortex->rotationDirection.Get(), 1);
        EXPECT_EQ(vortex->travel.Get(), 200u);
        // Read straight; the running copy turns at raw x 2 degrees a second.
        EXPECT_EQ(vortex->rotation.Get(), 10u);
        std::unique_ptr<KZI_VortexPtclSys> copy(vortex->Clone());
        EXPECT_FLOAT_EQ(copy->rotation.Result(), 20.0f);
    }
}

TEST(StreamBlock, EveryClassWritesItsCurrentLayout) {
    ExpectWrittenAsStored(*ReadItem(Stream(1, 5, false)), Stream(1, 5, false));
    ExpectWrittenAsStored(*ReadItem(Smoke2Block(5, false)), Smoke2Block(5, false));
    ExpectWrittenAsStored(*ReadItem(VortexBlock(1, 5)), VortexBlock(1, 5));
    // A stream whose two pairs differed writes the one it kept, twice.
    auto stream = ReadItem(Stream(1, 5));
    const std::vector<BYTE> written = test_support::Written(*stream);
    ByteBuilder pairs;
    pairs.u32(60).u32(10).u32(60).u32(10);
    EXPECT_NE(std::search(written.begin(), written.end(), pairs.data().begin(), pairs.data().end()), written.end());
}

TEST(StreamBlock, TruncatedBlocksAreLoadFailures) {
    ExpectTruncationsFail(Smoke2Block(5));
    ExpectTruncationsFail(VortexBlock(1, 5));
}

TEST(StreamBlock, ASceneHoldingEveryClassRecodesTheSame) {
    const std::vector<BYTE> scene = test_support::OneSlideScene([](QS_SlideContainer& slide) {
        slide.settingsA.emplace_back(ReadItem(Stream(0)).release());
        slide.settingsA.emplace_back(ReadItem(Smoke2Block(5, false)).release());
        slide.settingsB.emplace_back(ReadItem(VortexBlock(1, 5)).release());
    });
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    for (const char* block : {"QS_StreamPtclSys v1", "QS_PtclSmoke2 v1", "KZI_VortexPtclSys v1"})
        EXPECT_NE(std::find(first.blocks.begin(), first.blocks.end(), block), first.blocks.end()) << block;
    EXPECT_EQ(first.rewritten, scene);
}

TEST(Stream, ParticlesAimAcrossTheQuadWithinTheSpread) {
    struct Case {
        const char* name;
        unsigned spreadRaw;
        float stray;   // how far the aim may leave the point across, fraction of the edge
    };
    const Case cases[] = {{"spread 0: straight across", 0, 0.0f}, {"spread raw 100: 0.2 either way", 100, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crt_srand(5);
        QS_StreamPtclSys stream;
        stream.quad.SetCentered(400, 200, D3DXVECTOR3(300, 300, 0));   // top edge y 200, bottom 400
        stream.lifetime.Set(1000);
        stream.flightSpeed.Set(50);   // 100 pixels a second
        stream.spread.Set(c.spreadRaw);
        stream.counter.rate.Set(500);   // 100 a second
        float widest = 0.0f;
        for (const ParticleHandle& p : Born(stream, 1.0f)) {
            ASSERT_GT(p->velocity.y, 0.0f);   // down from the top edge
            // Where the flight meets the bottom edge, as a fraction from the right.
            const float x0 = p->position.x - p->velocity.x * p->age;   // back to its birth
            EXPECT_NEAR(p->position.y - p->velocity.y * p->age, 200.0f, 1e-2f);
            const float hit = x0 + p->velocity.x / p->velocity.y * 200.0f;
            const float from = (500.0f - x0) / 400.0f, to = (500.0f - hit) / 400.0f;
            EXPECT_LE(std::fabs(to - from), c.stray + 1e-4f);
            widest = std::max(widest, std::fabs(to - from));
            EXPECT_NEAR(D3DXVec3Length(&p->velocity), 100.0f, 1e-3f);
        }
        if (c.stray > 0) {
            EXPECT_GT(widest, 0.15f);
        }
    }
}

TEST(Stream, SpeedJitterEachParticleItsShareOfTheStepAndADegenerateQuad) {
    crt_srand(9);
    QS_StreamPtclSys stream;
    stream.quad.SetCentered(400, 200, D3DXVECTOR3(300, 300, 0));
    stream.lifetime.Set(1000);
    stream.flightSpeed.Set(50);
    stream.flightSpeed.jitter.Set(20);   // 80 to 100 pixels a second
    stream.counter.rate.Set(50);         // 10 a second
    const ParticleList born = Born(stream, 1.0f);
    ASSERT_EQ(born.size(), 10u);
    float slowest = 1e9f;
    int i = 0;
    for (const ParticleHandle& p : born) {
        const float v = D3DXVec3Length(&p->velocity);
        EXPECT_GE(v, 80.0f - 1e-3f);
        EXPECT_LE(v, 100.0f + 1e-3f);
        slowest = std::min(slowest, v);
        // The i-th of 10 advanced by i tenths of the step.
        EXPECT_NEAR(p->age, float(i++) * 0.1f, 1e-5f);
    }
    EXPECT_LT(slowest, 95.0f);

    // No lifetime: nothing (such particles would be drawn whole on the frame of birth).
    QS_StreamPtclSys brief;
    brief.quad.SetCentered(400, 200, D3DXVECTOR3(300, 300, 0));
    brief.flightSpeed.Set(50);
    EXPECT_TRUE(Born(brief, 1.0f).empty());

    // A quad folded onto one point: no direction, so the particles stay put.
    QS_StreamPtclSys still;
    still.lifetime.Set(1000);
    still.flightSpeed.Set(50);
    for (const ParticleHandle& p : Born(still, 1.0f)) {
        EXPECT_EQ(p->velocity, D3DXVECTOR3(0, 0, 0));
        EXPECT_TRUE(std::isfinite(p->position.x) && std::isfinite(p->position.y));
    }
}

TEST(Vortex, ArmsTheirTurningAndLifetimes) {
    struct Case {
        const char* name;
        unsigned arms, rotationRaw;
        int rotationDirection;
        float turnedSeconds;   // scaled time before the shot
        std::set<int> angles;  // launch angles, degrees mod 360
    };
    const Case cases[] = {
        {"3 arms", 3, 0, 0, 3.0f, {0, 120, 240}},
        {"turned -60 after 3 s at raw 10", 3, 10, 0, 3.0f, {300, 60, 180}},
        {"turned +60 the other way", 3, 10, 1, 3.0f, {60, 180, 300}},
        {"no arms counts as one", 0, 0, 0, 0.0f, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crt_srand(3);
        KZI_VortexPtclSys vortex;
        vortex.emitter.point.Load(D3DXVECTOR3(400, 300, 0));
        vortex.outwardSpeed.Set(25);   // 50 pixels a second
        vortex.travel.Load(200);       // 4 s
        vortex.arms.Load(c.arms);
        vortex.rotation.Set(c.rotationRaw);
        vortex.rotationDirection.Load(c.rotationDirection);
        vortex.counter.rate.Set(0);   // nothing while turning
        for (float t = 0.0f; t < c.turnedSeconds - 0.05f; t += 0.1f) vortex.EmitParticles(0.1f);
        vortex.counter.rate.Set(1000);   // 200 a second
        std::set<int> seen;
        for (const ParticleHandle& p : vortex.EmitParticles(0.5f)) {
            EXPECT_EQ(p->position, D3DXVECTOR3(400, 300, 0));
            EXPECT_NEAR(D3DXVec3Length(&p->velocity), 50.0f, 1e-3f);
            ASSERT_NE(p->Life(), nullptr);
            EXPECT_FLOAT_EQ(p->Life()->LifeLimit(), 4.0f);
            // The last step turned the arms by a further 0.5 s.
            const float extra = c.rotationRaw ? (c.rotationDirection ? 20.0f : -20.0f) * 0.5f : 0.0f;
            const int degrees = int(std::lround(ScreenDegrees(p->velocity) - extra + 720.0f)) % 360;
            seen.insert(degrees);
        }
        EXPECT_EQ(seen, c.angles);
    }

    // Speed 0 would give an endless life, travel 0 none (drawn whole on the frame of
    // birth): nothing is released.
    for (auto [speedRaw, travel] : {std::pair{0u, 200u}, {25u, 0u}}) {
        KZI_VortexPtclSys still;
        still.outwardSpeed.Set(speedRaw);
        still.travel.Load(travel);
        still.arms.Load(2);
        EXPECT_TRUE(still.EmitParticles(1.0f).empty());
        EXPECT_TRUE(still.particles.empty());
    }
}

TEST(Vortex, TheWhirlTurnsClockwiseUnlessReversed) {
    MediaParamTB<D3DXVECTOR3> centre(D3DXVECTOR3(100, 100, 0));
    UINTSclaleTo<float> speed(2.0f, 0.0f, 25);   // 50
    UINTSclaleTo<float> swirl(0.01f, 0.0f, 50);  // 0.5
    MediaParamTB<int> reverse(0);
    IPR_VortexVel whirl(&centre, &speed, &swirl, &reverse);
    Particle p;
    p.Init(D3DXVECTOR3(140, 100, 0));   // 40 right of the centre
    EXPECT_TRUE(whirl.Apply(0.1f, p));
    // Out at the speed, and down the screen by r x swirl.
    EXPECT_NEAR(p.velocity.x, 50.0f, 1e-4f);
    EXPECT_NEAR(p.velocity.y, 20.0f, 1e-4f);
    reverse.Load(1);
    whirl.Apply(0.1f, p);
    EXPECT_NEAR(p.velocity.y, -20.0f, 1e-4f);
    // At the centre there is no direction: the velocity stays.
    p.Init(D3DXVECTOR3(100, 100, 0));
    p.velocity = D3DXVECTOR3(3, 4, 0);
    EXPECT_TRUE(whirl.Apply(0.1f, p));
    EXPECT_EQ(p.velocity, D3DXVECTOR3(3, 4, 0));

    // In a running vortex the routine follows the motion and sees later changes.
    KZI_VortexPtclSys vortex;
    vortex.emitter.point.Load(D3DXVECTOR3(100, 100, 0));
    vortex.outwardSpeed.Set(25);
    vortex.travel.Load(1000);
    vortex.arms.Load(1);
    vortex.rotation.Set(0);       // arms still
    vortex.counter.rate.Set(5);   // one a second
    ParticleList born = vortex.EmitParticles(1.0f);
    ASSERT_EQ(born.size(), 1u);
    Particle& q = *born.front();
    ASSERT_GE(q.routines.size(), 2u);
    EXPECT_NE(dynamic_cast<IPR_VortexVel*>(q.routines.back().get()), nullptr);
    q.Step(1.0f);   // moves 50 right at its launch velocity, then whirls
    EXPECT_NEAR(q.position.x, 150.0f, 1e-3f);
    vortex.swirl.Set(100);   // 1 radian a second
    q.Step(0.1f);
    EXPECT_NEAR(q.velocity.y, 50.0f + 5.0f, 0.6f);
}
