/*
 * Sends jobs to a long-lived helper process, which runs each in a child of its own. A job is a
 * function from request bytes to reply bytes. The suite starts the helper once with a warm-up, and
 * the tests then check replies, failures and that the helper outlives them.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/win/isolated_helper.h"

namespace {

// Each process has its own copy: Warm sets the helper's, and the test program's stays 0.
int g_warmed = 0;
void Warm() { g_warmed = 1; }

std::vector<BYTE> Echo(const std::vector<BYTE>& request) { return request; }
std::vector<BYTE> Warmed(const std::vector<BYTE>&) { return {BYTE(g_warmed)}; }
std::vector<BYTE> Crash(const std::vector<BYTE>&) {
    std::raise(SIGSEGV);
    return {};
}
std::vector<BYTE> Abort(const std::vector<BYTE>&) { std::abort(); }
std::vector<BYTE> Throw(const std::vector<BYTE>&) { throw 1; }
std::vector<BYTE> Hang(const std::vector<BYTE>&) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// One helper per process: the tests share it, each leaves it serving.
class IsolatedHelper : public ::testing::Test {
protected:
    // Runs once before the first test of the suite; the assertion stops the suite's tests from
    // going on without a helper.
    static void SetUpTestSuite() { ASSERT_TRUE(StartIsolatedHelper(Warm)); }
};

TEST_F(IsolatedHelper, JobsRunInChildrenOfTheWarmedHelper) {
    ASSERT_TRUE(IsolatedHelperRunning());
    std::vector<BYTE> big(3 << 20);
    // 31 is odd, so the pattern runs through all 256 byte values before it repeats: 7, 38, 69 and
    // so on. Bytes that moved or changed places would show.
    for (size_t i = 0; i < big.size(); ++i) big[i] = BYTE(i * 31 + 7);
    // The limit equals the size of the reply, which must still pass.
    const auto echoed = RunInIsolatedHelper(Echo, big, big.size(), 10000);
    ASSERT_TRUE(echoed.has_value());
    EXPECT_EQ(*echoed, big);
    const auto empty = RunInIsolatedHelper(Echo, {}, 16, 10000);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    // The warm-up ran in the helper, not here, and its children start from it.
    const auto warmed = RunInIsolatedHelper(Warmed, {}, 16, 10000);
    ASSERT_TRUE(warmed.has_value());
    EXPECT_EQ(*warmed, std::vector<BYTE>{1});
    EXPECT_EQ(g_warmed, 0);
    // Started once: a second start keeps the same helper.
    EXPECT_TRUE(StartIsolatedHelper(nullptr));
}

TEST_F(IsolatedHelper, CrashHangThrowAndOversizeGiveNothingAndTheHelperGoesOn) {
    EXPECT_FALSE(RunInIsolatedHelper(Crash, {}, 16, 10000));
    EXPECT_FALSE(RunInIsolatedHelper(Abort, {}, 16, 10000));
    EXPECT_FALSE(RunInIsolatedHelper(Throw, {}, 16, 10000));
    EXPECT_FALSE(RunInIsolatedHelper(Echo, std::vector<BYTE>(1000, 1), 999, 10000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunInIsolatedHelper(Hang, {}, 16, 200));
    // The hanging job has to be given up near its own limit of 200, not waited for.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(IsolatedHelperRunning());
    // A running helper is not enough: it must also still answer after five failed jobs.
    const auto after = RunInIsolatedHelper(Echo, {1, 2, 3}, 16, 10000);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(*after, (std::vector<BYTE>{1, 2, 3}));
}

}  // namespace
