// Scaling of 32-bit pictures with the D3DX filters, on the CPU.
#pragma once

#include "platform/d3dx/image_buffer.h"
#include "platform/win/types.h"

constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFF;
constexpr DWORD D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFE;
constexpr DWORD D3DX_FROM_FILE = 0xFFFFFFFD;

constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;
constexpr DWORD D3DX_FILTER_MIRROR_U = 0x10000;
constexpr DWORD D3DX_FILTER_MIRROR_V = 0x20000;
constexpr DWORD D3DX_FILTER_MIRROR_W = 0x40000;
constexpr DWORD D3DX_FILTER_MIRROR = 0x70000;
constexpr DWORD D3DX_FILTER_DITHER = 0x80000;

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
