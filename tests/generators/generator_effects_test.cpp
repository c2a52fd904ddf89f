// The concrete generator effects without a device: their stored blocks read from
// fixtures written from the layouts and written back, the wheel of the radial rays,
// the puffs of the smoke, the sparks of the fireworks, the bolt of the lightning and
// the frame clock of the animated font.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "effects/effects_test_util.h"
#include "generator_test_util.h"
#include "generators/animated_font.h"
#include "generators/fireworks.h"
#include "generators/lightning.h"
#include "generators/radial_rays.h"
#include "generators/smoke.h"
#include "platform/win/crt_rand.h"

using namespace gen_test;
using fx_test::ExpectCutsFail;
using fx_test::ExpectWritesTheStoredLayout;
using fx_test::ReadItem;

namespace {

// A timeline whose state, value and cycle length the test sets.
class StateTimeline : public KZI_Timing {
public:
    // Writes the state and value held by the base timing directly, so a test jumps straight to a
    // phase without any clock having to run through the earlier ones.
    void Set(int state, float value) {
        state_ = state;
        value_ = value;
    }
    float GetCycleLength() const override { return cycle; }
    float cycle = 2.0f;
};

// Hands the timeline to the item but returns the raw pointer, so a test can change the phase
// later. Tests keep using that pointer after the item has been cloned into a QS_ParticlesObj and
// expect the clone to see the change; nothing here deletes it.
StateTimeline* UseTimeline(QS_ABObj_Constructor& item, int kind) {
    auto* timeline = new StateTimeline();
    item.timing.Ref() = kind;
    item.timing.SetTimeLine(timeline);
    return timeline;
}

// Innermost block shared by the rays, smoke, firework and font fixtures: a position with z at 0,
// then the texture block. A concrete class writes its own settings first and its base's block
// after them, so this call has to come last.
ByteBuilder& StaticBlock(ByteBuilder& b, float x = 200, float y = 150) {
    b.block("QS_StaticGenerator", 1).f32(x).f32(y).f32(0);
    return TexBlock(b, 3);
}

// Life raw 100 (4 s), rate 10, size 32, direction 90 spread 20, clock raw 50 (real time).
ByteBuilder& OriginBlock(ByteBuilder& b) {
    b.block("QS_ParticleOriginGenerator", 2).u32(100).u32(10).u32(32).u32(90).u32(20).u32(50);
    return StaticBlock(b);
}

// The flag and the seed sit side by side after the image index. Most stored numbers are raw
// settings that the readers scale: 50 for the rotation clock becomes factor 1, 20 for the timeline
// weight becomes 0.8 and 25 for the swing amplitude becomes 0.5.
ByteBuilder RaysBlock(bool random = false, std::uint32_t seed = 7) {
    ByteBuilder b;
    b.block("QS_RadialRays", 1).u32(100).u32(10).u32(4).i32(1).i32(random ? 1 : 0).u32(seed).u32(30).u32(50).i32(2)
        .u32(20).u32(25);
    StaticBlock(b);
    return b;
}

// The wind is stored on a scale centred on 50, so the default 75 reads back as (75 - 50) x 2 = 50.
ByteBuilder SmokeBlock(std::uint32_t wind = 75) {
    ByteBuilder b;
    b.block("QS_Smoke", 1).u32(wind);
    OriginBlock(b);
    return b;
}

// The inherited life in OriginBlock is raw 100 here too, while the read test checks that the
// firework's own lifeTime keeps raw 5.
ByteBuilder FireworkBlock() {
    ByteBuilder b;
    b.block("QS_FireworkSimple", 1).u32(12).u32(6).u32(50).u32(25);
    OriginBlock(b);
    return b;
}

// Settings 1..13 as listed; version 1 carries seven legacy timing values after the twigs.
ByteBuilder LightningBlock(std::uint32_t version, std::uint32_t steps = 3, std::uint32_t branches = 2) {
    ByteBuilder b;
    b.block("QS_LightningGN", version).u32(4).u32(steps).u32(50).u32(9).u32(60).u32(40).u32(100).u32(branches)
        .u32(1).u32(1);
    // These values sit in the middle of the block. A reader that took a version 1 block for
    // version 2 would read 255 as the flicker and 124 as the glow width, and everything after them
    // would be shifted.
    if (version < 2) b.u32(255).u32(124).u32(3000).u32(1000).u32(2000).u32(5).u32(6);
    b.u32(30).u32(16).i32(0);
    b.block("QS_StringGenerator", 1).f32(10).f32(100).f32(0).f32(300).f32(120).f32(0);
    TexBlock(b, 3);
    return b;
}

// The keys are character codes: 72 is H and 105 is i. The count before the map includes the
// repeated entry, so three entries are read but two are kept, while the separate image list has
// its own count.
ByteBuilder FontBlock() {
    ByteBuilder b;
    b.block("QS_AnimatedFont", 1).wstr("Hi").u32(100).u32(150).u32(1).u32(2).u32(3).i32(1);
    // Two map entries, the second key repeated: the first stays.
    b.u32(3).u16(72).wstr("H.png").i64(5).u16(105).wstr("i.png").i64(6).u16(72).wstr("other.png").i64(7);
    b.u32(2).wstr("H.png").i64(5).wstr("i.png").i64(6);
    StaticBlock(b);
    return b;
}

}  // namespace

