// Draws the program's and the shared library's built-in pictures and the
// program icon at build time, so that every picture we ship is our own.
//   make_pictures <output folder>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string g_out;

// A small fixed generator: the pictures come out the same on every build.
struct Lcg {
    std::uint32_t s;
    explicit Lcg(std::uint32_t seed) : s(seed) {}
    double Next() {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / double(1 << 24);
    }
};

// Tileable value noise with a few octaves, 0..1.
struct Noise {
    int n;
    std::vector<double> grid;
    Noise(int cells, std::uint32_t seed) : n(cells), grid(std::size_t(cells) * cells) {
        Lcg r(seed);
        for (auto& v : grid) v = r.Next();
    }
    double At(int x, int y) const { return grid[std::size_t(((y % n) + n) % n) * n + ((x % n) + n) % n]; }
    double Smooth(double x, double y) const {
        int xi = int(std::floor(x)), yi = int(std::floor(y));
        double fx = x - xi, fy = y - yi;
        fx = fx * fx * (3 - 2 * fx);
        fy = fy * fy * (3 - 2 * fy);
        double a = At(xi, yi) + (At(xi + 1, yi) - At(xi, yi)) * fx;
        double b = At(xi, yi + 1) + (At(xi + 1, yi + 1) - At(xi, yi + 1)) * fx;
        return a + (b - a) * fy;
    }
    // u, v in 0..1; octaves double the frequency and stay tileable.
    double Fractal(double u, double v, int octaves) const {
        double sum = 0, amp = 0.5, norm = 0;
        int f = 1;
        for (int o = 0; o < octaves; ++o) {
            sum += amp * Smooth(u * n * f, v * n * f);
            norm += amp;
            amp *= 0.5;
            f *= 2;
        }
        return sum / norm;
    }
};

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

cairo_surface_t* NewSurface(int w, int h) { return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h); }

void Save(cairo_surface_t* s, const char* name) {
    cairo_surface_flush(s);
    std::string path = g_out + "/" + name;
    if (cairo_surface_write_to_png(s, path.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    cairo_surface_destroy(s);
}

// Fills every pixel from f(x, y) -> premultiplied ARGB.
template <class F>
cairo_surface_t* Pixels(int w, int h, F f) {
    cairo_surface_t* s = NewSurface(w, h);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            double r, g, b, a;
            f(x, y, r, g, b, a);
            auto c = [](double v) { return std::uint32_t(Clamp01(v) * 255.0 + 0.5); };
            row[x] = (c(a) << 24) | (c(r * a) << 16) | (c(g * a) << 8) | c(b * a);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* GreyNoise(int size, int cells, std::uint32_t seed, int octaves) {
    Noise n(cells, seed);
    return Pixels(size, size, [&](int x, int y, double& r, double& g, double& b, double& a) {
        r = g = b = n.Fractal(double(x) / size, double(y) / size, octaves);
        a = 1;
    });
}

// A bump map for offsetting a picture: red and green are two independent tileable
// noises (the offsets across and down, around one half), blue stays at one half.
cairo_surface_t* OffsetBump(int size, int cells, std::uint32_t seed) {
    Noise across(cells, seed), down(cells, seed * 7919u + 1u);
    return Pixels(size, size, [&](int x, int y, double& r, double& g, double& b, double& a) {
        r = across.Fractal(double(x) / size, double(y) / size, 3);
        g = down.Fractal(double(x) / size, double(y) / size, 3);
        b = 0.5;
        a = 1;
    });
}

void CentredText(cairo_t* cr, const char* text, double cx, double cy, double size) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
    cairo_show_text(cr, text);
}

void Splash() {
    cairo_surface_t* s = NewSurface(512, 512);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_pattern_t* glow = cairo_pattern_create_radial(256, 230, 10, 256, 230, 200);
    cairo_pattern_add_color_stop_rgba(glow, 0, 0.25, 0.45, 0.8, 0.8);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0, 0, 0, 0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, 256, 230, 200, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    cairo_set_source_rgb(cr, 0.95, 0.95, 1.0);
    CentredText(cr, "Orvessa", 256, 220, 64);
    cairo_set_source_rgb(cr, 0.7, 0.8, 0.95);
    CentredText(cr, "Loading\xE2\x80\xA6", 256, 330, 36);
    cairo_destroy(cr);
    Save(s, "splash.png");
}

void Surroundings() {
    Noise n(8, 11);
    Save(Pixels(512, 512,
                [&](int x, int y, double& r, double& g, double& b, double& a) {
                    double v = double(y) / 511, h = n.Fractal(x / 512.0, 0.5, 3);
                    bool ground = v > 0.55 + 0.15 * (h - 0.5);
                    if (ground) {
                        r = 0.15 + 0.1 * h;
                        g = 0.3 + 0.2 * h;
                        b = 0.15;
                    } else {
                        r = 0.35 + 0.4 * v;
                        g = 0.55 + 0.3 * v;
                        b = 0.9;
                    }
                    a = 1;
                }),
         "surroundings.png");
}

void ButterflyBody() {
    cairo_surface_t* s = NewSurface(64, 64);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 64, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.15, 0.1, 0.05);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.45, 0.3, 0.15);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.15, 0.1, 0.05);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    for (int y = 4; y < 64; y += 8) {
        cairo_rectangle(cr, 0, y, 64, 2);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    Save(s, "butterfly_body.png");
}

