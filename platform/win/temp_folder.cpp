/*
 * Keeps one private temporary directory per process and makes, fills and deletes files in it under
 * names taken from scene data. The path and the owning pid sit in one shared record behind a
 * mutex: TempFolder fills it on first use, RemoveTempFolder empties it. WriteTempFile builds on
 * MakeTempFilePath, which takes the directory from TempFolder and a name from
 * SanitizeTempFileName, then reserves the file on disk. The stored pid lets a forked child tell an
 * inherited path from its own.
 */
#include "platform/win/temp_folder.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win/fd_io.h"
#include "platform/win/files.h"

namespace {

struct Folder {
    std::string path;
    pid_t owner = 0;
};

Folder& State() {
    static Folder f;
    return f;
}
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

// Returning 0 keeps nftw walking, so an entry that cannot be removed does not stop the rest.
int RemoveEntry(const char* p, const struct stat*, int, struct FTW*) {
    ::remove(p);
    return 0;
}

void RemoveAtExit() { RemoveTempFolder(); }

// Longest name we hand to open(): NAME_MAX less room for a "-NNNN" suffix.
constexpr std::size_t kMaxNameBytes = 200;

}  // namespace

const std::string& TempFolder() {
    std::lock_guard<std::mutex> g(Lock());
    Folder& f = State();
    // A forked child makes a folder of its own.
    if (f.path.empty() || f.owner != ::getpid()) {
        f.path.clear();
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = (base && *base == '/') ? base : "/tmp";
        while (tmpl.size() > 1 && tmpl.back() == '/') tmpl.pop_back();
        tmpl += "/orvessa-XXXXXX";
        if (::mkdtemp(tmpl.data())) {  // mode 0700
            f.path = tmpl;
            f.owner = ::getpid();
            static bool registered = false;
            if (!registered) {
                registered = true;
                // The flag and the handler are both inherited across fork, so a child needs no
                // second registration. State() and Lock() were first called above, so their
                // statics are destroyed only after this handler has run.
                std::atexit(RemoveAtExit);
            }
        } else {
            // Every later use retries; the reason is said once.
            static bool reported = false;
            if (!reported) {
                reported = true;
                std::fprintf(stderr, "orvessa: cannot make a private temporary folder %s: %s\n", tmpl.c_str(),
                             std::strerror(errno));
            }
        }
    }
    return f.path;
}

// The depth-first walk empties each directory before removing it, and FTW_PHYS removes a link
// itself instead of following it. Clearing the path makes a second call do nothing and lets
// TempFolder start a new folder.
void RemoveTempFolder() {
    std::lock_guard<std::mutex> g(Lock());
    Folder& f = State();
    // A forked child never removes its parent's folder.
    if (f.path.empty() || f.owner != ::getpid()) return;
    ::nftw(f.path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    f.path.clear();
}

std::string SanitizeTempFileName(WStringView nameFromScene) {
    // Only the last component counts, whichever separator the scene's author used.
    auto pos = nameFromScene.find_last_of(u"\\/");
    WStringView last = pos == WStringView::npos ? nameFromScene : nameFromScene.substr(pos + 1);
    WString kept;
    for (char16_t c : last) {
        if (c < 0x20 || c == 0x7F || c == u':' || c == u'/' || c == u'\\') continue;
        kept.push_back(c);
    }
    // No hidden names, no "." or "..": leading dots and blanks go.
    std::size_t start = 0;
    while (start < kept.size() && (kept[start] == u'.' || kept[start] == u' ')) ++start;
    std::string name = WideToUtf8(WStringView(kept).substr(start));
    while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
    if (name.size() > kMaxNameBytes) {
        // Keep the extension (players pick the decoder by it), cut the stem on a
        // character boundary.
        std::string ext;
        auto dot = name.rfind('.');
        // The 16 bytes include the dot; a longer tail counts as part of the stem.
        if (dot != std::string::npos && name.size() - dot <= 16) ext = name.substr(dot);
        // A 250-byte name ending in ".mp3" is cut at 196, giving 200 bytes with the extension. The
        // loop then steps back while the cut would fall on a UTF-8 continuation byte.
        std::size_t cut = kMaxNameBytes - ext.size();
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name = name.substr(0, cut) + ext;
    }
    if (name.empty()) name = "file";
    return name;
}

std::optional<std::string> MakeTempFilePath(WStringView nameFromScene) {
    const std::string& folder = TempFolder();
    if (folder.empty()) return std::nullopt;
    std::string name = SanitizeTempFileName(nameFromScene);
    std::string stem = name, ext;
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    // For "a.png" the tries are "a.png", "a-2.png", "a-3.png" and so on up to 9999.
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = folder + "/" + (n == 1 ? name : stem + "-" + std::to_string(n) + ext);
        // O_EXCL tests for the name and creates the file in one step, so two callers cannot
        // reserve the same path.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Only a taken name is worth another number; other errors end the search.
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> WriteTempFile(WStringView nameFromScene, const void* data, std::size_t size) {
    auto path = MakeTempFilePath(nameFromScene);
    if (!path) return std::nullopt;
    int fd = ::open(path->c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0 &&
              orv::win::MoveAll(data, size, [fd](char* at, std::size_t left) { return ::write(fd, at, left); });
    // close comes first in the expression so that it runs even after a failed write; its own
    // failure also counts, since a write error may surface only there.
    if (fd >= 0) ok = (::close(fd) == 0) && ok;
    if (!ok) {
        ::unlink(path->c_str());
        return std::nullopt;
    }
    return path;
}

bool DeleteTempFile(const std::string& path) {
    const std::string& folder = TempFolder();
    // The '/' check after the prefix keeps out a sibling whose name merely begins like the
    // folder's. In a forked child TempFolder gives the child's own folder, so the parent's files
    // are refused.
    if (folder.empty() || path.size() <= folder.size() + 1 ||
        path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
        return false;
    std::string rest = path.substr(folder.size() + 1);
    if (rest.find('/') != std::string::npos || rest == "." || rest == "..") return false;
    return ::unlink(path.c_str()) == 0;
}
