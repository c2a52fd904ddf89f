#include "platform/d3dx/image_decode.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include <stb_image.h>

namespace {

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

PictureFileKind KindFromSignature(const BYTE* p, std::size_t n) {
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return PictureFileKind::Png;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return PictureFileKind::Jpg;
    if (n >= 2 && p[0] == 'B' && p[1] == 'M') return PictureFileKind::Bmp;
    if (n >= 4 && std::memcmp(p, "GIF8", 4) == 0) return PictureFileKind::Gif;
    if (n >= 2 && p[0] == 'P' && (p[1] == '5' || p[1] == '6')) return PictureFileKind::Ppm;
    if (n >= 4 && std::memcmp(p, "DDS ", 4) == 0) return PictureFileKind::Dds;
    return PictureFileKind::Tga;   // TGA has no signature
}

DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// stb_image reads past the end of a BMP or TGA as zeros; a file whose
// uncompressed pixels are not all there is damaged.
bool PixelsPresent(PictureFileKind kind, const BYTE* p, std::size_t n) {
    if (kind == PictureFileKind::Bmp) {
        if (n < 30) return false;
        DWORD offset = Le32(p + 10), headerSize = Le32(p + 14);
        if (headerSize < 40 || n < 34) return true;   // old OS/2 headers: left to the decoder
        std::int64_t w = std::int32_t(Le32(p + 18)), h = std::int32_t(Le32(p + 22));
        DWORD bits = DWORD(p[28]) | DWORD(p[29]) << 8, compression = Le32(p + 30);
        if (compression != 0 && compression != 3) return true;
        if (h < 0) h = -h;
        std::uint64_t rowBytes = ((std::uint64_t(w < 0 ? 0 : w) * bits + 31) / 32) * 4;
        return std::uint64_t(offset) + rowBytes * std::uint64_t(h) <= n;
    }
    if (kind == PictureFileKind::Tga) {
        if (n < 18) return false;
        BYTE idLength = p[0], mapType = p[1], type = p[2];
        if (type != 1 && type != 2 && type != 3) return true;   // run-length types: left to the decoder
        std::uint64_t mapBytes = 0;
        if (mapType == 1) mapBytes = std::uint64_t(p[5] | p[6] << 8) * ((p[7] + 7) / 8);
        std::uint64_t w = p[12] | p[13] << 8, h = p[14] | p[15] << 8, bpp = (p[16] + 7) / 8;
        return 18 + idLength + mapBytes + w * h * bpp <= n;
    }
    return true;
}

bool SizeAllowed(std::size_t w, std::size_t h) {
    return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

// Counts the image descriptors of a GIF, so that the decoder is not asked
// for more canvases than memory allows. Returns -1 on damage.
long CountGifFrames(const BYTE* p, std::size_t n) {
    if (n < 13) return -1;
    std::size_t pos = 13;
    if (p[10] & 0x80) pos += 3u * (2u << (p[10] & 7));
    long frames = 0;
    auto skipSubBlocks = [&]() {
        while (pos < n) {
            BYTE len = p[pos++];
            if (len == 0) return true;
            pos += len;
        }
        return false;
    };
    while (pos < n) {
        BYTE tag = p[pos++];
        if (tag == 0x3B) return frames;
        if (tag == 0x21) {
            if (pos >= n) return -1;
            ++pos;   // label
            if (!skipSubBlocks()) return -1;
        } else if (tag == 0x2C) {
            if (n - pos < 9) return -1;
            BYTE flags = p[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += 3u * (2u << (flags & 7));
            if (pos >= n) return -1;
            ++pos;   // LZW minimum code size
            if (!skipSubBlocks()) return -1;
            ++frames;
        } else {
            return -1;
        }
    }
    return frames;   // no trailer: the decoder takes what is there
}

void RgbaToBuffer(const unsigned char* rgba, UINT w, UINT h, ImageBuffer* out) {
    *out = ImageBuffer(w, h);
    for (std::size_t i = 0, n = std::size_t(w) * h; i < n; ++i) {
        const unsigned char* s = rgba + i * 4;
        out->pixels[i] = DWORD(s[3]) << 24 | DWORD(s[0]) << 16 | DWORD(s[1]) << 8 | s[2];
    }
}

}  // namespace

bool ReadPictureInfo(const void* data, std::size_t size, PictureInfo* out, std::string* error) {
    *out = PictureInfo{};
    if (!data || size == 0) return Fail(error, "no picture data");
    const BYTE* p = static_cast<const BYTE*>(data);
    PictureFileKind kind = KindFromSignature(p, size);
    if (kind == PictureFileKind::Dds) {
        DdsImage dds;
        if (!ReadDds(data, size, &dds, error)) return false;
        out->width = dds.width;
        out->height = dds.height;
        out->mipLevels = UINT(dds.levels.size());
        out->format = dds.format;
        out->kind = kind;
        return true;
    }
    if (size > std::size_t(INT_MAX)) return Fail(error, "picture too large");
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(p, int(size), &w, &h, &comp)) return Fail(error, stbi_failure_reason());
    if (!SizeAllowed(std::size_t(w), std::size_t(h))) return Fail(error, "picture size out of range");
    out->width = UINT(w);
    out->height = UINT(h);
    out->kind = kind;
    out->format = (comp == 2 || comp == 4) ? format_code::A8R8G8B8 : format_code::X8R8G8B8;
    return true;
}

bool DecodePicture(const void* data, std::size_t size, DecodedPicture* out, std::string* error) {
    *out = DecodedPicture{};
    if (!ReadPictureInfo(data, size, &out->info, error)) return false;
    if (out->info.kind == PictureFileKind::Dds) {
        if (!ReadDds(data, size, &out->dds, error)) return false;
        out->levels.resize(out->dds.levels.size());
        for (std::size_t i = 0; i < out->levels.size(); ++i)
            if (!DecodeDdsLevel(out->dds, i, &out->levels[i])) return Fail(error, "DDS level does not decode");
        return true;
    }
    if (!PixelsPresent(out->info.kind, static_cast<const BYTE*>(data), size)) return Fail(error, "picture cut short");
    int w = 0, h = 0, comp = 0;
    unsigned char* rgba = stbi_load_from_memory(static_cast<const stbi_uc*>(data), int(size), &w, &h, &comp, 4);
    if (!rgba) return Fail(error, stbi_failure_reason() ? stbi_failure_reason() : "picture does not decode");
    if (UINT(w) != out->info.width || UINT(h) != out->info.height) {
        stbi_image_free(rgba);
        return Fail(error, "picture size changed while decoding");
    }
    out->levels.resize(1);
    RgbaToBuffer(rgba, UINT(w), UINT(h), &out->levels[0]);
    stbi_image_free(rgba);
    return true;
}

bool DecodeGifFrames(const void* data, std::size_t size, GifFrames* out, std::string* error) {
    *out = GifFrames{};
    if (!data || size == 0 || size > std::size_t(INT_MAX)) return Fail(error, "no picture data");
    const BYTE* p = static_cast<const BYTE*>(data);
    if (KindFromSignature(p, size) != PictureFileKind::Gif) return Fail(error, "not a GIF");
    int cw = 0, ch = 0, comp = 0;
    if (!stbi_info_from_memory(p, int(size), &cw, &ch, &comp)) return Fail(error, stbi_failure_reason());
    long frames = CountGifFrames(p, size);
    if (frames <= 0) return Fail(error, "damaged GIF");
    if (!SizeAllowed(std::size_t(cw), std::size_t(ch)) ||
        std::size_t(cw) * std::size_t(ch) * std::size_t(frames) > kMaxPicturePixels)
        return Fail(error, "GIF too large");
    int* delays = nullptr;
    int w = 0, h = 0, z = 0;
    unsigned char* rgba = stbi_load_gif_from_memory(p, int(size), &delays, &w, &h, &z, &comp, 4);
    if (!rgba) return Fail(error, stbi_failure_reason() ? stbi_failure_reason() : "GIF does not decode");
    if (w != cw || h != ch || z <= 0 || z > frames) {
        stbi_image_free(rgba);
        std::free(delays);
        return Fail(error, "damaged GIF");
    }
    out->width = UINT(w);
    out->height = UINT(h);
    out->frames.resize(std::size_t(z));
    out->delaysMs.resize(std::size_t(z));
    std::size_t frameBytes = std::size_t(w) * h * 4;
    for (int i = 0; i < z; ++i) {
        RgbaToBuffer(rgba + frameBytes * i, UINT(w), UINT(h), &out->frames[i]);
        out->delaysMs[i] = delays ? delays[i] : 0;
    }
    stbi_image_free(rgba);
    std::free(delays);
    return true;
}
