// The Windows-shaped resource functions and resource libraries by file name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/resources/resource_library.h"
#include "platform/resources/resources.h"
#include "platform/win/files.h"

namespace fs = std::filesystem;

namespace {

// Utf8ToWide must convert this narrow path before LoadLibraryExW gets it; fs::copy_file takes it
// as it stands.
const std::string kFixture64 = std::string(FIXTURE_DIR) + "/fixture64.dll";

std::string Bytes(HMODULE m, HRSRC r) {
    auto p = static_cast<const char*>(LockResource(LoadResource(m, r)));
    return p ? std::string(p, SizeofResource(m, r)) : std::string("<none>");
}

// A scratch folder, removed afterwards, and the environment put back.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run at the same time out of
        // each other's folder.
        dir_ = fs::temp_directory_path() / ("orv-res-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // The value is copied into a string because a later setenv may invalidate the pointer that
        // getenv returned.
        const char* v = std::getenv("XDG_DATA_HOME");
        hadDataHome_ = v != nullptr;
        if (v) oldDataHome_ = v;
    }
    // GoogleTest calls this even after a failed ASSERT has left the test body, so a changed
    // XDG_DATA_HOME does not leak into the next test.
    void TearDown() override {
        if (hadDataHome_) ::setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
        else ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(dir_);
    }
    fs::path dir_;
    // Tells a variable that was not set from one set to an empty string; the first has to be unset
    // again, not set to "".
    bool hadDataHome_ = false;
    std::string oldDataHome_;
};

