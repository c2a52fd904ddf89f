// The GTK module's dialog runner, which gtk_dialogs.cpp calls by name.
#pragma once

#include <string>

#include "shell/settings/gtk_dialogs.h"

// One dialog to run: its GtkBuilder description (its id among the program's resources
// names it), the procedure over its controls, its owner (a dialog of ours, else an X11
// window, else none), the runner of its child dialogs, and the hook called once it shows.
struct GtkDialogRun {
    const std::string& description;
    int dialogId;
    DialogProcedure& procedure;
    GtkWindow* parent;
    std::uintptr_t ownerXid;
    const ChildDialogRunner& runChild;
    const DialogShownHook& shown;
};

// The dialog's result, -1 when it could not be shown (no display, a bad description).
extern "C" int orv_gtk_run_dialog(const GtkDialogRun& run);