// A flame's colour ramp from black through red and orange to pale yellow.
void FireColour(double t, double& r, double& g, double& b) {
    r = Clamp01(t * 2.2);
    g = Clamp01(t * 1.6 - 0.35);
    b = Clamp01(t * 2.5 - 1.7);
}

void FlamePattern(const char* name, std::uint32_t seed) {
    Noise n(8, seed);
    Save(Pixels(256, 256,
                [&](int x, int y, double& r, double& g, double& b, double& a) {
                    double u = x / 256.0, v = y / 256.0;
                    double shape = 1.0 - std::fabs(u - 0.5) * 2.0;
                    double t = Clamp01(shape * (0.35 + v) * (0.6 + 0.8 * n.Fractal(u, v, 4)) - 0.1);
                    FireColour(t, r, g, b);
                    a = Clamp01(t * 1.5);
                }),
         name);
}

void GlyphSlices() {
    // The matrix-code light cuts a picture of height h and width w into h / w + 2
    // slices: eighteen glyphs stacked top to bottom in 32 x 512, white on clear (the
    // light tints them and blends them over the picture).
    constexpr int kGlyphs = 18;
    cairo_surface_t* s = NewSurface(32, 512);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    const char* glyphs[kGlyphs] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F", "Z", "X"};
    const double slice = 512.0 / kGlyphs;
    for (int i = 0; i < kGlyphs; ++i) CentredText(cr, glyphs[i], 16, int(i * slice + slice / 2), 24);
    cairo_destroy(cr);
    Save(s, "glyphs.png");
}

// The glass ball's overlays, drawn over the ball's square (the ball's rim at a radius of
// 127 pixels). A: the window's shine at the upper left and a bright edge beside it.
void OverlayShine() {
    Save(Pixels(256, 256,
                [&](int x, int y, double& r, double& g, double& b, double& a) {
                    r = g = b = 1.0;
                    const double rx = (x + 0.5 - 128) / 127, ry = (y + 0.5 - 128) / 127;
                    const double rim = std::sqrt(rx * rx + ry * ry);
                    if (rim >= 0.99) {
                        a = 0;
                        return;
                    }
                    // A soft oval turned along the ball's surface.
                    const double c = std::cos(-0.6), s = std::sin(-0.6);
                    const double hx = x + 0.5 - 84, hy = y + 0.5 - 74;
                    const double u = (hx * c - hy * s) / 40, v = (hx * s + hy * c) / 24;
                    const double d2 = u * u + v * v;
                    const double shine = d2 < 1 ? 0.85 * (1 - d2) * (1 - d2) : 0;
                    // Towards the upper left the edge catches the light.
                    const double toward = 0.5 + 0.5 * (-(rx + ry) / std::sqrt(2.0) / std::max(rim, 1e-6));
                    const double edge = rim > 0.9 ? std::pow((rim - 0.9) / 0.09, 2) * 0.55 * toward * toward : 0;
                    a = std::max(shine, edge);
                }),
         "overlay_a.png");
}

// B: the ball's depth, darker towards its rim, and a faint reflection at the lower right.
void OverlayDepth() {
    Save(Pixels(256, 256,
                [&](int x, int y, double& r, double& g, double& b, double& a) {
                    const double rx = (x + 0.5 - 128) / 127, ry = (y + 0.5 - 128) / 127;
                    const double rim = std::sqrt(rx * rx + ry * ry);
                    if (rim >= 0.99) {
                        r = g = b = a = 0;
                        return;
                    }
                    const double shade = rim > 0.55 ? std::pow((rim - 0.55) / 0.44, 2) * 0.5 : 0;
                    const double angle = std::atan2(ry, rx);   // pi / 4: lower right
                    const double along = std::max(0.0, std::cos(angle - M_PI / 4));
                    const double band = std::max(0.0, 1 - std::fabs(rim - 0.84) / 0.07);
                    const double glint = std::pow(along, 6) * band * 0.45;
                    // Over each other: the glint's light over the shade's dark.
                    a = glint + shade * (1 - glint);
                    const double light = a > 0 ? glint / a : 0;
                    r = 0.85 * light;
                    g = 0.92 * light;
                    b = 1.0 * light;
                }),
         "overlay_b.png");
}

