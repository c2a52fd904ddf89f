#include "platform/ui/clock.h"

#include <gtest/gtest.h>

namespace orv::ui {
namespace {

TEST(Clock, CounterIsMonotonicNanosecondsAndAgreesWithTheMillisecondClock) {
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1'000'000'000);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    const DWORD msBefore = timeGetTime();
    Sleep(25);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    const DWORD msAfter = timeGetTime();
    EXPECT_GE(after.QuadPart - before.QuadPart, 25'000'000) << "Sleep waits at least as long as asked";
    const LONGLONG counterMs = (after.QuadPart - before.QuadPart) / 1'000'000;
    EXPECT_NEAR(double(msAfter - msBefore), double(counterMs), 2.0);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
    EXPECT_LE(LONG(GetTickCount() - timeGetTime()), 1);
}

}  // namespace
}  // namespace orv::ui
