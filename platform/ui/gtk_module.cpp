/*
 * Finds the GTK module, loads it at most once per process and hands out its calls.
 * GtkModuleFolders gives the candidate folders, LoadModule opens the file in the first one that
 * has it, and Module keeps the handle and call table for GtkUi and GtkModuleFunction. A failure is
 * kept as well, so later calls get null without a new search or a second message.
 */
#include "platform/ui/gtk_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/ui/end_signals.h"
#include "platform/win/files.h"

namespace orv::ui {
namespace {

// Keeps absolute paths only, so the search does not depend on the working directory. Paths are
// normalised before they are compared: "/opt/a/../b/" becomes "/opt/b" and is added once.
void AddFolder(std::vector<std::string>& out, const std::string& path) {
    if (path.empty() || path[0] != '/') return;
    std::string dir = std::filesystem::path(path).lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    for (const auto& d : out)
        if (d == dir) return;
    out.push_back(std::move(dir));
}

void* LoadModule() {
    std::string tried;
    for (const std::string& dir : GtkModuleFolders(ProgramPath())) {
        const std::string file = dir + "/" + kGtkModuleName;
        if (!PathFileExists(file)) {
            tried += (tried.empty() ? "" : ", ") + dir;
            continue;
        }
        // Local: the module's GTK symbols are its own business.
        if (void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
        std::fprintf(stderr, "orvessa: cannot load %s (%s); dialogs and messages go to standard error\n",
                     file.c_str(), dlerror());
        // A file that exists but does not load ends the search; later folders are tried only when
        // the file is absent.
        return nullptr;
    }
    std::fprintf(stderr, "orvessa: no %s (looked in %s); dialogs and messages go to standard error\n",
                 kGtkModuleName, tried.empty() ? "no folder" : tried.c_str());
    return nullptr;
}

}  // namespace

std::vector<std::string> GtkModuleFolders(const std::string& programPath) {
    std::vector<std::string> out;
    if (!programPath.empty() && programPath[0] == '/') {
        AddFolder(out, DirectoryOfPath(programPath) + "/" + ORVESSA_MODULE_FROM_PROGRAM);
        const std::string root = ORVESSA_BUILD_ROOT;
        // The character after the root must be a slash, so a root of "/src/build" accepts
        // "/src/build/app" but not "/src/build2/app".
        if (programPath.size() > root.size() && programPath.compare(0, root.size(), root) == 0 &&
            programPath[root.size()] == '/')
            AddFolder(out, ORVESSA_BUILD_MODULE_DIR);
    }
    AddFolder(out, ORVESSA_INSTALLED_MODULE_DIR);
    return out;
}

namespace {

// The handle can be set while calls is null: the module was opened but gave no call table.
struct LoadedModule {
    void* handle = nullptr;
    const GtkUiCalls* calls = nullptr;
};

// Loaded once; the module learns what it needs of the program before anything else.
const LoadedModule& Module() {
    // Initialising a local static runs once even when several threads arrive together; the others
    // wait for the result.
    static const LoadedModule loaded = [] {
        LoadedModule m;
        m.handle = LoadModule();
        // Static, so that the pointer given to the module stays valid after this function has
        // returned.
        static const GtkModuleHost host{EndSignalFd, EndSignalCount};
        if (const auto entry = m.handle ? reinterpret_cast<decltype(&orv_gtk_ui_calls)>(
                                              dlsym(m.handle, "orv_gtk_ui_calls"))
                                        : nullptr)
            m.calls = entry(&host);
        return m;
    }();
    return loaded;
}

}  // namespace

void* GtkModuleFunction(const char* name) {
    const LoadedModule& m = Module();
    // Testing calls also keeps a null handle away from dlsym, which could otherwise search the
    // program's own global symbols.
    return m.calls ? dlsym(m.handle, name) : nullptr;
}

const GtkUiCalls* GtkUi() { return Module().calls; }

}  // namespace orv::ui
