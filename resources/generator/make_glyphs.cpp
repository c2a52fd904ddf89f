// Draws the shared library's glyph pictures at build time: one multi-frame picture a
// letter (a warm letter, then the same letter flaring white), each stored as a frame
// list (delays, then the frames as embedded PNG records) as the library keeps
// animated pictures.
//   make_glyphs <output folder>
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 48, kHeight = 64;
constexpr char kLetters[] = "ORVESA";

void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back((unsigned char)(v >> (8 * i)));
}

// The stream's wide string: a marker, a one-byte length, UTF-16LE code units.
void PutWide(std::vector<unsigned char>& out, const std::string& ascii) {
    out.insert(out.end(), {0xFF, 0xFE, 0xFF, (unsigned char)ascii.size()});
    for (char c : ascii) out.insert(out.end(), {(unsigned char)c, 0});
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<unsigned char>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::vector<unsigned char> GlyphPng(char letter, bool flare) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 54);
    const char text[2] = {letter, 0};
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    const double x = (kWidth - e.width) / 2 - e.x_bearing, y = (kHeight - e.height) / 2 - e.y_bearing;
    // A soft glow: the letter stroked wide and faint, then narrower and brighter.
    for (int i = 3; i >= 1; --i) {
        cairo_move_to(cr, x, y);
        cairo_text_path(cr, text);
        cairo_set_line_width(cr, 3.0 * i);
        cairo_set_source_rgba(cr, 1.0, flare ? 0.9 : 0.55, flare ? 0.6 : 0.1, 0.18);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, text);
    if (flare)
        cairo_set_source_rgb(cr, 1.0, 1.0, 0.95);
    else
        cairo_set_source_rgb(cr, 1.0, 0.8, 0.3);
    cairo_fill(cr);
    std::vector<unsigned char> png;
    cairo_surface_write_to_png_stream(s, Append, &png);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_glyphs <output folder>\n");
        return 2;
    }
    for (const char* c = kLetters; *c; ++c) {
        std::vector<unsigned char> list;
        const float delays[2] = {0.9f, 0.15f};
        Put32(list, 2);
        for (float d : delays) {
            std::uint32_t bits;
            static_assert(sizeof bits == sizeof d);
            __builtin_memcpy(&bits, &d, 4);
            Put32(list, bits);
        }
        Put32(list, 2);
        for (int frame = 0; frame < 2; ++frame) {
            const std::vector<unsigned char> png = GlyphPng(*c, frame == 1);
            Put32(list, 0);       // no library id: the picture is here
            PutWide(list, "");    // nor a library name
            Put32(list, std::uint32_t(png.size()));
            list.insert(list.end(), png.begin(), png.end());
            PutWide(list, std::string("glyph_") + *c + "_" + char('0' + frame) + ".png");
        }
        const std::string path = std::string(argv[1]) + "/glyph_" + *c + ".frames";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(list.data(), 1, list.size(), f) != list.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "make_glyphs: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
