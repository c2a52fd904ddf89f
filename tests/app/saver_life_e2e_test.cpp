// The program's life around the show, as a screensaver daemon sees it: the signals and
// the window manager's close that end it, and starts that cannot work, which end at once
// with one line on stderr.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/app/x_session.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = ORVESSA_PROGRAM;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The exit code of a program that ends within the time (-1 when it did not; it is
// killed then). The pid is taken either way.
int ExitWithin(pid_t& pid, double seconds) {
    const int code = XSession::WaitExit(pid, seconds);
    if (code == -1) XSession::Kill(pid);
    pid = 0;
    return code;
}

// The program's private temporary folders left in the session's TMPDIR.
std::vector<std::string> TempFoldersLeft(const XSession& x) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(x.tempFolder()))
        if (entry.path().filename().string().rfind("orvessa-", 0) == 0) left.push_back(entry.path().string());
    return left;
}

// Waits until the middle of the area shows the splash or the scene: neither black nor the
// preview parent's green.
bool WaitForPicture(const XSession& x, int left, int top, int width, int height, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const Screenshot s = x.Shoot();
        const std::uint32_t c = s.At(left + width / 2, top + height / 2);
        if (s.ok() && Brightness(c) > 60 && c != 0x00FF00) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct SignalCase {
    const char* mode;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.mode << " signal " << c.signal; }

std::string CaseName(const ::testing::TestParamInfo<SignalCase>& info) {
    const std::string mode = info.param.mode[1] == 's' ? "FullScreen" : info.param.mode[1] == 't' ? "TestWindow" : "Preview";
    const char* sig = info.param.signal == SIGTERM ? "Term" : info.param.signal == SIGINT ? "Int" : "Hup";
    return mode + "On" + sig;
}

class SaverEndsOnSignal : public ::testing::TestWithParam<SignalCase> {
protected:
    void TearDown() override { XSession::Kill(pid_); }
    pid_t pid_ = 0;
};

// ## Each signal a session manager sends ends each mode as a key ends full screen: exit
// code 0, the private temporary folder (with the music copied into it) removed, the
// settings as they were before the signal.
TEST_P(SaverEndsOnSignal, ExitsCleanly) {
    XSession x({"800x600"});
    ASSERT_TRUE(x.ok());
    std::vector<std::string> argv{kProgram, GetParam().mode};
    int left = 0, top = 0, width = 800, height = 600;
    if (std::string(GetParam().mode) == "/t") left = top = 50, width = 600, height = 400;
    if (std::string(GetParam().mode) == "/p") {
        Display* d = x.display();
        left = top = 100, width = 240, height = 180;
        const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), left, top, unsigned(width),
                                                  unsigned(height), 0, 0, 0x00FF00);
        XMapWindow(d, parent);
        XSync(d, False);
        // The id as xwininfo prints it.
        char hex[32];
        std::snprintf(hex, sizeof(hex), "0x%lx", parent);
        argv.push_back(hex);
    }
    const std::string errors = x.configFolder() + "/stderr.txt";
    pid_ = x.Start(argv, errors);
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(WaitForPicture(x, left, top, width, height, 8)) << ReadFile(errors);
    // Playing for a while: the scene is loaded and its music started.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(XSession::WaitExit(pid_, 0.1), -1) << ReadFile(errors);
    const std::string settingsPath = x.configFolder() + "/orvessa/settings.ini";
    const std::string settingsBefore = ReadFile(settingsPath);

    kill(pid_, GetParam().signal);
    EXPECT_EQ(ExitWithin(pid_, 4.0), 0) << ReadFile(errors);
    EXPECT_EQ(TempFoldersLeft(x), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(settingsPath), settingsBefore);
    // What reaches stderr is the program's own: the sound library's probing stays quiet,
    // and a missing sound card is told once.
    const std::string text = ReadFile(errors);
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
    EXPECT_EQ(text.find("AL lib"), std::string::npos) << text;
    const size_t silent = text.find("playing silently");
    if (silent != std::string::npos) EXPECT_EQ(text.find("playing silently", silent + 1), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Modes, SaverEndsOnSignal,
                         ::testing::Values(SignalCase{"/s", SIGTERM}, SignalCase{"/s", SIGINT}, SignalCase{"/s", SIGHUP},
                                           SignalCase{"/t", SIGTERM}, SignalCase{"/t", SIGINT}, SignalCase{"/t", SIGHUP},
                                           SignalCase{"/p", SIGTERM}, SignalCase{"/p", SIGINT},
                                           SignalCase{"/p", SIGHUP}),
                         CaseName);

