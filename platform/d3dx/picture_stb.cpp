// BMP and TGA: no well-kept library reads these, so stb_image does, built here
// with only those two readers and behind checks of our own, since it is not
// written for untrusted bytes. The copy is private to this file.
#include <climits>
#include <cstdint>

#include "platform/d3dx/picture_decoders.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

static_assert(STBI_MAX_DIMENSIONS == kMaxPictureSide);

namespace {

DWORD Le16(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8; }
DWORD Le32(const BYTE* p) { return Le16(p) | Le16(p + 2) << 16; }

bool BmpPixelsPresent(const BYTE* p, std::size_t n) {
    if (n < 26) return false;
    const DWORD offset = Le32(p + 10), headerSize = Le32(p + 14);
    std::int64_t w = 0, h = 0;
    DWORD bits = 0, compression = 0;
    if (headerSize == 12) {   // the old OS/2 header: 16-bit sizes, never compressed
        w = Le16(p + 18);
        h = Le16(p + 20);
        bits = Le16(p + 24);
    } else {
        if (n < 34) return false;
        w = std::int32_t(Le32(p + 18));
        h = std::int32_t(Le32(p + 22));
        bits = Le16(p + 28);
        compression = Le32(p + 30);
    }
    if (compression != 0 && compression != 3) return true;   // the decoder refuses the rest
    if (h < 0) h = -h;
    const std::uint64_t rowBytes = ((std::uint64_t(w < 0 ? 0 : w) * bits + 31) / 32) * 4;
    return std::uint64_t(offset) + rowBytes * std::uint64_t(h) <= n;
}

// Uncompressed TGA: every pixel stored. Run-length TGA: the packets cover
// every pixel without running past the end.
bool TgaPixelsPresent(const BYTE* p, std::size_t n) {
    if (n < 18) return false;
    const BYTE idLength = p[0], mapType = p[1], type = p[2];
    std::uint64_t pos = 18 + idLength;
    if (mapType == 1) pos += std::uint64_t(Le16(p + 5)) * ((p[7] + 7) / 8);
    const std::uint64_t w = Le16(p + 12), h = Le16(p + 14), bpp = (p[16] + 7) / 8;
    if (type == 1 || type == 2 || type == 3) return pos + w * h * bpp <= n;
    if (type != 9 && type != 10 && type != 11) return true;   // the decoder refuses the rest
    if (bpp == 0) return false;
    for (std::uint64_t left = w * h; left > 0;) {
        if (pos >= n) return false;
        const BYTE packet = p[pos++];
        const std::uint64_t count = (packet & 0x7F) + 1;
        pos += (packet & 0x80) ? bpp : count * bpp;
        if (pos > n) return false;
        left -= count < left ? count : left;
    }
    return true;
}

bool PixelsPresent(PictureFileKind kind, const BYTE* p, std::size_t n) {
    switch (kind) {
        case PictureFileKind::Bmp: return BmpPixelsPresent(p, n);
        case PictureFileKind::Tga: return TgaPixelsPresent(p, n);
        default: return false;
    }
}

}  // namespace

bool ReadStbPicture(const BYTE* data, std::size_t size, PictureFileKind kind, PictureInfo* info, ImageBuffer* pixels,
                    std::string* error) {
    if (size > std::size_t(INT_MAX)) return PictureFail(error, "picture too large");
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, int(size), &w, &h, &comp)) return PictureFail(error, "picture does not decode");
    if (!PictureSizeAllowed(std::size_t(w), std::size_t(h))) return PictureFail(error, "picture size out of range");
    info->width = UINT(w);
    info->height = UINT(h);
    info->kind = kind;
    info->format = (comp == 2 || comp == 4) ? format_code::A8R8G8B8 : format_code::X8R8G8B8;
    if (!pixels) return true;

    // stb_image reads past the end as zeros; a file whose pixels are not all
    // there is damaged.
    if (!PixelsPresent(kind, data, size)) return PictureFail(error, "picture cut short");
    // The picture's own channels, converted here.
    unsigned char* samples = stbi_load_from_memory(data, int(size), &w, &h, &comp, 0);
    if (!samples) return PictureFail(error, "picture does not decode");
    if (UINT(w) != info->width || UINT(h) != info->height || comp < 1 || comp > 4) {
        stbi_image_free(samples);
        return PictureFail(error, "picture size changed while decoding");
    }
    *pixels = ImageBuffer(info->width, info->height);
    for (std::size_t i = 0, count = std::size_t(w) * std::size_t(h); i < count; ++i) {
        const unsigned char* s = samples + i * std::size_t(comp);
        const DWORD r = s[0], g = comp >= 3 ? s[1] : r, b = comp >= 3 ? s[2] : r;
        const DWORD a = comp == 2 ? s[1] : comp == 4 ? s[3] : 0xFF;
        pixels->pixels[i] = a << 24 | r << 16 | g << 8 | b;
    }
    stbi_image_free(samples);
    return true;
}
