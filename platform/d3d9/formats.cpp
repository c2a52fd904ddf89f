#include "platform/d3d9/formats.h"

#include <algorithm>
#include <iterator>

namespace orv::d3d9 {
namespace {

struct FormatBytes {
    D3DFORMAT format;
    UINT bytes;
};

// A8R8G8B8 in memory is B, G, R, A, uploaded as GL_BGRA bytes. Their internal format is left
// unsized so that the driver may keep the texels in that order (Mesa does): uploads and
// read-backs then copy instead of reordering every texel, and a back buffer goes to a window
// of that order as it is. GL reads them as RGBA either way.
constexpr FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, false, 4, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true, false},
    {D3DFMT_X8R8G8B8, false, 4, GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, true, false},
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

constexpr const FormatInfo* Lookup(D3DFORMAT format) {
    for (const FormatInfo& f : kFormats)
        if (f.format == format) return &f;
    return nullptr;
}

// Each format once; blocks of 8 or 16 bytes for the compressed ones, which are never targets;
// depth formats are renderbuffers of one kind, never colour targets nor uploaded.
constexpr bool FormatsConsistent() {
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        const FormatInfo& f = kFormats[i];
        for (size_t j = 0; j < i; ++j)
            if (kFormats[j].format == f.format) return false;
        if (f.compressed && ((f.bytes != 8 && f.bytes != 16) || f.glFormat != 0 || f.colorTarget || f.depth))
            return false;
        if (f.depth && (f.colorTarget || f.internal != GL_DEPTH24_STENCIL8 || f.glFormat != 0)) return false;
        if (!f.compressed && !f.depth && (f.glFormat == 0 || f.glType == 0)) return false;
    }
    return true;
}
static_assert(FormatsConsistent(), "kFormats: a format twice, or a row that contradicts its kind");

// The formats the CPU converts, with their bytes per pixel as LoadArgb and StoreArgb write them.
constexpr FormatBytes kConvertible[] = {{D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_A8, 1}, {D3DFMT_L8, 1}};

constexpr bool ConvertibleKept() {
    for (const FormatBytes& c : kConvertible) {
        const FormatInfo* f = Lookup(c.format);
        if (!f || f->compressed || f->depth || f->bytes != c.bytes) return false;
    }
    return true;
}
static_assert(ConvertibleKept(), "a CPU-converted format missing from kFormats or of another size there");
// Back buffers are X8R8G8B8 or A8R8G8B8; the automatic depth buffer is usually D24S8.
static_assert(Lookup(D3DFMT_X8R8G8B8)->colorTarget && Lookup(D3DFMT_A8R8G8B8)->colorTarget);
static_assert(Lookup(D3DFMT_D24S8)->depth);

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
    for (const FormatBytes& c : kConvertible)
        if (c.format == format) return true;
    return false;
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
