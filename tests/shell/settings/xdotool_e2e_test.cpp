// The settings dialog in a process of its own (a small driver, and the program in
// configuration mode), driven with xdotool as a user would: keys, the owner window of
// the command line, a screenshot.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>

#include "support/xvfb.h"
#include "tests/shell/settings/settings_fixture.h"

namespace {

const char* const kDriver = ORVESSA_BINARY_DIR "/tests/shell/settings/orv_settings_dialog_driver";
const char* const kProgram = ORVESSA_BINARY_DIR "/app/orvessa";

class DialogByKeys : public SettingsFileTest {
protected:
    void SetUp() override {
        SettingsFileTest::SetUp();
        ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server_.display().c_str(), 1);
        // The driver finds its settings file where the user's configuration lives.
        std::filesystem::create_directories(dir_ / "config");
        SetRegistryFileForTesting((dir_ / "config" / "orvessa" / "settings.ini").string());
    }
    void TearDown() override {
        test_support::EndChild(driver_);
        SettingsFileTest::TearDown();
    }

    // A command's standard output, first line; every command here is our own.
    static std::string Run(const std::string& command) {
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
            pclose(p);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    // The visible window of exactly this name (xdotool matches names without regard
    // to case, and the program's own hidden windows are named "orvessa").
    static std::string FindWindow(const std::string& name) {
        for (int i = 0; i < 100; ++i) {
            std::istringstream ids(Run("xdotool search --onlyvisible --name '^" + name + "$'"));
            for (std::string id; std::getline(ids, id);)
                if (Run("xdotool getwindowname " + id) == name) return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    // Keys sent while a closing dialog is still on screen may reach it instead.
    static void WaitGone(const std::string& window) {
        for (int i = 0; i < 100 && Run("xwininfo -id " + window + " 2>/dev/null").find("IsViewable") != std::string::npos;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    static void Keys(const std::string& window, const std::string& keys) {
        ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window + " key --delay 50 " + keys).c_str()), 0);
    }

    void StartDriver(const std::string& argument, const char* program = kDriver) {
        driver_ = fork();
        if (driver_ == 0) {
            setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execl(program, program, argument.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // The driver's exit status once it has ended, -1 when it is still running after 10 s.
    int WaitDriver() {
        for (int i = 0; i < 200; ++i) {
            int status = 0;
            if (waitpid(driver_, &status, WNOHANG) == driver_) {
                driver_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

    test_support::XvfbServer server_;
    pid_t driver_ = -1;
};

TEST_F(DialogByKeys, OwnedDialogStoresWhatTheKeysChanged) {
    std::system("xmessage -title orvessa-owner owner >/dev/null 2>&1 &");
    const std::string owner = FindWindow("orvessa-owner");
    ASSERT_FALSE(owner.empty());
    StartDriver(owner);
    const std::string settings = FindWindow("Orvessa");
    ASSERT_FALSE(settings.empty());
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(owner));
    EXPECT_NE(Run("xprop -id " + settings + " WM_TRANSIENT_FOR").find(hex), std::string::npos);

    Keys(settings, "alt+s");
    const std::string sound = FindWindow("Sound Settings");
    ASSERT_FALSE(sound.empty());
    Keys(sound, "alt+m alt+o");
    WaitGone(sound);
    std::system(("import -window root " + (dir_ / "settings.png").string() + " 2>/dev/null").c_str());
    Keys(settings, "alt+o");
    EXPECT_EQ(WaitDriver(), 0);
    EXPECT_EQ(Dword("\"MuteSound\""), 1u);
    EXPECT_EQ(Dword("\"SoundVolume\""), 100u);
    EXPECT_EQ(Dword("\"PicPos\""), 2u);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "settings.png"));
}

TEST_F(DialogByKeys, EscapeStoresNothingAndAMissingOwnerIsNoOwner) {
    StartDriver("12345");   // no such window
    const std::string settings = FindWindow("Orvessa");
    ASSERT_FALSE(settings.empty());
    EXPECT_EQ(Run("xprop -id " + settings + " WM_TRANSIENT_FOR").find("window id"), std::string::npos);
    Keys(settings, "alt+s");
    const std::string sound = FindWindow("Sound Settings");
    ASSERT_FALSE(sound.empty());
    Keys(sound, "alt+m Escape");
    WaitGone(sound);
    Keys(settings, "Escape");
    EXPECT_EQ(WaitDriver(), 0);
    EXPECT_EQ(Dword("\"MuteSound\""), std::nullopt);
    EXPECT_EQ(Dword("\"PicPos\""), std::nullopt);
}

TEST_F(DialogByKeys, ProgramConfigurationModeShowsTheOwnedSettingsDialog) {
    std::system("xmessage -title orvessa-owner owner >/dev/null 2>&1 &");
    const std::string owner = FindWindow("orvessa-owner");
    ASSERT_FALSE(owner.empty());
    StartDriver("/c:" + owner, kProgram);
    const std::string settings = FindWindow("Orvessa");
    ASSERT_FALSE(settings.empty());
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(owner));
    EXPECT_NE(Run("xprop -id " + settings + " WM_TRANSIENT_FOR").find(hex), std::string::npos);
    Keys(settings, "alt+d");
    const std::string display = FindWindow("Display Settings");
    ASSERT_FALSE(display.empty());
    Keys(display, "alt+d alt+o");
    WaitGone(display);
    Keys(settings, "alt+o");
    EXPECT_EQ(WaitDriver(), 0);
    EXPECT_EQ(Dword("Disable Hardware", "Screen 1"), 1u);
    EXPECT_EQ(Dword("\"PicPos\""), 2u);
}

}  // namespace
