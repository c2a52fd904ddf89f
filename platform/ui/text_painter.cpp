// The text is painted by the GTK module (Pango on Cairo); without it nothing is painted.
#include "platform/ui/text_painter.h"

#include "platform/ui/gtk_module.h"

namespace orv::ui {

int MeasureTextHeight(std::string_view utf8, int width, const TextBoxStyle& style) {
    const GtkUiCalls* gtk = GtkUi();
    return gtk ? gtk->measureTextHeight(utf8, width, style) : 0;
}

bool PaintTextBox(std::string_view utf8, int width, int height, const TextBoxStyle& style, Bitmap* out) {
    const GtkUiCalls* gtk = GtkUi();
    return gtk && gtk->paintTextBox(utf8, width, height, style, out);
}

bool PaintTextBox(WStringView text, int width, int height, const TextBoxStyle& style, Bitmap* out) {
    return PaintTextBox(WideToUtf8(text), width, height, style, out);
}

}  // namespace orv::ui
