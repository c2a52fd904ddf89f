// The dialogs run in the GTK module; their descriptions and procedures are the program's.
#include "shell/settings/gtk_dialogs.h"

#include "platform/resources/resources.h"
#include "platform/ui/gtk_module.h"
#include "shell/settings/settings_dialogs.h"

namespace {

// A function-local static is built on first use, so the hook does not depend on the initialization
// order of other files. It is empty until a test sets it.
DialogShownHook& ShownHook() {
    static DialogShownHook hook;
    return hook;
}

// The dialog's description from the program's resources; empty when missing.
std::string DialogDescription(int dialogId) {
    HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(WORD(dialogId)), "GTKUI");
    if (!found) return {};
    const void* bytes = LockResource(LoadResource(nullptr, found));
    if (!bytes) return {};
    // The resource is taken by its size, not up to a terminating zero.
    return std::string(static_cast<const char*>(bytes), SizeofResource(nullptr, found));
}

}  // namespace

void SetDialogShownHookForTesting(DialogShownHook hook) { ShownHook() = std::move(hook); }

int RunGtkDialog(int dialogId, DialogProcedure& procedure, GtkWindow* parent, std::uintptr_t ownerXid,
                 const ChildDialogRunner& runChild) {
    const auto run = reinterpret_cast<decltype(&orv_gtk_run_dialog)>(orv::ui::GtkModuleFunction("orv_gtk_run_dialog"));
    if (!run) return -1;
    const std::string description = DialogDescription(dialogId);
    if (description.empty()) return -1;
    // GtkDialogRun holds references, so the description has to stay alive until the modal call
    // returns.
    return run(GtkDialogRun{description, dialogId, procedure, parent, ownerXid, runChild, ShownHook()});
}

int RunSettingsDialogs(std::uintptr_t ownerXid, ScreenSettings& settings) {
    // The function captures itself by reference so that a child dialog can open children of its
    // own. That holds because RunGtkDialog below returns only after the dialogs are done. Every id
    // except IDD_SOUND gets the display procedure, which works on the same settings object as the
    // settings dialog.
    ChildDialogRunner runChild = [&settings, &runChild](int dialogId, GtkWindow* parent) -> int {
        if (dialogId == IDD_SOUND) {
            SoundDialog sound;
            return RunGtkDialog(dialogId, sound, parent, 0, runChild);
        }
        DisplayDialog display(settings);
        return RunGtkDialog(dialogId, display, parent, 0, runChild);
    };
    SettingsDialog dialog(settings);
    return RunGtkDialog(IDD_SETTINGS, dialog, nullptr, ownerXid, runChild);
}
