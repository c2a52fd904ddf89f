// Inside the GTK module: a dialog from its GtkBuilder description, its controls by their
// numeric ids for the dialog procedure.
#include "shell/settings/gtk_dialogs.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/gtk/gtk_ui.h"
#include "platform/ui/message_box.h"

namespace {

// Maps each DialogControls call onto the GTK widget whose builder name is the control's id, and
// passes the widgets' signals to the procedure. An id with no widget, or one of another kind, is
// ignored on writes and reads as empty, false, 0 or -1. The builder, dialog, procedure and
// runChild are borrowed, so they have to outlive this object.
class GtkControls : public DialogControls {
public:
    GtkControls(GtkBuilder* builder, GtkWidget* dialog, DialogProcedure& procedure, const ChildDialogRunner& runChild)
        : builder_(builder), dialog_(dialog), procedure_(procedure), runChild_(runChild) {}

    // Signals that arrive while the procedure itself changes a control are its own
    // doing, not the user's (Windows sends no notification for them either).
    template <typename F>
    void Call(F&& f) {
        // inProcedure_ is above 0 for as long as the procedure runs. When OnInit ticks a check
        // box, for example, "toggled" arrives here with the count at 1 and is dropped. The count
        // also stays up while a child dialog runs its own loop inside OnCommand. Once EndDialog
        // has set ended_, nothing more reaches the procedure.
        if (inProcedure_ > 0 || ended_) return;
        ++inProcedure_;
        f();
        --inProcedure_;
    }
    void Command(int id) {
        Call([&] { procedure_.OnCommand(*this, id); });
    }
    void SelectionChange(int id) {
        Call([&] { procedure_.OnSelectionChange(*this, id); });
    }
    void TabChange(int id) {
        Call([&] { procedure_.OnTabChange(*this, id); });
    }
    // The result the procedure ended with; Cancel when the dialog went away otherwise.
    int Run(std::uintptr_t ownerXid) {
        const int response = orv::ui::gtk::RunDialogModal(GTK_DIALOG(dialog_), ownerXid);
        // A response counts only if EndDialog recorded the same number. One that GTK raises by
        // itself, with ended_ still false, becomes IDCANCEL.
        return ended_ && response == result_ ? result_ : IDCANCEL;
    }