// Each part checks at least one setting from the middle or end of a block, since a field that is
// skipped or read twice shows up as wrong values further on. The scaled results are checked as
// well as the raw ones because writing back alone would not reveal a wrong scaling.
TEST(GeneratorEffectBlocks, EachClassReadsItsStoredLayoutAndWritesItBack) {
    {
        auto rays = ReadItem<QS_RadialRays>(RaysBlock());
        ASSERT_TRUE(rays);
        EXPECT_EQ(rays->rayCount.Get(), 4u);
        EXPECT_EQ(rays->imageIndex.Get(), 1);
        EXPECT_FLOAT_EQ(rays->randomMin.Result(), 0.7f);
        EXPECT_FLOAT_EQ(rays->rotationClock.Factor(), 1.0f);
        EXPECT_EQ(rays->rotationMode.Get(), 2);
        EXPECT_FLOAT_EQ(rays->timelineWeight.Result(), 0.8f);
        EXPECT_FLOAT_EQ(rays->swingAmplitude.Result(), 0.5f);
        EXPECT_FLOAT_EQ(rays->centre.Get().x, 200.0f);
        ExpectWritesTheStoredLayout(*rays, RaysBlock(), "gen");
    }
    {
        auto smoke = ReadItem<QS_Smoke>(SmokeBlock());
        ASSERT_TRUE(smoke);
        EXPECT_FLOAT_EQ(smoke->wind.Result(), 50.0f);
        EXPECT_FLOAT_EQ(smoke->originLife.Result(), 4.0f);
        EXPECT_EQ(smoke->originSize.Get(), 32u);
        ExpectWritesTheStoredLayout(*smoke, SmokeBlock(), "gen");
    }
    {
        auto firework = ReadItem<QS_FireworkSimple>(FireworkBlock());
        ASSERT_TRUE(firework);
        EXPECT_EQ(firework->sparkCount.Get(), 12u);
        EXPECT_EQ(firework->sparkSize.Get(), 6u);
        EXPECT_FLOAT_EQ(firework->sparkSpeed.Result(), 200.0f);
        EXPECT_FLOAT_EQ(firework->glowFactor.Result(), 2.0f);
        EXPECT_FLOAT_EQ(firework->sparkFall.Result(), 0.0f);
        // The firework's own scalings of the inherited settings survive the read.
        EXPECT_FLOAT_EQ(firework->lifeTime.Result(), 0.05f);      // raw 5 of the fixture
        EXPECT_FLOAT_EQ(firework->emissionRate.Rate(), 25.0f);    // 2 x 12 + 1
        EXPECT_FLOAT_EQ(firework->growth.Result(), 0.3f);
        ExpectWritesTheStoredLayout(*firework, FireworkBlock(), "gen");
    }
    {
        auto lightning = ReadItem<QS_LightningGN>(LightningBlock(2));
        ASSERT_TRUE(lightning);
        EXPECT_EQ(lightning->subdivisionSteps.Get(), 3u);
        EXPECT_FLOAT_EQ(lightning->jaggedness.Result(), 0.2f);
        // This is a fifth of pi, or 36 degrees, so the setting delivers its angle in radians.
        EXPECT_FLOAT_EQ(lightning->branchAngle.Result(), 0.62831856f);
        EXPECT_FLOAT_EQ(lightning->endWidth.Result(), 0.0f);
        EXPECT_FLOAT_EQ(lightning->flicker.Result(), 0.3f);
        EXPECT_EQ(lightning->glowWidth.Get(), 16u);
        EXPECT_FLOAT_EQ(lightning->endPoint.Get().x, 300.0f);
        ExpectWritesTheStoredLayout(*lightning, LightningBlock(2), "gen");
    }
    {
        auto font = ReadItem<QS_AnimatedFont>(FontBlock());
        ASSERT_TRUE(font);
        EXPECT_EQ(font->text.Get(), W("Hi"));
        EXPECT_FLOAT_EQ(font->textScale.Result(), 1.5f);
        ASSERT_EQ(font->glyphMap.size(), 2u);
        EXPECT_EQ(font->glyphMap.at(72).path, W("H.png"));
        ASSERT_EQ(font->glyphImages.size(), 2u);
        EXPECT_EQ(font->glyphImages[1].Path(), W("i.png"));
        // The repeated key is not written back; the rest is the stored layout.
        ByteBuilder two;
        two.block("QS_AnimatedFont", 1).wstr("Hi").u32(100).u32(150).u32(1).u32(2).u32(3).i32(1);
        two.u32(2).u16(72).wstr("H.png").i64(5).u16(105).wstr("i.png").i64(6);
        two.u32(2).wstr("H.png").i64(5).wstr("i.png").i64(6);
        StaticBlock(two);
        ExpectWritesTheStoredLayout(*font, two, "gen");
    }
    // The argument is the common base type, so the concrete class must be found from the name
    // stored in each block and not from the type the test asks for.
    for (const ByteBuilder& b : {RaysBlock(), SmokeBlock(), FireworkBlock(), LightningBlock(2), FontBlock()})
        ExpectCutsFail<QS_ABObj_Constructor>(b);
}

