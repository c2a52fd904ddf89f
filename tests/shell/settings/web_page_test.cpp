// The web-site button's address reaches xdg-open as one argument, untouched by a shell.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "shell/settings/settings_dialogs.h"

namespace {

// Checks that OpenWebPage finds xdg-open through PATH, hands it the address as its single argument
// and returns false when there is none to start. A script of that name, placed first in PATH,
// records what it receives.
TEST(WebPage, AddressIsOneArgumentOfXdgOpen) {
    const auto dir = std::filesystem::temp_directory_path() / ("orv-web-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto log = dir / "args.txt";
    {
        std::ofstream script(dir / "xdg-open");
        // The script writes to a temporary name and then renames it, so the waiting loop below
        // cannot find a half-written args.txt.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << (dir / "args.tmp").string() << "\"\nmv \""
               << (dir / "args.tmp").string() << "\" \"" << log.string() << "\"\n";
    }
    chmod((dir / "xdg-open").c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);

    // A shell would split this at the space and run the touch command, leaving a file that the
    // test looks for.
    const std::string url = "https://orvessa.example.org/a b?x=1&y=$(touch " + (dir / "pwned").string() + ");'\"";
    const bool started = OpenWebPage(url);
    // Restored before the assertion, which leaves the test at once on failure.
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);
    // The script runs in its own process, so wait up to 100 times 20 ms, about two seconds.
    for (int i = 0; i < 100 && !std::filesystem::exists(log); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    std::filesystem::remove_all(dir);
}

TEST(WebPage, MissingBrowserLauncherIsReported) {
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(OpenWebPage("https://orvessa.example.org/"));
    setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
