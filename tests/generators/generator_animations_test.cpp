// The animations, air brushes, falling stars and plant without a device: their stored
// blocks for every version, the frame steps, the walkers, the walk along a path, the
// glint cycle, the twinkle, the aurora's waves and the stars' launches and fades.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <tuple>

#include "effects/effects_test_util.h"
#include "generator_test_util.h"
#include "generators/air_brushes.h"
#include "generators/animations.h"
#include "generators/falling_stars.h"
#include "generators/plant.h"
#include "core/util/math_util.h"
#include "platform/win/crt_rand.h"

using namespace gen_test;
using fx_test::ExpectCutsFail;
using fx_test::ExpectWritesTheStoredLayout;
using fx_test::ReadItem;

namespace {

// Builds stored blocks of the generator classes by hand and runs the classes without a device. The
// block tests read these bytes, compare the scaled settings and write them back, and also try
// older versions, newer ones and broken counts. The behaviour tests set or read a generator, then
// call UpdateParticles with clock readings, where the step is the distance from the previous
// reading and a reading that goes back counts as no step. Generators held by a QS_ParticlesObj are
// clones, so those tests look at the clone through obj.Generator() and not at the settings they
// read.
const float kCorners[12] = {10, 20, 0, 10, 80, 0, 90, 20, 0, 90, 80, 0};

// Adds the four corners as twelve floats. They span x 10..90 and y 20..80, with corner 3 at (90,
// 80), which the tests use to see that the last corner was read.
ByteBuilder& Corners(ByteBuilder& b) {
    for (float f : kCorners) b.f32(f);
    return b;
}

// The shared tail of the static animation and the plant: the rectangle's header and corners, then
// the static generator's header and values, then the texture part. The order is the stored one and
// must stay so.
ByteBuilder& SingleRectBlock(ByteBuilder& b) {
    Corners(b.block("QS_SingleRectGN", 2));
    b.block("QS_StaticGenerator", 1).f32(50).f32(50).f32(0);
    return TexBlock(b, 3);
}

ByteBuilder StaticAnimationBlock() {
    ByteBuilder b;
    b.block("QS_StaticAnimation", 1).u32(100).i32(1);
    return SingleRectBlock(b);
}

// The own values are walker count, walker scale, walk speed, retarget time and steer time. Version
// 2 adds the speed of the picture frames after them, before the region's header.
ByteBuilder BrownBlock(std::uint32_t version) {
    ByteBuilder b;
    b.block("QS_BrownAnimation", version).u32(5).u32(50).u32(25).u32(0).u32(0);
    if (version >= 2) b.u32(200);
    Corners(b.block("QS_ParticleRctRgnGenerator", 1));
    TexBlock(b, 3);
    return b;
}

// Raw 50 is a walking speed of 150 units a second, 100 a sprite scale of 1, and 2 the orientation
// mode. The path holds two points, (0, 0, 0) and (100, 0, 0), so distances along it can be read
// straight off x.
ByteBuilder PathBlock(std::uint32_t version) {
    ByteBuilder b;
    b.block("QS_PathAnimtion", version).u32(50).u32(100).i32(2).i32(0).i32(1);
    if (version >= 2) b.u32(50);
    b.block("QS_PathGenerator", 1).u32(2).f32(0).f32(0).f32(0).f32(100).f32(0).f32(0);
    TexBlock(b, 3);
    return b;
}

// Two painted particles in the layout of a version; the newest form carries all ten
// attributes as five pairs.
ByteBuilder& AirBrushBlock(ByteBuilder& b, std::uint32_t version) {
    // The brush size, then the number of particles. Version 1 stores a position alone for each
    // particle.
    b.block("QS_AirBrush", version).u32(24).u32(2);
    for (int k = 0; k < 2; ++k) {
        b.f32(10.0f + 50 * k).f32(20).f32(0);
        if (version >= 2) {
            // The count of values or pairs that follow. For the first particle the first numbers
            // run 0.1 to 0.5 and, from version 3 on, the second numbers 0.5 to 0.9; the second
            // particle has 1 added to its first numbers.
            b.u32(5);
            for (int i = 0; i < 5; ++i) {
                b.f32(0.1f * float(i + 1) + float(k));
                if (version >= 3) b.f32(0.5f + 0.1f * float(i));
            }
        }
    }
    return TexBlock(b, 3);
}

ByteBuilder CustomBrushBlock(std::uint32_t airBrushVersion = 3) {
    ByteBuilder b;
    b.block("QS_CustomAirBrush", 1).wstr("brush.png").i64(99).u32(100);
    AirBrushBlock(b, airBrushVersion);
    return b;
}

// The second and third values are the shrink time and the grow time, in that order. Version 2 adds
// the spin speed and the size floor.
ByteBuilder BlingBlock(std::uint32_t version) {
    ByteBuilder b;
    b.block("QS_Bling", version).u32(50).u32(100).u32(50);
    if (version >= 2) b.u32(0).u32(40);
    AirBrushBlock(b, 3);
    return b;
}

ByteBuilder StarsBlock() {
    ByteBuilder b;
    b.block("QS_TwinklingStars", 1).u32(0);
    AirBrushBlock(b, 3);
    return b;
}

ByteBuilder AuroraBlock() {
    ByteBuilder b;
    b.block("QS_Aurora", 1).u32(200).u32(10).u32(50).u32(9).u32(20).u32(100).u32(4).u32(30).u32(12).u32(19).u32(90);
    AirBrushBlock(b, 3);
    return b;
}

// Among these, 25 is the star speed, at 8 pixels a second for each unit, 50 the rate of one star a
// second, 270 the direction in degrees and 100 a hold time of one second.
ByteBuilder FallingStarsBlock() {
    ByteBuilder b;
    b.block("QS_FallingStars", 1).u32(25).u32(50).u32(270).u32(12).u32(25).u32(100).u32(50).u32(50);
    Corners(b);   // the region without a header of its own
    TexBlock(b, 3);
    return b;
}

ByteBuilder PlantBlock() {
    ByteBuilder b;
    b.block("QS_Plant", 1).u32(50).u32(10).u32(500).u32(250);
    return SingleRectBlock(b);
}

// An owner to pass where a test has no particles object of its own. It is made at the first call
// and then shared by the tests that use it, so nothing may depend on its state.
QS_ParticlesObj& Unused() {
    static QS_ParticlesObj unused(new QS_Plant());
    return unused;
}

}  // namespace