TEST(GeneratorEffectBlocks, OldLightningTurnsItsTimingValuesIntoARandomTimeline) {
    auto lightning = ReadItem<QS_LightningGN>(LightningBlock(1));
    ASSERT_TRUE(lightning);
    EXPECT_EQ(lightning->glowWidth.Get(), 16u);   // read after the legacy values
    EXPECT_EQ(lightning->timing.Kind(), int(kTimelineRandom));
    auto* random = dynamic_cast<KZI_RandomTimeLine*>(lightning->timing.CurrentTimeline());
    ASSERT_TRUE(random);
    // The old values come out as tenths: 1000 and 2000 become the range 100 to 200, and the single
    // 3000 fills both ends of the other range as 300. The fades follow the same rule, 255 giving
    // 25 and 124 giving 12.
    EXPECT_EQ(random->settings.rangeA.minimum.Get(), 100u);
    EXPECT_EQ(random->settings.rangeA.maximum.Get(), 200u);
    EXPECT_EQ(random->settings.rangeB.minimum.Get(), 300u);
    EXPECT_EQ(random->settings.rangeB.maximum.Get(), 300u);
    EXPECT_EQ(random->settings.fadeIn.Get(), 25u);   // integer division
    EXPECT_EQ(random->settings.fadeOut.Get(), 12u);
    // Written back in the newest form, which keeps the timeline with the item.
    const std::vector<BYTE> written = test_support::Written(*lightning);
    ByteBuilder again;
    again.raw(written.data(), written.size());
    auto reread = ReadItem<QS_LightningGN>(again);
    ASSERT_TRUE(reread);
    EXPECT_TRUE(dynamic_cast<KZI_RandomTimeLine*>(reread->timing.CurrentTimeline()));
}

// Mode 0 turns forwards, mode 1 backwards, and mode 2 swings by amplitude times sine, here 0.5 x
// sin(0.15), or about 0.075. The unknown mode 9 must behave like mode 0 and not stop the wheel.
TEST(RadialRays, TheWheelTurnsTurnsBackOrSwings) {
    struct Case {
        int mode;
        float expected;   // angle after 0.15 s at factor 1
    };
    for (const Case& c : {Case{0, 0.15f}, Case{1, -0.15f}, Case{2, 0.5f * std::sin(0.15f)}, Case{9, 0.15f}}) {
        QS_RadialRays rays;
        rays.rotationClock.Set(50u);
        rays.rotationMode.Assign(c.mode);
        rays.swingAmplitude.Set(25u);
        // The particles object is built around a clone, so the settings object in the test never
        // turns and the checks must go through the object's own generator. The reference g must
        // not be used after the delete below.
        QS_ParticlesObj& none = *new QS_ParticlesObj(static_cast<QS_ParticleGenerator*>(rays.Clone()));
        auto& g = static_cast<QS_RadialRays&>(*none.Generator());
        g.UpdateParticles(0.15f, none);
        // In the row-vector matrices of D3DX a turn about z keeps its cosine in _11 and its sine
        // in _12, so atan2 gives back the signed angle.
        EXPECT_NEAR(std::atan2(g.wheelRotation._12, g.wheelRotation._11), c.expected, 1e-5f) << c.mode;
        // Times passed to UpdateParticles are absolute, so 0.1 after 0.15 is a step backwards and
        // not a further 0.1 s.
        g.UpdateParticles(0.1f, none);   // time going back: the wheel keeps its angle
        EXPECT_NEAR(std::atan2(g.wheelRotation._12, g.wheelRotation._11), c.expected, 1e-5f) << c.mode;
        delete &none;
    }
}

// The expected draw is computed by hand: seed 5, take one number, reseed with that number, draw
// again. BuildRays must leave the shared sequence at exactly this point, however many numbers it
// takes under its own seed in between.
TEST(RadialRays, TheSeededWheelLeavesTheSharedSequenceReseededByItsFirstDraw) {
    crt_srand(5);
    const int r0 = crt_rand();
    crt_srand(unsigned(r0));
    const int expected = crt_rand();

    auto rays = ReadItem<QS_RadialRays>(RaysBlock(true));
    ASSERT_TRUE(rays);
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(rays->Clone()));
    // Seeds again right before the call, because reading the item or attaching the clone could
    // draw numbers too and move the sequence away from the one computed above.
    crt_srand(5);
    static_cast<QS_RadialRays*>(obj.Generator())->BuildRays(obj);
    EXPECT_EQ(crt_rand(), expected);
}

