// Timelines: registry, stored blocks of every version, and state and value over time.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/timing/smart_timing.h"
#include "core/timing/timing.h"
#include "core/timing/timing_master.h"
#include "tests/core/stream/stream_test_util.h"
#include "tests/core/model_test_util.h"
#include "support/byte_builder.h"

namespace {

const char* const kGuidText = "{6B29FC40-CA47-1067-B31D-00DD010662DA}";

// The class name in the stored header decides which timeline is created, and the caller owns the
// result.
std::unique_ptr<KZI_Timing> ReadTimeline(const std::vector<std::uint8_t>& bytes, size_t* consumed = nullptr) {
    FixtureReader r(bytes);
    std::unique_ptr<KZI_Timing> t(r.context().ReadPolymorphicObject<KZI_Timing>());
    if (consumed) *consumed = r.consumed();
    return t;
}

std::vector<std::uint8_t> Written(KZI_Timing& t) {
    return WrittenBytes([&](IOF_WriteContext& w) { t.Write(w); });
}

// Expected state and value at time t. Rows must be in rising time order and on multiples of the
// step, or RunRows never reaches them.
struct Row {
    float t;
    int state;
    float value;
};

// Updates every `step` seconds from 0 and checks the rows as their times come up.
void RunRows(KZI_Timing& timeline, float step, const std::vector<Row>& rows, float until) {
    // Moves on only when a row matches, so a row whose time never comes up blocks those after it,
    // and the final count check reports that.
    size_t next = 0;
    for (int k = 0; k * step <= until + 1e-4f; ++k) {
        const float t = k * step;
        timeline.Update(t);
        while (next < rows.size() && std::fabs(rows[next].t - t) < 1e-4f) {
            EXPECT_EQ(timeline.GetState(), rows[next].state) << "t = " << t;
            EXPECT_NEAR(timeline.GetValue(), rows[next].value, 1e-5f) << "t = " << t;
            ++next;
        }
    }
    EXPECT_EQ(next, rows.size()) << "rows left unchecked";
}

TEST(TimelineRegistry, HoldsTheFourKindsOnly) {
    for (const char* name : {"KZI_ContinuesTimeLine", "KZI_RandomTimeLine", "KZI_ManualTimeLine", "KZI_DependedTimeLine"}) {
        std::unique_ptr<KZI_Timing> t(CreateTimeLineByName(W(name)));
        EXPECT_NE(t, nullptr) << name;
    }
    EXPECT_EQ(CreateTimeLineByName(W("KZI_Timing")), nullptr);
    EXPECT_EQ(CreateTimeLineByName(W("kzi_randomtimeline")), nullptr);
    EXPECT_EQ(CreateTimeLineByName(W("KZI_SmartTiming")), nullptr);
}

TEST(KZI_ContinuesTimeLine, BlockAndBehaviour) {
    const auto bytes = ByteBuilder().block("KZI_ContinuesTimeLine", 1).block("KZI_Timing", 1).data();
    size_t consumed = 0;
    auto t = ReadTimeline(bytes, &consumed);
    ASSERT_NE(dynamic_cast<KZI_ContinuesTimeLine*>(t.get()), nullptr);
    EXPECT_EQ(consumed, bytes.size());  // the base block was read too
    EXPECT_EQ(Written(*t), bytes);
    RunRows(*t, 0.5f, {{0, kTimingOn, 1}, {3, kTimingOn, 1}}, 3);
    EXPECT_EQ(t->GetCycleLength(), 0.0f);
    EXPECT_EQ(t->Update(7.0f), 7.0f);
}

TEST(KZI_RandomTimeLine, BlockReadsRangesAndFades) {
    // Stored order is range A, range B, fade-in, fade-out, in hundredths of a second. The six
    // values all differ, so a swapped pair shows.
    const auto bytes = ByteBuilder()
                           .block("KZI_RandomTimeLine", 1)
                           .u32(200).u32(300).u32(150).u32(250).u32(25).u32(75)
                           .block("KZI_Timing", 1)
                           .data();
    auto t = ReadTimeline(bytes);
    auto* r = dynamic_cast<KZI_RandomTimeLine*>(t.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->settings.rangeA.minimum.Get(), 200u);
    EXPECT_EQ(r->settings.rangeB.maximum.Get(), 250u);
    EXPECT_FLOAT_EQ(r->settings.fadeIn.Seconds(), 0.25f);
    EXPECT_FLOAT_EQ(r->settings.fadeOut.Seconds(), 0.75f);
    EXPECT_EQ(Written(*r), bytes);
    ExpectEveryPrefixFailsCleanly(bytes, [](IOF_ReadContext& c) { delete c.ReadPolymorphicObject<KZI_Timing>(); });
}

// By default: fade-in 0.5 s, on 1 s, fade-out 0.5 s, off 1 s. The first update only sets the
// clock. A phase ends at the first update past its end time, and the next phase counts from that
// update: the fade-in from 0.125 ends at 0.625, is still reported there with value 1, and on
// starts at 0.75.
TEST(KZI_RandomTimeLine, DefaultCycle) {
    KZI_RandomTimeLine t;
    EXPECT_EQ(t.GetState(), kTimingOff);
    EXPECT_EQ(t.GetValue(), 1.0f);  // the constructor's value until the first step
    RunRows(t, 0.125f,
            {
                {0.0f, kTimingOff, 1.0f},
                {0.125f, kTimingFadingIn, 0.0f},  // begins with a fade-in, not an off phase
                {0.25f, kTimingFadingIn, 0.25f},
                {0.5f, kTimingFadingIn, 0.75f},
                {0.625f, kTimingFadingIn, 1.0f},
                {0.75f, kTimingOn, 1.0f},
                {1.75f, kTimingOn, 1.0f},
                {1.875f, kTimingFadingOut, 1.0f},
                {2.0f, kTimingFadingOut, 0.75f},
                {2.375f, kTimingFadingOut, 0.0f},
                {2.5f, kTimingOff, 0.0f},
                {3.5f, kTimingOff, 0.0f},
                {3.625f, kTimingFadingIn, 0.0f},
            },
            3.625f);
    // 0.5 + 1.0 + 0.5; the off time is not counted.
    EXPECT_FLOAT_EQ(t.GetCycleLength(), 2.0f);
}

TEST(KZI_RandomTimeLine, PhaseProgressWhileOn) {
    KZI_RandomTimeLine t;
    for (int k = 0; k <= 10; ++k) t.Update(k * 0.125f);  // on since 0.75, ends at 1.75
    ASSERT_EQ(t.GetState(), kTimingOn);
    EXPECT_FLOAT_EQ(t.GetPhaseProgress(), 0.5f);
    t.settings.rangeB.minimum.Set(0);
    t.settings.rangeB.maximum.Set(0);
    t.Reset();
    t.settings.fadeIn.Set(0);
    t.Update(0.125f);
    t.Update(0.25f);  // on with an on time of 0
    ASSERT_EQ(t.GetState(), kTimingOn);
    // A phase of length 0 counts as complete, which avoids dividing 0 by 0.
    EXPECT_EQ(t.GetPhaseProgress(), 1.0f);
}

// The jump of 5 s is cut to 0.2 s, and Update returns the timeline's own time, not the caller's.
// The one transition goes from off to a fade-in that starts at 0.2 and ends at 0.2 + 0.5 = 0.7.
TEST(KZI_RandomTimeLine, LongJumpMakesOneTransitionOfAClampedStep) {
    KZI_RandomTimeLine t;
    t.Update(0.0f);
    EXPECT_FLOAT_EQ(t.Update(5.0f), 0.2f);
    EXPECT_EQ(t.GetState(), kTimingFadingIn);
    EXPECT_EQ(t.GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(t.PhaseEnd(), 0.7f);
}

// A fade of length 0 is still entered and reported for one update, with its starting value,
// because an update makes one transition. On therefore starts at 0.25, not at 0.125.
TEST(KZI_RandomTimeLine, ZeroFadesTakeOneUpdateEach) {
    KZI_RandomTimeLine t;
    t.settings.fadeIn.Set(0);
    t.settings.fadeOut.Set(0);
    RunRows(t, 0.125f,
            {
                {0.125f, kTimingFadingIn, 0.0f},
                {0.25f, kTimingOn, 1.0f},
                {1.25f, kTimingOn, 1.0f},
                {1.375f, kTimingFadingOut, 1.0f},
                {1.5f, kTimingOff, 0.0f},
            },
            1.5f);
}

TEST(KZI_RandomTimeLine, OffAndOnTimesAreDrawnFromTheRanges) {
    KZI_RandomTimeLine t;
    t.settings.rangeA.maximum.Set(300);  // off 1..3 s: one draw
    t.settings.rangeB.maximum.Set(200);  // on 1..2 s: one draw
    for (int k = 0; k <= 15; ++k) t.Update(k * 0.125f);  // fading out since 1.875
    ASSERT_EQ(t.GetState(), kTimingFadingOut);
    // Takes the two expected numbers first, then seeds again so the timeline draws the same ones.
    // Entering off draws the off time before the on time, and nothing else may call crt_rand in
    // between.
    crt_srand(21);
    const int offDraw = crt_rand(), onDraw = crt_rand();
    crt_srand(21);
    for (int k = 16; k <= 20; ++k) t.Update(k * 0.125f);
    ASSERT_EQ(t.GetState(), kTimingOff);
    // Off starts at 2.5, the first update past the fade-out's end at 2.375. The range 100 to 300
    // has 201 values with both ends included: a remainder of 0 gives 1 s and 200 gives 3 s.
    EXPECT_FLOAT_EQ(t.PhaseEnd(), 2.5f + static_cast<float>(offDraw % 201 + 100) * 0.01f);
    EXPECT_FLOAT_EQ(t.OnDuration(), static_cast<float>(onDraw % 101 + 100) * 0.01f);
}

// The last two values are points in time, not lengths: when the fade-in ends and when the fade-out
// starts, on the same clock as the start and end.
ManualInterval Iv(float s, float e, float fi, float fo) { return ManualInterval{s, e, fi, fo}; }

TEST(KZI_ManualTimeLine, StatesWithinThePeriod) {
    KZI_ManualTimeLine t;
    EXPECT_EQ(t.GetState(), kTimingOff);
    EXPECT_EQ(t.GetValue(), 0.0f);
    // Fades in from 5 to 6, is on until 8 and fades out until 9, in a period of 10 s. At 5.5 the
    // value is (5.5 - 5) / (6 - 5) = 0.5, at 8.5 it is (9 - 8.5) / (9 - 8) = 0.5.
    t.intervals.insert(Iv(5, 9, 6, 8));
    struct ManualRow {
        float t;
        int state;
        float value, length;
    };
    const ManualRow rows[] = {
        {1.5f, kTimingOff, 0.0f, 0.0f},  // the interval is more than 3 s ahead
        {2.5f, kTimingOff, 0.0f, 4.0f},  // less than 3 s ahead: current, still off
        {5.5f, kTimingFadingIn, 0.5f, 4.0f},
        {7.0f, kTimingOn, 1.0f, 4.0f},
        {8.5f, kTimingFadingOut, 0.5f, 4.0f},
        {9.5f, kTimingOff, 0.0f, 0.0f},
        {10.5f, kTimingOff, 0.0f, 0.0f},  // position 0.5 of the next period
        {15.5f, kTimingFadingIn, 0.5f, 4.0f},
    };
    size_t next = 0;
    for (int k = 0; k <= 124; ++k) {
        const float time = k * 0.125f;
        t.Update(time);
        if (next < std::size(rows) && rows[next].t == time) {
            EXPECT_EQ(t.GetState(), rows[next].state) << time;
            EXPECT_NEAR(t.GetValue(), rows[next].value, 1e-6f) << time;
            EXPECT_FLOAT_EQ(t.GetCycleLength(), rows[next].length) << time;
            ++next;
        }
    }
    EXPECT_EQ(next, std::size(rows));
    EXPECT_FLOAT_EQ(t.Position(), 5.5f);
    t.Reset();
    EXPECT_EQ(t.Position(), 0.0f);
    EXPECT_EQ(t.GetState(), kTimingOff);
}

// The second interval, 2 to 4, overlaps 1 to 3 and is dropped, yet its bytes must be consumed or
// the base block after it would be misread. The round trip uses disjoint intervals, since a
// dropped one would not be written back.
TEST(KZI_ManualTimeLine, BlockKeepsTheFirstOfOverlappingIntervals) {
    const auto overlapping = ByteBuilder()
                                 .block("KZI_ManualTimeLine", 1)
                                 .u32(800).u32(2)
                                 .f32(1).f32(3).f32(1.5f).f32(2.5f)
                                 .f32(2).f32(4).f32(2.5f).f32(3.5f)
                                 .block("KZI_Timing", 1)
                                 .data();
    size_t consumed = 0;
    auto t = ReadTimeline(overlapping, &consumed);
    auto* m = dynamic_cast<KZI_ManualTimeLine*>(t.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(consumed, overlapping.size());
    EXPECT_FLOAT_EQ(m->period.Seconds(), 8.0f);
    ASSERT_EQ(m->intervals.size(), 1u);
    EXPECT_EQ(m->intervals.begin()->end, 3.0f);

    // Intervals come back in time order, whatever order they were stored in.
    const auto disjoint = ByteBuilder()
                              .block("KZI_ManualTimeLine", 1)
                              .u32(1000).u32(2)
                              .f32(1).f32(2).f32(1.25f).f32(1.75f)
                              .f32(4).f32(6).f32(4.5f).f32(5.5f)
                              .block("KZI_Timing", 1)
                              .data();
    auto d = ReadTimeline(disjoint);
    EXPECT_EQ(Written(*d), disjoint);

    const auto absurdCount = ByteBuilder().block("KZI_ManualTimeLine", 1).u32(1000).u32(0xFFFFFFFF).data();
    EXPECT_THROW(ReadTimeline(absurdCount), HResultError);
}

TEST(KZI_ManualTimeLine, ZeroPeriodAndZeroFadeOutStayFinite) {
    KZI_ManualTimeLine t;
    // The fade-out starts at 2, where the interval ends, so at position 2 it has 0 s left of a
    // length of 0 s.
    t.intervals.insert(Iv(0, 2, 0, 2));  // no fade-out at all
    for (int k = 0; k <= 16; ++k) t.Update(k * 0.125f);
    EXPECT_EQ(t.Position(), 2.0f);
    EXPECT_EQ(t.GetState(), kTimingFadingOut);
    EXPECT_EQ(t.GetValue(), 0.0f);  // not 0/0

    t.SetPeriod(0);
    EXPECT_EQ(t.period.Get(), 0u);
    for (int k = 17; k <= 20; ++k) t.Update(k * 0.125f);
    // A remainder by a period of 0 is NaN, and a NaN position would survive later additions. The
    // position stays at 0 instead, inside the interval and past its empty fade-in, hence on.
    EXPECT_EQ(t.Position(), 0.0f);  // not NaN for good
    EXPECT_FALSE(std::isnan(t.GetValue()));
    EXPECT_EQ(t.GetState(), kTimingOn);
}

// A timeline whose state and value the test sets.
class PuppetTimeline : public KZI_Timing {
public:
    // Sets what the base class getters return. Until the first call a puppet has the base's
    // initial value, 1.
    void Put(int state, float value) {
        state_ = state;
        value_ = value;
    }
};

// Item identities -> timing blocks, as the scene runtime answers them.
class MasterDirectory {
public:
    // Installs a shared lookup that captures this object, so the object must stay alive while
    // lookups can run. The tests declare it first, which destroys it last.
    MasterDirectory() {
        SetTimingMasterLookup([this](const GUID& id) -> KZI_SmartTiming* {
            auto it = map.find(id);
            return it == map.end() ? nullptr : it->second;
        });
    }
    ~MasterDirectory() { SetTimingMasterLookup({}); }
    std::map<GUID, KZI_SmartTiming*> map;
};

GUID TestGuid() {
    GUID g;
    CLSIDFromString(W(kGuidText), &g);
    return g;
}

// Version 2 stores mode, ranges and fades after the master's identity. Version 1 has only the
// identity, and the rest takes defaults: mode 0, no delay, up to 1 s on and a 0.5 s fade-in.
TEST(KZI_DependedTimeLine, BlocksOfBothVersions) {
    const auto v2 = ByteBuilder()
                        .block("KZI_DependedTimeLine", 2)
                        .guid(kGuidText)
                        .i32(1).u32(10).u32(20).u32(30).u32(40).u32(60).u32(70)
                        .block("KZI_Timing", 1)
                        .data();
    auto t = ReadTimeline(v2);
    auto* d = dynamic_cast<KZI_DependedTimeLine*>(t.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->masterId.Get(), TestGuid());
    EXPECT_EQ(d->mode.Get(), 1);
    EXPECT_EQ(d->settings.rangeA.maximum.Get(), 20u);
    EXPECT_EQ(d->settings.rangeB.minimum.Get(), 30u);
    EXPECT_FLOAT_EQ(d->settings.fadeOut.Seconds(), 0.7f);
    EXPECT_EQ(Written(*d), v2);
    ExpectEveryPrefixFailsCleanly(v2, [](IOF_ReadContext& c) { delete c.ReadPolymorphicObject<KZI_Timing>(); });

    const auto v1 = ByteBuilder().block("KZI_DependedTimeLine", 1).guid(kGuidText).block("KZI_Timing", 1).data();
    size_t consumed = 0;
    auto old = ReadTimeline(v1, &consumed);
    auto* o = dynamic_cast<KZI_DependedTimeLine*>(old.get());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(consumed, v1.size());
    EXPECT_EQ(o->masterId.Get(), TestGuid());
    EXPECT_EQ(o->mode.Get(), 0);
    EXPECT_EQ(o->settings.rangeA.maximum.Get(), 0u);  // no start delay
    EXPECT_EQ(o->settings.rangeB.maximum.Get(), 100u);
    EXPECT_FLOAT_EQ(o->settings.fadeIn.Seconds(), 0.5f);
}

TEST(KZI_DependedTimeLine, WithoutAMasterIsOff) {
    MasterDirectory directory;
    KZI_DependedTimeLine d;
    // Load is paired with ResolveReferences, which looks the master up; Set needs no such call.
    d.masterId.Load(TestGuid());
    d.ResolveReferences();
    EXPECT_FALSE(d.HasMaster());
    EXPECT_EQ(d.GetValue(), 0.0f);
    EXPECT_EQ(d.GetState(), kTimingOff);
    d.mode.Set(1);
    EXPECT_EQ(d.Update(4.0f), 4.0f);
    EXPECT_FALSE(d.Triggered());
    EXPECT_EQ(d.GetState(), kTimingOff);
}

TEST(KZI_DependedTimeLine, FollowsTheMastersCurrentTimeline) {
    MasterDirectory directory;
    KZI_SmartTiming master;
    auto* puppet = new PuppetTimeline;
    master.SetTimeLine(puppet);
    directory.map[TestGuid()] = &master;

    KZI_DependedTimeLine d;
    d.masterId.Set(TestGuid());  // a change of the identity looks the master up
    ASSERT_TRUE(d.HasMaster());
    puppet->Put(kTimingFadingIn, 0.25f);
    EXPECT_EQ(d.GetState(), kTimingFadingIn);
    EXPECT_EQ(d.GetValue(), 0.25f);
    // The dependent timeline has to ask the master block again; a kept timeline pointer would
    // still report 0.25.
    master.SetTimeLine(new PuppetTimeline);  // the master's *current* timeline counts
    EXPECT_EQ(d.GetValue(), 1.0f);
}

// A trigger fixes four times from the default settings: start after no delay, fade-in end 0.5 s
// later, fade-out start 1 s after that, and end 0.5 s later. The value comes from these, not from
// the master: at 11.75 it is (12 - 11.75) / 0.5 = 0.5, while the master reports 1.
TEST(KZI_DependedTimeLine, TriggeredCopy) {
    MasterDirectory directory;
    KZI_SmartTiming master;
    auto* puppet = new PuppetTimeline;
    master.SetTimeLine(puppet);
    directory.map[TestGuid()] = &master;

    KZI_DependedTimeLine d;
    d.mode.Load(1);
    d.masterId.Load(TestGuid());
    d.ResolveReferences();

    struct Step {
        float t;
        int masterState;
        int state;
        float value;
    };
    // Only a change of the master from off to another state triggers, and only when no trigger is
    // running. The update that triggers still reports off, as at 10 and 13.
    const Step steps[] = {
        {9.5f, kTimingOff, kTimingOff, 0.0f},
        {10.0f, kTimingOn, kTimingOff, 0.0f},  // triggers: 10, 10.5, 11.5, 12
        {10.25f, kTimingOn, kTimingFadingIn, 0.5f},
        {10.5f, kTimingOff, kTimingFadingIn, 1.0f},
        {10.75f, kTimingOn, kTimingOn, 1.0f},  // the master came back mid-trigger: no retrigger
        {11.75f, kTimingOn, kTimingFadingOut, 0.5f},
        {12.25f, kTimingOn, kTimingOff, 0.0f},  // done; the master still on does not retrigger
        {12.5f, kTimingOff, kTimingOff, 0.0f},
        {13.0f, kTimingFadingIn, kTimingOff, 0.0f},  // out of off again: triggers at 13
        {13.25f, kTimingOn, kTimingFadingIn, 0.5f},
    };
    for (const Step& s : steps) {
        puppet->Put(s.masterState, 1.0f);
        EXPECT_EQ(d.Update(s.t), s.t);
        EXPECT_EQ(d.GetState(), s.state) << s.t;
        EXPECT_NEAR(d.GetValue(), s.value, 1e-6f) << s.t;
    }
    EXPECT_FLOAT_EQ(d.TriggerTime(0), 13.0f);
    EXPECT_FLOAT_EQ(d.TriggerTime(3), 15.0f);
}

TEST(KZI_DependedTimeLine, NeverReachesADestroyedMaster) {
    MasterDirectory directory;
    auto master = std::make_unique<KZI_SmartTiming>();
    master->SetTimeLine(new PuppetTimeline);
    directory.map[TestGuid()] = master.get();

    KZI_DependedTimeLine d;
    d.masterId.Set(TestGuid());
    ASSERT_TRUE(d.HasMaster());
    EXPECT_EQ(d.GetValue(), 1.0f);

    // The directory forgets the block before it is destroyed, so no lookup can return a dangling
    // pointer. The test tells the dependent timeline nothing; it must notice by itself.
    directory.map.clear();
    master.reset();  // the other item goes first
    EXPECT_FALSE(d.HasMaster());
    EXPECT_EQ(d.GetValue(), 0.0f);
    EXPECT_EQ(d.GetState(), kTimingOff);
    d.mode.Set(1);
    d.Update(1.0f);
    EXPECT_EQ(d.GetState(), kTimingOff);
}

TEST(KZI_DependedTimeLine, LongChainsOfMastersEndInsteadOfOverflowing) {
    MasterDirectory directory;
    // Item k follows item k + 1; the last one is continuous (value 1).
    constexpr int kItems = 1000;
    std::vector<std::unique_ptr<KZI_SmartTiming>> items;
    std::vector<GUID> ids(kItems);
    // Registers every item before linking any, because Set looks up the master at once and item
    // k's master is item k + 1.
    for (int k = 0; k < kItems; ++k) {
        ids[k].Data1 = static_cast<DWORD>(k + 1);
        items.push_back(std::make_unique<KZI_SmartTiming>());
        directory.map[ids[k]] = items.back().get();
    }
    for (int k = 0; k + 1 < kItems; ++k) {
        auto* d = new KZI_DependedTimeLine;
        items[k]->SetTimeLine(d);
        d->masterId.Set(ids[k + 1]);
    }
    // One step from the end, the chain is followed normally. From the head it would take 999
    // steps, so the query gives up on the way and reports off with value 0, where unbounded
    // recursion could exhaust the stack.
    const KZI_Timing* near = items[kItems - 2]->CurrentTimeline();
    EXPECT_EQ(near->GetValue(), 1.0f);
    EXPECT_EQ(near->GetState(), kTimingOn);
    const KZI_Timing* head = items[0]->CurrentTimeline();
    EXPECT_EQ(head->GetValue(), 0.0f);
    EXPECT_EQ(head->GetState(), kTimingOff);
}

TEST(KZI_DependedTimeLine, MasterChainThatComesBackEnds) {
    MasterDirectory directory;
    KZI_SmartTiming self;
    auto* d = new KZI_DependedTimeLine;
    self.SetTimeLine(d);
    directory.map[TestGuid()] = &self;  // the item follows itself
    d->masterId.Set(TestGuid());
    // The link itself is accepted; it is asking for the value or state that has to stop, since the
    // chain never reaches a timeline with a value of its own.
    ASSERT_TRUE(d->HasMaster());
    EXPECT_EQ(d->GetValue(), 0.0f);
    EXPECT_EQ(d->GetState(), kTimingOff);
}

}  // namespace
