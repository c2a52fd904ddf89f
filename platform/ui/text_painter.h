// Paints a message into a BGRA bitmap in place of GDI's filled, framed box with
// word-broken, centred text: the saver uploads the bitmap as a texture or copies it
// into a window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"
#include "platform/win/wide_string.h"

namespace orv::ui {

struct TextBoxStyle {
    COLORREF background = RGB(255, 255, 255);   // the system window colour
    COLORREF frame = RGB(0, 0, 0);
    COLORREF text = RGB(0, 0, 0);                // the system window-text colour
    int frameWidth = 1;                          // 0: no frame
    int padding = 4;                             // between the frame and the text
    std::string font = "Sans 10";                // a Pango font description
};

// Pixels top row first, each 32 bits 0xAARRGGBB (B, G, R, A in memory), opaque.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The box is the whole bitmap. Lines break between words (inside a word only when the
// word alone is wider than the box), each line is centred, the block of lines is centred
// vertically and clipped to the box. Text that is not valid UTF-8 (or UTF-16) has its
// bad sequences replaced. False when width or height is not positive or too large.
bool PaintTextBox(std::string_view utf8, int width, int height, const TextBoxStyle& style, Bitmap* out);
bool PaintTextBox(WStringView text, int width, int height, const TextBoxStyle& style, Bitmap* out);

// The height the text needs in lines of the given width (without frame and padding).
int MeasureTextHeight(std::string_view utf8, int width, const TextBoxStyle& style);

}  // namespace orv::ui
