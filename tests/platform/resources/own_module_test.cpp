// The program's own module: the resources built into the program, and a
// resource image attached to a copy of the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/resources/attached_image.h"
#include "platform/resources/resources.h"
#include "platform/win/files.h"

extern "C" const BYTE* orv_own_resource_image(std::size_t* size);

namespace fs = std::filesystem;

namespace {

// Width and height from a PNG's IHDR.
std::pair<DWORD, DWORD> PngSize(HRSRC r) {
    auto p = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, r)));
    if (!p || SizeofResource(nullptr, r) < 24 || p[1] != 'P' || p[2] != 'N' || p[3] != 'G') return {0, 0};
    auto be = [&](int at) { return DWORD(p[at] << 24 | p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3]); };
    return {be(16), be(20)};
}

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* f = ::popen(command.c_str(), "r");
    if (!f) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    ::pclose(f);
    return out;
}

TEST(OwnModule, HoldsTheStringsIconAndBuiltInPictures) {
    EXPECT_EQ(LoadStringText(nullptr, 1000), u"Orvessa");
    EXPECT_EQ(LoadStringText(GetModuleHandle(nullptr), 2108), u"Could not load required media.");
    EXPECT_EQ(LoadStringText(nullptr, 2112), u"No preview available");
    EXPECT_EQ(LoadStringText(nullptr, 129), u"Created with Velloquin\n\n ");
    EXPECT_EQ(LoadStringText(nullptr, 2212), u"The screen saver cannot be displayed on this monitor.");
    EXPECT_FALSE(LoadStringText(nullptr, 3).empty());
    // Every error message of the framework's table is present.
    for (UINT id = 2100; id <= 2112; ++id) EXPECT_FALSE(LoadStringText(nullptr, id).empty()) << id;
    for (UINT id = 2200; id <= 2212; ++id) EXPECT_FALSE(LoadStringText(nullptr, id).empty()) << id;

    HRSRC group = FindResource(nullptr, MAKEINTRESOURCE(1), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, group)));
    for (int size : {16, 32, 48}) {
        const int id = LookupIconIdFromDirectoryEx(dir, SizeofResource(nullptr, group), TRUE, size, size, 0);
        HRSRC icon = FindResource(nullptr, MAKEINTRESOURCE(WORD(id)), RT_ICON);
        ASSERT_NE(icon, nullptr) << size;
        EXPECT_EQ(PngSize(icon), std::make_pair(DWORD(size), DWORD(size)));
    }
    EXPECT_EQ(LookupIconIdFromDirectoryEx(dir, 5, TRUE, 32, 32, 0), 0);
    EXPECT_EQ(PngSize(FindResource(nullptr, MAKEINTRESOURCE(5), "DDS")), std::make_pair(512u, 512u));
    EXPECT_EQ(PngSize(FindResource(nullptr, MAKEINTRESOURCE(2), "DDS")), std::make_pair(512u, 512u));
    // The shared library's pictures, for scenes whose library is missing.
    EXPECT_NE(PngSize(FindResource(nullptr, MAKEINTRESOURCE(62), "DDS")).first, 0u);
}

TEST(OwnModule, AnAttachedImageAnswersFirstAndTheBuiltInOneStaysBehindIt) {
    const fs::path exe = fs::temp_directory_path() / ("orv-attached-" + std::to_string(::getpid()));
    auto program = ReadWholeFile(PROBE_PATH);
    auto image = ReadWholeFile(std::string(FIXTURE_DIR) + "/fixture64.dll");
    ASSERT_TRUE(program && image);
    program->insert(program->end(), image->begin(), image->end());
    const auto trailer = MakeAttachedTrailer(image->size());
    program->insert(program->end(), trailer.begin(), trailer.end());
    ASSERT_TRUE(WriteFileAtomically(exe.string(), program->data(), program->size()));

    std::size_t size = 0;
    const BYTE* builtIn = orv_own_resource_image(&size);
    ResetOwnModuleForTesting(builtIn, size, exe.string());
    EXPECT_EQ(LoadStringText(nullptr, 1001), u"second");   // only in the attached image
    EXPECT_EQ(LoadStringText(nullptr, 1000), u"Orvessa");  // in both: the attached one
    EXPECT_EQ(LoadStringText(nullptr, 2112), u"No preview available");  // only built in
    HRSRC scene = FindResource(nullptr, MAKEINTRESOURCE(107), "DDS");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(LockResource(LoadResource(nullptr, scene))),
                          SizeofResource(nullptr, scene)),
              "ZLW v 4.0.0 scene bytes");
    // A trailer whose length does not fit the file is ignored.
    (*program)[program->size() - 1] = 0x7F;
    ASSERT_TRUE(WriteFileAtomically(exe.string(), program->data(), program->size()));
    EXPECT_FALSE(ReadAttachedImage(exe.string()));
    ResetOwnModuleForTesting(builtIn, size, exe.string());
    EXPECT_EQ(LoadStringText(nullptr, 1001), u"");
    ResetOwnModuleForTesting(builtIn, size, "");
    fs::remove(exe);
}

TEST(OwnModule, AttachSceneMakesACopyOfTheProgramThatCarriesTheScene) {
    const fs::path dir = fs::temp_directory_path() / ("orv-attach-tool-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string out = (dir / "player").string(), again = (dir / "player2").string();
    const std::string image = std::string(FIXTURE_DIR) + "/fixture32.dll";
    // The program may carry a built-in scene of its own; the attached one answers first.
    EXPECT_EQ(RunCommand(std::string(PROBE_PATH)).substr(0, 14), "Orvessa\nscene ");
    ASSERT_EQ(std::system((std::string(ATTACH_TOOL_PATH) + " " + PROBE_PATH + " " + image + " " + out).c_str()), 0);
    EXPECT_EQ(RunCommand(out), "Orvessa\nscene 23\n");
    // Attaching to a program that carries an image replaces it.
    ASSERT_EQ(std::system((std::string(ATTACH_TOOL_PATH) + " " + out + " " + image + " " + again).c_str()), 0);
    EXPECT_EQ(fs::file_size(again), fs::file_size(out));
    // Something that is not a resource image is refused.
    EXPECT_NE(std::system((std::string(ATTACH_TOOL_PATH) + " " + PROBE_PATH + " " + PROBE_PATH + " " +
                           (dir / "bad").string() + " 2>/dev/null")
                              .c_str()),
              0);
    EXPECT_FALSE(fs::exists(dir / "bad"));
    fs::remove_all(dir);
}

}  // namespace
