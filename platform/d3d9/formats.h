// What each surface format is in GL terms, and the CPU conversions of the plain colour formats.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

namespace orv::d3d9 {

struct FormatInfo {
    D3DFORMAT format;
    bool compressed;      // 4x4 blocks
    UINT bytes;           // per pixel, or per block when compressed
    GLenum internal;      // GL internal format
    GLenum glFormat;      // upload format (unused when compressed)
    GLenum glType;        // upload type
    GLint swizzle[4];     // channel swizzle that makes GL read what Direct3D reads
    bool colorTarget;     // can be a render target
    bool depth;           // depth-stencil format (a renderbuffer)
};

// Null for formats this device does not keep.
const FormatInfo* FindFormat(D3DFORMAT format);

// Row pitch in bytes (a row of blocks for compressed formats) and rows of a level.
UINT RowPitch(const FormatInfo& f, UINT width);
UINT RowCount(const FormatInfo& f, UINT height);
inline size_t LevelBytes(const FormatInfo& f, UINT width, UINT height) {
    return size_t(RowPitch(f, width)) * RowCount(f, height);
}

// The formats whose pixels can be read and written as A8R8G8B8 on the CPU.
bool IsConvertible(D3DFORMAT format);
std::uint32_t LoadArgb(D3DFORMAT format, const std::uint8_t* pixel);
void StoreArgb(D3DFORMAT format, std::uint32_t argb, std::uint8_t* pixel);

}  // namespace orv::d3d9
