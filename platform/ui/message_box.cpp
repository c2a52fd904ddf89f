// Message boxes through the GTK module; without it (or without a display) the text goes to
// standard error.
#include "platform/ui/message_box.h"

#include <cstdio>

#include "platform/ui/gtk_module.h"
#include "platform/ui/window.h"

namespace orv::ui {

bool InitGtk() {
    const GtkUiCalls* gtk = GtkUi();
    return gtk && gtk->initGtk();
}

int RunDialogModal(GtkDialog* dialog, std::uintptr_t parentXid) {
    const GtkUiCalls* gtk = GtkUi();
    // GTK_RESPONSE_NONE: no dialog ran.
    return gtk ? gtk->runDialogModal(dialog, parentXid) : -1;
}

int MessageBoxForX11Parent(std::uintptr_t parentXid, WStringView text, WStringView caption, UINT type) {
    const std::string message = WideToUtf8(text);
    const std::string title = WideToUtf8(caption);
    if (!InitGtk()) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
        return 0;
    }
    return GtkUi()->messageBox(parentXid, message.c_str(), title.c_str(), type);
}

int MessageBox(HWND owner, WStringView text, WStringView caption, UINT type) {
    return MessageBoxForX11Parent(X11IdOf(owner), text, caption, type);
}

}  // namespace orv::ui
