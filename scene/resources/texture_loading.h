// The texture maker every picture loader goes through, with the D3DX texture
// parameters (no colour key; sizes from the picture, rounded up to powers of two unless
// the picture is stretched over a single-level texture).
#pragma once

#include <cstddef>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_defs.h"
#include "platform/win/result.h"

// The size of the picture as the decoder reports it (not of the texture made for it).
struct PictureSize {
    UINT width = 0;
    UINT height = 0;
};

// mipLevels: 1, or D3DX_DEFAULT for the full chain. format D3DFMT_UNKNOWN keeps the
// picture's. The size is reported only when the bytes decode.
HRESULT CreateTextureFromPictureBytes(IDirect3DDevice9* device, const void* data, std::size_t size, UINT mipLevels,
                                      DWORD filter, DWORD mipFilter, D3DFORMAT format, D3DPOOL pool,
                                      PictureSize* info, IDirect3DTexture9** texture);

// Level 0 of src into level 0 of dst, scaled with the triangle filter.
HRESULT CopyTextureLevel0(IDirect3DTexture9* dst, IDirect3DTexture9* src);
