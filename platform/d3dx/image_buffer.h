// A decoded picture in memory: 32-bit pixels 0xAARRGGBB (B, G, R, A bytes),
// rows top to bottom, no padding.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/win/types.h"

struct ImageBuffer {
    UINT width = 0;
    UINT height = 0;
    std::vector<DWORD> pixels;

    ImageBuffer() = default;
    ImageBuffer(UINT w, UINT h, DWORD fill = 0) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}

    DWORD& at(UINT x, UINT y) { return pixels[std::size_t(y) * width + x]; }
    DWORD at(UINT x, UINT y) const { return pixels[std::size_t(y) * width + x]; }
    bool empty() const { return width == 0 || height == 0; }
};

// Format codes of Direct3D 9 that the decoders report and convert between;
// the numbers are Direct3D's own.
namespace format_code {
constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
    return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}
constexpr DWORD Unknown = 0;
constexpr DWORD R8G8B8 = 20;
constexpr DWORD A8R8G8B8 = 21;
constexpr DWORD X8R8G8B8 = 22;
constexpr DWORD R5G6B5 = 23;
constexpr DWORD X1R5G5B5 = 24;
constexpr DWORD A1R5G5B5 = 25;
constexpr DWORD A4R4G4B4 = 26;
constexpr DWORD A8 = 28;
constexpr DWORD X4R4G4B4 = 30;
constexpr DWORD A8B8G8R8 = 32;
constexpr DWORD X8B8G8R8 = 33;
constexpr DWORD L8 = 50;
constexpr DWORD A8L8 = 51;
constexpr DWORD V8U8 = 60;
constexpr DWORD V16U16 = 64;
constexpr DWORD DXT1 = MakeFourCC('D', 'X', 'T', '1');
constexpr DWORD DXT3 = MakeFourCC('D', 'X', 'T', '3');
constexpr DWORD DXT5 = MakeFourCC('D', 'X', 'T', '5');

constexpr bool IsCompressed(DWORD f) { return f == DXT1 || f == DXT3 || f == DXT5; }
}  // namespace format_code
