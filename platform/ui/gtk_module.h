// The program's GTK code (dialogs, message boxes, the error box's text) is a module of its
// own, loaded when first needed: the modes that only play a scene start without GTK, Pango,
// Cairo and the fifty-odd libraries behind them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/text_painter.h"

typedef struct _GtkDialog GtkDialog;

namespace orv::ui {

// The module's file name.
constexpr const char* kGtkModuleName = "orvessa-gtk.so";

// What the module asks of the program.
struct GtkModuleHost {
    int (*endSignalFd)();
    int (*endSignalCount)();
};

// The module's calls for the window layer; message_box.h and text_painter.h say what they
// do (text in UTF-8 here).
struct GtkUiCalls {
    bool (*initGtk)();
    int (*messageBox)(std::uintptr_t parentXid, const char* text, const char* caption, UINT type);
    int (*runDialogModal)(GtkDialog* dialog, std::uintptr_t parentXid);
    bool (*paintTextBox)(std::string_view utf8, int width, int height, const TextBoxStyle& style, Bitmap* out);
    int (*measureTextHeight)(std::string_view utf8, int width, const TextBoxStyle& style);
};

// The window layer's calls; null when the module cannot be loaded.
const GtkUiCalls* GtkUi();

// A function the module exports, by name. The module is loaded on the first call; null when
// it cannot be (said once on standard error) or has no such function.
void* GtkModuleFunction(const char* name);

// The folders the module is looked for in, in order, for the program at programPath: the
// installation the program belongs to (wherever it was moved), the installation it was
// built for, and the build tree for a program run from there.
std::vector<std::string> GtkModuleFolders(const std::string& programPath);

}  // namespace orv::ui

extern "C" const orv::ui::GtkUiCalls* orv_gtk_ui_calls(const orv::ui::GtkModuleHost* host);