// Each part reads a block, checks raw values against their scaled results and compares the written
// bytes with the fixture.
TEST(GeneratorAnimationBlocks, EachClassReadsItsStoredLayoutAndWritesItBack) {
    {
        auto a = ReadItem<QS_StaticAnimation>(StaticAnimationBlock());
        ASSERT_TRUE(a);
        EXPECT_FLOAT_EQ(a->frameClock.Factor(), 1.0f);
        EXPECT_EQ(a->playBackwards.Get(), 1);
        EXPECT_EQ(a->rect.corners[3].Get().x, 90.0f);
        ExpectWritesTheStoredLayout(*a, StaticAnimationBlock(), "gen");
        // The built-in effect unless the scene says otherwise; the stream's link wins.
        EXPECT_EQ(QS_StaticAnimation().effectFile.Stamp(), QS_StaticAnimation::kEffectId);
    }
    for (std::uint32_t version : {1u, 2u}) {
        auto a = ReadItem<QS_BrownAnimation>(BrownBlock(version));
        ASSERT_TRUE(a) << version;
        EXPECT_EQ(a->walkerCount.Get(), 5u);
        EXPECT_FLOAT_EQ(a->walkerScale.Result(), 0.5f);
        EXPECT_FLOAT_EQ(a->walkSpeed.Result(), 1.0f);
        // A stored 0 does not give a time of zero: the retarget time comes out as 0.25 and the
        // steer time as 0.02.
        EXPECT_FLOAT_EQ(a->retargetTime.Result(), 0.25f);
        EXPECT_FLOAT_EQ(a->steerTime.Result(), 0.02f);
        // 200 / 100 = 2 where the block stores the frame speed; version 1 has no such value and
        // plays at 1.
        EXPECT_FLOAT_EQ(a->frameClock.Factor(), version >= 2 ? 2.0f : 1.0f);
        // The older block is read but not compared, because writing produces the newest form and
        // could not give its bytes back.
        if (version == 2) ExpectWritesTheStoredLayout(*a, BrownBlock(2), "gen");
    }
    for (std::uint32_t version : {1u, 2u}) {
        auto a = ReadItem<QS_PathAnimtion>(PathBlock(version));
        ASSERT_TRUE(a) << version;
        // The second number in the block, 100, is the sprite scale; the first, 50, becomes 150
        // units a second.
        EXPECT_FLOAT_EQ(a->moveClock.Factor(), 150.0f);
        EXPECT_FLOAT_EQ(a->spriteScale.Result(), 1.0f);
        EXPECT_EQ(a->orientationMode.Get(), 2);
        EXPECT_EQ(a->mirrorHorizontal.Get(), 1);
        EXPECT_FLOAT_EQ(a->frameClock.Factor(), version >= 2 ? 0.5f : 1.0f);
        EXPECT_EQ(a->path.PointCount(), 2);
        if (version == 2) ExpectWritesTheStoredLayout(*a, PathBlock(2), "gen");
    }
    {
        auto brush = ReadItem<QS_CustomAirBrush>(CustomBrushBlock());
        ASSERT_TRUE(brush);
        EXPECT_EQ(brush->brushImage.Path(), W("brush.png"));
        EXPECT_FLOAT_EQ(brush->animationSpeed.Factor(), 1.0f);
        EXPECT_EQ(brush->brushSize.Get(), 24u);
        EXPECT_FALSE(brush->IsStandardItem());
        ExpectWritesTheStoredLayout(*brush, CustomBrushBlock(), "gen");
    }
    {
        auto bling = ReadItem<QS_Bling>(BlingBlock(2));
        ASSERT_TRUE(bling);
        EXPECT_FLOAT_EQ(bling->shrinkTime.Seconds(), 1.0f);   // stored before the grow time
        EXPECT_FLOAT_EQ(bling->growTime.Seconds(), 0.5f);
        EXPECT_FLOAT_EQ(bling->spinSpeed.Factor(), 0.0f);
        EXPECT_FLOAT_EQ(bling->sizeFloor.Result(), 0.4f);
        ExpectWritesTheStoredLayout(*bling, BlingBlock(2), "gen");
        auto old = ReadItem<QS_Bling>(BlingBlock(1));
        ASSERT_TRUE(old);
        // Version 1 stores neither value, so the spin speed falls back to 0.02 and the size floor
        // to 0.
        EXPECT_FLOAT_EQ(old->spinSpeed.Factor(), 0.02f);
        EXPECT_FLOAT_EQ(old->sizeFloor.Result(), 0.0f);
    }
    {
        auto stars = ReadItem<QS_TwinklingStars>(StarsBlock());
        ASSERT_TRUE(stars);
        EXPECT_FLOAT_EQ(stars->twinkleSpeed.Factor(), 1.0f);   // raw 0: real time
        ExpectWritesTheStoredLayout(*stars, StarsBlock(), "gen");
    }
    {
        auto aurora = ReadItem<QS_Aurora>(AuroraBlock());
        ASSERT_TRUE(aurora);
        EXPECT_EQ(aurora->stripHeight.Get(), 200u);
        EXPECT_FLOAT_EQ(aurora->stretchSpeed.Factor(), 0.3f);
        EXPECT_FLOAT_EQ(aurora->stretchAmount.Result(), 0.5f);
        EXPECT_FLOAT_EQ(aurora->stretchWavelength.Result(), 10.0f);
        EXPECT_FLOAT_EQ(aurora->swayAmount.Result(), 12.0f);
        // The wavelength is one more than the stored 19, so a stored 0 cannot become a wavelength
        // of zero.
        EXPECT_FLOAT_EQ(aurora->swayWavelength.Result(), 20.0f);
        EXPECT_EQ(aurora->swayAngle.Get(), 90u);
        ExpectWritesTheStoredLayout(*aurora, AuroraBlock(), "gen");
    }
    {
        auto stars = ReadItem<QS_FallingStars>(FallingStarsBlock());
        ASSERT_TRUE(stars);
        // 25 x 8 = 200 pixels a second.
        EXPECT_FLOAT_EQ(stars->starSpeed.Result(), 200.0f);
        EXPECT_FLOAT_EQ(stars->starRate.Rate(), 1.0f);
        EXPECT_EQ(stars->starDirection.Get(), 270u);
        EXPECT_FLOAT_EQ(stars->glowFactor.Result(), 2.0f);
        EXPECT_FLOAT_EQ(stars->holdTime.Seconds(), 1.0f);
        EXPECT_EQ(stars->region.corners[3].Get().x, 90.0f);
        // The generator's own scalings of the inherited settings.
        EXPECT_FLOAT_EQ(stars->lifeTime.Result(), 0.05f);   // raw 5 of the fixture
        EXPECT_FLOAT_EQ(stars->emissionRate.Rate(), 24.0f);
        EXPECT_TRUE(stars->NeedsBackgroundCopy());
        ExpectWritesTheStoredLayout(*stars, FallingStarsBlock(), "gen");
    }
    {
        auto plant = ReadItem<QS_Plant>(PlantBlock());
        ASSERT_TRUE(plant);
        EXPECT_FLOAT_EQ(plant->timeClock.Factor(), 1.0f);
        EXPECT_FLOAT_EQ(plant->frequency.Result(), 1.0f);
        // The two magnitudes share one scale: 500 gives 1 and 250 gives 0.5.
        EXPECT_FLOAT_EQ(plant->wMagnitude.Result(), 1.0f);
        EXPECT_FLOAT_EQ(plant->bMagnitude.Result(), 0.5f);
        ExpectWritesTheStoredLayout(*plant, PlantBlock(), "gen");
    }
    // Read through the base class, so the name in each block's header has to lead to the right
    // class. Every builder appears in its newest version.
    for (const ByteBuilder& b : {StaticAnimationBlock(), BrownBlock(2), PathBlock(2), CustomBrushBlock(), BlingBlock(2),
                                 StarsBlock(), AuroraBlock(), FallingStarsBlock(), PlantBlock()})
        ExpectCutsFail<QS_ABObj_Constructor>(b);
}

