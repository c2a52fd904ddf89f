// Reading and writing whole or partial surfaces as 32-bit pictures, whatever
// their pool: lockable surfaces are locked, render targets go through the
// device's copies.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/image_buffer.h"

HRESULT ReadSurfaceImage(IDirect3DSurface9* surface, ImageBuffer* out);
HRESULT WriteSurfaceImage(IDirect3DSurface9* surface, const RECT& rect, const ImageBuffer& piece);
