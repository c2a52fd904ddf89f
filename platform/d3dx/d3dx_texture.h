// D3DX texture helpers on the device: textures from picture files in memory
// or on disk, empty textures with D3DX's size and level rules, surface copies
// with the D3DX filters, mip filtering and normal maps.
//
// Size rules of the picture loaders: D3DX_DEFAULT (or 0) takes the picture's
// size rounded up to powers of two, D3DX_DEFAULT_NONPOW2 and D3DX_FROM_FILE
// the picture's own size. The filter NONE places the picture at the top-left
// of a larger texture (the rest transparent black); the others stretch it
// over the whole texture; D3DX_DEFAULT is TRIANGLE. The image info always
// reports the picture's own size, format and levels.
//
// Resources: a caller that has found a picture in a resource section passes
// its bytes to D3DXCreateTextureFromFileInMemory(Ex).
#pragma once

#include <cstddef>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_defs.h"

enum D3DXIMAGE_FILEFORMAT : DWORD {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
    D3DXIFF_PPM = 5,
    D3DXIFF_DIB = 6,
    D3DXIFF_HDR = 7,
    D3DXIFF_PFM = 8,
    D3DXIFF_GIF = 0x100,   // ours: D3DX has no number for GIF
};

struct D3DXIMAGE_INFO {
    UINT Width = 0;
    UINT Height = 0;
    UINT Depth = 0;
    UINT MipLevels = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE ResourceType = D3DRTYPE_TEXTURE;
    D3DXIMAGE_FILEFORMAT ImageFileFormat = D3DXIFF_BMP;
};

struct PALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
};

constexpr D3DFORMAT D3DFMT_FROM_FILE = static_cast<D3DFORMAT>(0xFFFFFFFD);

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info);
HRESULT D3DXGetImageInfoFromFileW(const char16_t* path, D3DXIMAGE_INFO* info);

HRESULT D3DXCreateTextureFromFileInMemory(IDirect3DDevice9* device, const void* data, UINT size,
                                          IDirect3DTexture9** texture);
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture);
HRESULT D3DXCreateTextureFromFileW(IDirect3DDevice9* device, const char16_t* path, IDirect3DTexture9** texture);
HRESULT D3DXCreateTextureFromFileExW(IDirect3DDevice9* device, const char16_t* path, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture);

// Width and height 0 or D3DX_DEFAULT mean 256; levels 0 or D3DX_DEFAULT the
// full chain; format D3DFMT_UNKNOWN means A8R8G8B8. Sizes are rounded up to
// powers of two only where the device requires it.
HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* mipLevels,
                                     DWORD usage, D3DFORMAT* format, D3DPOOL pool);
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture);

// Copies (and scales) a rectangle of one surface into a rectangle of
// another, of any pool and format the converters know; null rectangles mean
// the whole surface. Palettes are not used.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dst, const PALETTEENTRY* dstPalette, const RECT* dstRect,
                                   IDirect3DSurface9* src, const PALETTEENTRY* srcPalette, const RECT* srcRect,
                                   DWORD filter, D3DCOLOR colorKey);

// Fills the levels below srcLevel (D3DX_DEFAULT: 0) from the level above
// each; the filter D3DX_DEFAULT is BOX.
HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY* palette, UINT srcLevel, DWORD filter);

// A normal map from one channel of the source taken as height: for every
// pixel the slopes to its neighbours (wrapping at the edges unless mirrored),
// scaled by the amplitude, give the normal (x, y, z) stored as r, g, b =
// 127.5 * (1 + component), alpha 255. The lower levels are filtered from level 0.
HRESULT D3DXComputeNormalMap(IDirect3DTexture9* texture, IDirect3DTexture9* srcTexture,
                             const PALETTEENTRY* srcPalette, DWORD flags, DWORD channel, float amplitude);
