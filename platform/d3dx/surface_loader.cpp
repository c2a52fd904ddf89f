/*
 * Copies surface rectangles, fills mip chains and derives normal maps, all on 32-bit pictures in
 * memory rather than in the textures' own formats. Each entry point checks its arguments, reads a
 * level or surface into an ImageBuffer, filters or computes there, and writes the result back
 * through the surface I/O helpers. D3DXComputeNormalMap writes level 0 first and then calls
 * D3DXFilterTexture, which builds the smaller levels from it. Palettes are accepted and ignored.
 */
#include <algorithm>
#include <cmath>

#include "platform/d3dx/d3dx_texture.h"
#include "platform/d3dx/image_filter.h"
#include "platform/d3dx/surface_io.h"

namespace {

// The sign tests come before the casts: a negative edge cast to UINT would become a huge number.
// Empty and inverted rectangles fail too, so later widths and heights are at least 1.
bool RectInside(const RECT& r, const D3DSURFACE_DESC& d) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && UINT(r.right) <= d.Width &&
           UINT(r.bottom) <= d.Height;
}

HRESULT LevelImage(IDirect3DTexture9* texture, UINT level, ImageBuffer* out) {
    ComPtr<IDirect3DSurface9> s;
    HRESULT hr = texture->GetSurfaceLevel(level, s.ReleaseAndGetAddressOf());
    return FAILED(hr) ? hr : ReadSurfaceImage(s.Get(), out);
}

// The image must already have the level's size, since its own width and height form the target
// rectangle; both callers size it from GetLevelDesc.
HRESULT WriteLevelImage(IDirect3DTexture9* texture, UINT level, const ImageBuffer& image) {
    ComPtr<IDirect3DSurface9> s;
    HRESULT hr = texture->GetSurfaceLevel(level, s.ReleaseAndGetAddressOf());
    return FAILED(hr) ? hr : WriteSurfaceImage(s.Get(), RECT{0, 0, LONG(image.width), LONG(image.height)}, image);
}

// Gives 0 to 1 from a pixel packed as A, R, G, B from the top byte down. The luminance weights add
// up to 1, so white stays 1; an unlisted channel value reads red.
float Height(DWORD p, DWORD channel) {
    float r = float((p >> 16) & 0xFF), g = float((p >> 8) & 0xFF), b = float(p & 0xFF), a = float(p >> 24);
    switch (channel) {
    case D3DX_CHANNEL_GREEN: return g / 255.0f;
    case D3DX_CHANNEL_BLUE: return b / 255.0f;
    case D3DX_CHANNEL_ALPHA: return a / 255.0f;
    case D3DX_CHANNEL_LUMINANCE: return (0.2125f * r + 0.7154f * g + 0.0721f * b) / 255.0f;
    default: return r / 255.0f;
    }
}

// Maps -1..1 to a byte: -1 gives 0, 0 gives 127.5 rounded to 128, and 1 gives 255.
BYTE Unit(float v) { return BYTE(std::clamp(std::lround((v + 1.0f) * 127.5f), 0L, 255L)); }

}  // namespace

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dst, const PALETTEENTRY* dstPalette, const RECT* dstRect,
                                   IDirect3DSurface9* src, const PALETTEENTRY* srcPalette, const RECT* srcRect,
                                   DWORD filter, D3DCOLOR colorKey) {
    (void)dstPalette;
    (void)srcPalette;
    if (!dst || !src || !IsValidFilter(filter)) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC dd, sd;
    if (FAILED(dst->GetDesc(&dd)) || FAILED(src->GetDesc(&sd))) return D3DERR_INVALIDCALL;
    RECT dr = dstRect ? *dstRect : RECT{0, 0, LONG(dd.Width), LONG(dd.Height)};
    RECT sr = srcRect ? *srcRect : RECT{0, 0, LONG(sd.Width), LONG(sd.Height)};
    if (!RectInside(dr, dd) || !RectInside(sr, sd)) return D3DERR_INVALIDCALL;

    ImageBuffer source;
    HRESULT hr = ReadSurfaceImage(src, &source);
    if (FAILED(hr)) return hr;
    if (source.width != sd.Width || source.height != sd.Height) return D3DERR_INVALIDCALL;
    // Keying comes before filtering, while the source pixels still have their exact colours;
    // blended pixels would no longer equal the key.
    ApplyColorKey(&source, colorKey);
    ImageBuffer piece(UINT(dr.right - dr.left), UINT(dr.bottom - dr.top));
    FilterRect(source, sr, &piece, RECT{0, 0, LONG(piece.width), LONG(piece.height)}, filter);
    return WriteSurfaceImage(dst, dr, piece);
}

HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY* palette, UINT srcLevel, DWORD filter) {
    (void)palette;
    if (!texture || texture->GetType() != D3DRTYPE_TEXTURE || !IsValidFilter(filter)) return D3DERR_INVALIDCALL;
    auto* tex = static_cast<IDirect3DTexture9*>(texture);
    if (srcLevel == D3DX_DEFAULT) srcLevel = 0;
    const UINT levels = tex->GetLevelCount();
    if (srcLevel >= levels) return D3DERR_INVALIDCALL;
    if (filter == D3DX_DEFAULT) filter = D3DX_FILTER_BOX;
    ImageBuffer current;
    HRESULT hr = LevelImage(tex, srcLevel, &current);
    if (FAILED(hr)) return hr;
    // Each level is made from the one just written, not from srcLevel again. Levels up to srcLevel
    // stay untouched.
    for (UINT level = srcLevel + 1; level < levels; ++level) {
        D3DSURFACE_DESC desc;
        hr = tex->GetLevelDesc(level, &desc);
        if (FAILED(hr)) return hr;
        ImageBuffer next = NextMipLevel(current, filter);
        // The level's described size decides: if the halved picture differs, the previous level is
        // filtered straight to that size.
        if (next.width != desc.Width || next.height != desc.Height) {
            ImageBuffer sized(desc.Width, desc.Height);
            FilterImage(current, &sized, filter);
            next = std::move(sized);
        }
        hr = WriteLevelImage(tex, level, next);
        if (FAILED(hr)) return hr;
        current = std::move(next);
    }
    return D3D_OK;
}

HRESULT D3DXComputeNormalMap(IDirect3DTexture9* texture, IDirect3DTexture9* srcTexture,
                             const PALETTEENTRY* srcPalette, DWORD flags, DWORD channel, float amplitude) {
    (void)srcPalette;
    if (!texture || !srcTexture || texture == srcTexture) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    HRESULT hr = texture->GetLevelDesc(0, &desc);
    if (FAILED(hr)) return hr;
    ImageBuffer heights;
    hr = LevelImage(srcTexture, 0, &heights);
    if (FAILED(hr)) return hr;
    if (heights.width != desc.Width || heights.height != desc.Height) {
        ImageBuffer sized(desc.Width, desc.Height);
        FilterImage(heights, &sized, D3DX_FILTER_POINT);
        heights = std::move(sized);
    }
    const int w = int(desc.Width), h = int(desc.Height);
    // Neighbours outside the picture wrap or mirror, per axis. With w = 4, x = -1 reads column 3
    // when wrapping and column 1 when mirroring; x = 4 reads 0 or 2. The clamp covers a side of
    // one texel, where mirroring would land outside.
    auto at = [&](int x, int y) {
        if (x < 0 || x >= w) x = (flags & D3DX_NORMALMAP_MIRROR_U) ? std::clamp(x < 0 ? -x : 2 * w - 2 - x, 0, w - 1)
                                                                    : (x + w) % w;
        if (y < 0 || y >= h) y = (flags & D3DX_NORMALMAP_MIRROR_V) ? std::clamp(y < 0 ? -y : 2 * h - 2 - y, 0, h - 1)
                                                                    : (y + h) % h;
        return Height(heights.at(UINT(x), UINT(y)), channel);
    };
    const float sign = (flags & D3DX_NORMALMAP_INVERTSIGN) ? -1.0f : 1.0f;
    ImageBuffer normals(desc.Width, desc.Height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The neighbours are two texels apart, hence the half. Heights 0.2 and 0.6 with
            // amplitude 5 give du = 1; with dv = 0 the normal is (-0.707, 0, 0.707), stored as
            // 0xFF2580DA.
            float du = (at(x + 1, y) - at(x - 1, y)) * 0.5f * amplitude * sign;
            float dv = (at(x, y + 1) - at(x, y - 1)) * 0.5f * amplitude * sign;
            float len = std::sqrt(du * du + dv * dv + 1.0f);
            float nx = -du / len, ny = -dv / len, nz = 1.0f / len;
            normals.at(UINT(x), UINT(y)) = 0xFF000000u | DWORD(Unit(nx)) << 16 | DWORD(Unit(ny)) << 8 | Unit(nz);
        }
    }
    hr = WriteLevelImage(texture, 0, normals);
    if (FAILED(hr)) return hr;
    return texture->GetLevelCount() > 1 ? D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_BOX) : D3D_OK;
}
