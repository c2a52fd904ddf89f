#include "platform/resources/resources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/resources/attached_image.h"
#include "platform/resources/resource_library.h"
#include "platform/win/files.h"

// The compiled program resources (resources/, target orv_own_resources) define
// this; a program built without them has an own module with no built-in image.
extern "C" const BYTE* orv_own_resource_image(std::size_t* size) __attribute__((weak));

struct ResourceInfo {
    const PeResourceImage* image;
    PeResourceData data;
};

struct ResourceModule {
    // Searched in order: the first image that holds a resource answers for it.
    std::vector<std::unique_ptr<PeResourceImage>> images;
    std::string file;      // the file a library was read from; empty for the own module
    int references = 0;    // loads not yet freed; the own module is never freed
    std::mutex lock;
    std::map<std::pair<const PeResourceImage*, std::size_t>, std::unique_ptr<ResourceInfo>> handles;
};

namespace {

struct OwnState {
    std::mutex lock;
    std::unique_ptr<ResourceModule> module;
    bool overridden = false;
    const BYTE* builtIn = nullptr;
    std::size_t builtInSize = 0;
    std::string exePath;
    // Modules of earlier test resets stay alive: handles to them may still be held.
    std::vector<std::unique_ptr<ResourceModule>> retired;
};

OwnState& Own() {
    static auto* s = new OwnState();
    return *s;
}

HMODULE OwnModule() {
    OwnState& s = Own();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.module) {
        auto m = std::make_unique<ResourceModule>();
        const std::string exe = s.overridden ? s.exePath : ProgramPath();
        if (!exe.empty())
            if (auto attached = ReadAttachedImage(exe)) {
                auto img = PeResourceImage::FromBytes(std::move(*attached));
                if (img->Valid()) m->images.push_back(std::move(img));
            }
        const BYTE* bytes = s.builtIn;
        std::size_t size = s.builtInSize;
        if (!s.overridden && orv_own_resource_image) bytes = orv_own_resource_image(&size);
        if (bytes && size) {
            auto img = PeResourceImage::FromView({bytes, size});
            if (img->Valid()) m->images.push_back(std::move(img));
        }
        s.module = std::move(m);
    }
    return s.module.get();
}

HMODULE Resolve(HMODULE module) { return module ? module : OwnModule(); }

std::mutex& LibrariesLock() {
    static std::mutex m;
    return m;
}
// Open libraries by the file they were read from, so that repeated loads of one
// file share one copy of its bytes. Unlike Windows, Linux lets a library be
// replaced while it is loaded, and a new file may get a deleted one's inode: the
// size and modification time tell such a file from the one read before.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    time_t seconds;
    long nanoseconds;
    auto operator<=>(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

std::map<FileIdentity, ResourceModule*>& OpenLibraries() {
    static auto* m = new std::map<FileIdentity, ResourceModule*>();
    return *m;
}

}  // namespace

void ResetOwnModuleForTesting(const BYTE* builtIn, std::size_t size, const std::string& exePath) {
    OwnState& s = Own();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.module) s.retired.push_back(std::move(s.module));
    s.overridden = true;
    s.builtIn = builtIn;
    s.builtInSize = size;
    s.exePath = exePath;
}

HMODULE GetModuleHandle(const WCHAR* name) { return name ? nullptr : OwnModule(); }

HMODULE LoadLibraryExW(WStringView path, void* reserved, DWORD flags) {
    auto file = FindResourceLibraryFile(path);
    if (!file) return nullptr;
    struct stat st;
    if (::stat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    const FileIdentity key = IdentityOf(st);
    {
        std::lock_guard<std::mutex> g(LibrariesLock());
        auto it = OpenLibraries().find(key);
        if (it != OpenLibraries().end()) {
            ++it->second->references;
            return it->second;
        }
    }
    auto bytes = ReadWholeFile(*file);
    if (!bytes) return nullptr;
    auto image = PeResourceImage::FromBytes(std::move(*bytes));
    if (!image->Valid()) return nullptr;
    auto module = std::make_unique<ResourceModule>();
    module->images.push_back(std::move(image));
    module->file = *file;
    module->references = 1;
    std::lock_guard<std::mutex> g(LibrariesLock());
    auto [it, inserted] = OpenLibraries().emplace(key, module.get());
    if (!inserted) {
        ++it->second->references;
        return it->second;
    }
    return module.release();
}

BOOL FreeLibrary(HMODULE module) {
    if (!module || module == Own().module.get()) return module ? TRUE : FALSE;
    std::lock_guard<std::mutex> g(LibrariesLock());
    for (auto it = OpenLibraries().begin(); it != OpenLibraries().end(); ++it) {
        if (it->second != module) continue;
        if (--module->references == 0) {
            OpenLibraries().erase(it);
            delete module;
        }
        return TRUE;
    }
    return FALSE;
}

HRSRC FindResourceEx(HMODULE module, const ResourceId& type, const ResourceId& name, WORD language) {
    module = Resolve(module);
    std::lock_guard<std::mutex> g(module->lock);
    for (const auto& image : module->images) {
        auto found = image->Find(type, name, language);
        if (!found) continue;
        auto& slot = module->handles[{image.get(), found->offset}];
        if (!slot) slot = std::make_unique<ResourceInfo>(ResourceInfo{image.get(), *found});
        return slot.get();
    }
    return nullptr;
}

HRSRC FindResource(HMODULE module, const ResourceId& name, const ResourceId& type) {
    return FindResourceEx(module, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (!resource) return nullptr;
    return resource->image->Bytes().data() + resource->data.offset;
}

const void* LockResource(HGLOBAL loaded) { return loaded; }

DWORD SizeofResource(HMODULE module, HRSRC resource) { return resource ? resource->data.size : 0; }

WString LoadStringText(HMODULE module, UINT id) {
    module = Resolve(module);
    for (const auto& image : module->images)
        if (auto s = image->LoadString(id)) return *s;
    return {};
}

int LoadString(HMODULE module, UINT id, WCHAR* buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    WString s = LoadStringText(module, id);
    const std::size_t n = std::min<std::size_t>(s.size(), std::size_t(capacity - 1));
    std::copy_n(s.data(), n, buffer);
    buffer[n] = 0;
    return int(n);
}

int LookupIconIdFromDirectoryEx(const BYTE* directory, DWORD size, BOOL icon, int cx, int cy, UINT flags) {
    if (!directory || size < 6) return 0;
    auto u16 = [&](std::size_t at) { return WORD(directory[at] | (directory[at + 1] << 8)); };
    const WORD type = u16(2), count = u16(4);
    if (type != (icon ? 1 : 2) || (size - 6) / 14 < count) return 0;
    int best = 0;
    long bestScore = 0;
    for (WORD i = 0; i < count; ++i) {
        const std::size_t e = 6 + std::size_t(i) * 14;
        const int w = directory[e] ? directory[e] : 256, h = directory[e + 1] ? directory[e + 1] : 256;
        // Distance in size, then bigger before smaller.
        const long score = std::labs(long(w) - cx) * 2 + std::labs(long(h) - cy) * 2 + (w < cx ? 1 : 0);
        if (best == 0 || score < bestScore) {
            best = u16(e + 12);
            bestScore = score;
        }
    }
    return best;
}
