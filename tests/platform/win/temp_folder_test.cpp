/*
 * Checks the private folder for temporary files: its permissions, the names it accepts,
 * collisions, deletion and removal at exit. Names go through SanitizeTempFileName, and
 * MakeTempFilePath and WriteTempFile turn them into paths in the folder. The folder belongs to one
 * process, so the exit test forks a child that makes and loses its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/win/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Resolves links and dots on both sides, then wants the file directly in the folder, not deeper.
// canonical throws for a path that doesn't exist, so the file must already be there.
bool Inside(const std::string& path) {
    const fs::path folder = fs::canonical(TempFolder());
    const fs::path p = fs::canonical(path);
    return p.parent_path() == folder;
}

TEST(TempFolder, IsPrivate) {
    const std::string& dir = TempFolder();
    ASSERT_FALSE(dir.empty());
    struct stat st;
    // lstat doesn't follow links, so a link to a directory would fail the check below.
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The same string object each time, so references to it can be kept.
    EXPECT_EQ(&TempFolder(), &dir);
}

TEST(TempFolder, NamesFromSceneDataStayInside) {
    struct Case {
        const char16_t* name;
        const char* kept;
    };
    // The name is what follows the last separator of either kind, without leading dots, colons and
    // control characters. If nothing is left, as with "../../", it becomes "file".
    const Case cases[] = {
        {u"..\\..\\x", "x"},
        {u"/etc/passwd", "passwd"},
        {u"C:\\Music\\song.mp3", "song.mp3"},
        {u"..", "file"},
        {u".", "file"},
        {u"", "file"},
        {u"../../", "file"},
        {u".hidden", "hidden"},
        {u"a\u0001b\nc.wav", "abc.wav"},
        {u"x:y.mp3", "xy.mp3"},
        {u"caf\u00e9.ogg", "caf\xc3\xa9.ogg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        EXPECT_EQ(SanitizeTempFileName(c.name), c.kept);
        auto path = MakeTempFilePath(c.name);
        ASSERT_TRUE(path);
        EXPECT_TRUE(Inside(*path)) << *path;
        // Deleting also frees the name, which matters as several cases end up as "file".
        EXPECT_TRUE(DeleteTempFile(*path));
    }
    EXPECT_EQ(SanitizeTempFileName(u"..\\..\\x"), "x");
    EXPECT_EQ(SanitizeTempFileName(u"/etc/passwd"), "passwd");
    // The length of 9 carries the text past its embedded null. The literal is split because \x1f
    // followed by c would be read as one longer escape.
    EXPECT_EQ(SanitizeTempFileName(WString(u"a\0b\x1f" u"c.wav", 9)), "abc.wav");
    EXPECT_EQ(SanitizeTempFileName(u"..."), "file");
    const std::string longName = SanitizeTempFileName(WString(1000, u'n') + u".mp3");
    EXPECT_LE(longName.size(), 200u);
    // Shortening takes from the stem: 1004 characters shrink to 200 at most and keep the
    // extension.
    EXPECT_EQ(longName.substr(longName.size() - 4), ".mp3");
}

TEST(TempFolder, ATakenNameGetsANumberAndNothingIsOverwritten) {
    auto first = WriteTempFile(u"music\\track.mp3", "one", 3);
    auto second = WriteTempFile(u"other\\track.mp3", "two", 3);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(fs::path(*first).filename(), "track.mp3");
    // The number goes before the extension and starts at 2. The differing source directories play
    // no part, since only the file name is kept.
    EXPECT_EQ(fs::path(*second).filename(), "track-2.mp3");
    std::ifstream f(*first);
    std::string text;
    f >> text;
    EXPECT_EQ(text, "one");
    // A link planted under a name is never followed.
    const std::string planted = TempFolder() + "/planted.wav";
    // The link's target doesn't exist, so a write that followed the link would create it.
    ASSERT_EQ(::symlink("/tmp/orv-should-not-exist", planted.c_str()), 0);
    auto p = WriteTempFile(u"planted.wav", "x", 1);
    ASSERT_TRUE(p);
    EXPECT_NE(*p, planted);
    EXPECT_FALSE(fs::exists("/tmp/orv-should-not-exist"));
    EXPECT_TRUE(DeleteTempFile(*first));
    EXPECT_TRUE(DeleteTempFile(*second));
    EXPECT_TRUE(DeleteTempFile(*p));
    // Removes the link itself.
    EXPECT_TRUE(DeleteTempFile(planted));
    EXPECT_FALSE(DeleteTempFile("/etc/passwd"));
    // Starts with the folder's path but leads out of it, so a prefix check alone would not do.
    EXPECT_FALSE(DeleteTempFile(TempFolder() + "/../x"));
}

TEST(TempFolder, IsRemovedWithEverythingInItAtExit) {
    // A child process makes its own folder with files and a subfolder, then exits.
    int pipefd[2];
    ASSERT_EQ(::pipe(pipefd), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipefd[0]);
        RemoveTempFolder();  // not the parent's folder: a child never removes it
        auto p = WriteTempFile(u"a.wav", "x", 1);
        fs::create_directory(TempFolder() + "/sub");
        std::ofstream(TempFolder() + "/sub/b") << "y";
        // The newline marks the end of the path; the parent cuts it off with n - 1.
        const std::string dir = TempFolder() + "\n";
        // _exit skips the exit handlers, and status 3 fails the parent's check.
        if (!p || ::write(pipefd[1], dir.data(), dir.size()) < 0) ::_exit(3);
        ::close(pipefd[1]);
        std::exit(0);  // runs the exit handlers
    }
    ::close(pipefd[1]);
    char buf[512] = {};
    // Waits for the child's path. With the parent's write end closed, a child that dies early
    // gives 0 here, not an endless wait.
    ssize_t n = ::read(pipefd[0], buf, sizeof buf - 1);
    ::close(pipefd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_GT(n, 1);
    const std::string childDir(buf, std::size_t(n - 1));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(childDir, TempFolder());
    // Checked after waitpid, when the child's exit handlers have finished.
    EXPECT_FALSE(fs::exists(childDir));
    EXPECT_TRUE(fs::exists(TempFolder()));
}

}  // namespace
