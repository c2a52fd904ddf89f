/*
 * Runs functions through RunIsolated and checks that their bytes come back, or that nothing does
 * when they fail. The failing ones would end or hang the test program if they ran in it.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "platform/win/isolated_call.h"

TEST(IsolatedCall, ResultComesBack) {
    const auto result = RunIsolated([] { return std::vector<BYTE>(100000, 7); }, 1 << 20, 10000);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->size(), 100000u);
    EXPECT_EQ((*result)[99999], 7);
    const auto empty = RunIsolated([] { return std::vector<BYTE>(); }, 16, 10000);
    // An empty result is still a result; only a failure leaves the optional without a value.
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

TEST(IsolatedCall, CrashHangThrowAndOversizeGiveNothing) {
    EXPECT_FALSE(RunIsolated([]() -> std::vector<BYTE> { std::raise(SIGSEGV); return {}; }, 16, 10000));
    EXPECT_FALSE(RunIsolated([]() -> std::vector<BYTE> { std::abort(); }, 16, 10000));
    EXPECT_FALSE(RunIsolated([]() -> std::vector<BYTE> { throw 1; }, 16, 10000));
    // One byte over the limit loses the whole result.
    EXPECT_FALSE(RunIsolated([] { return std::vector<BYTE>(1000, 1); }, 999, 10000));
    EXPECT_FALSE(RunIsolated(
        []() -> std::vector<BYTE> {
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        },
        16, 200));
}