// The stand below the ball, on the lower overlay's quad: x from -230.4 to 232.9 and y
// from -185.6 down to -372.2 in the ball's units (the ball's radius is 254).
void LowerOverlay() {
    cairo_surface_t* s = NewSurface(256, 128);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, 256.0 / 463.3, 128.0 / 186.6);
    cairo_translate(cr, 230.4, -185.6);
    cairo_scale(cr, 1, -1);   // the ball's y upwards
    auto ellipse = [cr](double cx, double cy, double rx, double ry) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
    };
    auto wood = [cr](double x0, double x1, double dark) {
        cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.22 * dark, 0.12 * dark, 0.06 * dark);
        cairo_pattern_add_color_stop_rgb(p, 0.35, 0.58 * dark, 0.36 * dark, 0.18 * dark);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.2 * dark, 0.11 * dark, 0.05 * dark);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    };
    // The foot, widening downwards, on a dark rim.
    ellipse(0, -345, 165, 20);
    wood(-165, 165, 0.6);
    cairo_move_to(cr, -105, -252);
    cairo_line_to(cr, 105, -252);
    cairo_line_to(cr, 160, -340);
    cairo_line_to(cr, -160, -340);
    cairo_close_path(cr);
    wood(-160, 160, 1.0);
    // The front of the brass collar the ball rests in.
    cairo_save(cr);
    cairo_translate(cr, 0, -248);
    cairo_scale(cr, 112, 16);
    cairo_arc(cr, 0, 0, 1, M_PI, 2 * M_PI);
    cairo_restore(cr);
    cairo_set_line_width(cr, 9);
    cairo_pattern_t* brass = cairo_pattern_create_linear(-112, 0, 112, 0);
    cairo_pattern_add_color_stop_rgb(brass, 0, 0.45, 0.33, 0.12);
    cairo_pattern_add_color_stop_rgb(brass, 0.3, 0.95, 0.8, 0.45);
    cairo_pattern_add_color_stop_rgb(brass, 1, 0.4, 0.29, 0.1);
    cairo_set_source(cr, brass);
    cairo_stroke(cr);
    cairo_pattern_destroy(brass);
    cairo_destroy(cr);
    Save(s, "lower_overlay.png");
}

void ClockFace() {
    cairo_surface_t* s = NewSurface(256, 256);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.95, 0.93, 0.85);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 6);
    cairo_arc(cr, 128, 128, 120, 0, 2 * M_PI);
    cairo_stroke(cr);
    for (int i = 0; i < 12; ++i) {
        double ang = i * M_PI / 6;
        double len = i % 3 == 0 ? 22 : 12;
        cairo_set_line_width(cr, i % 3 == 0 ? 6 : 3);
        cairo_move_to(cr, 128 + std::sin(ang) * (110 - len), 128 - std::cos(ang) * (110 - len));
        cairo_line_to(cr, 128 + std::sin(ang) * 110, 128 - std::cos(ang) * 110);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    Save(s, "clock_face.png");
}

void ClockHands() {
    // Laid over a disc squashed thin, so u runs across a hand and v along it (the tip
    // at v = 0): near-black steel with a brighter ridge down the middle.
    cairo_surface_t* s = NewSurface(128, 128);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 128, 0);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.05, 0.05, 0.08);
    cairo_pattern_add_color_stop_rgb(p, 0.5, 0.25, 0.25, 0.32);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.05, 0.05, 0.08);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    Save(s, "clock_hands.png");
}

// A discharge strip: two bolts, one in each half (v 0..0.5 and 0.5..1), running across
// the picture. Between u 0.195 and 0.805 each bolt starts and ends on its half's middle
// line, so that segments drawn side by side join; the bands outside hold the bolt's
// ends, which taper to nothing.
void Discharge(const char* name, double r0, double g0, double b0) {
    const int w = 256, h = 64, half = h / 2;
    Save(Pixels(w, h,
                [&](int x, int y, double& r, double& g, double& b, double& a) {
                    const double u = (x + 0.5) / w;
                    const int which = y / half;
                    const double mid = which * half + half / 2.0;
                    const double inner = (u - 0.195) / 0.61;
                    // A jagged path through 14 knots whose first and last sit on the middle line.
                    double offset = 0;
                    if (inner > 0 && inner < 1) {
                        const int knots = 13;
                        const double at = inner * knots;
                        const int k = std::min(int(at), knots - 1);
                        auto knot = [&](int i) {
                            if (i == 0 || i == knots) return 0.0;
                            std::uint32_t h = std::uint32_t(i) * 2654435761u ^ std::uint32_t(which * 40503 + 977);
                            h ^= h >> 13;
                            h *= 0x5bd1e995u;
                            h ^= h >> 15;
                            return ((h & 0xFFFF) / 65535.0 - 0.5) * 18.0 * std::sin(M_PI * i / knots);
                        };
                        offset = knot(k) + (knot(k + 1) - knot(k)) * (at - k);
                    }
                    const double taper = Clamp01(std::min(u, 1.0 - u) / 0.195);
                    const double d = std::fabs(y + 0.5 - mid - offset);
                    const double core = std::exp(-(d * d) / (1.6 * 1.6));
                    const double halo = 0.55 * std::exp(-(d * d) / (6.0 * 6.0));
                    r = Clamp01(r0 + core);
                    g = Clamp01(g0 + core);
                    b = Clamp01(b0 + core);
                    a = Clamp01(std::max(core, halo) * taper);
                }),
         name);
}

