// BMP, TGA and PPM: no well-kept library reads these, so stb_image does, built
// here with only those three readers and behind checks of our own, since it
// is not written for untrusted bytes. The copy is private to this file.
#include <climits>
#include <cstdint>

#include "platform/d3dx/picture_decoders.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PNM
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
    if (n < 30) return false;
    const DWORD offset = Le32(p + 10), headerSize = Le32(p + 14);
    if (headerSize < 40 || n < 34) return true;   // old OS/2 headers: left to the decoder
    std::int64_t w = std::int32_t(Le32(p + 18)), h = std::int32_t(Le32(p + 22));
    const DWORD bits = Le16(p + 28), compression = Le32(p + 30);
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

// Binary PGM and PPM ("P5", "P6"): width, height and maximum value in text,
// then one blank and the samples, two bytes each past a maximum of 255. Read
// here first because stb_image's own reading of the numbers overflows.
struct PpmHeader {
    std::uint64_t width = 0, height = 0, maxValue = 0;
    std::size_t dataStart = 0;
};

bool ReadPpmHeader(const BYTE* p, std::size_t n, PpmHeader* out) {
    std::size_t pos = 2;
    std::uint64_t* fields[3] = {&out->width, &out->height, &out->maxValue};
    for (std::uint64_t* field : fields) {
        for (;;) {
            while (pos < n && (p[pos] == ' ' || (p[pos] >= '\t' && p[pos] <= '\r'))) ++pos;
            if (pos < n && p[pos] == '#') {
                while (pos < n && p[pos] != '\n' && p[pos] != '\r') ++pos;
                continue;
            }
            break;
        }
        if (pos >= n || p[pos] < '0' || p[pos] > '9') return false;
        while (pos < n && p[pos] >= '0' && p[pos] <= '9') {
            *field = *field * 10 + std::uint64_t(p[pos++] - '0');
            if (*field > 0xFFFFFFu) return false;
        }
    }
    out->dataStart = pos + 1;
    return true;
}

bool PpmPixelsPresent(const BYTE* p, std::size_t n) {
    PpmHeader h;
    if (!ReadPpmHeader(p, n, &h)) return false;
    const std::uint64_t channels = p[1] == '6' ? 3 : 1, sampleBytes = h.maxValue > 255 ? 2 : 1;
    return h.dataStart + h.width * h.height * channels * sampleBytes <= n;
}

bool PixelsPresent(PictureFileKind kind, const BYTE* p, std::size_t n) {
    switch (kind) {
        case PictureFileKind::Bmp: return BmpPixelsPresent(p, n);
        case PictureFileKind::Tga: return TgaPixelsPresent(p, n);
        case PictureFileKind::Ppm: return PpmPixelsPresent(p, n);
        default: return false;
    }
}

}  // namespace

bool ReadStbPicture(const BYTE* data, std::size_t size, PictureFileKind kind, PictureInfo* info, ImageBuffer* pixels,
                    std::string* error) {
    if (size > std::size_t(INT_MAX)) return PictureFail(error, "picture too large");
    PpmHeader ppm;
    if (kind == PictureFileKind::Ppm && !ReadPpmHeader(data, size, &ppm)) return PictureFail(error, "damaged PPM");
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
    unsigned char* rgba = stbi_load_from_memory(data, int(size), &w, &h, &comp, 4);
    if (!rgba) return PictureFail(error, "picture does not decode");
    if (UINT(w) != info->width || UINT(h) != info->height) {
        stbi_image_free(rgba);
        return PictureFail(error, "picture size changed while decoding");
    }
    *pixels = ImageBuffer(info->width, info->height);
    for (std::size_t i = 0, count = std::size_t(w) * std::size_t(h); i < count; ++i) {
        const unsigned char* s = rgba + i * 4;
        pixels->pixels[i] = DWORD(s[3]) << 24 | DWORD(s[0]) << 16 | DWORD(s[1]) << 8 | s[2];
    }
    stbi_image_free(rgba);
    return true;
}
