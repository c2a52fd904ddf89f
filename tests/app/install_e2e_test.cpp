// `cmake --install` into a prefix of the test's own, and the installed program run from
// there: it plays with its resource library, found through its own location alone; a
// copy of it away from any library plays too and says on stderr what it lacks.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/x_session.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::string kMissingLibrary = "cannot load the resource library Parvenna.dll";

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Executable(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

// The demo scene's first slide in the 600 x 400 test window at (50, 50): a violet and
// orange sunset, no black.
bool ShowsSunset(const Screenshot& s) {
    const std::uint32_t sky = s.At(350, 150), corner = s.At(62, 58);
    const int r = int(sky >> 16), b = int(sky & 0xFF);
    return Brightness(corner) > 60 && r > 150 && r > b + 40;
}

class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        // Outside the build tree, where the program would find the build's own data.
        char name[] = "/tmp/orv-install-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root_ = name;
        prefix_ = root_ / "prefix";
        const std::string command = std::string("'") + CMAKE_PROGRAM + "' --install '" + ORVESSA_BINARY_DIR +
                                    "' --prefix '" + prefix_.string() + "' >'" + (root_ / "install.log").string() +
                                    "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(root_ / "install.log");
        for (const char* d : {"home", "config", "nodata"}) fs::create_directories(root_ / d);
    }
    void TearDown() override {
        XSession::Kill(pid_);
        if (!root_.empty()) fs::remove_all(root_);
    }

    // Runs argv with no resource library folder in the environment but the program's own;
    // its stderr goes to stderr.txt under the test's folder.
    pid_t Run(const XSession& x, const std::vector<std::string>& argv) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v(*e);
            const std::string name = v.substr(0, v.find('='));
            if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "HOME" || name.rfind("XDG_", 0) == 0)
                continue;
            env.push_back(v);
        }
        const fs::path nodata = root_ / "nodata";
        env.push_back("DISPLAY=" + x.name());
        env.push_back("HOME=" + (root_ / "home").string());
        env.push_back("XDG_CONFIG_HOME=" + (root_ / "config").string());
        env.push_back("XDG_DATA_HOME=" + nodata.string());
        env.push_back("XDG_DATA_DIRS=" + nodata.string());
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (root_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Plays the test window until the scene shows, closes it, and gives back its stderr.
    std::string PlayAndClose(const fs::path& program) {
        XSession x({"1024x768"});
        EXPECT_TRUE(x.ok());
        if (!x.ok()) return {};
        pid_ = Run(x, {program.string(), "/t"});
        EXPECT_GT(pid_, 0);
        const Window window = x.FindWindow("Orvessa", 5);
        EXPECT_NE(window, 0u);
        bool shown = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!shown && std::chrono::steady_clock::now() < end) {
            shown = ShowsSunset(x.Shoot());
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(shown) << program << " did not show the scene";
        x.RequestClose(window);
        EXPECT_EQ(XSession::WaitExit(pid_, 3.0), 0);
        pid_ = 0;
        return ReadText(root_ / "stderr.txt");
    }

    fs::path root_, prefix_;
    pid_t pid_ = 0;
};

TEST_F(Installed, TheProgramItsToolsAndItsLibraryGoWhereDebianKeepsThem) {
    for (const char* tool : {"bin/orvessa", "bin/orvessa-attach-scene", "bin/orvessa-scene-recode"})
        EXPECT_TRUE(Executable(prefix_ / tool)) << tool;
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/orvessa/Parvenna.dll"));
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "lib/orvessa/orvessa-gtk.so"));
    // The installed tool runs and calls itself by its installed name.
    const std::string out = (root_ / "usage.txt").string();
    const std::string command = "'" + (prefix_ / "bin/orvessa-attach-scene").string() + "' 2>'" + out + "'";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2);
    EXPECT_NE(ReadText(out).find("usage: orvessa-attach-scene"), std::string::npos) << ReadText(out);
}

TEST_F(Installed, TheInstalledProgramFindsItsLibraryFromWhereItIs) {
    // The prefix is moved after installing: only the program's own place leads to the library.
    const fs::path moved = root_ / "moved";
    fs::rename(prefix_, moved);
    const std::string told = PlayAndClose(moved / "bin/orvessa");
    EXPECT_EQ(told.find(kMissingLibrary), std::string::npos) << told;
}

TEST_F(Installed, ACopyWithoutItsLibraryPlaysAndSaysWhatItLacks) {
    fs::create_directories(root_ / "elsewhere");
    fs::copy_file(prefix_ / "bin/orvessa", root_ / "elsewhere/orvessa");
    fs::permissions(root_ / "elsewhere/orvessa", fs::perms::owner_all);
    const std::string told = PlayAndClose(root_ / "elsewhere/orvessa");
    EXPECT_NE(told.find(kMissingLibrary), std::string::npos) << told;
    // Said once, though the scene asks for the library again and again.
    std::size_t count = 0;
    for (std::size_t at = told.find(kMissingLibrary); at != std::string::npos; at = told.find(kMissingLibrary, at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << told;
}

}  // namespace
