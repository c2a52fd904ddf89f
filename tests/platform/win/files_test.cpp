/*
 * Exercises the path and file helpers on real files in the temp directory. Paths are split as
 * plain text, while opening, reading and writing are tried on ordinary files, special files and
 * missing ones. Each test that touches the disk puts the process id in its names, so parallel runs
 * don't collide, and removes its files at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/win/files.h"

namespace fs = std::filesystem;

TEST(Files, FileNamePartOfAPath) {
    struct Case {
        const char16_t* path;
        const char16_t* name;
    };
    // Both separators count, and a path that ends in one has an empty name, not the directory's.
    for (const Case& c : {Case{u"C:\\dir\\sound.mp3", u"sound.mp3"}, Case{u"C:/dir/sound.mp3", u"sound.mp3"},
                          Case{u"sound.mp3", u"sound.mp3"}, Case{u"C:\\dir\\", u""}, Case{u"", u""},
                          Case{u"/usr/share/orvessa/Parvenna.dll", u"Parvenna.dll"}})
        EXPECT_EQ(PathFindFileName(WStringView(c.path)), c.name) << WideToUtf8(c.path);
    EXPECT_EQ(DirectoryOfPath("/a/b/c"), "/a/b");
    // The root keeps its slash, and a bare name lies in the current directory.
    EXPECT_EQ(DirectoryOfPath("/c"), "/");
    EXPECT_EQ(DirectoryOfPath("c"), ".");
}

TEST(Files, OnlyRegularFilesOpen) {
    const fs::path dir = fs::temp_directory_path() / ("orv-special-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path fifo = dir / "fifo", plain = dir / "plain", link = dir / "link-to-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    { std::ofstream(plain, std::ios::binary) << "abc"; }
    fs::create_symlink(fifo, link);
    // The limit is inclusive: three bytes pass a limit of 3, and the same file fails a limit of 2
    // below.
    const int fd = OpenRegularFile(plain.string(), 3);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);   // an ordinary descriptor for the libraries
    ::close(fd);
    // None of these may block or be read; a plain open of the FIFO would wait for a writer.
    for (const fs::path& p : {fifo, link, dir, fs::path("/dev/zero"), fs::path("/dev/null"), dir / "missing"}) {
        // The link is refused for what it leads to, a FIFO, though a link is not itself one.
        EXPECT_EQ(OpenRegularFile(p.string()), -1) << p;
        EXPECT_FALSE(ReadWholeFile(p.string())) << p;
    }
    EXPECT_EQ(OpenRegularFile(plain.string(), 2), -1);   // over the limit
    EXPECT_EQ(OpenRegularFile(""), -1);
    fs::remove_all(dir);
}

TEST(Files, WholeFileReadsKeepTheirLimit) {
    const fs::path p = fs::temp_directory_path() / ("orv-files-" + std::to_string(::getpid()));
    { std::ofstream(p, std::ios::binary) << "0123456789"; }
    EXPECT_TRUE(PathFileExists(p.string()));
    EXPECT_TRUE(PathFileExists(Utf8ToWide(p.string())));
    auto all = ReadWholeFile(p.string());
    ASSERT_TRUE(all);
    EXPECT_EQ(std::string(all->begin(), all->end()), "0123456789");
    EXPECT_TRUE(ReadWholeFile(p.string(), 10));
    // Too long a file gives nothing at all, not its first 9 bytes.
    EXPECT_FALSE(ReadWholeFile(p.string(), 9));
    EXPECT_FALSE(ReadWholeFile("/dev/zero"));  // not a regular file: never read
    EXPECT_FALSE(ReadWholeFile(fs::temp_directory_path().string()));
    EXPECT_FALSE(ReadWholeFile(p.string() + "-missing"));
    EXPECT_FALSE(PathFileExists(p.string() + "-missing"));

    // Replaces the ten bytes already there: the size of 3 below shows that no old tail is left.
    ASSERT_TRUE(WriteFileAtomically(p.string(), "abc", 3));
    EXPECT_EQ(fs::file_size(p), 3u);
    // A missing directory is a reported failure; it is not created.
    EXPECT_FALSE(WriteFileAtomically("/nonexistent-dir/x", "abc", 3));
    fs::remove(p);
}
