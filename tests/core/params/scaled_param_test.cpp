// Scaled parameters: conversions, the time-step rule, counters, ranges, profiles,
// and the stored forms of the setting groups.
#include <gtest/gtest.h>

#include <climits>

#include "core/params/scaled_param.h"
#include "tests/core/stream/stream_test_util.h"
#include "tests/core/model_test_util.h"
#include "support/byte_builder.h"

namespace {

TEST(UINTSclaleTo, DurationsInSeconds) {
    TimeParam t;
    EXPECT_EQ(t.Seconds(), 0.0f);
    // The stored number is in hundredths of a second, so 50 gives 0.5 s and 1000 gives 10 s.
    t.Set(50);
    EXPECT_FLOAT_EQ(t.Seconds(), 0.5f);
    t.Set(1000);
    EXPECT_FLOAT_EQ(t.Seconds(), 10.0f);
}

TEST(UINTSclaleTo, ScaleChangesWaitForARecompute) {
    // Arguments are scale, offset and value, and the result is value * scale + offset: 10 * 1 + 0
    // = 10.
    UINTSclaleTo<float> p(1.0f, 0.0f, 10);
    p.SetScale(-0.01f);
    p.SetOffset(1.0f);
    EXPECT_EQ(p.Result(), 10.0f);
    // Until this call the new scale and offset are merely stored. Now the result becomes 10 *
    // -0.01 + 1 = 0.9.
    p.Recompute();
    EXPECT_FLOAT_EQ(p.Result(), 0.9f);
    UINTSclaleTo<float> copy(p);
    EXPECT_FLOAT_EQ(copy.Result(), 0.9f);
    // The history of the copy works on the unscaled value 10, not on the result 0.9.
    EXPECT_EQ(copy.Undo().Baseline(), 10u);
}

TEST(UINTSclaleTo, TransparencyToAlphaSaturates) {
    struct Case {
        unsigned int percent;
        unsigned char alpha;
    };
    // 101 % and beyond stay fully transparent rather than wrapping to 254.
    const Case cases[] = {{0, 255}, {50, 127}, {100, 0}, {101, 0}, {200, 0}, {UINT_MAX, 0}};
    for (const Case& c : cases) {
        // The alpha is percent * -2.55 + 255 with the fraction cut off: 50 gives about 127.5 and
        // so 127, and 101 gives about -2.55, which is held at 0. For 0 percent the Set below
        // changes nothing, so the 255 comes from construction.
        UINTSclaleTo<unsigned char> t(-2.55f, 255.0f, 0);
        t.Set(c.percent);
        EXPECT_EQ(t.Result(), c.alpha) << c.percent;
    }
}

TEST(MediaSpeedParam, TimeStepRule) {
    // The factor is scale times value, 0.02 * 50 = 1.0, so the steps in the table are plain
    // seconds.
    MediaSpeedParam speed(0.02f, 50);  // the usual owner setting: factor 1.0
    ASSERT_FLOAT_EQ(speed.Factor(), 1.0f);
    struct Row {
        float t, step, total;
    };
    const Row rows[] = {
        {0.0f, 0.0f, 0.0f},
        {0.1f, 0.1f, 0.1f},
        {5.1f, 0.2f, 0.3f},   // a 5 s gap counts as 0.2 s
        {3.0f, 0.0f, 0.3f},   // time went back: no step, restart from there
        {3.05f, 0.05f, 0.35f},
    };
    // The rows share one object and must run in this order, since each step is measured from the
    // time of the row before. After the jump back to 3.0 that time is the new start, which makes
    // the next step 3.05 - 3.0 = 0.05.
    for (const Row& r : rows) {
        EXPECT_EQ(speed.Advance(r.t), r.t);
        EXPECT_NEAR(speed.Step(), r.step, 1e-6f) << r.t;
        EXPECT_NEAR(speed.Total(), r.total, 1e-6f) << r.t;
        EXPECT_EQ(speed.LastTime(), r.t);
    }
    speed.Set(100);  // factor 2.0 scales the clamped step
    // Ten seconds have passed since 3.05. The gap is first cut to 0.2 and then multiplied by 2.0,
    // giving 0.4; the other order would give 0.2 or 20.
    speed.Advance(13.05f);
    EXPECT_FLOAT_EQ(speed.Step(), 0.4f);
    MediaSpeedParam copy(speed);
    EXPECT_EQ(copy.Total(), speed.Total());
    EXPECT_EQ(copy.LastTime(), 13.05f);
    EXPECT_FLOAT_EQ(copy.Factor(), 2.0f);
}

TEST(RandomRange, PickFraction) {
    struct Case {
        unsigned int min, max;
        int draws;
    };
    // When min is not below max the answer is min and no random number is used up, so {100, 50}
    // gives 1.0. In the last row max - min + 1 wraps to 0 in 32 bits, where a plain modulo would
    // divide by zero.
    const Case cases[] = {{100, 50, 0}, {100, 100, 0}, {100, 300, 1}, {0, UINT_MAX, 1}};
    for (const Case& c : cases) {
        RandomRange r(c.min, c.max);
        // A start value below all the ranges, so a result that was not assigned fails the checks.
        float v = -1.0f;
        EXPECT_EQ(DrawsMade([&] { v = r.PickFraction(); }), c.draws) << c.min << ".." << c.max;
        if (c.min >= c.max) {
            EXPECT_FLOAT_EQ(v, c.min * 0.01f);
        } else {
            EXPECT_GE(v, c.min * 0.01f);
            EXPECT_LE(v, c.max * 0.01f);
        }
    }
    // Seeding twice with the same number lets the test see the raw draw first and then have
    // PickFraction receive the same one. The modulus is 201 because both ends count: 100 to 300,
    // or 1.0 to 3.0 after scaling.
    crt_srand(7);
    const int draw = crt_rand();
    crt_srand(7);
    EXPECT_FLOAT_EQ(RandomRange(100, 300).PickFraction(), static_cast<float>(draw % 201 + 100) * 0.01f);
}

TEST(PerSecondCounter, CountsWholeEventsAndKeepsTheRemainder) {
    PerSecondCounter c;
    c.SetScale(0.5f);
    c.Set(5);  // 2.5 per second
    // 0.3 s * 2.5 is 0.75, no whole event, so the last time stays at 0 and the waiting time keeps
    // adding up. At 0.5 s it is 1.25, which yields one event and moves the last time.
    EXPECT_EQ(c.Count(0.3f), 0);
    EXPECT_EQ(c.LastTime(), 0.0f);
    EXPECT_EQ(c.Count(0.5f), 1);
    EXPECT_EQ(c.LastTime(), 0.5f);

    // With no rate set, no amount of time makes an event, and the last time does not move either.
    PerSecondCounter none;
    EXPECT_EQ(none.Count(100.0f), 0);
    EXPECT_EQ(none.LastTime(), 0.0f);
}

TEST(PerSecondCounterRnd, DrawsUpToTwiceTheMean) {
    PerSecondCounterRnd c;
    c.Set(10);
    crt_srand(3);
    const int draw = crt_rand();
    crt_srand(3);
    // Ten per second over 0.5 s is a mean of 5, and the modulus 11 allows 0 to 10, so the average
    // of the draws stays about 5.
    EXPECT_EQ(c.Count(0.5f), draw % 11);  // k = 5, n = 10
    EXPECT_EQ(c.LastTime(), 0.5f);
    // Just 0.05 s have passed since the last count, which is half an event and rounds down to
    // none.
    EXPECT_EQ(DrawsMade([&] { c.Count(0.55f); }), 0);  // k = 0: no draw, last stays
    EXPECT_EQ(c.LastTime(), 0.5f);
}

TEST(KZI_JitterParam, DrawLiesBetweenValueTimesFactorAndValue) {
    KZI_JitterParam p;
    p.Set(200);
    p.jitter.Set(25);
    crt_srand(11);
    const float u = static_cast<float>(crt_rand()) / 32767.0f;
    crt_srand(11);
    // A jitter of 25 percent makes the lower factor 0.75, so the draw runs from 150 at u = 0 to
    // 200 at u = 1.
    EXPECT_FLOAT_EQ(p.Draw(), 200.0f * (0.75f + 0.25f * u));
}

TEST(FadeProfile, LevelsAndDefaults) {
    FadeProfile defaults;
    EXPECT_EQ(defaults.Level(0.0f), 1.0f);
    EXPECT_EQ(defaults.Level(1.0f), 1.0f);

    FadeProfile p;
    // The ramps are linear: up during the first 20 percent of the life and down from 80 percent
    // on. Time 0.1 is halfway up and 0.9 halfway down, hence 0.5 at both.
    p.fadeInEnd.Set(20);
    p.fadeOutStart.Set(80);
    EXPECT_NEAR(p.Level(0.1f), 0.5f, 1e-6f);
    EXPECT_EQ(p.Level(0.5f), 1.0f);
    EXPECT_NEAR(p.Level(0.9f), 0.5f, 1e-6f);
    p.startLevel.Set(50);
    EXPECT_NEAR(p.Level(0.0f), 0.5f, 1e-6f);

    FadeProfile q;
    q.Assign(p);
    EXPECT_EQ(q.fadeOutStart.Get(), 80u);
    EXPECT_EQ(q.startLevel.Get(), 50u);
}

TEST(FadeProfile, StoredForm) {
    // Four plain numbers without a header, 16 bytes in the order fade-in end, fade-out start,
    // start level, end level. Changing that order would break data already stored.
    const auto bytes = ByteBuilder().u32(10).u32(90).u32(5).u32(7).data();
    FixtureReader r(bytes);
    FadeProfile p;
    ReadFadeProfile(r.context(), p);
    EXPECT_EQ(r.consumed(), 16u);
    EXPECT_FLOAT_EQ(p.fadeInEnd.Result(), 0.1f);  // set: results recomputed
    EXPECT_FLOAT_EQ(p.fadeOutStart.Result(), 0.9f);
    EXPECT_FLOAT_EQ(p.endLevel.Result(), 0.07f);
    EXPECT_EQ(WrittenBytes([&](IOF_WriteContext& w) { WriteFadeProfile(w, p); }), bytes);
}

TEST(OscillationSettings, StoredFormIsAmplitudeFrequencyMode) {
    OscillationSettings defaults;
    EXPECT_FLOAT_EQ(defaults.frequency.Result(), 5.0f);
    EXPECT_FLOAT_EQ(defaults.amplitude.Result(), 0.5f);

    // The amplitude comes first although the defaults above look at the frequency first. Reading
    // the two the other way round would put 30 into the amplitude.
    const auto bytes = ByteBuilder().u32(200).u32(30).i32(2).data();
    FixtureReader r(bytes);
    OscillationSettings s;
    ReadOscillationSettings(r.context(), s);
    EXPECT_FLOAT_EQ(s.amplitude.Result(), 1.0f);
    EXPECT_FLOAT_EQ(s.frequency.Result(), 3.0f);
    EXPECT_EQ(s.mode.Get(), 2);
    // The value is 2 but the baseline is still the default 0, so this loader bypasses the history,
    // while the fade profile goes through Set.
    EXPECT_EQ(s.mode.Undo().Baseline(), 0);  // loaded in place
    EXPECT_EQ(WrittenBytes([&](IOF_WriteContext& w) { WriteOscillationSettings(w, s); }), bytes);
}

}  // namespace
