/*
 * Answers the password and screensaver-running hooks with "not available" unless a replacement has
 * been set. SystemParametersInfo goes through CurrentLegacySaverHooks, so it follows the
 * replacement too.
 */
#include "platform/ui/legacy_saver.h"

namespace orv::ui {
namespace {

class AbsentHooks final : public LegacySaverHooks {
public:
    bool IsWin9xFamily() override { return false; }
    VerifyPassword LoadPasswordVerifier() override { return {}; }
    void FreePasswordVerifier() override {}
    bool ChangePassword(HWND) override { return false; }
    bool SetScreenSaverRunning(bool) override { return false; }
};

LegacySaverHooks* g_current = nullptr;

}  // namespace

LegacySaverHooks& SystemLegacySaverHooks() {
    static AbsentHooks hooks;
    return hooks;
}

// Only the pointer is kept: the caller still owns the object and must reset this before destroying
// it.
void SetLegacySaverHooks(LegacySaverHooks* hooks) { g_current = hooks; }

LegacySaverHooks& CurrentLegacySaverHooks() { return g_current ? *g_current : SystemLegacySaverHooks(); }

BOOL SystemParametersInfo(UINT action, UINT param, void*, UINT) {
    // Any nonzero param means "running"; other actions fail without reaching the hooks.
    if (action == SPI_SETSCREENSAVERRUNNING)
        return CurrentLegacySaverHooks().SetScreenSaverRunning(param != 0) ? TRUE : FALSE;
    return FALSE;
}

}  // namespace orv::ui
