#include "platform/d3d9/formats.h"

#include <algorithm>

namespace orv::d3d9 {
namespace {

// A8R8G8B8 in memory is B, G, R, A: uploaded as GL_BGRA bytes, it lands in an RGBA texture.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, false, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true, false},
    {D3DFMT_X8R8G8B8, false, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, true, false},
    {D3DFMT_A8, false, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, false, false},
    {D3DFMT_L8, false, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, false, false},
    // Bump maps read (du, dv, 1, 1); the signed bytes are U first, then V.
    {D3DFMT_V8U8, false, 2, GL_RG8_SNORM, GL_RG, GL_BYTE, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, false, false},
    {D3DFMT_V16U16, false, 4, GL_RG16_SNORM, GL_RG, GL_SHORT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, false, false},
    // DXT1 as RGBA so that the punch-through texels stay transparent.
    {D3DFMT_DXT1, true, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false, false},
    {D3DFMT_DXT3, true, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false, false},
    {D3DFMT_DXT5, true, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false, false},
    {D3DFMT_D24S8, false, 4, GL_DEPTH24_STENCIL8, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false, true},
    {D3DFMT_D24X8, false, 4, GL_DEPTH24_STENCIL8, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false, true},
    {D3DFMT_D16, false, 2, GL_DEPTH24_STENCIL8, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false, true},
    {D3DFMT_D32, false, 4, GL_DEPTH24_STENCIL8, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false, true},
};

}  // namespace

const FormatInfo* FindFormat(D3DFORMAT format) {
    for (const FormatInfo& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

UINT RowPitch(const FormatInfo& f, UINT width) {
    return f.compressed ? std::max(1u, (width + 3) / 4) * f.bytes : width * f.bytes;
}

UINT RowCount(const FormatInfo& f, UINT height) { return f.compressed ? std::max(1u, (height + 3) / 4) : height; }

bool IsConvertible(D3DFORMAT format) {
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8 || format == D3DFMT_L8;
}

std::uint32_t LoadArgb(D3DFORMAT format, const std::uint8_t* p) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
            return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                   (std::uint32_t(p[3]) << 24);
        case D3DFMT_X8R8G8B8:
            return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | 0xFF000000u;
        case D3DFMT_A8: return std::uint32_t(p[0]) << 24;
        case D3DFMT_L8: return 0xFF000000u | (std::uint32_t(p[0]) * 0x010101u);
        default: return 0;
    }
}

void StoreArgb(D3DFORMAT format, std::uint32_t argb, std::uint8_t* p) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            p[0] = std::uint8_t(argb);
            p[1] = std::uint8_t(argb >> 8);
            p[2] = std::uint8_t(argb >> 16);
            p[3] = format == D3DFMT_X8R8G8B8 ? 0xFF : std::uint8_t(argb >> 24);
            break;
        case D3DFMT_A8: p[0] = std::uint8_t(argb >> 24); break;
        case D3DFMT_L8: {
            // Luminance from the red, green and blue bytes with the usual weights.
            const unsigned r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
            p[0] = std::uint8_t((r * 299 + g * 587 + b * 114 + 500) / 1000);
            break;
        }
        default: break;
    }
}

}  // namespace orv::d3d9
