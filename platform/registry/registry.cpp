/*
 * Stores registry keys and values in one GKeyFile settings file, with a key as a group and a value
 * as an encoded text entry. A handle holds just a root number and a group name, so it stays usable
 * when the file is reloaded. Reads and writes take the store's lock, let Current() reload the file
 * if it changed on disk, then go through Encode or Decode. A write changes the copy in memory
 * first and then has Save() replace the file, and a failed save puts the old value back. The
 * classes root holds nothing here: lookups under it find nothing and writes are denied.
 */
#include "platform/registry/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win/fd_io.h"

struct RegistryKey {
    int root;           // 0 classes root, 1 current user
    std::string group;  // the key's group in the settings file; "" for the root
};

namespace {

// The two predefined roots are static objects, so RegCloseKey must not delete them. It recognises
// them by address.
RegistryKey g_classesRoot{0, {}};
RegistryKey g_currentUser{1, {}};

// The group that holds values set on the root itself.
constexpr const char* kRootGroup = "@";

// State shared by the whole process. The lock guards the other fields, and the GKeyFile pointer
// may be used only while it is held, because a reload frees the old object.
struct Store {
    std::mutex lock;
    std::string overridePath;
    // The path that file was loaded from. Save() writes here, so Current() has to run before it
    // under the same lock.
    std::string path;
    GKeyFile* file = nullptr;
    // True when the settings file existed at the last load or save; stamp means something only
    // then.
    bool haveStamp = false;
    struct stat stamp {};
    bool failNextSave = false;
};

Store& S() {
    // Allocated once and never deleted, so calls made while static objects are being destroyed at
    // exit still find a live store.
    static auto* s = new Store();
    return *s;
}

std::string DefaultPath() {
    // Read each time rather than through g_get_user_config_dir, which keeps the
    // first answer for the life of the process.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string dir;
    // A relative XDG_CONFIG_HOME is ignored. For example, "/tmp/c" gives
    // "/tmp/c/orvessa/settings.ini", while "c" falls through to the home directory.
    if (config && *config == '/') dir = config;
    else {
        const char* home = std::getenv("HOME");
        dir = std::string(home && *home ? home : g_get_home_dir()) + "/.config";
    }
    return dir + "/orvessa/settings.ini";
}

// A save by rename gives the file another inode, so the replacement shows even if size and time
// match. The nanoseconds tell apart two writes within one second.
bool SameStamp(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Copies a settings file that does not parse to <path>.damaged (private, like the file)
// and says so once.
void KeepDamagedCopy(const std::string& path, const char* why) {
    gchar* bytes = nullptr;
    gsize length = 0;
    const std::string copy = path + ".damaged";
    // The copy is made again on each call, so it holds the latest damaged contents; the flag below
    // limits just the message. That static flag has no lock of its own and relies on the store's
    // lock held by the caller.
    const bool kept = g_file_get_contents(path.c_str(), &bytes, &length, nullptr) &&
                      g_file_set_contents_full(copy.c_str(), bytes, gssize(length), G_FILE_SET_CONTENTS_CONSISTENT,
                                               0600, nullptr);
    g_free(bytes);
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "orvessa: the settings file %s is damaged (%s); %s, and the defaults are used\n", path.c_str(),
                 why, kept ? ("a copy is kept as " + copy).c_str() : "no copy could be kept");
}

// Brings the in-memory copy up to date with the file (another process, such as
// the settings dialog, may have written it). Called with the lock held.
GKeyFile* Current(Store& s) {
    std::string path = s.overridePath.empty() ? DefaultPath() : s.overridePath;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // The loaded copy is kept if the path is the same and the file is either still absent or has
    // the same stamp. A file that appeared or vanished since then makes exists differ from
    // haveStamp and forces a reload.
    if (s.file && path == s.path && exists == s.haveStamp && (!exists || SameStamp(st, s.stamp))) return s.file;
    if (s.file) g_key_file_free(s.file);
    s.file = g_key_file_new();
    s.path = path;
    s.haveStamp = exists;
    // This stamp was taken before the file is read. If another process replaces the file in
    // between, the next call sees a different stamp and loads again; a stamp taken after reading
    // could hide that change.
    if (exists) s.stamp = st;
    if (exists) {
        GError* error = nullptr;
        if (!g_key_file_load_from_file(s.file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
            // A damaged file reads as empty; it is replaced only by the next write, and a
            // copy beside it keeps what the user had.
            KeepDamagedCopy(path, error ? error->message : "");
            g_error_free(error);
            g_key_file_free(s.file);
            // A failed load may leave partial contents, so an empty object takes its place. The
            // stamp stays, so the damaged file is not parsed again until it changes.
            s.file = g_key_file_new();
        }
    }
    return s.file;
}

bool WriteAll(int fd, const char* p, std::size_t n) {
    return orv::win::MoveAll(p, n, [fd](char* at, std::size_t left) { return ::write(fd, at, left); });
}

// Temporary files are named "<settings file>.tmp-<writer's pid>-XXXXXX", so a
// later save can tell the leftovers of a writer that was killed between
// writing and renaming from the file of a writer at work now.
constexpr const char* kTempTag = "tmp-";

// Signal 0 delivers nothing and just tests whether the process exists. EPERM means it exists under
// another user, so only ESRCH counts as gone. Zero and negative numbers never reach kill(), where
// they would address process groups.
bool ProcessGone(long pid) { return pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH); }

// Removes the temporary files beside the settings file whose writers have
// ended. Also those of the older naming ("<settings file>.XXXXXX", no pid),
// once they are a minute old: no save takes that long.
void RemoveStaleTempFiles(const std::string& path) {
    const std::string dir = path.substr(0, path.rfind('/'));
    const std::string base = path.substr(path.rfind('/') + 1);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // The name must be the settings file's name, a dot and at least one more character, which
        // leaves out the settings file itself.
        if (name.size() <= base.size() + 1 || name.compare(0, base.size() + 1, base + ".") != 0) continue;
        const std::string rest = name.substr(base.size() + 1);   // "tmp-<pid>-XXXXXX", or "XXXXXX"
        bool stale = false;
        if (rest.rfind(kTempTag, 0) == 0) {
            const char* digits = rest.c_str() + std::strlen(kTempTag);
            char* end = nullptr;
            const long pid = std::strtol(digits, &end, 10);
            // For "tmp-123-AbCdEf", strtol reads 123 and stops at "-AbCdEf", which is 7 characters
            // long. A name of another shape is left alone, as is the file of a live process, this
            // one included.
            stale = end != digits && *end == '-' && std::strlen(end) == 7 && ProcessGone(pid);
        } else if (rest.size() == 6 && std::all_of(rest.begin(), rest.end(), [](char c) {
                       return std::isalnum(static_cast<unsigned char>(c)) != 0;
                   })) {
            struct stat st {};
            // Symbolic links are not followed, so a link is not a regular file here and stays.
            stale = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                    now - st.st_mtim.tv_sec > 60;
        }
        if (stale) ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// A temporary file beside the settings file, then a rename: the old file stays
// whole until the new one is complete.
bool Save(Store& s) {
    gsize length = 0;
    gchar* text = g_key_file_to_data(s.file, &length, nullptr);
    if (!text) return false;
    const std::string dir = s.path.substr(0, s.path.rfind('/'));
    g_mkdir_with_parents(dir.c_str(), 0700);
    RemoveStaleTempFiles(s.path);
    std::string tmp = s.path + "." + kTempTag + std::to_string(::getpid()) + "-XXXXXX";
    // mkostemp replaces the X characters inside tmp, so the same string later names the file for
    // rename and unlink. It creates the file readable and writable by its owner alone.
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    bool ok = fd >= 0;
    // The failure asked for by a test: half the text is written, then the save takes the normal
    // error path. The flag is cleared first, so the following save works again.
    if (ok && s.failNextSave) {
        s.failNextSave = false;
        WriteAll(fd, text, length / 2);
        ok = false;
    } else if (ok) {
        // fsync comes before the rename so that the new name does not point to data that has not
        // reached the disk.
        ok = WriteAll(fd, text, length) && ::fsync(fd) == 0;
    }
    // close() runs even after a failed write, and its own error also fails the save.
    if (fd >= 0) ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), s.path.c_str()) == 0;
    if (!ok && fd >= 0) ::unlink(tmp.c_str());
    g_free(text);
    if (ok) {
        struct stat st {};
        // Takes the stamp of the file just written, so the next Current() does not reload this
        // process's own save.
        s.haveStamp = ::stat(s.path.c_str(), &st) == 0;
        s.stamp = st;
    }
    return ok;
}

