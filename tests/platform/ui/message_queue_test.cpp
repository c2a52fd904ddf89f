// The queue's order and timers, on thread messages (hwnd null): no display needed.
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/clock.h"
#include "platform/ui/message_loop.h"

namespace orv::ui {
namespace {

// Takes messages until none is ready and returns their numbers in order of arrival. It does not
// wait, so a timer not yet due is left out.
std::vector<UINT> Drain() {
    std::vector<UINT> seen;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) seen.push_back(msg.message);
    return seen;
}

// The quit is posted between two messages but is delivered after both. GetMessage returns FALSE
// for it, which ends an ordinary loop, and wParam holds the exit code, here 3. Tests share the
// queue, so each has to leave it empty.
TEST(MessageQueue, PostedMessagesKeepTheirOrderAndQuitComesLast) {
    ASSERT_TRUE(PostMessage(nullptr, WM_USER + 1, 7, -9));
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessage(nullptr, WM_APP, 1, 2));
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1) << "PM_NOREMOVE leaves it";
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.lParam, -9);
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_APP) << "posted messages come before the quit";
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "the quit comes once";
}

TEST(MessageQueue, RangeFilterSkipsOthersButQuitAlwaysComes) {
    PostMessage(nullptr, WM_USER, 0, 0);
    PostMessage(nullptr, WM_APP, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_APP);
    PostQuitMessage(0);
    // WM_QUIT lies outside the range asked for and is still delivered; WM_USER, posted first,
    // stays queued until Drain.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(Drain(), std::vector<UINT>{WM_USER});
}

TEST(MessageQueue, TimersFireAfterTheirPeriodUntilKilled) {
    // A period long enough that a loaded machine (sanitizer builds) still peeks before it.
    ASSERT_EQ(SetTimer(nullptr, 1, 300), 1u);
    const DWORD start = timeGetTime();
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << "not due yet";
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_GE(timeGetTime() - start, 300u);
    // A posted message goes before a due timer.
    Sleep(320);
    PostMessage(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER, WM_TIMER}));
    EXPECT_TRUE(KillTimer(nullptr, 1));
    EXPECT_FALSE(KillTimer(nullptr, 1));
    Sleep(40);
    EXPECT_TRUE(Drain().empty());
}

// The short sleep lets GetMessage start waiting first, so the post has to wake it. The message
// names no window, yet it reaches this thread from another.
TEST(MessageQueue, MessagesPostedFromAnotherThreadReachAWaitingLoop) {
    std::thread poster([] {
        Sleep(20);
        PostMessage(nullptr, WM_APP, 42, 0);
    });
    MSG msg;
    ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), TRUE);
    EXPECT_EQ(msg.message, WM_APP);
    EXPECT_EQ(msg.wParam, 42u);
    poster.join();
}

TEST(MessageQueue, DeadOrForeignWindowsTakeNothing) {
    HWND bogus = reinterpret_cast<HWND>(std::intptr_t(0x1234));
    EXPECT_FALSE(PostMessage(bogus, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(bogus, WM_USER, 0, 0), 0);
    EXPECT_EQ(SetTimer(bogus, 1, 10), 0u);
    MSG msg;
    // -1 is neither the 0 of a quit nor a message, and a loop that tests only for non-zero would
    // take it for one.
    EXPECT_EQ(GetMessage(&msg, bogus, 0, 0), -1) << "waiting for a window that is gone would never end";
    msg.hwnd = bogus;
    msg.message = WM_PAINT;
    EXPECT_EQ(DispatchMessage(&msg), 0);
}

}  // namespace
}  // namespace orv::ui
