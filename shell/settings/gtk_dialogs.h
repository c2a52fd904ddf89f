// The dialogs on GTK 3: each is a GtkBuilder description among the program's
// resources (type "GTKUI", named by the dialog id), whose widgets are named by their
// control ids. Buttons, check boxes, combo boxes and tabs call the dialog procedure;
// closing the window or Escape is Cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/settings/dialog_controls.h"
#include "shell/settings/screen_settings.h"

typedef struct _GtkBuilder GtkBuilder;
typedef struct _GtkWindow GtkWindow;

// Runs a dialog modally, owned by `parent` or else by the X11 window `ownerXid` (0 or
// a window that does not exist: no owner). Child dialogs the procedure asks for come
// from runChild. The dialog's result, -1 when it could not be shown (no display,
// no description).
using ChildDialogRunner = std::function<int(int dialogId, GtkWindow* parent)>;
int RunGtkDialog(int dialogId, DialogProcedure& procedure, GtkWindow* parent, std::uintptr_t ownerXid,
                 const ChildDialogRunner& runChild = {});

// The settings dialog with its display and sound dialogs over these settings; the
// settings dialog's result (1 OK, 2 Cancel, -1 not shown).
int RunSettingsDialogs(std::uintptr_t ownerXid, ScreenSettings& settings);

// Called once each dialog is on screen, with its builder (tests drive the widgets).
using DialogShownHook = std::function<void(int dialogId, GtkBuilder* builder)>;
void SetDialogShownHookForTesting(DialogShownHook hook);

// How a dialog reaches the GTK module (shell/settings/gtk/), which runs it: its GtkBuilder
// description (its id among the program's resources names it), the procedure over its
// controls, its owner (a dialog of ours, else an X11 window, else none), the runner of its
// child dialogs, and the hook called once it shows. The result as RunGtkDialog's.
struct GtkDialogRun {
    const std::string& description;
    int dialogId;
    DialogProcedure& procedure;
    GtkWindow* parent;
    std::uintptr_t ownerXid;
    const ChildDialogRunner& runChild;
    const DialogShownHook& shown;
};
extern "C" int orv_gtk_run_dialog(const GtkDialogRun& run);