// Names in the file: bytes that GKeyFile cannot hold in a key or group name
// ('=', '[', ']', '#', '"', control characters, edge blanks, ...) become %XX.
std::string Escape(const std::string& utf8, bool keepSpaces) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::strchr("_-.,()'&+!$", c) != nullptr ||
                     (c == ' ' && keepSpaces && i > 0 && i + 1 < utf8.size());
        // strchr also matches the terminating zero of its string, so a zero byte would otherwise
        // pass as plain.
        if (c == 0) plain = false;
        if (plain) out.push_back(char(c));
        else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string ValueKey(WStringView name) {
    // A value really named "@" is escaped to "%40", so it cannot collide with the default value.
    // The same holds for a sub-key and the root's group.
    if (name.empty()) return "@";  // the default value
    return Escape(WideToUtf8(name), true);
}

// Appends a sub-key path to a group; nothing when a name cannot be one.
std::optional<std::string> JoinPath(const std::string& group, WStringView subKey) {
    std::string out = group;
    std::size_t start = 0;
    while (start <= subKey.size()) {
        std::size_t end = subKey.find(u'\\', start);
        if (end == WStringView::npos) end = subKey.size();
        WStringView part = subKey.substr(start, end - start);
        // Empty parts are dropped, so leading, trailing and doubled backslashes do not matter:
        // "Foo\\\\Bar\\" under "Software" gives "Software\\Foo\\Bar". An empty subKey gives the
        // group itself.
        if (!part.empty()) {
            if (!out.empty()) out.push_back('\\');
            out += Escape(WideToUtf8(part), true);
        }
        start = end + 1;
    }
    return out;
}

