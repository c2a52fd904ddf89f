// Writing a texture back out as a picture file in memory, the way D3DX saves one.
// Only PNG is written: level 0 as 8-bit RGBA, so every format the converters read
// keeps its colours and alpha, and the picture loaders read it back.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_buffer.h"
#include "platform/d3dx/d3dx_texture.h"

// D3DERR_INVALIDCALL for another file format, a texture that is not a 2D texture, or a
// level 0 that cannot be read.
HRESULT D3DXSaveTextureToFileInMemory(ID3DXBuffer** out, D3DXIMAGE_FILEFORMAT format, IDirect3DBaseTexture9* texture,
                                      const PALETTEENTRY* palette);
