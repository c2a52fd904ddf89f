// The module's entry for the window layer.
#include "platform/ui/gtk/gtk_ui.h"

extern "C" __attribute__((visibility("default"))) const orv::ui::GtkUiCalls* orv_gtk_ui_calls(
    const orv::ui::GtkModuleHost* host) {
    namespace gtk = orv::ui::gtk;
    // Static, so the returned pointer stays valid after the call. The functions are matched to the
    // members of GtkUiCalls by order alone.
    static const orv::ui::GtkUiCalls calls{gtk::InitGtk, gtk::MessageBox, gtk::RunDialogModal, gtk::PaintTextBox,
                                           gtk::MeasureTextHeight};
    gtk::SetHost(host);
    return &calls;
}