// A life of 4 s in steps of 0.05 s makes 80 steps. The loop stops after 79, while the puff still
// lives, so that its final size can be checked before it is removed.
TEST(Smoke, APuffFadesInQuicklyOutSlowlyAndGrowsByHalfEachWay) {
    QS_Smoke smoke;
    smoke.originLife.Set(100u);   // 4 s
    auto* timeline = UseTimeline(smoke, kTimelineContinuous);
    timeline->Set(kTimingOn, 1.0f);
    smoke.originRecords.push_back(smoke.NewOrigin());
    // The reference is good only as long as this puff stays in the records. After the loop the
    // checks fetch front() afresh, once the count is known to be one.
    const OriginParticle& puff = smoke.originRecords.front();
    EXPECT_FLOAT_EQ(puff.size, 0.5f);
    EXPECT_FLOAT_EQ(puff.alpha, 0.0f);
    EXPECT_NEAR(D3DXVec3Length(&puff.axisU), 1.0f, 1e-5f);
    // +0.2 a step while the life left is above 3.2 s (fifteen steps, and a sixteenth
    // where the life counted down in single precision is still a hair above), then -0.05.
    int rising = 0;
    float previous = puff.alpha;
    for (int i = 0; i < 79; ++i) {
        smoke.StepOrigins(0.05f);
        const float change = puff.alpha - previous;
        previous = puff.alpha;
        if (change > 0.0f) {
            EXPECT_EQ(rising, i) << "rises only at the start";
            // The stored alpha is not clamped: fifteen steps of 0.2 take it to about 3, well above
            // 1. That is why the change of each step is compared here and not the level reached.
            EXPECT_NEAR(change, 0.2f, 1e-4f);
            ++rising;
        } else {
            EXPECT_NEAR(change, -0.05f, 1e-4f) << i;
        }
    }
    EXPECT_GE(rising, 15);
    EXPECT_LE(rising, 16);
    ASSERT_EQ(smoke.originRecords.size(), 1u);
    // The size goes from 0.5 to 1.5 over the whole life, so after 79 of 80 steps it is about
    // 1.4875, which the tolerance of 0.02 allows for.
    EXPECT_NEAR(smoke.originRecords.front().size, 1.5f, 0.02f);
    // Two steps, not one: the life counted down in single precision may still be a trace above
    // zero after the eightieth step.
    smoke.StepOrigins(0.05f);
    smoke.StepOrigins(0.05f);
    EXPECT_TRUE(smoke.originRecords.empty());

    // At a fifth of the timeline a puff never shows.
    timeline->Set(kTimingOn, 0.2f);
    smoke.originRecords.push_back(smoke.NewOrigin());
    // Forty steps are 2 s, which covers the whole rise during the first 0.8 s and a good part of
    // the fall, so the highest alpha is among the values checked.
    for (int i = 0; i < 40; ++i) {
        smoke.StepOrigins(0.05f);
        EXPECT_LE(smoke.originRecords.front().alpha, 1e-6f);
    }
}

// Raw 50 is still air and the two ends of the scale push equally hard in opposite directions. The
// puff is made straight from the settings, so no layer or clock takes part.
TEST(Smoke, TheWindPushesEveryNewPuffSideways) {
    for (auto [raw, ax] : {std::pair{50u, 0.0f}, std::pair{100u, 100.0f}, std::pair{0u, -100.0f}}) {
        QS_Smoke smoke;
        smoke.wind.Set(raw);
        smoke.originLife.Set(50u);
        EXPECT_FLOAT_EQ(smoke.NewOrigin().acceleration.x, ax) << raw;
    }
}

TEST(Smoke, AttachStartsWithFiveSecondsOfPlumeButNoClockTime) {
    QS_Smoke smoke;
    smoke.originLife.Set(50u);   // 2 s
    smoke.originRate.Assign(10u);
    // Attaching the generator is what fills the plume; no update is made in this test.
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(smoke.Clone()));
    auto& plume = static_cast<QS_Smoke&>(*obj.Generator());
    // Ten puffs a second living 2 s each settle at about 20 alive. Five seconds of plume is longer
    // than one life, so the number has already levelled off, and one either way is allowed for
    // rounding.
    EXPECT_GE(plume.originRecords.size(), 19u);
    EXPECT_LE(plume.originRecords.size(), 21u);
    // The time run ahead must not count as elapsed time, or the first real update would measure
    // its step from the wrong starting point.
    EXPECT_EQ(plume.originClock.Total(), 0.0f);
    EXPECT_EQ(obj.LayerCount(), 1u);
}

