// Binary PGM and PPM ("P5", "P6"), read here: stb_image's reader overflows on
// large numbers and gets 16-bit samples wrong. Width, height and maximum value
// in text (blanks and '#' comments between), one blank, then the samples, two
// bytes each, high byte first, past a maximum of 255. Samples are taken as
// they stand, the high byte of a 16-bit one.
#include <cstdint>

#include "platform/d3dx/picture_decoders.h"

namespace {

bool IsBlank(BYTE c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool ReadPpm(const BYTE* p, std::size_t n, PictureInfo* info, ImageBuffer* pixels, std::string* error) {
    if (n < 2 || p[0] != 'P' || (p[1] != '5' && p[1] != '6')) return PictureFail(error, "not a PPM");
    std::size_t pos = 2;
    std::uint64_t fields[3] = {};   // width, height, maximum value
    for (std::uint64_t& field : fields) {
        for (;;) {
            while (pos < n && IsBlank(p[pos])) ++pos;
            if (pos < n && p[pos] == '#') {
                while (pos < n && p[pos] != '\n' && p[pos] != '\r') ++pos;
                continue;
            }
            break;
        }
        if (pos >= n || p[pos] < '0' || p[pos] > '9') return PictureFail(error, "damaged PPM header");
        while (pos < n && p[pos] >= '0' && p[pos] <= '9') {
            field = field * 10 + std::uint64_t(p[pos++] - '0');
            if (field > 0xFFFFFFu) return PictureFail(error, "damaged PPM header");
        }
    }
    const std::uint64_t w = fields[0], h = fields[1], maxValue = fields[2];
    if (pos >= n || !IsBlank(p[pos]) || maxValue == 0 || maxValue > 65535) return PictureFail(error, "damaged PPM header");
    if (!PictureSizeAllowed(w, h)) return PictureFail(error, "picture size out of range");
    info->width = UINT(w);
    info->height = UINT(h);
    info->format = format_code::X8R8G8B8;
    info->kind = PictureFileKind::Ppm;
    if (!pixels) return true;

    const std::size_t channels = p[1] == '6' ? 3 : 1, sampleBytes = maxValue > 255 ? 2 : 1;
    const std::size_t start = pos + 1, count = std::size_t(w) * std::size_t(h);
    if (n - start < count * channels * sampleBytes) return PictureFail(error, "picture cut short");
    *pixels = ImageBuffer(info->width, info->height);
    const BYTE* s = p + start;
    for (std::size_t i = 0; i < count; ++i, s += channels * sampleBytes) {
        const DWORD r = s[0], g = s[(channels == 3 ? 1 : 0) * sampleBytes], b = s[(channels == 3 ? 2 : 0) * sampleBytes];
        pixels->pixels[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
    return true;
}
