// Scaling of 32-bit pictures with the D3DX filters, on the CPU.
#pragma once

#include "platform/d3dx/d3dx_defs.h"
#include "platform/d3dx/image_buffer.h"
#include "platform/win/types.h"

// Checks a filter argument; D3DX_DEFAULT is accepted.
bool IsValidFilter(DWORD filter);

// Copies the source rectangle into the destination rectangle. NONE places
// the source at the top-left of the destination without scaling (pixels
// beyond the source become transparent black); POINT, LINEAR, TRIANGLE and
// BOX scale it over the whole destination. D3DX_DEFAULT means TRIANGLE.
// Both rectangles must lie inside their pictures.
void FilterRect(const ImageBuffer& src, const RECT& srcRect, ImageBuffer* dst, const RECT& dstRect, DWORD filter);

// Whole pictures.
void FilterImage(const ImageBuffer& src, ImageBuffer* dst, DWORD filter);

// The next mip level (half size, at least 1) of a picture.
ImageBuffer NextMipLevel(const ImageBuffer& src, DWORD filter);

// Pixels equal to the key (as A8R8G8B8, so opaque keys have alpha 0xFF)
// become transparent black; a key of 0 changes nothing.
void ApplyColorKey(ImageBuffer* image, DWORD colorKey);