TEST(ResourceFunctions, FindLoadLockAndSize) {
    HMODULE m = LoadLibraryExW(Utf8ToWide(kFixture64), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(m, nullptr);
    HRSRC r = FindResource(m, MAKEINTRESOURCE(5), "DDS");
    ASSERT_NE(r, nullptr);
    // "five-neutral" has 12 characters, so the size counts the data alone, without a terminator.
    EXPECT_EQ(SizeofResource(m, r), 12u);
    EXPECT_EQ(Bytes(m, r), "five-neutral");
    EXPECT_EQ(FindResource(m, MAKEINTRESOURCE(5), "DDS"), r);  // one handle per resource
    EXPECT_EQ(Bytes(m, FindResource(m, MAKEINTRESOURCE(200), RT_RCDATA)), "rcdata-200");
    // FindResourceEx takes the type before the name, the reverse of FindResource. MAKELANGID(0x07,
    // 0x01) is (1 << 10) | 7 = 0x0407, German, and picks the entry for that language.
    EXPECT_EQ(Bytes(m, FindResourceEx(m, "DDS", MAKEINTRESOURCE(1), MAKELANGID(0x07, 0x01))), "deutsch-1");
    EXPECT_EQ(FindResource(m, MAKEINTRESOURCE(6), "DDS"), nullptr);
    // A failed find can be passed straight on: a null handle gives null data and size 0.
    EXPECT_EQ(LoadResource(m, nullptr), nullptr);
    EXPECT_EQ(SizeofResource(m, nullptr), 0u);
    EXPECT_TRUE(FreeLibrary(m));
}

TEST(ResourceFunctions, LoadStringCopiesIntoTheCallersBuffer) {
    HMODULE m = LoadLibraryExW(Utf8ToWide(kFixture64), nullptr, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
    ASSERT_NE(m, nullptr);
    WCHAR buf[64];
    EXPECT_EQ(LoadString(m, 1000, buf, 64), 7);
    EXPECT_EQ(WString(buf), u"Orvessa");
    // Four units hold "Orv" and the terminator. The result is the 3 characters copied, not the 7
    // of the whole string.
    EXPECT_EQ(LoadString(m, 1000, buf, 4), 3);  // cut to fit, always terminated
    EXPECT_EQ(WString(buf), u"Orv");
    buf[0] = u'x';
    EXPECT_EQ(LoadString(m, 4242, buf, 64), 0);
    // With a size of 0 there is no room even for the terminator, and the result is 0, the same as
    // for an id that does not exist.
    EXPECT_EQ(LoadString(m, 1000, buf, 0), 0);
    EXPECT_EQ(LoadStringText(m, 2108), u"Could not load required media.");
    FreeLibrary(m);
}

// Loads are counted per file. Two loads give one handle with a count of two, so the first free
// leaves the resources readable through b, the second unloads the module, and a third reports
// failure for a handle no longer known.
TEST(ResourceFunctions, LoadsOfOneFileShareAModuleUntilTheLastFree) {
    HMODULE a = LoadLibraryExW(Utf8ToWide(kFixture64), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMODULE b = LoadLibraryExW(Utf8ToWide(kFixture64), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_EQ(Bytes(b, FindResource(b, ResourceId("SPLASH"), "DDS")), "splash-by-name");
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_FALSE(FreeLibrary(b));  // gone
}

TEST(ResourceFunctions, FilesThatAreNotLibrariesDoNotLoad) {
    EXPECT_EQ(LoadLibraryExW(u"/nonexistent/x.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    // This path names a directory, which exists but cannot be loaded as a library.
    EXPECT_EQ(LoadLibraryExW(Utf8ToWide(std::string(FIXTURE_DIR) + "/../"), nullptr, 0), nullptr);
    // /dev/zero opens and never reaches an end, so a loader that read until end of file would not
    // return.
    EXPECT_EQ(LoadLibraryExW(u"/dev/zero", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(LoadLibraryExW(u"", nullptr, 0), nullptr);
}

TEST_F(ScratchTest, AFileRewrittenInPlaceIsReadAgainNotTakenForTheOneLoaded) {
    const fs::path file = dir_ / "Rewritten.dll";
    fs::copy_file(kFixture64, file);
    HMODULE before = LoadLibraryExW(Utf8ToWide(file.string()), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(before, nullptr);
    // The path stays the same while the first module is still loaded, so a match by path alone
    // would wrongly hand back the old module.
    fs::copy_file(std::string(FIXTURE_DIR) + "/fixture32.dll", file, fs::copy_options::overwrite_existing);
    HMODULE after = LoadLibraryExW(Utf8ToWide(file.string()), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(after, before);
    EXPECT_EQ(Bytes(after, FindResource(after, MAKEINTRESOURCE(5), "DDS")), "five-neutral");
    // The old module is kept until after the comparison. Freed earlier, its handle value could be
    // reused for the new one, and the two would look equal.
    FreeLibrary(after);
    FreeLibrary(before);
}

TEST_F(ScratchTest, LibrariesAreFoundByFileNameInTheDataFolders) {
    fs::create_directories(dir_ / "data" / "orvessa");
    fs::copy_file(kFixture64, dir_ / "data" / "orvessa" / "Scratch.dll");
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    // All four spellings come down to one file name: folders are dropped whether written with
    // backslashes or slashes, and letter case is ignored.
    for (const char16_t* path : {u"Scratch.dll", u"C:\\Program Files\\Maker\\Scratch.dll", u"sub/Scratch.dll",
                                 u"SCRATCH.DLL"}) {
        SCOPED_TRACE(WideToUtf8(path));
        auto found = FindResourceLibraryFile(path);
        ASSERT_TRUE(found);
        EXPECT_EQ(fs::path(*found).parent_path(), dir_ / "data" / "orvessa");
    }
    EXPECT_FALSE(FindResourceLibraryFile(u"Missing.dll"));
    // ".." would name an existing folder, so finding that a path exists is not enough to accept
    // it.
    EXPECT_FALSE(FindResourceLibraryFile(u".."));
}

// Copies are added from the last place searched to the first, and each new copy must win at once.
// That proves the order and also that an earlier answer is not remembered. value_or("") turns a
// failed search into a plain mismatch.
TEST_F(ScratchTest, TheProgramsFolderComesFirstThenEachDataFolderInOrder) {
    for (const char* d : {"home/orvessa", "dirs1/orvessa", "dirs2/orvessa"}) fs::create_directories(dir_ / d);
    fs::copy_file(kFixture64, dir_ / "dirs2/orvessa/Ordered.dll");
    ::setenv("XDG_DATA_HOME", (dir_ / "home").c_str(), 1);
    const char* oldDirs = std::getenv("XDG_DATA_DIRS");
    const std::string savedDirs = oldDirs ? oldDirs : "";
    ::setenv("XDG_DATA_DIRS", (dir_ / "dirs1").string().append(":relative:").append((dir_ / "dirs2").string()).c_str(), 1);
    EXPECT_EQ(FindResourceLibraryFile(u"Ordered.dll").value_or(""), (dir_ / "dirs2/orvessa/Ordered.dll").string());
    fs::copy_file(kFixture64, dir_ / "dirs1/orvessa/Ordered.dll");
    EXPECT_EQ(FindResourceLibraryFile(u"Ordered.dll").value_or(""), (dir_ / "dirs1/orvessa/Ordered.dll").string());
    fs::copy_file(kFixture64, dir_ / "home/orvessa/Ordered.dll");
    EXPECT_EQ(FindResourceLibraryFile(u"Ordered.dll").value_or(""), (dir_ / "home/orvessa/Ordered.dll").string());
    // This copy lies outside the scratch folder, so TearDown does not remove it. It has to be
    // deleted here, or later searches for Ordered.dll would find it first.
    const fs::path beside = fs::path(ProgramPath()).parent_path() / "Ordered.dll";
    fs::copy_file(kFixture64, beside);
    EXPECT_EQ(FindResourceLibraryFile(u"Ordered.dll").value_or(""), beside.string());
    fs::remove(beside);
    const auto folders = ResourceLibraryFolders();
    EXPECT_EQ(std::count(folders.begin(), folders.end(), "relative/orvessa"), 0);
    // TearDown restores XDG_DATA_HOME only, so the test puts XDG_DATA_DIRS back itself.
    if (oldDirs) ::setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);
    else ::unsetenv("XDG_DATA_DIRS");
}

TEST_F(ScratchTest, TheCurrentDirectoryIsNeverSearched) {
    fs::copy_file(kFixture64, dir_ / "HereOnly.dll");
    ::setenv("XDG_DATA_HOME", (dir_ / "none").c_str(), 1);
    const auto old = fs::current_path();
    // The file now sits in the current directory, so both the bare name and the "./" form would
    // succeed if that directory were consulted.
    fs::current_path(dir_);
    EXPECT_FALSE(FindResourceLibraryFile(u"HereOnly.dll"));
    EXPECT_FALSE(FindResourceLibraryFile(u"./HereOnly.dll"));
    EXPECT_EQ(LoadLibraryExW(u"HereOnly.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    // Must come before TearDown deletes the folder; otherwise the process would be left in a
    // directory that no longer exists.
    fs::current_path(old);
}

TEST_F(ScratchTest, GetResourceLibraryKeysByFileNameAndRetriesFailures) {
    fs::create_directories(dir_ / "data" / "orvessa");
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    // Not there yet: no module, and the failure is not remembered.
    EXPECT_EQ(GetResourceLibrary(u"D:\\Scenes\\Shared.dll"), nullptr);
    fs::copy_file(kFixture64, dir_ / "data" / "orvessa" / "Shared.dll");
    // The module stays known by its file name after this test. A test that needs a first load
    // should therefore use a name of its own, as the others here do.
    HMODULE byName = GetResourceLibrary(u"Shared.dll");
    ASSERT_NE(byName, nullptr);
    // Another path with the same file name shares the module loaded first.
    EXPECT_EQ(GetResourceLibrary(u"D:\\Scenes\\Shared.dll"), byName);
    EXPECT_EQ(GetResourceLibrary(Utf8ToWide((dir_ / "data" / "orvessa" / "Shared.dll").string())), byName);
    EXPECT_EQ(Bytes(byName, FindResource(byName, MAKEINTRESOURCE(107), "DDS")), "ZLW v 4.0.0 scene bytes");
}

// Passes every place in explicitly, so the result does not depend on the machine. Values after the
// program path are the data home, the home folder and the data folder list. A data home replaces
// the one under the home folder, and an empty list means /usr/local/share and /usr/share.
// Comparing whole vectors checks order and duplicates too.
TEST(ResourceLibraries, FoldersFollowTheProgramsInstallationThenTheDataFolders) {
    struct Case {
        ResourceLibraryPlaces places;
        std::vector<std::string> folders;
    };
    // In the second case /usr/bin leads to /usr/share/orvessa, which the default list would give
    // again; the first position is kept and the repeat dropped. In the third, with neither data
    // home nor home folder, no personal folder appears.
    const Case cases[] = {
        // Installed under a prefix of its own: its share folder comes right after its own.
        {{"/opt/orvessa/bin/orvessa", "", "/home/ann", ""},
         {"/opt/orvessa/bin", "/opt/orvessa/share/orvessa", "/home/ann/.local/share/orvessa",
          "/usr/local/share/orvessa", "/usr/share/orvessa"}},
        // Installed by the system: the system's folder is named once.
        {{"/usr/bin/orvessa", "/data", "/home/ann", ""},
         {"/usr/bin", "/usr/share/orvessa", "/data/orvessa", "/usr/local/share/orvessa"}},
        {{"/usr/bin/orvessa", "", "", "/x/:relative:/y"},
         {"/usr/bin", "/usr/share/orvessa", "/x/orvessa", "/y/orvessa"}},
        // A copy made with attach-scene, anywhere.
        {{"/home/ann/scenes/forest", "", "/home/ann", "/usr/share"},
         {"/home/ann/scenes", "/home/ann/share/orvessa", "/home/ann/.local/share/orvessa", "/usr/share/orvessa"}},
        // Without a program path only the data folders are left.
        {{"", "", "", "/usr/share"}, {"/usr/share/orvessa"}},
        {{"relative/orvessa", "", "", "/usr/share"}, {"/usr/share/orvessa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.places.program);
        EXPECT_EQ(ResourceLibraryFolders(c.places), c.folders);
    }
}

TEST_F(ScratchTest, ALibraryThatCannotBeLoadedIsToldOnceWithWhereItWasSought) {
    fs::create_directories(dir_ / "data" / "orvessa");
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetResourceLibrary(u"C:\\Scenes\\Absent.dll"), nullptr);
    // The message is held back per file name, not per path: both spellings mean Absent.dll, so
    // together they may write one line.
    EXPECT_EQ(GetResourceLibrary(u"Absent.dll"), nullptr);
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("cannot load the resource library Absent.dll"), std::string::npos) << told;
    EXPECT_NE(told.find((dir_ / "data" / "orvessa").string()), std::string::npos) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;

    // A file of that name that is no library is named as such.
    std::ofstream(dir_ / "data" / "orvessa" / "Scribble.dll") << "not a PE image";
    // GoogleTest allows one stderr capture at a time; the first has to be collected before this
    // one starts.
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetResourceLibrary(u"Scribble.dll"), nullptr);
    told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find((dir_ / "data" / "orvessa" / "Scribble.dll").string() + " is not a resource library"),
              std::string::npos)
        << told;
}

TEST(ResourceLibraries, TheBuiltSharedLibraryIsFoundFromTheBuildTree) {
    // The Windows folder plays no part in the search; just Parvenna.dll is looked for in the
    // library folders.
    HMODULE m = GetResourceLibrary(u"C:\\Program Files\\Ferrowyn\\Velloquin\\Parvenna.dll");
    ASSERT_NE(m, nullptr) << "looked in the build tree's data folder for " << PARVENNA_PATH;
    // Every id that the scene classes name as a default.
    for (WORD id : {5, 6, 7, 8, 40, 58, 59, 62, 71, 72, 89, 93, 95, 98, 184, 2016, 68, 69, 70}) {
        SCOPED_TRACE(id);
        HRSRC r = FindResource(m, MAKEINTRESOURCE(id), "DDS");
        ASSERT_NE(r, nullptr);
        EXPECT_GT(SizeofResource(m, r), 16u);
    }
    for (WORD id : {63, 75, 76, 77, 78, 88, 90, 91, 92, 97, 102, 103, 116, 190, 198, 202}) {
        SCOPED_TRACE(id);
        HRSRC r = FindResource(m, MAKEINTRESOURCE(id), RT_RCDATA);
        ASSERT_NE(r, nullptr);
        EXPECT_NE(Bytes(m, r).find("technique"), std::string::npos);
    }
    const std::string png = Bytes(m, FindResource(m, MAKEINTRESOURCE(62), "DDS"));
    // The type "DDS" is a label and does not fix the format. A PNG file begins with the byte 0x89,
    // so its letters start at index 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    const std::string mesh = Bytes(m, FindResource(m, MAKEINTRESOURCE(69), "DDS"));
    // The header of a text .x file is exactly 16 characters: "xof ", "0303", "txt " and "0032".
    EXPECT_EQ(mesh.substr(0, 16), "xof 0303txt 0032");
}

}  // namespace
