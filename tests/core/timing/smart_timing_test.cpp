// The item timing block: kinds and their cache, the stored block, the legacy record,
// sharing between a settings object and its clone, and the per-frame tick.
#include <gtest/gtest.h>

#include "core/timing/smart_timing.h"
#include "tests/core/stream/stream_test_util.h"
#include "tests/core/model_test_util.h"
#include "support/byte_builder.h"

namespace {

// Fields in stored order: mode, time mode, two ranges, 150 to 250 and 300 to 400, the fades 20 and
// 80, then a count of 2 and two intervals of four floats. The integer times are hundredths of a
// second, so 150 is 1.5 s. A version 2 record also ends with a period, which the caller must
// append; a version 1 record ends here.
ByteBuilder LegacyRecord(std::uint32_t version, int mode, int timeMode) {
    ByteBuilder b;
    b.block("QS_TimeLineControl", version).i32(mode).i32(timeMode).u32(150).u32(250).u32(300).u32(400).u32(20).u32(80);
    b.u32(2).f32(1).f32(2).f32(1.25f).f32(1.75f).f32(3).f32(5).f32(3.5f).f32(4.5f);
    return b;
}

TEST(KZI_SmartTiming, NewBlock) {
    KZI_SmartTiming timing;
    EXPECT_EQ(timing.Kind(), kTimelineContinuous);
    ASSERT_NE(dynamic_cast<KZI_ContinuesTimeLine*>(timing.CurrentTimeline()), nullptr);
    EXPECT_EQ(timing.CachedTimeline(0), timing.CurrentTimeline());
    EXPECT_EQ(timing.timeMode.Get(), 0);
    EXPECT_EQ(timing.flags, 0u);
    EXPECT_EQ(timing.defaultFadeIn, 0.5f);
    EXPECT_EQ(timing.defaultOn, 1.0f);
    EXPECT_EQ(timing.defaultFadeOut, 0.5f);
}

// A kind's timeline is created on the first switch to it and kept, so switching away and back
// returns the same object with its edits. The new random timeline's 50 and 100 are hundredths,
// equal to the block's default 0.5 s fades and 1 s on time.
TEST(KZI_SmartTiming, KindChangesReturnToTheCachedTimelines) {
    KZI_SmartTiming timing;
    KZI_Timing* continuous = timing.CurrentTimeline();
    timing.Set(kTimelineRandom);
    auto* random = dynamic_cast<KZI_RandomTimeLine*>(timing.CurrentTimeline());
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(random->settings.fadeIn.Get(), 50u);
    EXPECT_EQ(random->settings.fadeOut.Get(), 50u);
    EXPECT_EQ(random->settings.rangeB.minimum.Get(), 100u);
    EXPECT_EQ(random->settings.rangeB.maximum.Get(), 100u);
    EXPECT_EQ(random->settings.rangeA.minimum.Get(), 100u);
    EXPECT_EQ(random->settings.rangeA.maximum.Get(), 100u);
    random->settings.fadeIn.Set(70);

    timing.Set(kTimelineContinuous);
    EXPECT_EQ(timing.CurrentTimeline(), continuous);
    timing.Set(kTimelineRandom);
    EXPECT_EQ(timing.CurrentTimeline(), random);
    EXPECT_EQ(random->settings.fadeIn.Get(), 70u);
}

// The stored kind, 1, stands for the random timeline, but the object stored behind it is a manual
// one. The load takes both as they are: the object becomes current, the kind stays 1, and neither
// cache slot checked below holds the stored object.
TEST(KZI_SmartTiming, StoredBlockMakesTheStoredTimelineCurrent) {
    const auto bytes = ByteBuilder()
                           .block("KZI_SmartTiming", 1)
                           .i32(1).i32(2).u32(0x21)
                           .block("KZI_ManualTimeLine", 1).u32(600).u32(1).f32(1).f32(2).f32(1.5f).f32(1.75f)
                           .block("KZI_Timing", 1)
                           .data();
    FixtureReader r(bytes);
    KZI_SmartTiming timing;
    KZI_Timing* constructed = timing.CurrentTimeline();
    // The caller reads the block header and passes it in, so Read starts at the block's own
    // fields.
    timing.Read(r.context(), r.context().ReadBlockHeader());
    EXPECT_EQ(r.consumed(), bytes.size());
    EXPECT_EQ(timing.Kind(), 1);  // loaded: no switch happened
    EXPECT_EQ(timing.timeMode.Get(), 2);
    EXPECT_EQ(timing.flags, 0x21u);
    auto* manual = dynamic_cast<KZI_ManualTimeLine*>(timing.CurrentTimeline());
    ASSERT_NE(manual, nullptr);
    EXPECT_FLOAT_EQ(manual->period.Seconds(), 6.0f);
    EXPECT_EQ(timing.CachedTimeline(0), constructed);
    EXPECT_EQ(timing.CachedTimeline(1), nullptr);
    EXPECT_EQ(WrittenBytes([&](IOF_WriteContext& w) { timing.Write(w); }), bytes);
    ExpectEveryPrefixFailsCleanly(bytes, [](IOF_ReadContext& c) {
        KZI_SmartTiming t;
        t.Read(c, c.ReadBlockHeader());
    });

    timing.Set(kTimelineManual);  // a new manual timeline, not the stored one
    auto* fresh = dynamic_cast<KZI_ManualTimeLine*>(timing.CurrentTimeline());
    ASSERT_NE(fresh, nullptr);
    // A new manual timeline has a 10 s period; the stored one had 600 hundredths, or 6 s.
    EXPECT_FLOAT_EQ(fresh->period.Seconds(), 10.0f);
    EXPECT_TRUE(fresh->intervals.empty());
}

// Kinds 7 and -1 have no cache slot or class behind them. Neither may replace the current timeline
// or be used as an index, yet a stored 7 is still reported by Kind().
TEST(KZI_SmartTiming, KindOutsideTheTablesIsKeptButIndexesNothing) {
    const auto bytes = ByteBuilder()
                           .block("KZI_SmartTiming", 1)
                           .i32(7).i32(0).u32(0)
                           .block("KZI_ContinuesTimeLine", 1).block("KZI_Timing", 1)
                           .data();
    FixtureReader r(bytes);
    KZI_SmartTiming timing;
    timing.Read(r.context(), r.context().ReadBlockHeader());
    KZI_Timing* stored = timing.CurrentTimeline();
    timing.NotifyChanged(nullptr);
    EXPECT_EQ(timing.CurrentTimeline(), stored);
    auto* mine = new KZI_ManualTimeLine;
    timing.SetTimeLine(mine);
    EXPECT_EQ(timing.CurrentTimeline(), mine);
    EXPECT_EQ(timing.CachedTimeline(7), nullptr);
    EXPECT_EQ(timing.Kind(), 7);
    timing.Set(-1);
    EXPECT_EQ(timing.CurrentTimeline(), mine);
    EXPECT_EQ(TimeLineClassNameForKind(4), nullptr);
}

TEST(KZI_SmartTiming, UnknownTimelineClassFailsTheLoad) {
    const auto bytes = ByteBuilder().block("KZI_SmartTiming", 1).i32(0).i32(0).u32(0).block("KZI_Nonsense", 1).data();
    FixtureReader r(bytes);
    KZI_SmartTiming timing;
    EXPECT_THROW(timing.Read(r.context(), r.context().ReadBlockHeader()), HResultError);
    // The constructor had already made a timeline, and the failed read must not leave the block
    // without one.
    EXPECT_NE(timing.CurrentTimeline(), nullptr);
}

// An item block below version 2 has no timing record to read, so the call consumes no bytes and
// returns to the cached continuous timeline. Starting from random makes that reset visible.
TEST(KZI_SmartTiming, ItemBlocksBelowVersionTwoAreContinuous) {
    KZI_SmartTiming timing;
    KZI_Timing* continuous = timing.CurrentTimeline();
    timing.Set(kTimelineRandom);
    FixtureReader r({});
    timing.ReadLegacyTiming(r.context(), 1);
    EXPECT_EQ(r.consumed(), 0u);
    EXPECT_EQ(timing.Kind(), 0);
    EXPECT_EQ(timing.CurrentTimeline(), continuous);
}

// Version 2 carries the period, 800 hundredths or 8 s; version 1 lacks it and keeps the manual
// default of 10 s. The 3 passed to ReadLegacyTiming is the item's version, not the record's.
// Unlike a timeline from a stored block, this one is found in the cache slot of its kind.
TEST(KZI_SmartTiming, LegacyManualRecordOfBothVersions) {
    struct Case {
        std::uint32_t version;
        bool withPeriod;
        float periodSeconds;
    };
    for (const Case& c : {Case{2, true, 8.0f}, Case{1, false, 10.0f}}) {
        ByteBuilder b = LegacyRecord(c.version, 2, 1);
        if (c.withPeriod) b.u32(800);
        FixtureReader r(b.data());
        KZI_SmartTiming timing;
        timing.ReadLegacyTiming(r.context(), 3);
        EXPECT_EQ(r.consumed(), b.size()) << c.version;
        EXPECT_EQ(timing.Kind(), kTimelineManual);
        EXPECT_EQ(timing.timeMode.Get(), 1);
        auto* manual = dynamic_cast<KZI_ManualTimeLine*>(timing.CurrentTimeline());
        ASSERT_NE(manual, nullptr);
        EXPECT_EQ(timing.CachedTimeline(kTimelineManual), manual);
        EXPECT_FLOAT_EQ(manual->period.Seconds(), c.periodSeconds) << c.version;
        ASSERT_EQ(manual->intervals.size(), 2u);
        // The intervals are ordered by start, so the last is the one from 3 to 5.
        EXPECT_EQ(manual->intervals.rbegin()->start, 3.0f);
    }
}

TEST(KZI_SmartTiming, LegacyRandomRecordAndUnknownMode) {
    ByteBuilder b = LegacyRecord(2, 1, 2);
    b.u32(1000);
    FixtureReader r(b.data());
    KZI_SmartTiming timing;
    timing.ReadLegacyTiming(r.context(), 2);
    auto* random = dynamic_cast<KZI_RandomTimeLine*>(timing.CurrentTimeline());
    ASSERT_NE(random, nullptr);
    EXPECT_EQ(timing.Kind(), kTimelineRandom);
    EXPECT_EQ(random->settings.rangeA.minimum.Get(), 150u);
    EXPECT_EQ(random->settings.rangeA.maximum.Get(), 250u);
    EXPECT_EQ(random->settings.rangeB.minimum.Get(), 300u);
    EXPECT_EQ(random->settings.rangeB.maximum.Get(), 400u);
    EXPECT_FLOAT_EQ(random->settings.fadeIn.Seconds(), 0.2f);
    EXPECT_FLOAT_EQ(random->settings.fadeOut.Seconds(), 0.8f);
    EXPECT_EQ(timing.timeMode.Get(), 2);

    // Mode 5 matches no timeline: the number is kept as the kind while the constructor's
    // continuous timeline stays current.
    ByteBuilder odd = LegacyRecord(2, 5, 0);
    odd.u32(1000);
    FixtureReader r2(odd.data());
    KZI_SmartTiming other;
    KZI_Timing* continuous = other.CurrentTimeline();
    other.ReadLegacyTiming(r2.context(), 2);
    EXPECT_EQ(other.Kind(), 5);
    EXPECT_EQ(other.CurrentTimeline(), continuous);
}

TEST(QS_TimeLineControl, WritesVersionTwo) {
    ByteBuilder b = LegacyRecord(2, 2, 1);
    b.u32(800);
    FixtureReader r(b.data());
    QS_TimeLineControl record;
    record.Read(r.context(), r.context().ReadBlockHeader());
    EXPECT_EQ(WrittenBytes([&](IOF_WriteContext& w) { record.Write(w); }), b.data());
    // The prefixes go through ReadLegacyTiming, so a version 2 record cut just before its period
    // must fail, not fall back to the 10 s default.
    ExpectEveryPrefixFailsCleanly(b.data(), [](IOF_ReadContext& c) {
        KZI_SmartTiming t;
        t.ReadLegacyTiming(c, 3);
    });
}

// A copied block points to the same timeline objects, the cached continuous one included, so an
// update made through the clone shows in the original.
TEST(KZI_SmartTiming, CloneSharesTheTimeline) {
    KZI_SmartTiming settings;
    settings.Set(kTimelineRandom);
    settings.flags = 1;
    KZI_SmartTiming clone(settings);
    EXPECT_EQ(clone.CurrentTimeline(), settings.CurrentTimeline());
    EXPECT_EQ(clone.CachedTimeline(0), settings.CachedTimeline(0));
    EXPECT_EQ(clone.Kind(), kTimelineRandom);
    EXPECT_EQ(clone.flags, 1u);
    clone.CurrentTimeline()->Update(0.0f);
    clone.CurrentTimeline()->Update(0.125f);
    EXPECT_EQ(settings.CurrentTimeline()->GetState(), kTimingFadingIn);
}

TEST(KZI_SmartTiming, TickScalesLocalTimeOnlyInTimeModeTwo) {
    struct Case {
        int timeMode;
        DWORD flags;
        float local;
    };
    // A random timeline fading in from 0.125 s: values 0, 0.25, 0.5 after the updates at
    // 0.125, 0.25, 0.375, so scaled steps of 0.125 add 0 + 0.03125 + 0.0625.
    const Case cases[] = {{2, 0, 0.09375f}, {2, 0x20, 0.375f}, {1, 0, 0.375f}, {0, 0, 0.375f}};
    // In time mode 2 each step is multiplied by the timeline's value unless flag 0x20 is set;
    // otherwise the three steps of 0.125 add up to the full 0.375.
    for (const Case& c : cases) {
        KZI_SmartTiming timing;
        timing.Set(kTimelineRandom);
        timing.timeMode.Assign(c.timeMode);
        timing.flags = c.flags;
        for (float t : {0.0f, 0.125f, 0.25f}) timing.Tick(t);
        EXPECT_FLOAT_EQ(timing.Tick(0.375f), c.local) << c.timeMode << " " << c.flags;
        EXPECT_EQ(timing.lastTickTime, 0.375f);
    }
}

}  // namespace
