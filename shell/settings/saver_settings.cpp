/*
 * Takes a ScreenSettings snapshot of the saver framework's records and carries the editable fields
 * back. Loading, saving and the settings dialog all work on such a snapshot, never on the
 * framework itself. Adapters are matched by position, so their order in the framework must not
 * change between taking a snapshot and applying it.
 */
#include "shell/settings/saver_settings.h"

#include <cstring>

#include "shell/framework/saver_framework.h"
#include "shell/settings/gtk_dialogs.h"

ScreenSettings ScreenSettingsFromFramework(CSaverFramework& framework) {
    ScreenSettings s;
    for (int i = 0; i < framework.adapterCount(); ++i) {
        const AdapterRecord& r = framework.adapter(i);
        ScreenAdapter a;
        // The description is a fixed-size array; strnlen stops at its end if no terminator comes
        // earlier.
        a.description.assign(r.identifier.Description, strnlen(r.identifier.Description, sizeof(r.identifier.Description)));
        a.deviceId = r.identifier.DeviceIdentifier;
        a.monitorIndex = r.monitorIndex;
        a.hasHal = r.hasHal;
        a.halUsable = r.halUsable;
        a.hasSoftware = r.hasSoftware;
        a.softwareUsable = r.softwareUsable;
        a.leaveBlack = r.leaveBlack;
        a.disableHardware = r.disableHardware;
        a.preferredWidth = r.preferredWidth;
        a.preferredHeight = r.preferredHeight;
        a.preferredFormat = DWORD(r.preferredFormat);
        // With no valid chosen device the mode list stays empty, and the display dialog then
        // offers just its automatic entry.
        if (r.chosenDevice >= 0 && size_t(r.chosenDevice) < r.devices.size())
            for (const DisplayModeRecord& m : r.devices[size_t(r.chosenDevice)].modes)
                a.modes.push_back({m.width, m.height, DWORD(m.format)});
        s.adapters.push_back(std::move(a));
    }
    for (int m = 0; m < framework.monitorCount(); ++m) s.monitorAdapters.push_back(framework.monitor(m).adapterIndex);
    s.allScreensSame = AllScreensSame();
    s.bestAdapter = framework.FindBestAdapter();
    // The saver renders on one monitor only; the others stay black.
    s.oneScreenOnly = true;
    return s;
}

void ApplyScreenSettings(const ScreenSettings& settings, CSaverFramework& framework) {
    // Stops at the shorter of the two lists. Only the flags and the preferred mode go back; the
    // other fields are copies for display.
    for (int i = 0; i < framework.adapterCount() && size_t(i) < settings.adapters.size(); ++i) {
        const ScreenAdapter& a = settings.adapters[size_t(i)];
        AdapterRecord& r = framework.adapter(i);
        r.leaveBlack = a.leaveBlack;
        r.disableHardware = a.disableHardware;
        r.preferredWidth = a.preferredWidth;
        r.preferredHeight = a.preferredHeight;
        r.preferredFormat = D3DFORMAT(a.preferredFormat);
    }
}

void LoadScreenSettings(CSaverFramework& framework) {
    ScreenSettings s = ScreenSettingsFromFramework(framework);
    // Values absent from the registry keep what the framework had, because the snapshot starts
    // from its records.
    LoadScreenSettings(s);
    ApplyScreenSettings(s, framework);
}

void SaveAllScreenSettings(CSaverFramework& framework) {
    SaveAllScreenSettings(ScreenSettingsFromFramework(framework));
}

int ShowSettingsDialog(std::uintptr_t ownerXid, CSaverFramework& framework) {
    ScreenSettings s = ScreenSettingsFromFramework(framework);
    const int result = RunSettingsDialogs(ownerXid, s);
    // Applied whatever the result. After Cancel the dialog procedure has already reloaded the
    // snapshot from the registry, so this puts the stored values back into the framework.
    ApplyScreenSettings(s, framework);
    return result;
}