// No timeline is set here, which gives the stream. The number of expected values also sets the
// number of updates, and these stay under the half second a streamed spark lives, so no spark
// disappears from the counts.
TEST(Fireworks, UnderAnAlwaysOnTimelineSparksStreamOneAtATime) {
    struct Case {
        unsigned count;
        std::vector<size_t> sparks;   // after each 0.05 s update at clock factor 1
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}},         // no spark at all
        {10, {1, 2, 2, 3, 3}},     // every 0.05 s of generator time, one per update at most
        {1000, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        QS_FireworkSimple firework;
        firework.sparkCount.Load(c.count);
        firework.originClock.Set(50u);
        QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(firework.Clone()));
        auto& g = static_cast<QS_FireworkSimple&>(*obj.Generator());
        for (size_t i = 0; i < c.sparks.size(); ++i) {
            // The extra millisecond keeps each update just past a multiple of 0.05 s, so rounding
            // cannot decide whether a spark is due.
            g.UpdateParticles(0.05f * float(i + 1) + 0.001f, obj);
            EXPECT_EQ(g.origins.size(), c.sparks[i]) << c.count << " update " << i;
        }
    }
}

TEST(Fireworks, OneBurstFollowsEachSwitchOutOfTheOffPhase) {
    QS_FireworkSimple firework;
    firework.sparkCount.Load(8);
    firework.sparkSpeed.Set(25u);
    firework.originClock.Set(50u);
    StateTimeline* timeline = UseTimeline(firework, kTimelineRandom);
    // The cycle length sets how long burst sparks live. With a life of only half a second the
    // eight sparks launched at 0.1 s would be gone by the last update at 0.7 s, and the total
    // would never reach 16.
    timeline->cycle = 10.0f;
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(firework.Clone()));
    auto& g = static_cast<QS_FireworkSimple&>(*obj.Generator());
    // The first update counts as a switch from off to on, hence eight sparks at once. Staying on,
    // fading out or being off adds none; fading in after the off phase launches the next eight,
    // and the following on state belongs to that same burst.
    const struct {
        int state;
        size_t sparks;
    } steps[] = {{kTimingOn, 8}, {kTimingOn, 8}, {kTimingFadingOut, 8}, {kTimingOff, 8}, {kTimingOff, 8},
                 {kTimingFadingIn, 16}, {kTimingOn, 16}};
    float t = 0.0f;
    for (const auto& s : steps) {
        timeline->Set(s.state, s.state == kTimingOff ? 0.0f : 1.0f);
        g.UpdateParticles(t += 0.1f, obj);
        EXPECT_EQ(g.origins.size(), s.sparks) << "state " << s.state << " at " << t;
    }
    // Sparks fly straight out at the spark speed.
    const GeneratorParticle& spark = g.origins.front();
    // The motion is expected as the second process of a spark, so a change in the order in which
    // processes are added makes this cast return null.
    const auto* kinetic = dynamic_cast<const PKinetic*>(spark.processes[1].get());
    ASSERT_TRUE(kinetic);
    // The spark speed is four times its raw setting, so raw 25 gives 100, just as raw 50 in the
    // stored fixture gives 200.
    EXPECT_NEAR(D3DXVec3Length(&kinetic->velocity), 100.0f, 1e-3f);
    EXPECT_EQ(kinetic->acceleration.y, 0.0f);
}

TEST(Fireworks, SparksOfATimelineWithoutCyclesLiveTheStreamsHalfSecond) {
    QS_FireworkSimple firework;
    firework.sparkCount.Load(3);
    firework.originClock.Set(50u);
    // A cycle length of zero cannot serve as a life, so the half second takes its place, although
    // the sparks are still launched as one burst of three.
    UseTimeline(firework, kTimelineDepended)->cycle = 0.0f;   // a following timeline has no cycle
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(firework.Clone()));
    auto& g = static_cast<QS_FireworkSimple&>(*obj.Generator());
    g.UpdateParticles(0.1f, obj);
    ASSERT_EQ(g.origins.size(), 3u);
    g.UpdateParticles(0.3f, obj);
    g.UpdateParticles(0.5f, obj);
    EXPECT_EQ(g.origins.size(), 3u);   // 0.4 s after their launch
    g.UpdateParticles(0.65f, obj);     // 0.55 s
    EXPECT_TRUE(g.origins.empty());
    // The trails left by the sparks are checked as well, since a life derived from the zero cycle
    // would show up in them as infinity or NaN.
    for (const GeneratorParticle& p : g.particles) EXPECT_TRUE(std::isfinite(p[Life]));
}