void SoundIcon() {
    cairo_surface_t* s = NewSurface(64, 64);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.95);
    cairo_move_to(cr, 8, 24);
    cairo_line_to(cr, 20, 24);
    cairo_line_to(cr, 34, 10);
    cairo_line_to(cr, 34, 54);
    cairo_line_to(cr, 20, 40);
    cairo_line_to(cr, 8, 40);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 4);
    for (int i = 1; i <= 2; ++i) {
        cairo_arc(cr, 34, 32, 10.0 * i, -M_PI / 4, M_PI / 4);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    Save(s, "sound_icon.png");
}

// The program icon: PNG pictures of 16, 32 and 48 pixels in one .ico file.
void Icon() {
    std::vector<std::vector<unsigned char>> pngs;
    const int sizes[] = {16, 32, 48};
    for (int size : sizes) {
        cairo_surface_t* s = NewSurface(size, size);
        cairo_t* cr = cairo_create(s);
        double c = size / 2.0;
        cairo_pattern_t* p = cairo_pattern_create_radial(c * 0.7, c * 0.7, 0, c, c, c);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.6, 0.8, 1.0);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.1, 0.2, 0.6);
        cairo_set_source(cr, p);
        cairo_arc(cr, c, c, c - 0.5, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, std::max(1.0, size / 10.0));
        cairo_arc(cr, c, c, c * 0.45, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_destroy(cr);
        std::vector<unsigned char> bytes;
        cairo_surface_write_to_png_stream(
            s,
            [](void* closure, const unsigned char* data, unsigned int length) {
                auto* v = static_cast<std::vector<unsigned char>*>(closure);
                v->insert(v->end(), data, data + length);
                return CAIRO_STATUS_SUCCESS;
            },
            &bytes);
        cairo_surface_destroy(s);
        pngs.push_back(std::move(bytes));
    }
    std::vector<unsigned char> ico;
    auto put16 = [&](unsigned v) { ico.push_back(v & 0xFF), ico.push_back((v >> 8) & 0xFF); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    put16(0);
    put16(1);  // icon
    put16(unsigned(pngs.size()));
    std::uint32_t offset = 6 + 16 * std::uint32_t(pngs.size());
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        ico.push_back(std::uint8_t(sizes[i]));
        ico.push_back(std::uint8_t(sizes[i]));
        ico.push_back(0);  // no palette
        ico.push_back(0);
        put16(1);   // planes
        put16(32);  // bits per pixel
        put32(std::uint32_t(pngs[i].size()));
        put32(offset);
        offset += std::uint32_t(pngs[i].size());
    }
    for (auto& p : pngs) ico.insert(ico.end(), p.begin(), p.end());
    std::string path = g_out + "/orvessa.ico";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(ico.data(), 1, ico.size(), f) != ico.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures <output folder>\n");
        return 2;
    }
    g_out = argv[1];
    // The program's own pictures.
    Splash();
    Save(GreyNoise(512, 16, 2, 5), "noise.png");
    Icon();
    // The shared library's pictures.
    Surroundings();
    ButterflyBody();
    FlamePattern("flame_pattern.png", 7);
    Save(GreyNoise(256, 8, 8, 4), "fire_noise.png");
    GlyphSlices();
    OverlayShine();
    OverlayDepth();
    Save(OffsetBump(256, 16, 62), "bump.png");
    ClockFace();
    ClockHands();
    Save(GreyNoise(256, 8, 89, 4), "water_bump.png");
    FlamePattern("fire_pattern.png", 93);
    Discharge("discharge_a.png", 0.3, 0.5, 1.0);
    Discharge("discharge_b.png", 1.0, 0.6, 0.2);
    LowerOverlay();
    SoundIcon();
    return 0;
}