const char* GroupName(const std::string& group) { return group.empty() ? kRootGroup : group.c_str(); }

bool KeyExists(GKeyFile* f, const std::string& group) {
    if (group.empty()) return true;
    if (g_key_file_has_group(f, group.c_str())) return true;
    gsize n = 0;
    gchar** groups = g_key_file_get_groups(f, &n);
    bool found = false;
    // A key also exists if just a deeper key has a group: "A\\B" makes "A" exist. The backslash in
    // the prefix keeps "AB" from counting as a child of "A".
    const std::string prefix = group + "\\";
    for (gsize i = 0; i < n && !found; ++i) found = std::strncmp(groups[i], prefix.c_str(), prefix.size()) == 0;
    g_strfreev(groups);
    return found;
}

bool IsHandle(HKEY key) { return key != nullptr; }

// Picks the most readable form that Decode turns back into the same bytes, and falls back to hex.
// The DWORD bytes 01 00 00 00 become "dword:00000001".
std::string Encode(DWORD type, const BYTE* data, DWORD size) {
    char buf[32];
    if (type == REG_DWORD && size == 4) {
        DWORD v = DWORD(data[0]) | (DWORD(data[1]) << 8) | (DWORD(data[2]) << 16) | (DWORD(data[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        return buf;
    }
    if (type == REG_SZ && size >= 2 && size % 2 == 0) {
        WString s;
        for (DWORD i = 0; i + 1 < size; i += 2) s.push_back(char16_t(data[i] | (data[i + 1] << 8)));
        // The text form is used only for a string with exactly one zero, at its end, since Decode
        // adds exactly one. Strings without a terminator or with inner zeros go to hex.
        if (s.back() == 0 && s.find(u'\0') == s.size() - 1) {
            s.pop_back();
            std::string utf8 = WideToUtf8(s);
            // The round trip must give the same string. Text that UTF-8 cannot carry, such as a
            // lone surrogate, is stored as hex instead.
            if (Utf8ToWide(utf8) == s) return "sz:" + utf8;
        }
    }
    std::string out = type == REG_BINARY ? "hex:" : "hex(" + std::to_string(type) + "):";
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", data[i]);
        out += buf;
    }
    return out;
}

// Reads the forms Encode writes and returns false for anything else. On false, type and bytes may
// already be partly filled, so callers must not use them.
bool Decode(const std::string& text, DWORD& type, std::vector<BYTE>& bytes) {
    bytes.clear();
    if (text.rfind("dword:", 0) == 0) {
        const std::string digits = text.substr(6);
        if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        DWORD v = DWORD(std::strtoul(digits.c_str(), nullptr, 16));
        type = REG_DWORD;
        bytes = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
        return true;
    }
    if (text.rfind("sz:", 0) == 0) {
        if (!g_utf8_validate(text.c_str() + 3, -1, nullptr)) return false;
        WString s = Utf8ToWide(text.substr(3));
        type = REG_SZ;
        // Low byte first, then a two-byte terminator: "sz:A" gives 41 00 00 00.
        for (char16_t c : s) bytes.push_back(BYTE(c)), bytes.push_back(BYTE(c >> 8));
        bytes.push_back(0), bytes.push_back(0);
        return true;
    }
    std::size_t at;
    if (text.rfind("hex:", 0) == 0) {
        type = REG_BINARY;
        at = 4;
    } else if (text.rfind("hex(", 0) == 0) {
        std::size_t close = text.find("):");
        // Allows one to ten digits between the brackets, enough for 4294967295. The check below
        // rejects ten-digit numbers above that.
        if (close == std::string::npos || close == 4 || close > 14) return false;
        const std::string n = text.substr(4, close - 4);
        if (n.find_first_not_of("0123456789") != std::string::npos) return false;
        unsigned long long t = std::strtoull(n.c_str(), nullptr, 10);
        if (t > 0xFFFFFFFFull) return false;
        type = DWORD(t);
        at = close + 2;
    } else {
        return false;
    }
    // Reads two hex digits, then a comma if more follows. "0a,0b" gives two bytes, an empty list
    // gives none, and a trailing comma is an error.
    while (at < text.size()) {
        if (text.size() - at < 2 || !g_ascii_isxdigit(text[at]) || !g_ascii_isxdigit(text[at + 1])) return false;
        bytes.push_back(BYTE(g_ascii_xdigit_value(text[at]) * 16 + g_ascii_xdigit_value(text[at + 1])));
        at += 2;
        if (at < text.size() && text[at++] != ',') return false;
        if (at == text.size() && text.back() == ',') return false;
    }
    return true;
}

LSTATUS OpenOrCreate(HKEY key, WStringView subKey, PHKEY result, DWORD* disposition, bool create) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!IsHandle(key)) return ERROR_INVALID_HANDLE;
    // Tested before the path is looked at, so any sub-key of the classes root gives the same
    // answer.
    if (key->root == 0) return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    auto group = JoinPath(key->group, subKey);
    if (!group) return ERROR_INVALID_PARAMETER;
    Store& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    GKeyFile* f = Current(s);
    // Until a first value is saved, creating the same key again reports it as new again. The
    // caller owns the handle returned below and ends it with RegCloseKey.
    const bool exists = KeyExists(f, *group);
    if (!exists && !create) return ERROR_FILE_NOT_FOUND;
    // A new key is written with its first value: creating one alone leaves the
    // file (perhaps a damaged one) as it is.
    if (disposition) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = new RegistryKey{1, *group};
    return ERROR_SUCCESS;
}

}  // namespace

