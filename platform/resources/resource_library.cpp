/*
 * Decides which folders may hold resource libraries, finds a library's file there and hands out
 * one module handle per file name. GetResourceLibrary keeps loaded modules in a process-wide map
 * and loads only on a miss. Failures are not cached, so a later request tries again, although the
 * message on stderr appears once per name. The folder list is rebuilt for each search, and its
 * order is the order of preference.
 */
#include "platform/resources/resource_library.h"

#include <dirent.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/win/files.h"

namespace {

// The first mention of a folder fixes its rank. The comparison is by text alone, so a symbolic
// link and its target remain two entries.
void AddFolder(std::vector<std::string>& out, const std::string& path) {
    if (path.empty() || path[0] != '/') return;  // relative entries are ignored, as XDG says
    // One spelling per folder, so that none is searched twice.
    std::string dir = std::filesystem::path(path).lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    for (const auto& d : out)
        if (d == dir) return;
    out.push_back(std::move(dir));
}

std::string Env(const char* name) {
    // Unset and empty variables look the same to the callers, and both lead to the defaults.
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Once per file name: a scene asks for its library again for every item.
void ReportMissingLibrary(const WString& name, WStringView path) {
    static std::mutex lock;
    static auto* reported = new std::set<WString>();
    {
        std::lock_guard<std::mutex> g(lock);
        // The name is recorded before the message is built, and the lock is released before the
        // folders are searched again.
        if (!reported->insert(name).second) return;
    }
    const auto file = FindResourceLibraryFile(path);
    std::string where;
    if (file) {
        where = " (" + *file + " is not a resource library)";
    } else if (!path.empty() && path[0] == u'/') {
        where = " (" + WideToUtf8(path) + " does not exist)";
    } else {
        for (const auto& dir : ResourceLibraryFolders()) where += (where.empty() ? " (looked in " : ", ") + dir;
        where += where.empty() ? " (no folder to look in)" : ")";
    }
    std::fprintf(stderr, "orvessa: cannot load the resource library %s%s; what the scene takes from it is left out\n",
                 WideToUtf8(name).c_str(), where.c_str());
}

}  // namespace

std::vector<std::string> ResourceLibraryFolders(const ResourceLibraryPlaces& places) {
    std::vector<std::string> out;
    const std::string& program = places.program;
    if (!program.empty() && program[0] == '/') {
        const std::string folder = DirectoryOfPath(program);
        AddFolder(out, folder);
#ifdef ORVESSA_DATA_FROM_PROGRAM
        // An installed program keeps its data in the same installation, wherever
        // the installation was moved.
        AddFolder(out, folder + "/" + ORVESSA_DATA_FROM_PROGRAM);
#endif
    }

    std::string dataHome = places.dataHome;
    if (dataHome.empty() && !places.home.empty()) dataHome = places.home + "/.local/share";
    if (!dataHome.empty()) AddFolder(out, dataHome + "/orvessa");

    std::string dirs = places.dataDirs;
    if (dirs.empty()) dirs = "/usr/local/share/:/usr/share/";
    std::size_t start = 0;
    // Empty parts are skipped: "/a::/b" gives "/a" and "/b". After the last part, start becomes
    // size + 1, which ends the loop.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string d = dirs.substr(start, end - start);
        if (!d.empty()) AddFolder(out, d + "/orvessa");
        start = end + 1;
    }
    const std::string root = ORVESSA_BUILD_ROOT;
    // The '/' check keeps a root of "/src/build" from matching a program in "/src/build2".
    if (program.size() > root.size() && program.compare(0, root.size(), root) == 0 && program[root.size()] == '/')
        AddFolder(out, ORVESSA_BUILD_DATA_DIR);
    return out;
}

std::vector<std::string> ResourceLibraryFolders() {
    return ResourceLibraryFolders({ProgramPath(), Env("XDG_DATA_HOME"), Env("HOME"), Env("XDG_DATA_DIRS")});
}

std::optional<std::string> FindResourceLibraryFile(WStringView path) {
    if (path.empty()) return std::nullopt;
    std::string utf8 = WideToUtf8(path);
    // A C string would end at the embedded null, so a different file from the one named would be
    // looked up.
    if (utf8.find('\0') != std::string::npos) return std::nullopt;
    // An absolute path is taken literally, with no fallback to the folders.
    if (utf8[0] == '/') {
        if (PathFileExists(utf8)) return utf8;
        return std::nullopt;
    }
    const std::string name = PathFindFileName(std::string_view(utf8));
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const auto folders = ResourceLibraryFolders();
    for (const auto& dir : folders) {
        std::string candidate = dir + "/" + name;
        if (PathFileExists(candidate)) return candidate;
    }
    // Ignoring case is a second pass over all folders, so an exact match in a later folder beats a
    // near match in an earlier one: for "Lib.dll", "/b/Lib.dll" wins over "/a/LIB.DLL".
    for (const auto& dir : folders) {
        DIR* d = ::opendir(dir.c_str());
        if (!d) continue;
        std::optional<std::string> found;
        while (dirent* e = ::readdir(d)) {
            if (::strcasecmp(e->d_name, name.c_str()) == 0) {
                found = dir + "/" + e->d_name;
                break;
            }
        }
        ::closedir(d);
        if (found) return found;
    }
    return std::nullopt;
}

HMODULE GetResourceLibrary(WStringView path) {
    // Built on first use, thread-safe; never unloaded.
    static std::mutex lock;
    static auto* libraries = new std::map<WString, HMODULE>();
    // The key leaves out the folder, so paths that end in the same file name share the module
    // loaded first. Case still matters here.
    const WString key = PathFindFileName(path);
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = libraries->find(key);
        if (it != libraries->end()) return it->second;
    }
    // Loading happens outside the lock so that it does not hold up other callers. Two threads may
    // then load the same library; emplace keeps the first, and both return that one.
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
    if (!module) {
        ReportMissingLibrary(key, path);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(lock);
    auto [it, inserted] = libraries->emplace(key, module);
    if (!inserted) FreeLibrary(module);  // another caller got there first
    return it->second;
}
