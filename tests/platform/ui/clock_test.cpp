#include "platform/ui/clock.h"

#include <gtest/gtest.h>

namespace orv::ui {
namespace {

TEST(Clock, CounterIsMonotonicNanosecondsAndAgreesWithTheMillisecondClock) {
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1'000'000'000);
    // Each counter read is bracketed by millisecond reads, so a thread preempted between two
    // reads widens the bracket instead of failing the comparison.
    const DWORD ms0 = timeGetTime();
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    const DWORD ms1 = timeGetTime();
    Sleep(25);
    const DWORD ms2 = timeGetTime();
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    const DWORD ms3 = timeGetTime();
    EXPECT_GE(after.QuadPart - before.QuadPart, 25'000'000) << "Sleep waits at least as long as asked";
    const LONGLONG counterMs = (after.QuadPart - before.QuadPart) / 1'000'000;
    // Millisecond reads truncate: one either side.
    EXPECT_GE(counterMs, LONGLONG(ms2 - ms1) - 1);
    EXPECT_LE(counterMs, LONGLONG(ms3 - ms0) + 1);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    const DWORD early = timeGetTime();
    const DWORD tick = GetTickCount();
    const DWORD late = timeGetTime();
    EXPECT_LE(early, tick);
    EXPECT_LE(tick, late);
}

}  // namespace
}  // namespace orv::ui
