/*
 * Moves pictures between ImageBuffer and Direct3D 9 surfaces. Both directions try to lock the
 * surface and convert its bits with DecodePixels or EncodePixels, and turn to the device when the
 * lock fails. Writing part of a compressed surface is done by reading it all, changing the pixels
 * and writing it all back.
 */
#include "platform/d3dx/surface_io.h"

#include "platform/d3dx/pixel_convert.h"

HRESULT ReadSurfaceImage(IDirect3DSurface9* surface, ImageBuffer* out) {
    D3DSURFACE_DESC desc;
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    D3DLOCKED_RECT lr;
    // The format is tested first, so a surface that cannot be converted is never locked and goes
    // straight to the device path.
    if (IsConvertibleFormat(desc.Format) && SUCCEEDED(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
        bool ok = DecodePixels(lr.pBits, std::size_t(lr.Pitch), desc.Format, desc.Width, desc.Height, out);
        surface->UnlockRect();
        return ok ? D3D_OK : D3DERR_INVALIDCALL;
    }
    // Render targets cannot be locked; the device reads them for us.
    std::vector<std::uint32_t> argb;
    UINT w = 0, h = 0;
    hr = ReadSurfacePixels(surface, &argb, &w, &h);
    if (FAILED(hr)) return hr;
    // The pixel count must match the size before out takes both, as later access relies on it.
    if (argb.size() != std::size_t(w) * h) return D3DERR_INVALIDCALL;
    out->width = w;
    out->height = h;
    out->pixels.assign(argb.begin(), argb.end());
    return D3D_OK;
}

// The piece must have the size of rect, and rect must lie inside the surface: the loops below run
// over the piece's own width and height.
HRESULT WriteSurfaceImage(IDirect3DSurface9* surface, const RECT& rect, const ImageBuffer& piece) {
    D3DSURFACE_DESC desc;
    HRESULT hr = surface->GetDesc(&desc);
    if (FAILED(hr)) return hr;
    if (!IsConvertibleFormat(desc.Format)) return D3DERR_INVALIDCALL;
    const bool whole = rect.left == 0 && rect.top == 0 && UINT(rect.right) == desc.Width && UINT(rect.bottom) == desc.Height;
    D3DLOCKED_RECT lr;
    if (format_code::IsCompressed(desc.Format) && !whole) {
        // Blocks cannot be written in part: merge into the whole level.
        ImageBuffer all;
        hr = ReadSurfaceImage(surface, &all);
        if (FAILED(hr)) return hr;
        for (UINT y = 0; y < piece.height; ++y)
            for (UINT x = 0; x < piece.width; ++x) all.at(UINT(rect.left) + x, UINT(rect.top) + y) = piece.at(x, y);
        // The full rectangle makes whole true, so this calls itself only once. Pixels around the
        // piece are compressed again too and may change slightly.
        return WriteSurfaceImage(surface, RECT{0, 0, LONG(desc.Width), LONG(desc.Height)}, all);
    }
    // When a rectangle is given, pBits points at its top left corner, so the piece is written from
    // there with the surface's pitch.
    if (SUCCEEDED(surface->LockRect(&lr, whole ? nullptr : &rect, 0))) {
        bool ok = EncodePixels(piece, desc.Format, lr.pBits, std::size_t(lr.Pitch));
        surface->UnlockRect();
        return ok ? D3D_OK : D3DERR_INVALIDCALL;
    }
    // Not lockable (a render target): stage the piece in system memory and let the device copy it.
    IDirect3DDevice9* device = nullptr;
    hr = surface->GetDevice(&device);
    if (FAILED(hr)) return hr;
    // Attach takes over the reference GetDevice added, so it is released on every return below.
    ComPtr<IDirect3DDevice9> dev = ComPtr<IDirect3DDevice9>::Attach(device);
    ComPtr<IDirect3DSurface9> staging;
    hr = dev->CreateOffscreenPlainSurface(piece.width, piece.height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                          staging.ReleaseAndGetAddressOf(), nullptr);
    if (FAILED(hr)) return hr;
    hr = staging->LockRect(&lr, nullptr, 0);
    if (FAILED(hr)) return hr;
    EncodePixels(piece, D3DFMT_A8R8G8B8, lr.pBits, std::size_t(lr.Pitch));
    // The staging surface has to be unlocked before the device can copy from it.
    staging->UnlockRect();
    return CopySurfaceRect(surface, &rect, staging.Get(), nullptr, D3DTEXF_POINT);
}
