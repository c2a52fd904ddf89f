#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <vector>

#include "platform/ui/gtk/gtk_ui.h"
#include "platform/ui/message_box.h"

namespace orv::ui::gtk {
namespace {

const GtkModuleHost* g_host = nullptr;

int EndSignalFd() { return g_host ? g_host->endSignalFd() : -1; }
int EndSignalCount() { return g_host ? g_host->endSignalCount() : 0; }

void MakeTransient(GtkWidget* dialog, std::uintptr_t parentXid) {
    if (parentXid == 0) return;
    GdkDisplay* display = gtk_widget_get_display(dialog);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    gtk_widget_realize(dialog);
    // A parent id that names no window must not end the program: GDK's X error handler would.
    gdk_x11_display_error_trap_push(display);
    GdkWindow* parent = gdk_x11_window_foreign_new_for_display(display, Window(parentXid));
    if (parent) {
        gdk_window_set_transient_for(gtk_widget_get_window(dialog), parent);
        g_object_unref(parent);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
}

std::vector<GtkDialog*> g_runningDialogs;   // innermost last

gboolean CancelDialogsOnEndSignal(gint, GIOCondition, gpointer) {
    EndSignalCount();   // empties the pipe
    for (auto it = g_runningDialogs.rbegin(); it != g_runningDialogs.rend(); ++it)
        gtk_dialog_response(*it, GTK_RESPONSE_CANCEL);
    return G_SOURCE_CONTINUE;
}

int ToWindowsAnswer(int response, UINT type) {
    switch (response) {
    case GTK_RESPONSE_OK: return IDOK;
    case GTK_RESPONSE_YES: return IDYES;
    case GTK_RESPONSE_NO: return IDNO;
    case GTK_RESPONSE_CANCEL: return IDCANCEL;
    default: return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
}

}  // namespace

void SetHost(const GtkModuleHost* host) { g_host = host; }

bool InitGtk() {
    static int state = 0;   // 0 not tried, 1 up, -1 no display
    if (state == 0) state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    return state == 1;
}

int RunDialogModal(GtkDialog* dialog, std::uintptr_t parentXid) {
    if (!dialog) return GTK_RESPONSE_NONE;
    MakeTransient(GTK_WIDGET(dialog), parentXid);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // An end signal cancels every modal dialog up to the outermost; after one, no dialog
    // waits for an answer any more.
    if (EndSignalCount() > 0) return GTK_RESPONSE_CANCEL;
    g_runningDialogs.push_back(dialog);
    guint watch = 0;
    if (EndSignalFd() >= 0 && g_runningDialogs.size() == 1)
        watch = g_unix_fd_add(EndSignalFd(), G_IO_IN, CancelDialogsOnEndSignal, nullptr);
    const int response = gtk_dialog_run(dialog);
    if (watch) g_source_remove(watch);
    g_runningDialogs.pop_back();
    // Let the window go away before the caller's own loop takes over again.
    gtk_widget_hide(GTK_WIDGET(dialog));
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return response;
}

int MessageBox(std::uintptr_t parentXid, const char* message, const char* title, UINT type) {
    if (!InitGtk()) return 0;
    GtkMessageType icon = GTK_MESSAGE_OTHER;
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR: icon = GTK_MESSAGE_ERROR; break;
    case MB_ICONQUESTION: icon = GTK_MESSAGE_QUESTION; break;
    case MB_ICONWARNING: icon = GTK_MESSAGE_WARNING; break;
    case MB_ICONINFORMATION: icon = GTK_MESSAGE_INFO; break;
    default: break;
    }
    GtkButtonsType buttons = GTK_BUTTONS_OK;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = GTK_BUTTONS_OK_CANCEL; break;
    case MB_YESNO: buttons = GTK_BUTTONS_YES_NO; break;
    case MB_YESNOCANCEL: buttons = GTK_BUTTONS_NONE; break;
    default: break;
    }
    // The text is shown as it stands: "%s" keeps any % in it from being read as a format.
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, icon, buttons, "%s", message);
    if ((type & MB_TYPEMASK) == MB_YESNOCANCEL)
        gtk_dialog_add_buttons(GTK_DIALOG(box), "_Yes", GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO, "_Cancel",
                               GTK_RESPONSE_CANCEL, nullptr);
    gtk_window_set_title(GTK_WINDOW(box), title);
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    const int response = RunDialogModal(GTK_DIALOG(box), parentXid);
    gtk_widget_destroy(box);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    return ToWindowsAnswer(response, type);
}

}  // namespace orv::ui::gtk
