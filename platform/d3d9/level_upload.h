// Filling a whole texture level from memory in one step, for picture loaders: the rows
// go straight to GL, so no CPU copy of the level is made beside the caller's.
#pragma once

#include <cstddef>

#include "platform/d3d9/d3d9.h"

// rows: the level's height in rows of its own format (not compressed), pitch bytes apart
// (a whole number of texels). D3DERR_INVALIDCALL for a level that is locked, a system-memory
// or compressed level, or an object not made by this layer; the caller then goes through
// LockRect.
HRESULT UploadTextureLevel(IDirect3DTexture9* texture, UINT level, const void* rows, std::size_t pitch);
// The same for rows [first, first + count) of the level; the rest keeps what it holds.
HRESULT UploadTextureRows(IDirect3DTexture9* texture, UINT level, UINT first, UINT count, const void* rows,
                          std::size_t pitch);
