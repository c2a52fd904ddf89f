// The saver's settings in the current user's registry: the sound values, the picture
// position and, per monitor, the display settings of the adapter that drives it.
// Every read and write opens (or creates) the settings key anew; a key that cannot be
// opened leaves the defaults, a value of another type or size is not taken.
#pragma once

#include <string>
#include <vector>

#include "platform/win/guid.h"
#include "platform/win/types.h"

inline constexpr const char* kSaverSettingsKey = "Software\\Ferrowyn\\Velloquin\\Screensaver\\";

// A full-screen mode of the adapter's chosen device.
struct ScreenMode {
    UINT width = 0;
    UINT height = 0;
    DWORD format = 0;   // a D3DFORMAT
};

// What the settings and display dialogs need of one adapter.
struct ScreenAdapter {
    std::string description;        // UTF-8
    GUID deviceId;                  // the adapter's device identifier
    int monitorIndex = -1;          // 0-based; -1: drives no monitor
    bool hasHal = false;
    bool halUsable = false;
    bool hasSoftware = false;
    bool softwareUsable = false;
    bool leaveBlack = false;
    bool disableHardware = false;
    UINT preferredWidth = 0;        // 0: automatic
    UINT preferredHeight = 0;
    DWORD preferredFormat = 0;
    std::vector<ScreenMode> modes;  // of the chosen device, in the framework's order
};

struct ScreenSettings {
    std::vector<ScreenAdapter> adapters;
    std::vector<int> monitorAdapters;   // per monitor: its adapter's index, -1 for none
    bool allScreensSame = false;
    bool oneScreenOnly = true;
    int bestAdapter = -1;               // the adapter the saver renders on
};

// "AllScreensSame" and each monitor's "Screen %d" subkey into the records. "Disable
// Hardware" and the mode are taken only when the stored "Adapter ID" is zero or the
// adapter's own; "Leave Black" always.
void LoadScreenSettings(ScreenSettings& settings);
// "AllScreensSame" and, for every adapter that drives a monitor, its "Screen %d" values.
void SaveAllScreenSettings(const ScreenSettings& settings);

// "AllScreensSame" as last loaded or saved; the framework's records do not keep it.
bool AllScreensSame();

// "PicPos": 0 stretch, 1 fit, 2 fill. Read once per process, then kept.
int PicturePosition();
void StorePicturePosition(int mode);

struct SoundValues {
    DWORD volume = 100;   // 0..100
    DWORD balance = 50;   // 0..100; stored only, playback ignores it
    bool mute = false;
};
// The three sound values; one that is absent keeps what this process read last.
SoundValues ReadSoundValues();
void StoreSoundVolume(DWORD volume);
void StoreSoundBalance(DWORD balance);
void StoreMuteSound(bool mute);

// Forgets the cached picture position and the sound values read so far (tests).
void ResetSettingsCacheForTesting();
