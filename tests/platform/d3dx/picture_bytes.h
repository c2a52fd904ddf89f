// Small picture files built byte by byte from their formats' layouts.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace picture_bytes {

using Bytes = std::vector<std::uint8_t>;

// Appends the low byte first, as BMP, TGA and DDS headers are laid out, and drops bits 16 and up:
// 0x12345678 appends 78 56. Put32 relies on that order by passing the low half first.
inline void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Binary mode keeps line-end bytes as stored. A file that cannot be opened gives an empty vector
// instead of an error, so a wrong name shows up in the caller's checks.
inline Bytes ReadFixture(const std::string& name) {
    std::ifstream f(std::string(ORVESSA_SOURCE_DIR) + "/tests/platform/d3dx/fixtures/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// A 24-bit bottom-up BMP; pixel(x, y) gives 0xRRGGBB for row y from the top.
template <class Pixel>
Bytes Bmp24(int w, int h, Pixel pixel) {
    // BMP rows are padded to a multiple of 4 bytes: width 3 gives 9 bytes, rounded up to 12, while
    // width 4 is already 12.
    int rowBytes = (w * 3 + 3) & ~3;
    Bytes b;
    b.push_back('B');
    b.push_back('M');
    Put32(b, 54 + rowBytes * h);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, std::uint32_t(w));
    Put32(b, std::uint32_t(h));
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);   // BI_RGB
    Put32(b, std::uint32_t(rowBytes * h));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = pixel(x, y);
            b.push_back(std::uint8_t(p));
            b.push_back(std::uint8_t(p >> 8));
            b.push_back(std::uint8_t(p >> 16));
        }
        for (int k = w * 3; k < rowBytes; ++k) b.push_back(0);
    }
    return b;
}

// An uncompressed 32-bit TGA (BGRA); topDown sets the top-left origin bit.
template <class Pixel>
Bytes Tga32(int w, int h, bool topDown, Pixel pixel) {
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, std::uint32_t(w));
    Put16(b, std::uint32_t(h));
    b.push_back(32);
    b.push_back(std::uint8_t(8 | (topDown ? 0x20 : 0)));
    for (int row = 0; row < h; ++row) {
        // Rows are stored starting at the origin the descriptor names; y is flipped for a
        // bottom-left origin so that pixel() still counts from the top. With h = 4, row 0 asks for
        // y = 3.
        int y = topDown ? row : h - 1 - row;
        for (int x = 0; x < w; ++x) Put32(b, pixel(x, y));   // 0xAARRGGBB little-endian is B, G, R, A
    }
    return b;
}

struct DdsFormat {
    std::uint32_t flags = 0;     // DDPF_*
    std::uint32_t fourCC = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t masks[4] = {};
};

inline constexpr std::uint32_t FourCC(const char* s) {
    // Each char goes through uint8_t before the shift, so one above 0x7F cannot spread its sign
    // bits. The string needs at least four characters; "DXT1" gives 0x31545844.
    return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
           std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

inline DdsFormat DdsFourCC(const char* cc) { return DdsFormat{0x4, FourCC(cc), 0, {}}; }
inline DdsFormat DdsArgb32() { return DdsFormat{0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}; }
inline DdsFormat DdsRgb565() { return DdsFormat{0x40, 0, 16, {0xF800, 0x7E0, 0x1F, 0}}; }

// The 128-byte header; the caller appends the level data.
inline Bytes DdsHeader(std::uint32_t w, std::uint32_t h, std::uint32_t mips, const DdsFormat& f,
                       std::uint32_t caps2 = 0) {
    Bytes b = {'D', 'D', 'S', ' '};
    Put32(b, 124);
    // The mip-count bit is set for two or more levels, as are the mipmap bits in the caps field
    // below; the two must stay in step.
    Put32(b, 0x1007 | (mips > 1 ? 0x20000 : 0));   // caps, height, width, pixel format, mip count
    Put32(b, h);
    Put32(b, w);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, mips);
    for (int i = 0; i < 11; ++i) Put32(b, 0);
    Put32(b, 32);
    Put32(b, f.flags);
    Put32(b, f.fourCC);
    Put32(b, f.bitCount);
    for (std::uint32_t m : f.masks) Put32(b, m);
    Put32(b, 0x1000 | (mips > 1 ? 0x400008 : 0));
    Put32(b, caps2);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    return b;
}

}  // namespace picture_bytes