    void SetTitle(const std::string& text) override { gtk_window_set_title(GTK_WINDOW(dialog_), text.c_str()); }
    std::string Text(int id) override {
        GObject* o = Object(id);
        if (GTK_IS_LABEL(o)) return gtk_label_get_text(GTK_LABEL(o));
        // gtk_button_get_label can return null, which a std::string must not be built from.
        if (GTK_IS_BUTTON(o)) return gtk_button_get_label(GTK_BUTTON(o)) ? gtk_button_get_label(GTK_BUTTON(o)) : "";
        return {};
    }
    void SetText(int id, const std::string& text) override {
        GObject* o = Object(id);
        if (GTK_IS_LABEL(o)) gtk_label_set_text(GTK_LABEL(o), text.c_str());
        else if (GTK_IS_BUTTON(o)) gtk_button_set_label(GTK_BUTTON(o), text.c_str());
    }
    void Enable(int id, bool enabled) override {
        if (GtkWidget* w = Widget(id)) gtk_widget_set_sensitive(w, enabled);
    }
    bool Checked(int id) override {
        GObject* o = Object(id);
        // Check boxes and radio buttons both derive from GtkToggleButton, so this one test covers
        // them.
        return GTK_IS_TOGGLE_BUTTON(o) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(o));
    }
    void SetChecked(int id, bool checked) override {
        GObject* o = Object(id);
        if (GTK_IS_TOGGLE_BUTTON(o)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(o), checked);
    }
    void ClearItems(int id) override {
        if (GtkComboBoxText* c = Combo(id)) gtk_combo_box_text_remove_all(c);
        // Cleared together with the rows: entry n of the vector belongs to row n of the combo box.
        itemData_[id].clear();
    }
    void AddItem(int id, const std::string& text, std::intptr_t data) override {
        GtkComboBoxText* c = Combo(id);
        // Without a combo box no data is stored either, which keeps rows and data the same length.
        if (!c) return;
        gtk_combo_box_text_append_text(c, text.c_str());
        itemData_[id].push_back(data);
    }
    void Select(int id, int index) override {
        if (GtkComboBoxText* c = Combo(id)) gtk_combo_box_set_active(GTK_COMBO_BOX(c), index);
    }
    int Selection(int id) override {
        GtkComboBoxText* c = Combo(id);
        return c ? gtk_combo_box_get_active(GTK_COMBO_BOX(c)) : -1;
    }
    std::intptr_t ItemData(int id, int index) override {
        const std::vector<std::intptr_t>& data = itemData_[id];
        return index >= 0 && size_t(index) < data.size() ? data[size_t(index)] : -1;
    }
    void SetRange(int id, int low, int high) override {
        if (GtkRange* r = Range(id)) gtk_range_set_range(r, low, high);
        // The marks depend on both the range and the frequency, and a procedure may set them in
        // either order, so both setters place them again.
        PlaceTicks(id);
    }
    void SetTickFrequency(int id, int frequency) override {
        tickFrequency_[id] = frequency;
        PlaceTicks(id);
    }
    void SetPosition(int id, int position) override {
        if (GtkRange* r = Range(id)) gtk_range_set_value(r, position);
    }
    int Position(int id) override {
        GtkRange* r = Range(id);
        // GtkRange holds a double. Rounding gives the nearest step, so 69.6 reads as 70 where a
        // plain cast would give 69.
        return r ? int(std::lround(gtk_range_get_value(r))) : 0;
    }
    void AddTab(int id, const std::string& text) override {
        GObject* o = Object(id);
        if (!GTK_IS_NOTEBOOK(o)) return;
        // The page is an empty box that only gives the notebook a tab to switch to. It is shown at
        // once because GtkNotebook refuses to switch to a page whose child is hidden.
        GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_widget_show(page);
        gtk_notebook_append_page(GTK_NOTEBOOK(o), page, gtk_label_new(text.c_str()));
    }
    int CurrentTab(int id) override {
        GObject* o = Object(id);
        return GTK_IS_NOTEBOOK(o) ? gtk_notebook_get_current_page(GTK_NOTEBOOK(o)) : -1;
    }
    void ShowInformation(const std::string& caption, const std::string& text) override {
        std::uintptr_t xid = 0;
#ifdef GDK_WINDOWING_X11
        // The id stays 0 when the dialog has no GdkWindow yet or runs on a backend other than X11.
        if (GdkWindow* w = gtk_widget_get_window(dialog_); w && GDK_IS_X11_WINDOW(w)) xid = gdk_x11_window_get_xid(w);
#endif
        orv::ui::gtk::MessageBox(xid, text.c_str(), caption.c_str(), orv::ui::MB_OK | orv::ui::MB_ICONINFORMATION);
    }
    int RunChildDialog(int dialogId) override {
        return runChild_ ? runChild_(dialogId, GTK_WINDOW(dialog_)) : -1;
    }
    void EndDialog(int result) override {
        // Result and flag are set before the response goes out, because Run compares the response
        // with them and Call uses ended_ to shut out later signals.
        result_ = result;
        ended_ = true;
        gtk_dialog_response(GTK_DIALOG(dialog_), result);
    }

private:
    // The builder knows objects by string, so id 1005 is looked up as "1005". The result is null
    // when there is no such object, and the GTK_IS_ checks in the callers turn that into false.
    GObject* Object(int id) { return gtk_builder_get_object(builder_, std::to_string(id).c_str()); }
    GtkWidget* Widget(int id) {
        GObject* o = Object(id);
        return GTK_IS_WIDGET(o) ? GTK_WIDGET(o) : nullptr;
    }
    GtkComboBoxText* Combo(int id) {
        GObject* o = Object(id);
        return GTK_IS_COMBO_BOX_TEXT(o) ? GTK_COMBO_BOX_TEXT(o) : nullptr;
    }
    GtkRange* Range(int id) {
        GObject* o = Object(id);
        return GTK_IS_RANGE(o) ? GTK_RANGE(o) : nullptr;
    }
    void PlaceTicks(int id) {
        GObject* o = Object(id);
        // An id whose frequency was never set gets a 0 entry here and so no marks. The test below
        // also keeps the loop finite, since a step of 0 would never reach the upper end.
        const int frequency = tickFrequency_[id];
        if (!GTK_IS_SCALE(o) || frequency <= 0) return;
        GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(o));
        // Old marks go first, or a second call would add to them. A range of 0 to 100 with
        // frequency 10 gives 11 marks, both ends included.
        gtk_scale_clear_marks(GTK_SCALE(o));
        for (double v = gtk_adjustment_get_lower(adj); v <= gtk_adjustment_get_upper(adj); v += frequency)
            gtk_scale_add_mark(GTK_SCALE(o), v, GTK_POS_RIGHT, nullptr);
    }

    GtkBuilder* builder_;
    GtkWidget* dialog_;
    DialogProcedure& procedure_;
    const ChildDialogRunner& runChild_;
    int inProcedure_ = 0;
    bool ended_ = false;
    int result_ = IDCANCEL;
    std::map<int, std::vector<std::intptr_t>> itemData_;
    std::map<int, int> tickFrequency_;
};

// The user data of one connected signal: which control it came from and whom to tell.
struct Signal {
    GtkControls* controls;
    int id;
};

void OnClicked(GtkWidget*, gpointer data) {
    auto* s = static_cast<Signal*>(data);
    s->controls->Command(s->id);
}
void OnChanged(GtkComboBox*, gpointer data) {
    auto* s = static_cast<Signal*>(data);
    s->controls->SelectionChange(s->id);
}
void OnSwitchPage(GtkNotebook*, GtkWidget*, guint, gpointer data) {
    auto* s = static_cast<Signal*>(data);
    s->controls->TabChange(s->id);
}
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<GtkControls*>(data)->Command(IDCANCEL);
    // TRUE ends the emission, so GTK's default handling of the close button does not run and the
    // procedure alone decides whether the dialog ends.
    return TRUE;
}
// Escape: GtkDialog's close keybinding.
void OnClose(GtkDialog* dialog, gpointer data) {
    // GtkDialog's own "close" handler would go on to send a delete event, and Cancel would then be
    // asked for a second time.
    g_signal_stop_emission_by_name(dialog, "close");
    static_cast<GtkControls*>(data)->Command(IDCANCEL);
}

