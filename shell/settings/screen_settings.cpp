/*
 * Reads and writes the saver's registry values through small helpers that open the key, move one
 * typed value and close the key again. Per-monitor values sit in numbered subkeys and are tied to
 * an adapter by its stored identifier. Three globals hold what the process last knew: the picture
 * position, the sound values and the all-screens flag. They differ in when they are refreshed, so
 * a change made to the registry from outside shows up in some getters and not in others.
 */
#include "shell/settings/screen_settings.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/registry/registry.h"
#include "platform/win/wide_string.h"

namespace {

// The names of these four keep their double quotes.
const char16_t* const kSoundVolume = u"\"SoundVolume\"";
const char16_t* const kSoundBalance = u"\"SoundBalance\"";
const char16_t* const kMuteSound = u"\"MuteSound\"";
const char16_t* const kPicPos = u"\"PicPos\"";
const char16_t* const kAllScreensSame = u"AllScreensSame";

constexpr int kDefaultPicturePosition = 2;   // fill

// The settings key, or a subkey of it; null when it can be neither opened nor created.
HKEY OpenSettingsKey(const std::string& subKey = {}) {
    // The caller owns the key and must close it. The base path already ends in a backslash, so a
    // subkey name is appended directly.
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, Utf8ToWide(std::string(kSaverSettingsKey) + subKey), 0, nullptr,
                       REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

std::string ScreenSubKey(int monitorIndex) {
    char name[32];
    // Names count from 1: monitor index 0 uses "Screen 1". Callers skip adapters with index -1,
    // which would otherwise end up in "Screen 0".
    std::snprintf(name, sizeof(name), "Screen %d", monitorIndex + 1);
    return name;
}

std::optional<DWORD> QueryDword(HKEY key, const char16_t* name) {
    // Size goes in as the room available and comes back as the bytes stored. A longer value makes
    // the query fail, and a shorter one or another type is turned down by the checks after it.
    DWORD value = 0, type = 0, size = sizeof(value);
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return std::nullopt;
    return value;
}

void SetDword(HKEY key, const char16_t* name, DWORD value) {
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// Reads one value and closes the key; nothing when the key or the value is missing.
std::optional<DWORD> ReadSettingsDword(const char16_t* name) {
    HKEY key = OpenSettingsKey();
    if (!key) return std::nullopt;
    const std::optional<DWORD> value = QueryDword(key, name);
    RegCloseKey(key);
    return value;
}

void WriteSettingsDword(const char16_t* name, DWORD value) {
    HKEY key = OpenSettingsKey();
    if (!key) return;
    SetDword(key, name, value);
    RegCloseKey(key);
}

// Empty until the first read or store, which tells "not read yet" apart from a position of 0.
std::optional<int> g_picturePosition;
// Starts with the SoundValues defaults and serves as the fallback for each value that cannot be
// read.
SoundValues g_lastSound;
bool g_allScreensSame = false;

}  // namespace

void LoadScreenSettings(ScreenSettings& settings) {
    if (const auto same = ReadSettingsDword(kAllScreensSame)) settings.allScreensSame = *same != 0;
    g_allScreensSame = settings.allScreensSame;
    for (ScreenAdapter& a : settings.adapters) {
        if (a.monitorIndex < 0) continue;
        HKEY key = OpenSettingsKey(ScreenSubKey(a.monitorIndex));
        if (!key) continue;
        // If the identifier is missing or malformed it is set to zero, which the test below
        // accepts for whichever adapter drives the monitor.
        GUID stored;
        DWORD type = 0, size = sizeof(stored);
        if (RegQueryValueEx(key, u"Adapter ID", nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) !=
                ERROR_SUCCESS ||
            type != REG_BINARY || size != sizeof(stored))
            stored = GUID();
        if (const auto v = QueryDword(key, u"Leave Black")) a.leaveBlack = *v != 0;
        // A subkey written for another adapter keeps only its leave-black flag.
        if (stored == GUID() || stored == a.deviceId) {
            // Each value is taken on its own, so one that is absent leaves the adapter's current
            // setting in place.
            if (const auto v = QueryDword(key, u"Disable Hardware")) a.disableHardware = *v != 0;
            if (const auto v = QueryDword(key, u"Width")) a.preferredWidth = *v;
            if (const auto v = QueryDword(key, u"Height")) a.preferredHeight = *v;
            if (const auto v = QueryDword(key, u"Format")) a.preferredFormat = *v;
        }
        RegCloseKey(key);
    }
}

void SaveAllScreenSettings(const ScreenSettings& settings) {
    // The flag is remembered before the write, so AllScreensSame() returns it even when the key
    // cannot be opened.
    g_allScreensSame = settings.allScreensSame;
    WriteSettingsDword(kAllScreensSame, settings.allScreensSame ? 1 : 0);
    for (const ScreenAdapter& a : settings.adapters) {
        if (a.monitorIndex < 0) continue;
        HKEY key = OpenSettingsKey(ScreenSubKey(a.monitorIndex));
        if (!key) continue;
        SetDword(key, u"Leave Black", a.leaveBlack ? 1 : 0);
        SetDword(key, u"Disable Hardware", a.disableHardware ? 1 : 0);
        SetDword(key, u"Width", a.preferredWidth);
        SetDword(key, u"Height", a.preferredHeight);
        SetDword(key, u"Format", a.preferredFormat);
        // Ties the mode to this adapter: if another one drives the monitor later,
        // LoadScreenSettings skips these values.
        RegSetValueEx(key, u"Adapter ID", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&a.deviceId),
                      sizeof(a.deviceId));
        RegCloseKey(key);
    }
}

bool AllScreensSame() { return g_allScreensSame; }

int PicturePosition() {
    // The default is cached as well, so a value that appears in the registry later goes unnoticed
    // until the process stores one or the cache is reset.
    if (!g_picturePosition)
        g_picturePosition = int(ReadSettingsDword(kPicPos).value_or(kDefaultPicturePosition));
    return *g_picturePosition;
}

void StorePicturePosition(int mode) {
    g_picturePosition = mode;
    WriteSettingsDword(kPicPos, DWORD(mode));
}

SoundValues ReadSoundValues() {
    HKEY key = OpenSettingsKey();
    if (key) {
        // The volume is passed on as stored, with no limit applied, so callers have to clamp it
        // themselves.
        if (const auto v = QueryDword(key, kSoundVolume)) g_lastSound.volume = *v;
        if (const auto v = QueryDword(key, kSoundBalance)) g_lastSound.balance = *v;
        if (const auto v = QueryDword(key, kMuteSound)) g_lastSound.mute = *v != 0;
        RegCloseKey(key);
    }
    return g_lastSound;
}

// These setters write to the registry alone; g_lastSound picks the new values up at the next
// ReadSoundValues.
void StoreSoundVolume(DWORD volume) { WriteSettingsDword(kSoundVolume, volume); }
void StoreSoundBalance(DWORD balance) { WriteSettingsDword(kSoundBalance, balance); }
void StoreMuteSound(bool mute) { WriteSettingsDword(kMuteSound, mute ? 1 : 0); }

void ResetSettingsCacheForTesting() {
    g_picturePosition.reset();
    g_lastSound = SoundValues();
    g_allScreensSame = false;
}