TEST(GeneratorAnimationBlocks, PaintedParticlesOfEveryVersionKeepWhatTheyStored) {
    struct Case {
        std::uint32_t version;
        float size, spare8, spare9;   // of the first particle
    };
    // Version 1 stores no attributes, and the three checked here are 1. Version 2 stores five
    // numbers: Size is the second, 0.1 x 2 = 0.2, while Spare8 stays 1 and Spare9 is 0. In version
    // 3 the last two pairs also bring 0.5 + 0.3 = 0.8 for Spare8 and 0.5 + 0.4 = 0.9 for Spare9.
    for (const Case& c : {Case{1, 1.0f, 1.0f, 1.0f}, Case{2, 0.2f, 1.0f, 0.0f}, Case{3, 0.2f, 0.8f, 0.9f}}) {
        SCOPED_TRACE(c.version);
        auto brush = ReadItem<QS_CustomAirBrush>(CustomBrushBlock(c.version));
        ASSERT_TRUE(brush);
        ASSERT_EQ(brush->paintedParticles.size(), 2u);
        const GeneratorParticle& p = brush->paintedParticles.front();
        EXPECT_FLOAT_EQ(p.position.x, 10.0f);
        EXPECT_FLOAT_EQ(p[Size], c.size);
        EXPECT_FLOAT_EQ(p[Spare8], c.spare8);
        EXPECT_FLOAT_EQ(p[Spare9], c.spare9);
        // Reading restores attributes but attaches no processes; a generator adds those later,
        // when it starts or is attached to its object.
        EXPECT_TRUE(p.processes.empty());
        // Written in the newest form and read again: every attribute stays.
        const std::vector<BYTE> written = test_support::Written(*brush);
        ByteBuilder again;
        again.raw(written.data(), written.size());
        auto reread = ReadItem<QS_CustomAirBrush>(again);
        ASSERT_TRUE(reread);
        auto a = brush->paintedParticles.begin();
        for (const GeneratorParticle& q : reread->paintedParticles) {
            for (int i = 0; i < kGeneratorAttributeCount; ++i) EXPECT_EQ(q[i], (*a)[i]) << i;
            ++a;
        }
    }
    // A stored count larger than the data is the load failure, not an allocation.
    ByteBuilder huge;
    huge.block("QS_CustomAirBrush", 1).wstr("b.png").i64(0).u32(1);
    // After the count come one position and the number of its pairs, and then the data ends inside
    // the first particle.
    huge.block("QS_AirBrush", 3).u32(4).u32(0x7FFFFFFF).f32(1).f32(2).f32(3).u32(5);
    EXPECT_ANY_THROW(ReadItem<QS_CustomAirBrush>(huge));
}

