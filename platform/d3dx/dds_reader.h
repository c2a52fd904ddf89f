// Reader of DirectDraw Surface files: DXT1/3/5, uncompressed formats described
// by bit masks and the V8U8 and V16U16 bump maps, with their mip levels. Cube maps, volumes and the
// DX10 extended header are rejected. The input is untrusted: every size is
// checked against the bytes present before anything is read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/d3dx/image_buffer.h"
#include "platform/win/types.h"

struct DdsLevel {
    UINT width = 0;
    UINT height = 0;
    UINT pitch = 0;                // bytes per row (per row of 4x4 blocks when compressed)
    std::vector<BYTE> data;        // the level as stored, in DdsImage::format when that is a known format
};

struct DdsImage {
    UINT width = 0;
    UINT height = 0;
    DWORD format = format_code::Unknown;   // Direct3D format of the stored bits (A8R8G8B8 when only masks describe it)
    bool knownLayout = false;              // the stored bits are exactly `format` and can be copied as they are
    std::vector<DdsLevel> levels;
    // Masks of an uncompressed file, for decoding.
    UINT bitCount = 0;
    DWORD masks[4] = {};                   // r, g, b, a
    bool luminance = false;                // the red mask holds grey
    bool bump = false;                     // signed du and dv (V8U8, V16U16)
};

// Parses the header and copies every level. Returns false with a reason on
// any damage (truncation, bad sizes, unsupported layout).
bool ReadDds(const void* data, std::size_t size, DdsImage* out, std::string* error = nullptr);

// Decodes one level to 32-bit pixels.
bool DecodeDdsLevel(const DdsImage& image, std::size_t level, ImageBuffer* out);

// Decoders of single 4x4 blocks, shared with the pixel converters. `out`
// receives 16 pixels in row order.
void DecodeDxt1Block(const BYTE* block, DWORD out[16]);
void DecodeDxt3Block(const BYTE* block, DWORD out[16]);
void DecodeDxt5Block(const BYTE* block, DWORD out[16]);

inline bool LooksLikeDds(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    return size >= 4 && p[0] == 'D' && p[1] == 'D' && p[2] == 'S' && p[3] == ' ';
}