HKEY const HKEY_CLASSES_ROOT = &g_classesRoot;
HKEY const HKEY_CURRENT_USER = &g_currentUser;

LSTATUS RegCreateKeyEx(HKEY key, WStringView subKey, DWORD, void*, DWORD, REGSAM, void*, PHKEY result,
                       DWORD* disposition) {
    return OpenOrCreate(key, subKey, result, disposition, true);
}

LSTATUS RegOpenKeyEx(HKEY key, WStringView subKey, DWORD, REGSAM, PHKEY result) {
    return OpenOrCreate(key, subKey, result, nullptr, false);
}

// With no data pointer it reports the size needed; with too small a buffer it does the same and
// returns ERROR_MORE_DATA. The type is filled in both cases. A value that cannot be decoded counts
// as not found.
LSTATUS RegQueryValueEx(HKEY key, WStringView valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
    if (!IsHandle(key)) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    if (key->root == 0) return ERROR_FILE_NOT_FOUND;
    Store& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    GKeyFile* f = Current(s);
    gchar* text = g_key_file_get_value(f, GroupName(key->group), ValueKey(valueName).c_str(), nullptr);
    if (!text) return ERROR_FILE_NOT_FOUND;
    // get_value gives the raw text; sz: values need their escapes undone.
    std::string raw = text;
    g_free(text);
    if (raw.rfind("sz:", 0) == 0) {
        // Safe to read a second time, as the lock is still held and Current() is not called in
        // between.
        gchar* unescaped = g_key_file_get_string(f, GroupName(key->group), ValueKey(valueName).c_str(), nullptr);
        if (!unescaped) return ERROR_FILE_NOT_FOUND;
        raw = unescaped;
        g_free(unescaped);
    }
    DWORD valueType = 0;
    std::vector<BYTE> bytes;
    if (!Decode(raw, valueType, bytes) || bytes.size() > 0xFFFFFFFFu) return ERROR_FILE_NOT_FOUND;
    if (type) *type = valueType;
    const DWORD needed = DWORD(bytes.size());
    if (!size) return ERROR_SUCCESS;
    if (!data) {
        *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueEx(HKEY key, WStringView valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    if (!IsHandle(key)) return ERROR_INVALID_HANDLE;
    if (key->root == 0) return ERROR_ACCESS_DENIED;
    if (size && !data) return ERROR_INVALID_PARAMETER;
    // Gives Encode a valid pointer when an empty value comes with null data.
    static const BYTE none = 0;
    const std::string encoded = Encode(type, data ? data : &none, size);
    Store& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    GKeyFile* f = Current(s);
    const char* group = GroupName(key->group);
    const std::string name = ValueKey(valueName);
    gchar* old = g_key_file_get_value(f, group, name.c_str(), nullptr);
    if (encoded.rfind("sz:", 0) == 0) g_key_file_set_string(f, group, name.c_str(), encoded.c_str());
    else g_key_file_set_value(f, group, name.c_str(), encoded.c_str());
    // A value written as it already stands leaves the file alone.
    gchar* now = g_key_file_get_value(f, group, name.c_str(), nullptr);
    // Compares the stored texts, not encoded, because set_string adds its own escapes. Without a
    // file on disk the value is saved even if it is equal.
    const bool unchanged = old && now && std::strcmp(old, now) == 0 && s.haveStamp;
    g_free(now);
    // Cleared so that an error from before the save is not reported as its reason.
    errno = 0;
    if (unchanged || Save(s)) {
        g_free(old);
        return ERROR_SUCCESS;
    }
    const int why = errno;
    static bool reported = false;
    if (!reported) {
        reported = true;
        std::fprintf(stderr, "orvessa: the settings cannot be saved to %s%s%s\n", s.path.c_str(), why ? ": " : "",
                     why ? std::strerror(why) : "");
    }
    // Puts memory back to what the file holds, so later reads do not return a value that was never
    // saved. A value that did not exist before is removed.
    if (old) g_key_file_set_value(f, group, name.c_str(), old);
    else g_key_file_remove_key(f, group, name.c_str(), nullptr);
    g_free(old);
    return ERROR_WRITE_FAULT;
}

LSTATUS RegCloseKey(HKEY key) {
    if (!IsHandle(key)) return ERROR_INVALID_HANDLE;
    if (key != HKEY_CLASSES_ROOT && key != HKEY_CURRENT_USER) delete key;
    return ERROR_SUCCESS;
}

std::string RegistryFilePath() {
    Store& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.overridePath.empty() ? DefaultPath() : s.overridePath;
}

// Dropping the loaded copy makes the next access load from the new path. An empty path returns to
// the default one. Open handles stay usable, as they hold only names.
void SetRegistryFileForTesting(const std::string& path) {
    Store& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.overridePath = path;
    if (s.file) g_key_file_free(s.file);
    s.file = nullptr;
    s.path.clear();
    s.haveStamp = false;
}

void FailNextRegistrySaveForTesting() {
    Store& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    // Stays set until a save gets as far as creating its temporary file; writing an unchanged
    // value does not use it up.
    s.failNextSave = true;
}