// The clock moves by 0.06 s against delays of 0.1 s, so each frame lasts two calls. The surplus of
// 0.02 s is dropped when a frame changes: if it were carried over, the seventh call, at 0.42 s,
// would already show frame 1 going forwards. Backwards, frame 0 is followed by the last frame.
TEST(PictureFrames, ForwardsAndBackwardsRoundTheFrames) {
    for (bool backwards : {false, true}) {
        TextureSet set;
        set.delays = {0.1f, 0.1f, 0.1f};
        std::vector<int> shown;
        for (int i = 1; i <= 8; ++i) {
            StepPictureFrames(set, 0.06f * float(i), backwards);
            shown.push_back(set.frameIndex);
        }
        EXPECT_EQ(shown, backwards ? (std::vector<int>{0, 2, 2, 1, 1, 0, 0, 2}) : (std::vector<int>{0, 1, 1, 2, 2, 0, 0, 1}));
    }
    TextureSet none;
    StepPictureFrames(none, 5.0f, false);   // no delays: nothing to play
    EXPECT_EQ(none.frameIndex, 0);
}

TEST(BrownAnimation, WalkersAreToppedUpInsideTheRegionAndTrimmedFromTheEnd) {
    auto settings = ReadItem<QS_BrownAnimation>(BrownBlock(2));
    ASSERT_TRUE(settings);
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(settings->Clone()));
    auto& g = static_cast<QS_BrownAnimation&>(*obj.Generator());
    // One update fills the list up to the stored count of 5, whatever the length of the step.
    g.UpdateParticles(0.1f, obj);
    ASSERT_EQ(g.origins.size(), 5u);
    for (const GeneratorParticle& w : g.origins) {
        EXPECT_GE(w.position.x, 10.0f);
        EXPECT_LE(w.position.x, 90.0f);
        EXPECT_GE(w.position.y, 20.0f);
        EXPECT_LE(w.position.y, 80.0f);
        // Each walker steers by this object's own settings, not the settings it was cloned from.
        const auto* brownian = dynamic_cast<const PBrownian*>(w.processes[0].get());
        ASSERT_TRUE(brownian);
        // The process keeps a pointer to its generator's walkerSettings. A clone that kept the old
        // pointer would follow another object's settings and be left dangling once that object is
        // gone.
        EXPECT_EQ(brownian->settings, &g.walkerSettings);
    }
    // Kept to show that trimming takes walkers from the end: the first one must still be there, at
    // the same place.
    const D3DXVECTOR3 first = g.origins.front().position;
    g.walkerCount.Load(2);
    g.UpdateParticles(0.1f, obj);   // no time: nobody moves
    ASSERT_EQ(g.origins.size(), 2u);
    EXPECT_EQ(g.origins.front().position, first);
    // The copy constructor has to point the copied processes at the copy's own settings, just as
    // Clone does.
    QS_BrownAnimation copy(g);
    for (const GeneratorParticle& w : copy.origins)
        EXPECT_EQ(dynamic_cast<const PBrownian*>(w.processes[0].get())->settings, &copy.walkerSettings);
}

