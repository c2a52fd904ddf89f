// The settings and dialogs for the saver framework: its adapter and monitor records
// become the dialogs' screen settings and back.
#pragma once

#include <cstdint>

#include "shell/settings/screen_settings.h"

class CSaverFramework;

// The framework's adapters (with the modes of each one's chosen device), its monitors'
// adapters and the best adapter.
ScreenSettings ScreenSettingsFromFramework(CSaverFramework& framework);
// The flags and preferred modes back into the framework's adapter records.
void ApplyScreenSettings(const ScreenSettings& settings, CSaverFramework& framework);

// LoadSettings: the registry's screen settings into the framework's adapter records.
void LoadScreenSettings(CSaverFramework& framework);
void SaveAllScreenSettings(CSaverFramework& framework);

// ShowConfigDialog: the settings dialog, owned by the X11 window ownerXid when it
// exists (0: none). What the dialogs leave in the adapter records is applied to the
// framework. 1 OK, 2 Cancel, -1 when no dialog could be shown (no display).
int ShowSettingsDialog(std::uintptr_t ownerXid, CSaverFramework& framework);
