#include "scene/resources/texture_loading.h"

#include <limits>

#include "platform/d3dx/d3dx_texture.h"

HRESULT CreateTextureFromPictureBytes(IDirect3DDevice9* device, const void* data, std::size_t size, UINT mipLevels,
                                      DWORD filter, DWORD mipFilter, D3DFORMAT format, D3DPOOL pool,
                                      PictureSize* info, IDirect3DTexture9** texture) {
    if (texture) *texture = nullptr;
    if (!device || !texture || !data || size == 0 || size > std::numeric_limits<UINT>::max())
        return D3DERR_INVALIDCALL;
    // A picture stretched over its whole texture keeps its own size: its u and v scales are
    // 1 either way, and a power-of-two texture would nearly double it in memory. Pictures
    // placed unscaled in a corner, and mip chains, keep the power-of-two sizes.
    const UINT side = filter != D3DX_FILTER_NONE && mipLevels == 1 ? D3DX_DEFAULT_NONPOW2 : D3DX_DEFAULT;
    D3DXIMAGE_INFO image;
    const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(device, data, UINT(size), side, side, mipLevels, 0, format,
                                                           pool, filter, mipFilter, 0, &image, nullptr, texture);
    if (SUCCEEDED(hr) && info) {
        info->width = image.Width;
        info->height = image.Height;
    }
    return hr;
}

HRESULT CopyTextureLevel0(IDirect3DTexture9* dst, IDirect3DTexture9* src) {
    if (!dst || !src) return D3DERR_INVALIDCALL;
    ComPtr<IDirect3DSurface9> from, to;
    HRESULT hr = src->GetSurfaceLevel(0, from.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr)) hr = dst->GetSurfaceLevel(0, to.ReleaseAndGetAddressOf());
    if (SUCCEEDED(hr))
        hr = D3DXLoadSurfaceFromSurface(to.Get(), nullptr, nullptr, from.Get(), nullptr, nullptr, D3DX_FILTER_TRIANGLE, 0);
    return hr;
}