// Works in two passes: it first collects the objects whose whole name is a positive decimal
// number, then connects each by its kind. "1005" is taken, while "dialog", "12a" and "0" are
// skipped. The signals vector must stay alive and unchanged in size while the handlers are
// connected.
void ConnectControls(GtkBuilder* builder, GtkControls* controls, std::vector<Signal>& signals) {
    GSList* objects = gtk_builder_get_objects(builder);
    std::vector<std::pair<GObject*, int>> named;
    for (GSList* l = objects; l; l = l->next) {
        GObject* o = G_OBJECT(l->data);
        if (!GTK_IS_BUILDABLE(o)) continue;
        const char* name = gtk_buildable_get_name(GTK_BUILDABLE(o));
        char* end = nullptr;
        const long id = name ? std::strtol(name, &end, 10) : 0;
        if (!name || end == name || *end != '\0' || id <= 0) continue;
        named.emplace_back(o, int(id));
    }
    g_slist_free(objects);
    signals.reserve(named.size());   // the signals keep pointers into the vector
    for (auto [o, id] : named) {
        signals.push_back({controls, id});
        Signal* s = &signals.back();
        // Toggle buttons are buttons too, so they have to be tested first. With radio buttons,
        // both the one that goes off and the one that goes on emit "toggled", so one click can
        // bring two commands.
        if (GTK_IS_TOGGLE_BUTTON(o)) g_signal_connect(o, "toggled", G_CALLBACK(OnClicked), s);
        else if (GTK_IS_BUTTON(o)) g_signal_connect(o, "clicked", G_CALLBACK(OnClicked), s);
        else if (GTK_IS_COMBO_BOX(o)) g_signal_connect(o, "changed", G_CALLBACK(OnChanged), s);
        else if (GTK_IS_NOTEBOOK(o)) g_signal_connect_after(o, "switch-page", G_CALLBACK(OnSwitchPage), s);
    }
}

struct ShownCall {
    int dialogId;
    GtkBuilder* builder;
    const DialogShownHook* hook;
};

gboolean CallShownHook(gpointer data) {
    auto* call = static_cast<ShownCall*>(data);
    if (*call->hook) (*call->hook)(call->dialogId, call->builder);
    // Removes the idle source, so the hook runs at most once per dialog.
    return G_SOURCE_REMOVE;
}

}  // namespace

// Builds the dialog, connects its signals, lets the procedure fill it, then runs it modally and
// tears it down. Each failure before that point returns -1 with the builder released. The C name
// and default visibility let the program find the function by name.
extern "C" __attribute__((visibility("default"))) int orv_gtk_run_dialog(const GtkDialogRun& run) {
    const std::string& description = run.description;
    DialogProcedure& procedure = run.procedure;
    GtkWindow* parent = run.parent;
    const ChildDialogRunner& runChild = run.runChild;
    if (!orv::ui::gtk::InitGtk()) return -1;
    if (description.empty()) return -1;
    GtkBuilder* builder = gtk_builder_new();
    GError* error = nullptr;
    if (!gtk_builder_add_from_string(builder, description.data(), description.size(), &error)) {
        g_error_free(error);
        g_object_unref(builder);
        return -1;
    }
    GObject* top = gtk_builder_get_object(builder, "dialog");
    if (!GTK_IS_DIALOG(top)) {
        g_object_unref(builder);
        return -1;
    }
    GtkWidget* dialog = GTK_WIDGET(top);
    // The handlers keep raw pointers to these two locals, so the dialog has to be destroyed before
    // the function returns.
    GtkControls controls(builder, dialog, procedure, runChild);
    std::vector<Signal> signals;
    ConnectControls(builder, &controls, signals);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnDelete), &controls);
    g_signal_connect(dialog, "close", G_CALLBACK(OnClose), &controls);

    if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    // Run through Call so that the signals raised while the controls are filled do not come back
    // as user actions.
    controls.Call([&] { procedure.OnInit(controls); });
    gtk_widget_show_all(dialog);
    ShownCall call{run.dialogId, builder, &run.shown};
    // An idle callback waits for a running main loop, which starts in Run below, so the hook finds
    // the dialog already shown.
    g_idle_add(CallShownHook, &call);
    const int result = controls.Run(parent ? 0 : run.ownerXid);
    // The dialog may end before the idle callback has run. Its data is a local here, so a source
    // left pending would later read a dead stack frame.
    g_source_remove_by_user_data(&call);
    // GTK itself holds a reference to top-level windows, so releasing the builder would not make
    // the dialog go away.
    gtk_widget_destroy(dialog);
    g_object_unref(builder);
    return result;
}
