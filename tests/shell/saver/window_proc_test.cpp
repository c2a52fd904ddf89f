/*
 * Feeds window messages, command lines, monitor lists and queued input to the saver framework
 * through a fake host, then reads what the host recorded. A framework is built on its host's
 * address, and messages sent to that host come back to it, so the two are made as a pair. The mode
 * decides how a message is treated and is set before the first one is sent. The password tests
 * also put their settings, pending error and message queue in place before the run starts. The
 * clock tests at the end move the host's counters by hand, so no real time passes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/registry.h"
#include "shell/framework/error_text.h"
#include "shell/framework/saver_framework.h"
#include "tests/shell/saver/fake_host.h"

namespace {

// The host is declared before the saver because members are built in that order and the saver
// takes the host's address. Destruction runs the other way, so the host outlives the saver.
class WindowProc : public ::testing::Test {
protected:
    LRESULT Send(UINT m, WPARAM wp = 0, LPARAM lp = 0) { return host.Send(FakeWindow(0), m, wp, lp); }
    FakeSaverHost host;
    CSaverFramework saver{&host};
};

// Used only to label failed expectations inside the loops over modes, where the failing line alone
// would not tell the mode.
const char* ModeName(SaverMode m) {
    switch (m) {
    case SaverMode_Preview: return "preview";
    case SaverMode_Full: return "full";
    case SaverMode_Test: return "test";
    default: return "other";
    }
}

// Preview has no column in the table because it expects no quit from any of these messages, not
// even from the suspend that ends the other two modes.
TEST_F(WindowProc, InputEndsFullScreenAndOnlyPowerEndsTheTestWindow) {
    struct Case {
        UINT message;
        WPARAM wParam;
        bool endsFull, endsTest;
    };
    // WM_ACTIVATEAPP carries 0 when the application loses activation and 1 when it gains it, so
    // only the first ends full screen. The second power event shows that the message alone is not
    // enough: its parameter must be the suspend.
    const Case cases[] = {
        {WM_KEYDOWN, 'A', true, false},         {WM_LBUTTONDOWN, 0, true, false},
        {WM_RBUTTONDOWN, 0, true, false},       {WM_MBUTTONDOWN, 0, true, false},
        {WM_ACTIVATEAPP, 0, true, false},       {WM_ACTIVATEAPP, 1, false, false},
        {WM_POWERBROADCAST, PBT_APMSUSPEND, true, true}, {WM_POWERBROADCAST, 0x12, false, false},
    };
    for (SaverMode mode : {SaverMode_Full, SaverMode_Test, SaverMode_Preview}) {
        for (const Case& c : cases) {
            // A new pair for each case starts the quit count at zero, so the expected value can be
            // exactly 0 or 1.
            FakeSaverHost h;
            CSaverFramework s(&h);
            s.SetMode(mode);
            h.Send(FakeWindow(0), c.message, c.wParam, 0);
            const bool expected = mode == SaverMode_Full ? c.endsFull : mode == SaverMode_Test ? c.endsTest : false;
            EXPECT_EQ(h.quits, expected ? 1 : 0) << ModeName(mode) << " message 0x" << std::hex << c.message;
            // Input always goes on to the default handling.
            EXPECT_FALSE(h.defaults.empty());
        }
    }
}

TEST_F(WindowProc, TheSixthMoveToANewPositionEndsFullScreen) {
    saver.SetMode(SaverMode_Full);
    // Ten messages but five positions, x from 10 to 14. The very first position already counts as
    // a move, and the repeats add nothing, which gives the count of 5 below.
    for (int i = 0; i < 5; ++i) {
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(10 + i, 20));
        Send(WM_MOUSEMOVE, 0, MAKELPARAM(10 + i, 20));   // the same place again is no move
    }
    EXPECT_EQ(saver.mouseMoveCount(), 5);
    EXPECT_EQ(host.quits, 0);
    // Coordinates are the signed halves: (-3, -4) is a new position.
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(-3, -4));
    // Five moves left the saver running, and this sixth one ends it. The threshold gives a nudged
    // mouse some room before full screen closes.
    EXPECT_EQ(host.quits, 1);
}

TEST_F(WindowProc, MovesNeverEndTheTestWindowOrThePreview) {
    for (SaverMode mode : {SaverMode_Test, SaverMode_Preview}) {
        FakeSaverHost h;
        CSaverFramework s(&h);
        s.SetMode(mode);
        for (int i = 0; i < 20; ++i) h.Send(FakeWindow(0), WM_MOUSEMOVE, 0, MAKELPARAM(i * 7, i));
        EXPECT_EQ(h.quits, 0) << ModeName(mode);
        // The test window does not count moves at all. The preview counts all twenty distinct
        // positions, well past the sixth, and still keeps running.
        EXPECT_EQ(s.mouseMoveCount(), mode == SaverMode_Test ? 0 : 20);
    }
}

TEST_F(WindowProc, FullScreenSwallowsWindowSwitchingCloseAndScreenSave) {
    for (SaverMode mode : {SaverMode_Full, SaverMode_Test}) {
        FakeSaverHost h;
        CSaverFramework s(&h);
        s.SetMode(mode);
        // The cast gives the last element the same type as the others, which a braced list in a
        // range-for needs. It is the control case: a command outside the four named ones must
        // reach the default handling in full screen too.
        for (WPARAM cmd : {SC_NEXTWINDOW, SC_PREVWINDOW, SC_CLOSE, SC_SCREENSAVE, WPARAM(0xF020)}) {
            // Cleared before each command, so an empty list afterwards means that this one command
            // was kept from the default handling.
            h.defaults.clear();
            h.Send(FakeWindow(0), WM_SYSCOMMAND, cmd, 0);
            const bool swallowed = mode == SaverMode_Full && cmd != 0xF020;
            EXPECT_EQ(h.defaults.empty(), swallowed) << ModeName(mode) << " command 0x" << std::hex << cmd;
        }
    }
}

// The hidden-cursor count adds up over the test: it is 1 after full screen and must still be 1
// after the same message in test mode. Returning 1 for WM_SETCURSOR tells the system that the
// cursor is dealt with, so it does not set one itself.
TEST_F(WindowProc, CursorGoesInFullScreenOnly) {
    saver.SetMode(SaverMode_Full);
    EXPECT_EQ(Send(WM_SETCURSOR), 1);
    EXPECT_EQ(host.cursorHidden, 1);
    saver.SetMode(SaverMode_Test);
    Send(WM_SETCURSOR);
    EXPECT_EQ(host.cursorHidden, 1);
    // A nonzero answer to WM_ERASEBKGND says the background is already erased, so the system does
    // not paint it between frames.
    EXPECT_EQ(Send(WM_ERASEBKGND), 1);
}

TEST_F(WindowProc, DestroyingTheWindowEndsTestAndPreviewButNotFullScreen) {
    for (SaverMode mode : {SaverMode_Test, SaverMode_Preview, SaverMode_Full}) {
        FakeSaverHost h;
        CSaverFramework s(&h);
        s.SetMode(mode);
        h.Send(FakeWindow(0), WM_DESTROY, 0, 0);
        EXPECT_EQ(h.quits, mode == SaverMode_Full ? 0 : 1) << ModeName(mode);
    }
}

TEST_F(WindowProc, AnEscapingExceptionIsSwallowed) {
    // Overrides the handler that the window procedure calls, so the exception starts inside the
    // call and has to be stopped by the procedure around it.
    struct Throwing : CSaverFramework {
        using CSaverFramework::CSaverFramework;
        LRESULT HandleMessage(HWND, UINT, WPARAM, LPARAM) override { throw std::runtime_error("bad"); }
    };
    FakeSaverHost h;
    Throwing s(&h);
    // The sender gets 1 as an ordinary result. An exception must not leave a window procedure,
    // because its caller is the system's message dispatch and not C++ code that could catch it.
    EXPECT_EQ(h.Send(FakeWindow(0), WM_PAINT, 0, 0), 1);
}

// Nothing sets the mode here: it comes from the /p on the command line, so the command line must
// be given before PrepareSaver. The timer is both started and killed within that one call.
TEST(SaverStartUp, ThePreviewWaitsForItsHalfSecondTimer) {
    FakeSaverHost host;
    host.displays = {DisplayDevice{u"GPU", u"Screen", false, true, RECT{0, 0, 1024, 768}, 1}};
    CSaverFramework saver(&host);
    saver.SetCommandLine(u"\"orvessa\" /p 4242");
    saver.PrepareSaver(nullptr);
    EXPECT_EQ(saver.mode(), SaverMode_Preview);
    EXPECT_EQ(host.timerMs, 500u);
    EXPECT_EQ(host.killedTimers, 1);
    EXPECT_EQ(saver.mainWindow(), FakeWindow(0));
}

// Eleven devices go in: number 1 is a mirror and number 2 is not attached to the desktop. The
// mirror takes no place in the list, while the unattached one takes a place with monitor handle 0.
// That makes ten candidates for nine places, so the last device is left out.
TEST(SaverStartUp, MonitorsSkipMirrorsAndStopAtNine) {
    FakeSaverHost host;
    for (int i = 0; i < 11; ++i)
        host.displays.push_back(DisplayDevice{u"GPU", u"Screen", i == 1, i != 2,
                                              RECT{i * 100, 0, i * 100 + 100, 100}, MonitorHandle(i + 1)});
    CSaverFramework saver(&host);
    saver.ListMonitors();
    ASSERT_EQ(saver.monitorCount(), 9);
    EXPECT_EQ(saver.monitor(0).monitor, 1u);
    EXPECT_EQ(saver.monitor(1).monitor, 0u);   // not attached to the desktop
    EXPECT_EQ(saver.monitor(2).monitor, 4u);   // the mirror (2) is skipped
}

// With an error pending, configuration mode reports it instead of going on, and RunMode still
// returns 0.
TEST(SaverRunMode, ConfigurationShowsThePendingErrorInAMessageBox) {
    FakeSaverHost host;
    CSaverFramework saver(&host);
    saver.SetMode(SaverMode_Config);
    saver.SetPendingError(ORV_E_NOCOMPATIBLEDEVICES);
    EXPECT_EQ(saver.RunMode(), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].first, u"Could not find any compatible Direct3D devices.");
    EXPECT_EQ(host.boxes[0].second, u"Screen Saver");
}

// The Windows 9x password hooks never exist on the SDL host; the code paths stay and
// are driven here through the fake.
class PasswordHooks : public ::testing::Test {
protected:
    // The process id in the directory name keeps test runs at the same time apart. The registry is
    // pointed at the file there before any key is opened, so the user's own settings are not
    // touched.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("orv-pw-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        SetRegistryFileForTesting((dir / "settings.ini").string());
        host.win9x = true;
        host.displays = {DisplayDevice{u"GPU", u"Screen", false, true, RECT{0, 0, 800, 600}, 1}};
        // Refuses the first password and accepts the second, counting the questions in the
        // fixture.
        host.verifier = [this](HWND) {
            ++asked;
            return asked >= 2;
        };
        saver.SetMode(SaverMode_Full);
        saver.ListMonitors();
        // No device here: the saver runs its error box while it waits for input.
        saver.SetPendingError(ORV_E_NOCOMPATIBLEDEVICES);
    }
    void TearDown() override {
        SetRegistryFileForTesting("");
        std::filesystem::remove_all(dir);
    }
    // Returns void because ASSERT_EQ needs that, and a failed assertion leaves only this helper.
    // The size passed for the string is in bytes and includes the terminating zero: "1" gives (1 +
    // 1) * 2 = 4.
    void UsePassword(const char16_t* value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, nullptr, 0, KEY_WRITE, nullptr,
                                 &key, nullptr),
                  ERROR_SUCCESS);
        const WString v(value);
        RegSetValueEx(key, u"ScreenSaveUsePassword", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                      DWORD((v.size() + 1) * 2));
        RegCloseKey(key);
    }
    std::filesystem::path dir;
    FakeSaverHost host;
    CSaverFramework saver{&host};
    int asked = 0;
};

// The first key asks for the password and is refused, the suspend asks nothing, and the second key
// asks again and is accepted. So there are two questions and one quit. After the run the verifier
// has been freed once, and the running flag was raised and then lowered.
TEST_F(PasswordHooks, ARefusedPasswordKeepsTheSaverRunning) {
    UsePassword(u"1");
    host.queue = {MSG{FakeWindow(0), WM_KEYDOWN, 'A', 0}, MSG{FakeWindow(0), WM_POWERBROADCAST, PBT_APMSUSPEND, 0},
                  MSG{FakeWindow(0), WM_KEYDOWN, 'B', 0}};
    EXPECT_EQ(saver.RunSaver(), S_OK);
    EXPECT_EQ(asked, 2);   // the suspend is ignored while the password entry is loaded
    EXPECT_EQ(host.quits, 1);
    EXPECT_EQ(host.verifierFreed, 1);
    EXPECT_EQ(host.runningFlag, (std::vector<bool>{true, false}));
}

// With the setting at "0" the verifier is not asked, even though the host offers one, and the
// first key ends the saver.
TEST_F(PasswordHooks, WithoutThePasswordSettingInputEndsAtOnce) {
    UsePassword(u"0");
    host.queue = {MSG{FakeWindow(0), WM_KEYDOWN, 'A', 0}};
    EXPECT_EQ(saver.RunSaver(), S_OK);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(host.quits, 1);
}

TEST(ApplicationClock, CommandsReadTheCounterFromTheFirstStart) {
    FakeSaverHost host;
    host.counter = 5000;   // 5 s at 1000 counts per second
    ApplicationClock clock(&host);
    clock.Command(kClockStart);
    EXPECT_FLOAT_EQ(clock.Command(kClockAppTime), 0.0f);
    host.counter = 6500;
    EXPECT_FLOAT_EQ(clock.Command(kClockAppTime), 1.5f);
    // Elapsed time runs from the previous elapsed reading, or from the start if there was none.
    // Reading the application time just before did not move that mark, so this gives 1.5, and the
    // repeat at the same counter gives 0.
    EXPECT_FLOAT_EQ(clock.Command(kClockElapsedTime), 1.5f);
    EXPECT_FLOAT_EQ(clock.Command(kClockElapsedTime), 0.0f);
    // Absolute time ignores the start: 6500 counts at 1000 per second are 6.5 s.
    EXPECT_FLOAT_EQ(clock.Command(kClockAbsoluteTime), 6.5f);
    EXPECT_FLOAT_EQ(clock.Command(3), -1.0f);

    // Without a performance counter the clock falls back to the host's milliseconds: (1250 - 1000)
    // / 1000 = 0.25 s.
    FakeSaverHost noCounter;
    noCounter.hasCounter = false;
    noCounter.milliseconds = 1000;
    ApplicationClock ms(&noCounter);
    ms.Command(kClockStart);
    noCounter.milliseconds = 1250;
    EXPECT_FLOAT_EQ(ms.Command(kClockAppTime), 0.25f);
}

}  // namespace
