// Without an X display nothing is created and every call says so.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/monitors.h"
#include "platform/ui/window.h"

namespace orv::ui {
namespace {

// Hands every message to the default handling. No test here gets a window, so the procedure only
// fills in the class.
LRESULT Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

TEST(NoDisplay, WindowsFailCleanlyWithAReason) {
    // Both variables go, so a desktop running the tests can't lend its own display. Nothing sets
    // them again, so the change lasts for the rest of the process.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    WNDCLASS cls;
    cls.lpfnWndProc = Proc;
    cls.lpszClassName = u"SaverWndClass";
    ASSERT_TRUE(RegisterClass(cls));
    EXPECT_FALSE(RegisterClass(cls)) << "a class name is taken once";

    std::string error;
    EXPECT_FALSE(InitVideo(&error));
    EXPECT_FALSE(error.empty());
    // The class is registered by now, so the null result can't be blamed on an unknown name, as it
    // can in the next test.
    EXPECT_EQ(CreateWindowEx(0, u"SaverWndClass", u"Orvessa", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr),
              nullptr);
    EXPECT_FALSE(LastUiError().empty());
    EXPECT_EQ(WindowFromX11Id(0x200001), nullptr);
    EXPECT_TRUE(ListDisplayDevices().empty());
    EXPECT_EQ(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), nullptr);
    MONITORINFO info;
    EXPECT_FALSE(GetMonitorInfo(nullptr, &info));
    POINT p;
    EXPECT_FALSE(GetCursorPos(&p));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(MessageBox(nullptr, u"text", u"caption", MB_OK | MB_ICONERROR), 0);
    // Called even though InitVideo failed, so shutting down has to cope with video that never
    // started.
    ShutdownVideo();
}

TEST(NoDisplay, UnregisteredClassMakesNoWindow) {
    EXPECT_EQ(CreateWindowEx(0, u"Nothing", u"", WS_POPUP, 0, 0, 1, 1, nullptr), nullptr);
    EXPECT_FALSE(LastUiError().empty());
}

}  // namespace
}  // namespace orv::ui

#include "platform/ui/legacy_saver.h"

namespace orv::ui {
namespace {

TEST(LegacySaver, TheSystemHasNoneAndAFakeTakesItsPlace) {
    EXPECT_FALSE(CurrentLegacySaverHooks().IsWin9xFamily());
    EXPECT_FALSE(CurrentLegacySaverHooks().LoadPasswordVerifier());
    EXPECT_FALSE(CurrentLegacySaverHooks().ChangePassword(nullptr));
    EXPECT_EQ(SystemParametersInfo(SPI_SETSCREENSAVERRUNNING, TRUE, nullptr, 0), FALSE);

    struct Fake final : LegacySaverHooks {
        bool running = false;
        bool IsWin9xFamily() override { return true; }
        VerifyPassword LoadPasswordVerifier() override {
            return [](HWND) { return TRUE; };
        }
        void FreePasswordVerifier() override {}
        bool ChangePassword(HWND) override { return true; }
        // The comma stores the flag, then returns true. Returning the flag itself would report
        // failure when switching off, and the FALSE call below expects success.
        bool SetScreenSaverRunning(bool on) override { return running = on, true; }
    } fake;
    SetLegacySaverHooks(&fake);
    EXPECT_TRUE(CurrentLegacySaverHooks().IsWin9xFamily());
    EXPECT_EQ(SystemParametersInfo(SPI_SETSCREENSAVERRUNNING, TRUE, nullptr, 0), TRUE);
    EXPECT_TRUE(fake.running);
    EXPECT_EQ(SystemParametersInfo(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0), TRUE);
    EXPECT_FALSE(fake.running);
    // The hooks are global and the fake is a local, so it must be taken out before the test
    // returns. The checks since it was installed are EXPECTs, which don't leave early and skip
    // this.
    SetLegacySaverHooks(nullptr);
    EXPECT_FALSE(CurrentLegacySaverHooks().IsWin9xFamily());
}

}  // namespace
}  // namespace orv::ui
