// Files that a scene names but that are not files to read. The demo scene names its
// music "music.ogg", and a file of that name in the working folder is played in its
// place; a FIFO there (whose opening would wait for a writer for ever), a folder or
// a device must not stop the show: the stored music plays and a key ends the program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/app/x_session.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = ORVESSA_PROGRAM;

TEST(SpecialFilesOnX, InPlaceOfTheMusicTheShowPlaysAndEndsOnAKey) {
    struct Case {
        const char* what;
        void (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"/dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    };
    // OpenAL's null output: the music is opened and played, unheard, as on a machine
    // with a sound device (without one the player never opens it).
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XSession x({"800x600"});
        ASSERT_TRUE(x.ok());
        const fs::path folder = fs::path(x.configFolder()) / "work";
        fs::create_directories(folder);
        c.make(folder / "music.ogg");
        pid_t pid = x.Start({kProgram, "/s"}, "", true, folder.string());
        ASSERT_GT(pid, 0);
        ASSERT_NE(x.FindWindow("Orvessa", 5), 0u);
        // The scene comes (its music starts with it): the demo's sunset, violet sky
        // over dark hills.
        bool scene = false;
        for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !scene && std::chrono::steady_clock::now() < end;) {
            const Screenshot s = x.Shoot(0);
            const std::uint32_t sky = s.At(400, 150), hills = s.At(400, 540);
            scene = s.ok() && int(sky >> 16) > 150 && int(sky >> 16) > int(sky & 0xFF) + 40 && Brightness(hills) > 40 &&
                    Brightness(hills) < 300;
            if (!scene) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(scene);
        x.Xdotool("key space");
        const int code = XSession::WaitExit(pid, 2.0);
        if (code == -1) XSession::Kill(pid);
        EXPECT_EQ(code, 0);
    }
}

}  // namespace