TEST(GeneratorEffectBlocks, ABlockNewerThanThePlayerIsALoadFailure) {
    for (ByteBuilder b : {RaysBlock(), SmokeBlock(), FireworkBlock(), LightningBlock(2), FontBlock()}) {
        // The first block's version word follows its class name.
        std::vector<std::uint8_t> bytes = b.data();
        // Offset of the version word: four length bytes, of which the last holds the number of
        // characters, then two bytes per character. For QS_Smoke, with 8 characters, that is 4 +
        // 16 = 20. It works for names shorter than 256 characters.
        const size_t nameLength = 4 + 2 * size_t(bytes[3]);
        bytes[nameLength] = 9;
        ByteBuilder newer;
        newer.raw(bytes.data(), bytes.size());
        // Caught by hand because the error code matters as well as the type. The failure line is
        // reached only when the read does not throw.
        try {
            ReadItem<QS_ABObj_Constructor>(newer);
            ADD_FAILURE() << "read";
        } catch (const HResultError& e) {
            EXPECT_EQ(e.code(), ORV_E_MEDIANOTFOUND);
        }
    }
}

TEST(Smoke, NewPuffsStartWhereTheSourceIsNow) {
    QS_Smoke smoke;
    smoke.originLife.Set(100u);
    smoke.originRate.Assign(10u);
    smoke.originClock.Set(50u);
    smoke.centre.Load(D3DXVECTOR3(10, 20, 0));
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(smoke.Clone()));
    auto& g = static_cast<QS_Smoke&>(*obj.Generator());
    // Removes the plume that attaching created, so that every record counted from here on comes
    // from the updates in this test.
    g.originRecords.clear();
    g.UpdateParticles(0.15f, obj);
    ASSERT_FALSE(g.originRecords.empty());
    const size_t before = g.originRecords.size();
    g.centre.Load(D3DXVECTOR3(300, 400, 0));   // the source moved
    g.UpdateParticles(0.3f, obj);
    ASSERT_GT(g.originRecords.size(), before);
    // New puffs are added at the back and have not moved yet when the update returns, so the
    // position can be compared exactly.
    EXPECT_EQ(g.originRecords.back().position, D3DXVECTOR3(300, 400, 0));
    EXPECT_NE(g.originRecords.front().position, D3DXVECTOR3(300, 400, 0));
    // When no puff lives the layer draws nothing rather than the last puffs.
    g.originLife.Set(1u);
    g.originRate.Assign(0u);
    // The puffs already launched keep their life of 4 s whatever the setting says now. The last of
    // them started by 0.3 s and is gone before 4.4 s, so running to nearly 6 s leaves the layer
    // empty.
    for (float t = 0.5f; t < 6.0f; t += 0.2f) g.UpdateParticles(t, obj);
    EXPECT_TRUE(g.originRecords.empty());
    EXPECT_EQ(obj.quadCounts[0], 0u);
}

TEST(Fireworks, TrailsStartAtTheTimelineValueAndFadeAndGrowOverTheirLife) {
    QS_FireworkSimple firework;
    firework.lifeTime.Set(50u);   // 0.5 s
    firework.growth.Set(10u);     // grows by 1
    UseTimeline(firework, kTimelineContinuous)->Set(kTimingOn, 0.6f);
    GeneratorParticle trail;
    firework.InitParticle(trail, trail);
    EXPECT_FLOAT_EQ(trail[Alpha], 0.6f);
    GeneratorParticleList list;
    list.push_back(std::move(trail));
    StepParticles(list, 0.25f);
    ASSERT_EQ(list.size(), 1u);
    // Half the life: the size half way from 1 to 2, the alpha down by half of 1.
    EXPECT_NEAR(list.front()[Size], 1.5f, 1e-5f);
    EXPECT_NEAR(list.front()[Alpha], 0.1f, 1e-5f);
    StepParticles(list, 0.25f);
    EXPECT_TRUE(list.empty());
}

namespace {

// A bolt lying along the x axis, so that any y other than zero comes from the jaggedness or from
// branches. The random mode stays at its default, in which the fixed seed decides the shape.
std::unique_ptr<QS_LightningGN> Bolt(unsigned steps, unsigned branches = 0, unsigned subBranches = 0,
                                     unsigned twigs = 0) {
    auto g = std::make_unique<QS_LightningGN>();
    g->startPoint.Load(D3DXVECTOR3(0, 0, 0));
    g->endPoint.Load(D3DXVECTOR3(300, 0, 0));
    g->subdivisionSteps.Load(steps);
    g->jaggedness.Set(50u);
    g->branchLength.Set(50u);
    g->branchAngle.Set(50u);
    g->branches.Load(branches);
    g->subBranches.Load(subBranches);
    g->twigs.Load(twigs);
    g->seed.Load(42);
    return g;
}

// Returns the nodes of the line and of everything branching off it, and counts the polylines at
// each depth. The counts are added to perDepth, so the caller passes in an empty vector.
size_t Polylines(const BoltPolyline& line, int depth, std::vector<size_t>& perDepth) {
    if (perDepth.size() <= size_t(depth)) perDepth.resize(size_t(depth) + 1);
    ++perDepth[size_t(depth)];
    size_t nodes = line.size();
    for (const BoltNode& n : line)
        if (!n.branch.empty()) nodes += Polylines(n.branch, depth + 1, perDepth);
    return nodes;
}

// Lists the coordinates depth first, each branch right after the node it leaves, so two bolts give
// equal lists only if both their points and their branching agree. Only x and y are compared.
std::vector<float> Shape(const BoltPolyline& line) {
    std::vector<float> out;
    for (const BoltNode& n : line) {
        out.push_back(n.position.x);
        out.push_back(n.position.y);
        for (float f : Shape(n.branch)) out.push_back(f);
    }
    return out;
}

}  // namespace

