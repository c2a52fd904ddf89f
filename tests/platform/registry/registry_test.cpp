// The current user's registry in its settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/registry/registry.h"

namespace fs = std::filesystem;

namespace {

// Runs the Windows-style registry calls against a settings file on disk and checks both what the
// calls return and what the file then holds. The fixture points the registry at a path in a fresh
// temporary directory before each test and resets it afterwards, because that path is shared by
// every key handle. Tests get a key from Create, write and read through SetDword, ReadDword or the
// raw calls, and close the key at the end. FailNextRegistrySaveForTesting arms a single failure
// that stays pending until a save really happens, which lets tests tell a skipped save from a
// performed one.
const WString kKey = u"Software\\Ferrowyn\\Velloquin\\Screensaver\\";

std::string ReadText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep test processes that run side by side out
        // of each other's directory; remove_all then clears leftovers from an earlier process with
        // the same id.
        dir_ = fs::temp_directory_path() /
               ("orv-reg-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // Neither directory level exists at this point, so the first successful save has to create
        // both. Tests that plant a file themselves call create_directories first.
        file_ = dir_ / "orvessa" / "settings.ini";
        SetRegistryFileForTesting(file_.string());
    }
    void TearDown() override {
        SetRegistryFileForTesting("");
        fs::remove_all(dir_);
    }
    // The caller owns the returned handle and closes it with RegCloseKey. EXPECT_EQ is used
    // because gtest's fatal assertions need a function returning void, so a failure is recorded
    // and the handle is still returned, null if the call did not set it.
    HKEY Create(const WString& path = kKey) {
        HKEY k = nullptr;
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &k, &disposition),
                  ERROR_SUCCESS);
        return k;
    }
    // What the settings code does: a DWORD is taken only with its type and size.
    static std::optional<DWORD> ReadDword(HKEY k, const WString& name) {
        // The size goes in as the buffer's capacity and comes back as the stored length. A
        // three-byte REG_BINARY value fits into the four bytes and the query succeeds, so the type
        // and size tests after it are what turn it into nullopt.
        DWORD type = 0, value = 0, size = sizeof value;
        if (RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
            type != REG_DWORD || size != 4)
            return std::nullopt;
        return value;
    }
    static LONG SetDword(HKEY k, const WString& name, DWORD v) {
        return RegSetValueEx(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    }
    fs::path dir_, file_;
};

