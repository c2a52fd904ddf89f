// The error box's text, painted with Pango on Cairo.
#include "platform/ui/gtk/gtk_ui.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>

namespace orv::ui::gtk {
namespace {

// Larger sides are refused by PaintTextBox. At the limit a box already takes 16384 * 16384 * 4
// bytes, which is 1 GiB.
constexpr int kMaxSide = 16384;

void SetColor(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Pango expects valid UTF-8, so broken byte sequences are replaced here instead of reaching the
// layout. GLib returns a new string, which is copied and then released with g_free.
std::string ValidUtf8(std::string_view text) {
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

// Measuring and painting both build their layout here, so the same text, width and style wrap into
// the same lines. The caller owns the layout and releases it with g_object_unref; the text must
// already be valid UTF-8.
PangoLayout* MakeLayout(cairo_t* cr, const std::string& text, int width, const TextBoxStyle& style) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(style.font.c_str());
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // Pango counts in 1/1024 pixel, so 200 pixels become 204800. The lower bound of 1 matters
    // because Pango takes a width of -1 as "do not wrap".
    pango_layout_set_width(layout, std::max(width, 1) * PANGO_SCALE);
    // Breaks between words, and inside a word only when it is too long for a line of its own.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, text.data(), int(text.size()));
    return layout;
}

}  // namespace

int MeasureTextHeight(std::string_view utf8, int width, const TextBoxStyle& style) {
    // Nothing is drawn on this surface; one pixel is enough to give the layout a Cairo context to
    // measure with.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = MakeLayout(cr, ValidUtf8(utf8), width, style);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return h;
}

// Width and height are those of the whole box, frame and padding included. When it returns false,
// *out has not been touched.
bool PaintTextBox(std::string_view utf8, int width, int height, const TextBoxStyle& style, Bitmap* out) {
    if (!out || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    SetColor(cr, style.background);
    cairo_paint(cr);

    const int frame = std::max(style.frameWidth, 0);
    if (frame > 0) {
        SetColor(cr, style.frame);
        cairo_rectangle(cr, 0, 0, width, height);
        // With the even-odd rule the area inside both rectangles stays unfilled, which leaves a
        // ring. A box 100 wide with a frame of 2 gets an inner rectangle 96 wide, starting at 2.
        cairo_rectangle(cr, frame, frame, width - 2.0 * frame, height - 2.0 * frame);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
    }

    // A box 200 wide with a frame of 2 and padding of 6 has an inset of 8 and leaves 184 for the
    // text. If nothing is left in either direction, the box is painted without text.
    const int inset = frame + std::max(style.padding, 0);
    const int textWidth = width - 2 * inset;
    const int textHeight = height - 2 * inset;
    if (textWidth > 0 && textHeight > 0) {
        cairo_rectangle(cr, inset, inset, textWidth, textHeight);
        // Text taller than its area is cut off here instead of running over the padding and the
        // frame.
        cairo_clip(cr);
        PangoLayout* layout = MakeLayout(cr, ValidUtf8(utf8), textWidth, style);
        int w = 0, h = 0;
        // The height centres the block vertically: 40 pixels of text in an area of 100 start 30
        // down. Text 140 high starts at -20, so the clip cuts it equally at top and bottom.
        pango_layout_get_pixel_size(layout, &w, &h);
        SetColor(cr, style.text);
        // The layout's width is the box's, so its centre alignment centres each line.
        cairo_move_to(cr, inset, inset + (textHeight - h) / 2);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    cairo_destroy(cr);
    // Cairo may still hold pending drawing; it must be flushed before the pixels are read
    // directly.
    cairo_surface_flush(surface);

    out->width = width;
    out->height = height;
    out->pixels.resize(std::size_t(width) * std::size_t(height));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the row length in bytes and may pad it, while the bitmap's rows are packed, so
    // the copy goes row by row.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        std::memcpy(&out->pixels[std::size_t(y) * std::size_t(width)], data + std::size_t(y) * std::size_t(stride),
                    std::size_t(width) * 4);
    cairo_surface_destroy(surface);
    return true;
}

}  // namespace orv::ui::gtk
