// Inside the GTK module: message boxes, modal dialogs and the error box's text on GTK 3,
// Pango and Cairo. The program reaches them through gtk_module.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/gtk_module.h"

namespace orv::ui::gtk {

// What the program lends the module (its end signals); set by the module's entry.
void SetHost(const GtkModuleHost* host);

bool InitGtk();
int MessageBox(std::uintptr_t parentXid, const char* text, const char* caption, UINT type);
int RunDialogModal(GtkDialog* dialog, std::uintptr_t parentXid);
bool PaintTextBox(std::string_view utf8, int width, int height, const TextBoxStyle& style, Bitmap* out);
int MeasureTextHeight(std::string_view utf8, int width, const TextBoxStyle& style);

}  // namespace orv::ui::gtk
