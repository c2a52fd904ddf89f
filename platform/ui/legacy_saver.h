// The Windows 9x screensaver password hooks and the system's screensaver-running flag.
// Neither exists here: the system answers "not available", so callers keep their code
// paths and tests can put a fake in place of the system.
#pragma once

#include <functional>

#include "platform/win/handles.h"
#include "platform/win/types.h"

namespace orv::ui {

class LegacySaverHooks {
public:
    // The password control panel's verification entry: TRUE when the password was right.
    using VerifyPassword = std::function<BOOL(HWND)>;

    virtual ~LegacySaverHooks() = default;
    // Whether the platform is of the Windows 9x family.
    virtual bool IsWin9xFamily() = 0;
    // "PASSWORD.CPL"'s "VerifyScreenSavePwd"; empty when the library or entry is missing.
    virtual VerifyPassword LoadPasswordVerifier() = 0;
    virtual void FreePasswordVerifier() = 0;
    // "MPR.DLL"'s "PwdChangePasswordA"("SCRSAVE", parent, 0, 0); false when missing.
    virtual bool ChangePassword(HWND parent) = 0;
    // SystemParametersInfo(SPI_SETSCREENSAVERRUNNING); false when the system has no flag.
    virtual bool SetScreenSaverRunning(bool running) = 0;
};

// The hooks of this system (none of them is available); a fake may replace them.
LegacySaverHooks& SystemLegacySaverHooks();
// Null restores the system's hooks.
void SetLegacySaverHooks(LegacySaverHooks* hooks);
LegacySaverHooks& CurrentLegacySaverHooks();

constexpr UINT SPI_SETSCREENSAVERRUNNING = 0x0061;
// The Windows call, for code that makes it as written: FALSE (not available) unless a
// fake answers.
BOOL SystemParametersInfo(UINT action, UINT param, void* value, UINT winIni);

}  // namespace orv::ui