// Halving doubles the segments with each step and smoothing leaves two nodes per segment, so n
// steps give 2 x 2^n nodes; three steps make 8 segments and 16 nodes.
TEST(Lightning, SubdivisionAndSmoothingGiveTheNodeCounts) {
    struct Case {
        unsigned steps;
        size_t nodes;
    };
    for (const Case& c : {Case{0, 2}, Case{1, 4}, Case{2, 8}, Case{3, 16}}) {
        auto g = Bolt(c.steps);
        g->Regenerate();
        EXPECT_EQ(g->bolt.size(), c.nodes) << c.steps;
        EXPECT_EQ(g->bolt.front().position, D3DXVECTOR3(0, 0, 0));
        EXPECT_FLOAT_EQ(g->bolt.front().brightness, 1.0f);
        EXPECT_FLOAT_EQ(g->bolt.back().brightness, 0.0f);
    }
    // No subdivision: one segment pulled back to two thirds.
    auto g = Bolt(0);
    g->Regenerate();
    // The factor is 0.67 and not an exact two thirds: 300 x 0.67 = 201, and the tolerance would
    // reject 200.
    EXPECT_NEAR(g->bolt.back().position.x, 201.0f, 1e-3f);
    EXPECT_NEAR(g->bolt.back().position.y, 0.0f, 1e-5f);
}

TEST(Lightning, BranchesSubBranchesAndTwigsNestByLevel) {
    struct Case {
        unsigned branches, subs, twigs;
        size_t maxLevels;   // polyline levels at most (specs sharing a node are dropped)
    };
    // A level can only grow from the one above it. Without branches the sub-branches and twigs
    // asked for are ignored, and without sub-branches the five twigs have nothing to sit on, so
    // those bolts stop at one and two levels.
    for (const Case& c : {Case{0, 3, 3, 1}, Case{3, 0, 5, 2}, Case{3, 2, 2, 4}}) {
        auto g = Bolt(4, c.branches, c.subs, c.twigs);
        g->Regenerate();
        std::vector<size_t> perDepth;
        Polylines(g->bolt, 0, perDepth);
        EXPECT_LE(perDepth.size(), c.maxLevels) << c.branches;
        EXPECT_EQ(perDepth[0], 1u);
        if (c.branches > 0) {
            // Has to be an assertion that ends the test, because the next line reads the second
            // entry.
            ASSERT_GE(perDepth.size(), 2u);
            EXPECT_LE(perDepth[1], c.branches);
        }
    }
}

TEST(Lightning, AFixedSeedRepeatsTheBoltAndRandomModeDoesNot) {
    auto g = Bolt(5, 3, 2, 2);
    g->Regenerate();
    const std::vector<float> first = Shape(g->bolt);
    // Disturbs the shared random sequence, so an equal shape shows that the bolt depends on its
    // own seed alone.
    crt_srand(999);
    g->Regenerate();
    EXPECT_EQ(Shape(g->bolt), first);
    g->randomMode.Load(1);
    g->Regenerate();
    EXPECT_NE(Shape(g->bolt), first);
}

// At raw 0 the ribbon keeps its full width all the way; at raw 100 it narrows to nothing at the
// last node, so the setting states how much width is lost.
TEST(Lightning, EndWidthTapersTheRibbonTowardsTheEnd) {
    auto keep = Bolt(3);
    keep->Regenerate();
    for (const BoltNode& n : keep->bolt) EXPECT_NEAR(n.widthFactor, 1.0f, 1e-5f);
    auto taper = Bolt(3);
    taper->endWidth.Set(100u);
    taper->Regenerate();
    EXPECT_NEAR(taper->bolt.back().widthFactor, 0.0f, 1e-5f);
    EXPECT_GT(taper->bolt.front().widthFactor, 0.9f);
}