TEST(PathAnimation, WalksBackAndForthAlongItsPoints) {
    auto settings = ReadItem<QS_PathAnimtion>(PathBlock(2));
    ASSERT_TRUE(settings);
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(settings->Clone()));
    auto& g = static_cast<QS_PathAnimtion&>(*obj.Generator());
    std::vector<float> xs;
    for (int i = 1; i <= 8; ++i) {
        // The clock takes a reading and works out the step, and AdvanceAlongPath then uses that
        // step, so the two calls must come in this order.
        g.moveClock.Advance(0.2f * float(i));   // 30 units a step
        g.AdvanceAlongPath();
        xs.push_back(g.spritePosition.x);
    }
    // The path is 100 long and the walk turns at its ends. After 90 the next step reaches 120,
    // which is 20 past the end and so lands on 80; later 20 - 30 = -10 comes back as 10.
    const std::vector<float> expected = {30, 60, 90, 80, 50, 20, 10, 40};
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], expected[i], 1e-3f) << i;
}

TEST(PathAnimation, PathsWithoutLengthAndHugeStepsEndAtOnce) {
    struct Case {
        std::vector<D3DXVECTOR3> points;
        unsigned clockRaw;
    };
    const Case cases[] = {
        {{{5, 5, 0}, {5, 5, 0}, {5, 5, 0}}, 50},         // every point at one place
        {{{0, 0, 0}, {0, 0, 0}, {10, 0, 0}}, 50},        // a segment of no length, passed over
        {{{0, 0, 0}, {1, 0, 0}}, 0xFFFFFFFFu},            // a stored speed of billions
        {{{0, 0, 0}}, 50},                                // one point: no segment
    };
    for (const Case& c : cases) {
        QS_PathAnimtion g;
        // Empties the path first so that the points of the case are the whole path.
        g.path.Points().clear();
        for (const D3DXVECTOR3& p : c.points) g.path.AddPoint(DX_SmartPnt(p), nullptr);
        g.moveClock.Ref() = c.clockRaw;
        // Ref() gives the raw value to write to directly, so the factor must be recomputed before
        // the clock is used.
        g.moveClock.Recompute();
        for (int i = 1; i <= 5; ++i) {
            g.moveClock.Advance(0.2f * float(i));
            // With the huge speed one step covers a path of length 1 an enormous number of times,
            // so a walk that turned back one pass at a time would hang the test here. A path of no
            // length must not trap it either.
            g.AdvanceAlongPath();
            EXPECT_TRUE(std::isfinite(g.spritePosition.x));
            EXPECT_TRUE(std::isfinite(g.segmentDistance));
        }
    }
}

TEST(GeneratorAnimationBlocks, ABlockNewerThanThePlayerIsALoadFailure) {
    for (ByteBuilder b : {StaticAnimationBlock(), BrownBlock(2), PathBlock(2), CustomBrushBlock(), BlingBlock(2),
                          StarsBlock(), AuroraBlock(), FallingStarsBlock(), PlantBlock()}) {
        std::vector<std::uint8_t> bytes = b.data();
        // The offset of the version: four bytes of name length, then two bytes for each character.
        // The length is taken from byte 3 alone, which is enough for names under 256 characters.
        // For QS_Bling it is 4 + 2 x 8 = 20.
        const size_t nameLength = 4 + 2 * size_t(bytes[3]);
        // The fixtures go no higher than version 3, so 9 is newer than each of them.
        bytes[nameLength] = 9;
        ByteBuilder newer;
        newer.raw(bytes.data(), bytes.size());
        EXPECT_ANY_THROW(ReadItem<QS_ABObj_Constructor>(newer));
    }
}