class SaverLife : public ::testing::Test {
protected:
    void TearDown() override { XSession::Kill(pid_); }
    pid_t pid_ = 0;
};

// ## A window manager's close of the full-screen window ends the saver; it does not draw
// on without its window.
TEST_F(SaverLife, FullScreenEndsWhenTheWindowManagerClosesIt) {
    XSession x({"800x600"});
    ASSERT_TRUE(x.ok());
    const std::string errors = x.configFolder() + "/stderr.txt";
    pid_ = x.Start({kProgram, "/s"}, errors);
    const Window w = x.FindWindow("Orvessa", 5);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(WaitForPicture(x, 0, 0, 800, 600, 8));
    x.RequestClose(w);
    EXPECT_EQ(ExitWithin(pid_, 4.0), 0) << ReadFile(errors);
    EXPECT_EQ(TempFoldersLeft(x), std::vector<std::string>{});
}

// ## A signal that comes early, while the preview waits before making its device or the
// scene is still loading, ends the saver as cleanly.
TEST_F(SaverLife, AnEarlySignalEndsCleanlyToo) {
    XSession x({"800x600"});
    ASSERT_TRUE(x.ok());
    Display* d = x.display();
    const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 240, 180, 0, 0, 0x00FF00);
    XMapWindow(d, parent);
    XSync(d, False);
    const std::string errors = x.configFolder() + "/stderr.txt";
    pid_ = x.Start({kProgram, "/p", std::to_string(parent)}, errors);
    // The preview's child window is there: the program is within its half-second wait.
    bool child = false;
    for (int i = 0; i < 200 && !child; ++i) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d, parent, &root, &up, &children, &count)) {
            child = count > 0;
            XFree(children);
        }
        if (!child) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(child);
    kill(pid_, SIGTERM);
    EXPECT_EQ(ExitWithin(pid_, 4.0), 0) << ReadFile(errors);

    pid_ = x.Start({kProgram, "/s"}, errors);
    ASSERT_NE(x.FindWindow("Orvessa", 5), 0u);
    kill(pid_, SIGTERM);
    EXPECT_EQ(ExitWithin(pid_, 4.0), 0) << ReadFile(errors);
    EXPECT_EQ(TempFoldersLeft(x), std::vector<std::string>{});
}

// ## The settings dialog closes on a signal without saving.
TEST_F(SaverLife, TheSettingsDialogClosesOnASignal) {
    for (const int sig : {SIGTERM, SIGHUP}) {
        XSession x({"800x600"});
        ASSERT_TRUE(x.ok());
        const std::string errors = x.configFolder() + "/stderr.txt";
        pid_ = x.Start({kProgram, "/c"}, errors);
        ASSERT_NE(x.FindWindow("Orvessa", 8), 0u);
        const std::string settingsPath = x.configFolder() + "/orvessa/settings.ini";
        const std::string settingsBefore = ReadFile(settingsPath);
        kill(pid_, sig);
        EXPECT_EQ(ExitWithin(pid_, 4.0), 0) << sig << ": " << ReadFile(errors);
        EXPECT_EQ(ReadFile(settingsPath), settingsBefore);
    }
}

// ## Starts that cannot work: a preview window id that is no number or names no window,
// and the saver modes without a display. Each ends within two seconds with a line on
// stderr that names the cause, and a non-zero exit code (not a signal's).
TEST_F(SaverLife, BadStartsEndAtOnceWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        bool display;
        const char* named;   // what the message mentions
    };
    const Case cases[] = {
        {{"/p", "abc"}, true, "abc"},
        {{"/p", "12ab"}, true, "12ab"},
        {{"/p", "0x7ffff00"}, true, "0x7ffff00"},   // a hex id of no window
        {{"/p", "123456789"}, true, "123456789"},
        {{"/p"}, true, "window id"},
        {{"/s"}, false, "display"},
        {{"/t"}, false, "display"},
        {{"/p", "4242"}, false, "display"},
    };
    XSession x({"800x600"});
    ASSERT_TRUE(x.ok());
    for (const Case& c : cases) {
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE(line + (c.display ? "" : " (no display)"));
        const std::string errors = x.configFolder() + "/stderr.txt";
        pid_ = x.Start(argv, errors, c.display);
        const int code = ExitWithin(pid_, 2.0);
        EXPECT_GT(code, 0);
        EXPECT_LT(code, 128);
        const std::string text = ReadFile(errors);
        EXPECT_NE(text.find("orvessa: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
        EXPECT_EQ(TempFoldersLeft(x), std::vector<std::string>{});
    }
}

}  // namespace
