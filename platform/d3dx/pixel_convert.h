// Conversion between 32-bit pictures and the bits of a locked surface in
// the Direct3D formats the device offers.
#pragma once

#include <cstddef>

#include "platform/d3dx/image_buffer.h"
#include "platform/win/types.h"

// Whether the converters handle the format.
bool IsConvertibleFormat(DWORD format);

// Bytes of one row of pixels (of 4 x 4 blocks for DXT formats) of width w.
std::size_t FormatRowBytes(DWORD format, UINT width);
// Number of rows (of blocks for DXT formats) of height h.
UINT FormatRowCount(DWORD format, UINT height);

// Writes the picture into locked bits of the given pitch. For DXT formats the
// picture is compressed block by block.
bool EncodePixels(const ImageBuffer& image, DWORD format, void* bits, std::size_t pitch);
// Reads locked bits of the given size into a picture.
bool DecodePixels(const void* bits, std::size_t pitch, DWORD format, UINT width, UINT height, ImageBuffer* out);