TEST(AirBrushes, ACustomBrushPlaysItsFramesOneAtATime) {
    QS_CustomAirBrush brush;
    brush.animationSpeed.Set(100u);
    // The frames hold no textures, which is enough here because only the frame index is looked at.
    brush.brushFrames.frames.resize(2);
    brush.brushFrames.delays = {0.1f, 0.1f};
    brush.UpdateParticles(0.1f, Unused());
    // 0.1 s has passed, which equals the delay but does not exceed it, so the first frame stays.
    EXPECT_EQ(brush.brushFrames.frameIndex, 0);
    brush.UpdateParticles(0.15f, Unused());
    EXPECT_EQ(brush.brushFrames.frameIndex, 1);
    brush.UpdateParticles(0.05f, Unused());   // back in time: a zero step
    EXPECT_EQ(brush.brushFrames.frameIndex, 1);
    // More delays than frames: the index runs over the frames only.
    brush.brushFrames.delays = {0.1f, 0.1f, 0.1f, 0.1f};
    // Each step of 0.12 s is longer than a delay of 0.1 s, so the index keeps moving and gets the
    // chance to run past the two frames.
    for (int i = 1; i <= 20; ++i) {
        brush.UpdateParticles(0.05f + 0.12f * float(i), Unused());
        EXPECT_LT(brush.brushFrames.frameIndex, 2);
    }
}

TEST(AirBrushes, AGlintsCycleAsATableOfTimesAndSizes) {
    QS_Bling bling;
    bling.growTime.Set(40u);     // 0.4 s
    bling.shrinkTime.Set(60u);   // 0.6 s
    bling.glintSpeed.Set(50u);
    bling.sizeFloor.Set(0u);
    bling.paintedParticles.emplace_back(D3DXVECTOR3(0, 0, 0));
    // The particle was put into the list directly, so it has no processes until StartGlint
    // attaches them.
    bling.StartGlint(bling.paintedParticles.front());
    const struct {
        // The size rises to 1 in 0.4 s and falls in 0.6 s. At 0.7 s half of the fall is done, and
        // at 0.9 s the size is 1 - 0.5 / 0.6 = 1/6.
        float t, size;
    } table[] = {{0.2f, 0.5f}, {0.4f, 1.0f}, {0.7f, 0.5f}, {0.9f, 1.0f / 6.0f}};
    // Stepped in 0.05 s, a step that lands on the turn neither grows nor shrinks (or
    // shrinks where single precision puts it past the turn): a step's worth either way.
    float t = 0.0f;
    for (const auto& row : table) {
        while (t < row.t - 1e-4f) bling.UpdateParticles(t += 0.05f, Unused());
        // One step grows the size by 0.05 / 0.4 = 0.125 and shrinks it by 0.05 / 0.6 = 0.083.
        // Swapping one for the other makes a difference of 0.208, which the tolerance just covers.
        EXPECT_NEAR(bling.paintedParticles.front()[Size], row.size, 0.22f) << row.t;
    }
}

TEST(AirBrushes, AGlintGrowsShrinksAndStartsAgain) {
    QS_Bling bling;
    bling.growTime.Set(100u);
    bling.shrinkTime.Set(100u);
    bling.glintSpeed.Set(50u);   // real time
    bling.paintedParticles.emplace_back(D3DXVECTOR3(0, 0, 0));
    GeneratorParticle& glint = bling.paintedParticles.front();
    // StartGlint returns the length of the whole cycle, here one second of growing and one of
    // shrinking.
    EXPECT_FLOAT_EQ(bling.StartGlint(glint), 2.0f);
    float t = 0.0f, previous = 0.0f;
    for (int step = 1; step <= 20; ++step) {
        bling.UpdateParticles(t += 0.1f, Unused());
        // Half of the growing second has passed, so the size is one half.
        if (step == 5) EXPECT_NEAR(glint[Size], 0.5f, 1e-4f);
        // Rising while the life is below one half, falling after; the step that lands on
        // one half may go either way in single precision.
        if (step < 20 && std::fabs(glint[Life] - 0.5f) > 1e-3f) EXPECT_EQ(glint[Size] > previous, glint[Life] < 0.5f) << step;
        previous = glint[Size];
    }
    // Twenty steps of 0.1 s make up the cycle of 2 s.
    EXPECT_EQ(glint[Size], 0.0f);   // restarted when its life reached 1
    EXPECT_EQ(glint[Life], 0.0f);
    // The restart replaces the processes and does not add to them; otherwise the glint would
    // change faster with each cycle.
    EXPECT_EQ(glint.processes.size(), 3u);

    // Phases of no length keep the cycle finite.
    QS_Bling instant;
    GeneratorParticle p;
    instant.StartGlint(p);
    for (auto& process : p.processes) process->Process(0.1f, p);
    // Dividing the step by a phase of zero length would give an infinity or a NaN, which would
    // then stay in the particle.
    EXPECT_TRUE(std::isfinite(p[Size]));
    EXPECT_TRUE(std::isfinite(p[Life]));
}