TEST(Lightning, BrightnessFollowsTheTimelinesState) {
    auto g = Bolt(1);
    StateTimeline* timeline = UseTimeline(*g, kTimelineRandom);
    timeline->Set(kTimingFadingIn, 0.5f);
    // While fading in, parts of the bolt with a higher argument light up first: at half way 0.8 is
    // already at full brightness and 0.3 is not.
    EXPECT_FLOAT_EQ(g->Brightness(0.8f), 1.0f);
    EXPECT_NEAR(g->Brightness(0.3f), 0.402f, 1e-5f);
    timeline->Set(kTimingFadingOut, 0.5f);
    EXPECT_FLOAT_EQ(g->Brightness(0.9f), 0.25f);
    timeline->Set(kTimingOff, 0.0f);
    EXPECT_FLOAT_EQ(g->Brightness(1.0f), 0.0f);
    timeline->Set(kTimingOn, 1.0f);
    g->flicker.Set(0u);
    EXPECT_FLOAT_EQ(g->Brightness(0.5f), 1.0f);
    g->flicker.Set(100u);
    for (float t : {0.0f, 0.37f, 1.5f}) {
        // The flicker varies with the remembered time, so the test sets that time directly and
        // checks only the limits of the result, not one exact value.
        g->rememberedTime = t;
        const float b = g->Brightness(0.5f);
        EXPECT_GE(b, -0.5f);
        EXPECT_LE(b, 1.5f);
    }
}

TEST(Lightning, ANewBoltComesWithEachActivation) {
    auto settings = Bolt(3);
    // Without random mode the fixed seed would rebuild the same shape, and a new bolt could not be
    // told from the old one.
    settings->randomMode.Load(1);
    StateTimeline* timeline = UseTimeline(*settings, kTimelineRandom);
    timeline->Set(kTimingOn, 1.0f);
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(settings->Clone()));
    auto& g = static_cast<QS_LightningGN&>(*obj.Generator());
    EXPECT_EQ(obj.LayerCount(), 3u);
    g.UpdateParticles(0.1f, obj);
    const std::vector<float> first = Shape(g.bolt);
    g.UpdateParticles(0.2f, obj);
    EXPECT_EQ(Shape(g.bolt), first);   // still the same activation
    // The off phase has to be seen by an update in between; without it the following fade-in would
    // count as part of the same activation.
    timeline->Set(kTimingOff, 0.0f);
    g.UpdateParticles(0.3f, obj);
    timeline->Set(kTimingFadingIn, 0.1f);
    g.UpdateParticles(0.4f, obj);
    EXPECT_NE(Shape(g.bolt), first);
    g.Reset();
    EXPECT_EQ(g.rememberedTime, 0.0f);
}

TEST(Lightning, HostileStepAndBranchCountsStayBounded) {
    auto g = Bolt(1000000, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    g->Regenerate();
    std::vector<size_t> perDepth;
    // The limit is doubled to leave room for smoothing, which yields two nodes for each segment.
    EXPECT_LE(Polylines(g->bolt, 0, perDepth), 2 * QS_LightningGN::kMaxBoltNodes);
    // A bolt whose ends meet has no direction to branch off, and no NaN either.
    auto point = Bolt(3, 3);
    point->endPoint.Load(D3DXVECTOR3(0, 0, 0));
    point->Regenerate();
    for (float f : Shape(point->bolt)) EXPECT_TRUE(std::isfinite(f));
}

TEST(AnimatedFont, TheFrameClockSwitchesGlyphFramesByTheirDelays) {
    // Here raw 100 is real time, so a delay of 0.1 s passes in 0.1 s; raw 50 runs at half speed
    // and needs 0.2 s. This differs from the origin clock, where raw 50 is real time.
    for (auto [raw, switchAfter] : {std::pair{100u, 0.1f}, std::pair{50u, 0.2f}}) {
        QS_AnimatedFont font;
        font.frameClock.Set(raw);
        TextureSet set;
        set.frames.resize(2);
        set.delays = {0.1f, 0.1f};
        font.glyphSets.push_back(set);
        // The glyph set is on the font outside this object, so the object, with an empty font of
        // its own, only fills the parameter.
        QS_ParticlesObj& none = *new QS_ParticlesObj(new QS_AnimatedFont());
        font.UpdateParticles(switchAfter - 0.02f, none);
        EXPECT_EQ(font.glyphSets[0].frameIndex, 0) << raw;
        font.UpdateParticles(switchAfter + 0.02f, none);
        EXPECT_EQ(font.glyphSets[0].frameIndex, 1) << raw;
        delete &none;
    }
}

// The fuzz target's seeds of the generator effects are whole stored items, so that
// fuzzing starts inside each class's reader.
TEST(GeneratorEffectBlocks, EachFuzzSeedReadsAsOneWholeItem) {
    for (const char* seed : {"radial_rays", "radial_rays_random", "smoke", "firework", "lightning", "lightning_v1",
                             "animated_font"}) {
        SCOPED_TRACE(seed);
        std::ifstream in(std::string(ITEM_FUZZ_CORPUS) + "/" + seed, std::ios::binary);
        ASSERT_TRUE(in);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ByteBuilder b;
        b.raw(bytes.data(), bytes.size());
        // Starts at a value other than zero, so the check below passes only if the read really
        // reports that no bytes are left.
        size_t left = 1;
        EXPECT_TRUE(ReadItem<QS_ABObj_Constructor>(b, &left));
        EXPECT_EQ(left, 0u);
    }
}
