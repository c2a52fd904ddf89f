/*
 * Checks and splits paths, and reads and writes whole files through POSIX calls. Reading goes
 * through OpenRegularFile, which tests the file on the open descriptor; ReadWholeFile then asks
 * for the size and fills a buffer of that length. Writing goes to a temporary file that replaces
 * the target only after write, fsync and close have all succeeded. Failures come back as false,
 * -1, an empty optional or an empty string, without a reason.
 */
#include "platform/win/files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/win/fd_io.h"

namespace {

bool WriteAll(int fd, const BYTE* p, std::size_t n) {
    return orv::win::MoveAll(p, n, [fd](char* at, std::size_t left) { return ::write(fd, at, left); });
}

}  // namespace

bool PathFileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool PathFileExists(WStringView path) { return PathFileExists(WideToUtf8(path)); }

bool RegularFileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

WString PathFindFileName(WStringView path) {
    auto pos = path.find_last_of(u"\\/");
    return WString(pos == WStringView::npos ? path : path.substr(pos + 1));
}

std::string PathFindFileName(std::string_view path) {
    auto pos = path.find_last_of("\\/");
    return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string DirectoryOfPath(std::string_view path) {
    auto pos = path.find_last_of('/');
    if (pos == std::string_view::npos) return ".";
    // "/a" gives "/", since cutting at position 0 would leave an empty string.
    if (pos == 0) return "/";
    return std::string(path.substr(0, pos));
}

int OpenRegularFile(const std::string& path, std::size_t maxBytes) {
    if (path.empty()) return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    // Tested on the descriptor, so the file checked is the file opened. The negative test must
    // come before the cast: as an unsigned number -1 is huge, and kNoSizeLimit would still let it
    // pass.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        std::uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return -1;
    }
    // Regular files never block; the libraries that read on get an ordinary descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::optional<std::vector<BYTE>> ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    int fd = OpenRegularFile(path, maxBytes);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<BYTE> bytes(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += std::size_t(r);
    }
    ::close(fd);
    // A file that shrank while we read it gives what was there.
    bytes.resize(got);
    return bytes;
}

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // fsync comes before the rename, so a failure to reach the disk is noticed while the old file
    // is still in place.
    bool ok = WriteAll(fd, static_cast<const BYTE*>(data), size) && ::fsync(fd) == 0;
    // close stands first in the expression so that it runs even when the write failed.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

std::string ProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, std::size_t(n));
}