TEST(AirBrushes, PaintedGlintsStarsAndStripsTakeTheirValues) {
    QS_Bling bling;
    bling.growTime.Set(50u);
    bling.shrinkTime.Set(50u);
    // The size goes to Spare6 and the 0.25 is a part of a full turn: 0.25 x 2 pi = pi / 2 in
    // Spare9. The 0.2 does not become the alpha, which is 1.
    bling.AddBrushParticle(D3DXVECTOR3(1, 2, 0), 3.0f, 0.2f, 0.25f, 0.7f);
    const GeneratorParticle& glint = bling.paintedParticles.back();
    EXPECT_FLOAT_EQ(glint[Spare6], 3.0f);
    EXPECT_FLOAT_EQ(glint[Spare9], kMathPi / 2);
    EXPECT_FLOAT_EQ(glint[Alpha], 1.0f);
    EXPECT_EQ(glint.processes.size(), 3u);

    QS_TwinklingStars stars;
    // A painted size of 8 is the lower bound of the twinkle and 8 x 1.5 = 12 the upper one, with
    // alpha between 0.5 and 1.
    for (int i = 0; i < 20; ++i) stars.AddBrushParticle(D3DXVECTOR3(0, 0, 0), 8.0f, 0, 0, 0);
    for (int i = 0; i < 50; ++i) {
        stars.UpdateParticles(0.05f * float(i), Unused());
        for (const GeneratorParticle& star : stars.paintedParticles) {
            EXPECT_GE(star[Size], 8.0f);
            EXPECT_LE(star[Size], 12.0f + 1e-4f);
            EXPECT_GE(star[Alpha], 0.5f);
            EXPECT_LE(star[Alpha], 1.0f);
        }
    }
    // A star read from a scene gets its one twinkle when attached.
    auto read = ReadItem<QS_TwinklingStars>(StarsBlock());
    ASSERT_TRUE(read);
    // The stars read have no process yet; the clone held by the object below has one each, not
    // two.
    EXPECT_TRUE(read->paintedParticles.front().processes.empty());
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(read->Clone()));
    for (const GeneratorParticle& star : static_cast<QS_TwinklingStars*>(obj.Generator())->paintedParticles)
        EXPECT_EQ(star.processes.size(), 1u);

    QS_Aurora aurora;
    // The aurora takes the same four numbers as size, alpha, angle and life, unscaled, and
    // attaches no process.
    aurora.AddBrushParticle(D3DXVECTOR3(5, 6, 0), 2.0f, 0.4f, 0.3f, 12.0f);
    const GeneratorParticle& strip = aurora.paintedParticles.back();
    EXPECT_FLOAT_EQ(strip[Size], 2.0f);
    EXPECT_FLOAT_EQ(strip[Alpha], 0.4f);
    EXPECT_FLOAT_EQ(strip[Angle], 0.3f);
    EXPECT_FLOAT_EQ(strip[Life], 12.0f);
    EXPECT_TRUE(strip.processes.empty());
}

