// Presents held to the refresh rate: a schedule a period apart, restarted after a stall.
#include <gtest/gtest.h>

#include "platform/d3d9/present_pacer.h"

namespace {

using orv::d3d9::PresentPacer;
using Clock = PresentPacer::Clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(PresentPacer, FastFramesPresentOncePerPeriod) {
    PresentPacer pacer;
    const Clock::duration period = PresentPacer::PeriodOf(60);
    pacer.SetPeriod(period);
    // A loop whose frames take 1 ms: it sleeps what the pacer says, then presents.
    Clock::time_point now{std::chrono::seconds(5)};
    const Clock::time_point start = now;
    for (int i = 0; i < 61; ++i) {
        now += pacer.Wait(now);
        now += milliseconds(1);
    }
    // The first present goes at once; each of the other 60 waits for its period.
    EXPECT_NEAR(std::chrono::duration<double>(now - start).count(), 60 * 1.0 / 60 + 0.001, 1e-6);
}

TEST(PresentPacer, LateFramesKeepTheScheduleAndAStallRestartsIt) {
    PresentPacer pacer;
    const Clock::duration period = milliseconds(16);
    pacer.SetPeriod(period);
    Clock::time_point t{std::chrono::seconds(1)};
    EXPECT_EQ(pacer.Wait(t), Clock::duration::zero());                     // first: schedule at t + 16
    EXPECT_EQ(pacer.Wait(t + milliseconds(4)), milliseconds(12));          // early: waits; next at t + 32
    EXPECT_EQ(pacer.Wait(t + milliseconds(36)), Clock::duration::zero());  // 4 ms late: next at t + 48
    EXPECT_EQ(pacer.Wait(t + milliseconds(40)), milliseconds(8));          // the schedule held
    // Far behind (a long frame): no burst to catch up; the schedule starts again from now.
    EXPECT_EQ(pacer.Wait(t + milliseconds(200)), Clock::duration::zero());
    EXPECT_EQ(pacer.Wait(t + milliseconds(201)), milliseconds(15));
}

TEST(PresentPacer, ImmediateAndUnknownRates) {
    PresentPacer pacer;   // no period: never waits
    EXPECT_EQ(pacer.Wait(Clock::now()), Clock::duration::zero());
    EXPECT_EQ(pacer.Wait(Clock::now()), Clock::duration::zero());
    EXPECT_EQ(PresentPacer::PeriodOf(0), PresentPacer::PeriodOf(60));
    EXPECT_EQ(PresentPacer::PeriodOf(-1), PresentPacer::PeriodOf(60));
    EXPECT_NEAR(std::chrono::duration<double>(PresentPacer::PeriodOf(75)).count(), 1.0 / 75, 1e-9);
}

}  // namespace