TEST_F(RegistryTest, EachTypeRoundTripsThroughTheFile) {
    HKEY k = Create();
    ASSERT_NE(k, nullptr);
    // 40 is 0x28, which the text check at the end of this test expects as eight hex digits, with
    // the quotes of the name written as %22.
    ASSERT_EQ(SetDword(k, u"\"SoundVolume\"", 40), ERROR_SUCCESS);
    // This lies above 2147483647, the largest signed 32-bit number, so formatting or parsing it as
    // signed would not bring it back.
    ASSERT_EQ(SetDword(k, u"AllScreensSame", 4000000000u), ERROR_SUCCESS);
    const BYTE guid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFF};
    HKEY screen = Create(kKey + u"Screen 1");
    ASSERT_EQ(RegSetValueEx(screen, u"Adapter ID", 0, REG_BINARY, guid, 16), ERROR_SUCCESS);
    // Holds characters that could be taken for ini syntax, a line break, a non-ASCII letter and a
    // trailing space that trimming would lose. The value name below has the same traps, including
    // spaces at both ends.
    const WString text = u"a=b [c] ;#\\ \u00e9\n ";
    // The length is in bytes and counts the terminator: 15 UTF-16 units plus one, times two, gives
    // 32.
    ASSERT_EQ(RegSetValueEx(k, u" odd = [name] ", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            DWORD((text.size() + 1) * 2)),
              ERROR_SUCCESS);
    RegCloseKey(screen);
    RegCloseKey(k);

    // Read back by a fresh reader of the same file.
    SetRegistryFileForTesting(file_.string());
    k = nullptr;
    // Opening, unlike creating, fails on a missing key, so success here means the key was found in
    // the file.
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(k, u"\"SoundVolume\""), 40u);
    EXPECT_EQ(ReadDword(k, u"SoundVolume"), std::nullopt);  // the quotes are part of the name
    EXPECT_EQ(ReadDword(k, u"AllScreensSame"), 4000000000u);
    char16_t buf[64] = {};
    DWORD type = 0, size = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(k, u" odd = [name] ", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, (text.size() + 1) * 2);
    // This comparison stops at the first zero unit, so the size check before it is what shows that
    // the terminator was stored too.
    EXPECT_EQ(WString(buf), text);
    HKEY s = nullptr;
    // The key was created by its full path and is opened here relative to its parent; both ways
    // must reach the same key.
    ASSERT_EQ(RegOpenKeyEx(k, u"Screen 1", 0, KEY_READ, &s), ERROR_SUCCESS);
    BYTE got[16] = {};
    // The string query left 32 in size. Without this reset the call would be told that the 16-byte
    // buffer has twice its real room.
    size = 16;
    ASSERT_EQ(RegQueryValueEx(s, u"Adapter ID", nullptr, &type, got, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(0, std::memcmp(got, guid, 16));
    RegCloseKey(s);
    RegCloseKey(k);
    // The file is plain text under the key's group.
    EXPECT_NE(ReadText(file_).find("%22SoundVolume%22=dword:00000028"), std::string::npos) << ReadText(file_);
}

TEST_F(RegistryTest, SizesAndTypesAreReportedAsStored) {
    HKEY k = Create();
    const BYTE three[3] = {1, 2, 3};
    ASSERT_EQ(RegSetValueEx(k, u"\"PicPos\"", 0, REG_BINARY, three, 3), ERROR_SUCCESS);
    // Three characters and the terminator at two bytes each make 8 bytes.
    ASSERT_EQ(RegSetValueEx(k, u"Width", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"800"), 8), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(k, u"Odd", 0, 11, three, 3), ERROR_SUCCESS);  // another type, kept as bytes
    EXPECT_EQ(ReadDword(k, u"\"PicPos\""), std::nullopt);  // wrong type and size: not taken
    EXPECT_EQ(ReadDword(k, u"Width"), std::nullopt);
    DWORD type = 0, size = 0;
    // A null data pointer asks for the type and length only, so a size of 0 going in is no error.
    EXPECT_EQ(RegQueryValueEx(k, u"\"PicPos\"", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    BYTE small[2];
    size = 2;
    // Two bytes cannot take three. The call still reports the needed length, so that a caller can
    // allocate and ask again.
    EXPECT_EQ(RegQueryValueEx(k, u"\"PicPos\"", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 3u);
    BYTE odd[8];
    size = 8;
    EXPECT_EQ(RegQueryValueEx(k, u"Odd", nullptr, &type, odd, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, 11u);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(RegQueryValueEx(k, u"Absent", nullptr, &type, odd, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(k);
}

TEST_F(RegistryTest, ADamagedFileGivesTheDefaultsAndStaysUntilAValueIsWritten) {
    fs::create_directories(file_.parent_path());
    // Combines a group header without its closing bracket, a line before any valid group, and
    // control bytes with others that are not valid UTF-8.
    const std::string damaged = "[Software\\Ferrowyn\ngarbage without a group\n\x01\x02=\xff\xfe\n";
    { std::ofstream(file_, std::ios::binary) << damaged; }
    ::testing::internal::CaptureStderr();
    HKEY k = Create();
    EXPECT_EQ(ReadDword(k, u"\"SoundVolume\""), std::nullopt);
    EXPECT_EQ(ReadText(file_), damaged);  // creating the key wrote nothing
    ASSERT_EQ(SetDword(k, u"\"MuteSound\"", 1), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(k, u"\"MuteSound\""), 1u);
    EXPECT_NE(ReadText(file_), damaged);
    RegCloseKey(k);
    // What the user had is kept beside the new file, private as it was, and said once.
    const fs::path copy = file_.string() + ".damaged";
    EXPECT_EQ(ReadText(copy), damaged);
    // Masking with all permission bits makes this an exact match with 0600, so a single bit for
    // group or others fails it.
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("orvessa: the settings file " + file_.string() + " is damaged"), std::string::npos) << said;
    EXPECT_NE(said.find("kept as " + copy.string()), std::string::npos) << said;
}

TEST_F(RegistryTest, AFailedSaveIsSaidOnceAndKeepsTheOldValue) {
    HKEY k = Create();
    ASSERT_EQ(SetDword(k, u"\"MuteSound\"", 1), ERROR_SUCCESS);
    ::testing::internal::CaptureStderr();
    // The failure is armed anew in each round because one save uses it up. The value 0 differs
    // from the stored 1; an unchanged value would skip the save and succeed.
    for (int i = 0; i < 2; ++i) {
        FailNextRegistrySaveForTesting();
        EXPECT_EQ(SetDword(k, u"\"MuteSound\"", 0), ERROR_WRITE_FAULT);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string line = "orvessa: the settings cannot be saved to " + file_.string();
    EXPECT_NE(said.find(line), std::string::npos) << said;
    // Searching again from one character past the first match finds nothing if the line was
    // printed once. If the line were missing altogether, npos + 1 wraps to 0 and the check before
    // this one reports it.
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << said;
    EXPECT_EQ(ReadDword(k, u"\"MuteSound\""), 1u);
    RegCloseKey(k);
}

TEST_F(RegistryTest, ValuesThatDoNotParseAreAbsent) {
    fs::create_directories(file_.parent_path());
    {
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // Create runs. A has two digits instead of eight, g in B is no hex digit, the number in C
        // does not fit in 32 bits, and D has no type prefix.
        std::ofstream(file_) << "[Software\\Ferrowyn\\Velloquin\\Screensaver]\n"
                                "A=dword:12\nB=hex:0g\nC=hex(99999999999):00\nD=plain\nE=dword:0000000a\n";
    }
    HKEY k = Create();
    for (const char16_t* name : {u"A", u"B", u"C", u"D"}) EXPECT_EQ(ReadDword(k, name), std::nullopt);
    // 0000000a is hexadecimal for 10; a good line is still read when the lines before it are bad.
    EXPECT_EQ(ReadDword(k, u"E"), 10u);
    RegCloseKey(k);
}

TEST_F(RegistryTest, AnInterruptedSaveLeavesTheOldFileWhole) {
    HKEY k = Create();
    ASSERT_EQ(SetDword(k, u"\"SoundVolume\"", 70), ERROR_SUCCESS);
    const std::string before = ReadText(file_);
    FailNextRegistrySaveForTesting();
    EXPECT_EQ(SetDword(k, u"\"SoundVolume\"", 10), ERROR_WRITE_FAULT);
    EXPECT_EQ(ReadText(file_), before);
    EXPECT_EQ(ReadDword(k, u"\"SoundVolume\""), 70u);  // the failed write is not pretended
    // No half-written temporary file is left beside it.
    int files = 0;
    for (auto& e : fs::directory_iterator(file_.parent_path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    // Repeats the value that failed. Had the failed call kept 10 as the current value, this one
    // could pass for unchanged and never reach the file.
    ASSERT_EQ(SetDword(k, u"\"SoundVolume\"", 10), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword(k, u"\"SoundVolume\""), 10u);
    RegCloseKey(k);
}

TEST_F(RegistryTest, ASaveRemovesTheTemporaryFilesOfKilledWriters) {
    HKEY k = Create();
    ASSERT_EQ(SetDword(k, u"A", 1), ERROR_SUCCESS);
    // A child that exits at once supplies a process id that was real and is now gone. It must be
    // reaped with waitpid, since a zombie still counts as an existing process.
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stdio buffers inherited from the parent, so the child
    // neither flushes test output twice nor runs cleanup.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);   // a writer that is gone
    const fs::path folder = file_.parent_path();
    const std::string dead = "settings.ini.tmp-" + std::to_string(child) + "-a1B2c3";
    const std::string alive = "settings.ini.tmp-" + std::to_string(::getpid()) + "-a1B2c3";
    // These names carry no process id, so only the file's age can tell an abandoned one from one
    // in use; the first is backdated below.
    const std::string oldNaming = "settings.ini.Ab3dE9", oldNamingFresh = "settings.ini.Zz9yX8";
    for (const std::string& name : {dead, alive, oldNaming, oldNamingFresh, std::string("settings.ini.bak"),
                                    std::string("other.ini.tmp-1-a1B2c3")})
        std::ofstream(folder / name) << "[half";
    fs::last_write_time(folder / oldNaming, fs::file_time_type::clock::now() - std::chrono::minutes(5));

    // The value has to change from 1 to 2, because the cleanup is part of a save and an equal
    // value is not saved.
    ASSERT_EQ(SetDword(k, u"A", 2), ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(folder / dead));
    EXPECT_FALSE(fs::exists(folder / oldNaming));
    EXPECT_TRUE(fs::exists(folder / alive));            // a writer at work now
    EXPECT_TRUE(fs::exists(folder / oldNamingFresh));   // may be one too
    EXPECT_TRUE(fs::exists(folder / "settings.ini.bak"));
    EXPECT_TRUE(fs::exists(folder / "other.ini.tmp-1-a1B2c3"));
    EXPECT_EQ(ReadDword(k, u"A"), 2u);
    RegCloseKey(k);
}

TEST_F(RegistryTest, OnlyAChangedValueIsSaved) {
    HKEY k = Create();
    const BYTE id[4] = {1, 2, 0, 3};
    const WString text = u"a = [b]\n";
    auto setText = [&] {
        return RegSetValueEx(k, u"T", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             DWORD((text.size() + 1) * 2));
    };
    ASSERT_EQ(SetDword(k, u"Width", 800), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(k, u"Adapter ID", 0, REG_BINARY, id, 4), ERROR_SUCCESS);
    ASSERT_EQ(setText(), ERROR_SUCCESS);
    // Each save replaces the file, so its inode tells whether one happened.
    auto inode = [&] {
        struct stat st {};
        return ::stat(file_.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t saved = inode();
    // The armed failure stays pending through the three unchanged writes below and is spent by the
    // change to 801, which shows that none of the three tried to save.
    FailNextRegistrySaveForTesting();   // a save now would fail the write
    EXPECT_EQ(SetDword(k, u"Width", 800), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueEx(k, u"Adapter ID", 0, REG_BINARY, id, 4), ERROR_SUCCESS);
    EXPECT_EQ(setText(), ERROR_SUCCESS);
    EXPECT_EQ(inode(), saved);
    EXPECT_EQ(SetDword(k, u"Width", 801), ERROR_WRITE_FAULT);   // a change saves
    // 801 is 0x321, stored little-endian as 21 03 00 00, the same four bytes that are written as
    // REG_BINARY next.
    ASSERT_EQ(SetDword(k, u"Width", 801), ERROR_SUCCESS);
    EXPECT_NE(inode(), saved);
    // The same bytes under another type are a change.
    ASSERT_EQ(RegSetValueEx(k, u"Width", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\x21\x03\0\0"), 4),
              ERROR_SUCCESS);
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueEx(k, u"Width", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    // A file removed behind our back is written again.
    fs::remove(file_);
    ASSERT_EQ(SetDword(k, u"Height", 600), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(k, u"Height", 600), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(file_));
    RegCloseKey(k);
}

TEST_F(RegistryTest, KeysThatLinuxDoesNotHaveAreAbsent) {
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", 0, KEY_READ, &k),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(k, nullptr);
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Control Panel\\Desktop", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(RegCreateKeyEx(HKEY_CLASSES_ROOT, u"http", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    EXPECT_FALSE(fs::exists(file_));
    // A parent of an existing key opens; a sibling does not.
    HKEY s = Create(kKey + u"Screen 2");
    ASSERT_EQ(SetDword(s, u"Width", 1024), ERROR_SUCCESS);
    RegCloseKey(s);
    // Only the Screen 2 key was created, yet each leading part of its path counts as a key.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Ferrowyn", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    // Ferrow is a prefix of Ferrowyn as text but not a whole path component, so matching has to
    // stop at a backslash.
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Software\\Ferrow", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, AnotherWriterOfTheFileIsSeen) {
    HKEY k = Create();
    ASSERT_EQ(SetDword(k, u"\"PicPos\"", 1), ERROR_SUCCESS);
    // As the settings dialog running in another process would write it.
    std::string text = ReadText(file_);
    // 14 is the length of "dword:00000001". The replacement is equally long, so the file's size
    // alone cannot reveal the change.
    text.replace(text.find("dword:00000001"), 14, "dword:00000002");
    { std::ofstream(file_.string() + ".new") << text; }
    // The rename swaps the complete new file in at once. The key stays open across it, and the
    // next read must still return the new value.
    fs::rename(file_.string() + ".new", file_);
    EXPECT_EQ(ReadDword(k, u"\"PicPos\""), 2u);
    RegCloseKey(k);
}

TEST(RegistryPath, FollowsXdgConfigHome) {
    SetRegistryFileForTesting("");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied because setenv may invalidate the pointer from getenv. Later, old is only tested for
    // null, which keeps a variable that was unset apart from one that was empty when restoring.
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/orv-config-test", 1);
    EXPECT_EQ(RegistryFilePath(), "/tmp/orv-config-test/orvessa/settings.ini");
    ::setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_NE(RegistryFilePath().find("/.config/orvessa/settings.ini"), std::string::npos);
    if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