TEST(FallingStars, StarsComeAtTheRateFadeAndFlyTheirWay) {
    auto settings = ReadItem<QS_FallingStars>(FallingStarsBlock());
    ASSERT_TRUE(settings);
    settings->speed.Set(50u);   // generator time is real time
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(settings->Clone()));
    auto& g = static_cast<QS_FallingStars&>(*obj.Generator());
    EXPECT_EQ(obj.LayerCount(), 4u);
    float t = 0.0f;
    // The four steps add up to 0.8 s, so at one star a second no launch is due yet.
    for (int i = 0; i < 4; ++i) {
        g.UpdateParticles(t += 0.2f, obj);
        EXPECT_TRUE(g.origins.empty()) << "less than a second of one star a second";
    }
    // The first update past a whole second draws 0..2 stars; keep going until one comes.
    for (int i = 0; i < 40 && g.origins.empty(); ++i) g.UpdateParticles(t += 0.2f, obj);
    ASSERT_FALSE(g.origins.empty());
    const GeneratorParticle& star = g.origins.back();
    // A star starts unseen, since its alpha is raised by the fade-in.
    EXPECT_EQ(star[Alpha], 0.0f);
    // The checks go by position in the star's list of processes: movement is at 1 and spin at 3.
    // Attaching them in another order breaks these lines.
    const auto* kinetic = dynamic_cast<const PKinetic*>(star.processes[1].get());
    ASSERT_TRUE(kinetic);
    EXPECT_NEAR(kinetic->velocity.x, 0.0f, 1e-3f);   // 270 degrees flies down the screen
    EXPECT_NEAR(kinetic->velocity.y, 200.0f, 1e-3f);
    const auto* spin = dynamic_cast<const PSpin*>(star.processes[3].get());
    ASSERT_TRUE(spin);
    // The sign is left out because a star may spin either way.
    EXPECT_NEAR(std::fabs(spin->spinRate), 0.4f, 1e-5f);

    // Fade-in 0.5 s, hold 1 s, fade-out 0.5 s.
    GeneratorParticleList one;
    one.push_back(star);
    // Age and alpha are put back to the start so that the table's times count from the launch.
    one.front()[Age] = 0.0f;
    one.front()[Alpha] = 0.0f;
    const struct {
        float age, alpha;
    } expected[] = {{0.25f, 0.5f}, {0.5f, 1.0f}, {1.5f, 1.0f}, {1.75f, 0.5f}};
    float age = 0.0f;
    for (const auto& e : expected) {
        // The table gives ages, while StepParticles takes a step, so the difference from the last
        // row is passed.
        StepParticles(one, e.age - age);
        age = e.age;
        ASSERT_EQ(one.size(), 1u);
        EXPECT_NEAR(one.front()[Alpha], e.alpha, 1e-4f) << e.age;
    }
    // The age is now 0.5 + 1 + 0.5 = 2 s, the end of the fade-out, and the star is taken off the
    // list.
    StepParticles(one, 0.25f);
    EXPECT_TRUE(one.empty());
}

TEST(FallingStars, DirectionsFlyAsTheScreenShowsThem) {
    // The y of the screen grows downwards, so 90 degrees has a negative y and flies up, and 270
    // flies down.
    for (auto [degrees, vx, vy] : {std::tuple{0u, 1.0f, 0.0f}, std::tuple{90u, 0.0f, -1.0f}, std::tuple{270u, 0.0f, 1.0f}}) {
        QS_FallingStars g;
        g.starSpeed.Set(1u);   // 8 pixels a second
        g.starRate.Set(50u);
        g.speed.Set(50u);
        g.starDirection.Set(degrees);
        g.region.corners[3].Load(D3DXVECTOR3(100, 100, 0));
        QS_ParticlesObj& none = Unused();
        // Launches are random, so up to 10 s are stepped through until the first star appears.
        for (int i = 1; i <= 50 && g.origins.empty(); ++i) g.UpdateParticles(0.2f * float(i), none);
        ASSERT_FALSE(g.origins.empty()) << degrees;
        const auto* kinetic = dynamic_cast<const PKinetic*>(g.origins.front().processes[1].get());
        EXPECT_NEAR(kinetic->velocity.x, 8.0f * vx, 1e-4f) << degrees;
        EXPECT_NEAR(kinetic->velocity.y, 8.0f * vy, 1e-4f) << degrees;
    }
}

TEST(Plant, TheClockRunsByItsFactorAndNeverBack) {
    QS_Plant plant;
    plant.timeClock.Set(50u);
    plant.UpdateParticles(0.1f, Unused());
    plant.UpdateParticles(0.25f, Unused());
    // At a factor of 1 the total equals the last reading, 0.25 s. The reading of 0.1 s that
    // follows lies in the past and must leave the total as it is.
    EXPECT_NEAR(plant.timeClock.Total(), 0.25f, 1e-5f);
    plant.UpdateParticles(0.1f, Unused());
    EXPECT_NEAR(plant.timeClock.Total(), 0.25f, 1e-5f);
    QS_Plant slow;
    slow.UpdateParticles(0.1f, Unused());
    // The default factor is 0.02: 0.1 s of clock adds 0.002.
    EXPECT_NEAR(slow.timeClock.Total(), 0.002f, 1e-6f);
}

TEST(GeneratorAnimationBlocks, EachFuzzSeedReadsAsOneWholeItem) {
    for (const char* seed : {"static_animation", "brown_animation", "brown_animation_v1", "path_animation",
                             "custom_air_brush", "air_brush_v1", "bling", "bling_v1", "twinkling_stars", "aurora",
                             "falling_stars", "plant"}) {
        SCOPED_TRACE(seed);
        std::ifstream in(std::string(ITEM_FUZZ_CORPUS) + "/" + seed, std::ios::binary);
        ASSERT_TRUE(in);
        // The extra brackets round the first argument keep this from being parsed as the
        // declaration of a function.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ByteBuilder b;
        b.raw(bytes.data(), bytes.size());
        size_t left = 1;
        EXPECT_TRUE(ReadItem<QS_ABObj_Constructor>(b, &left));
        // Nothing may be left over, so each seed is one item with no stray bytes behind it.
        EXPECT_EQ(left, 0u);
    }
}
