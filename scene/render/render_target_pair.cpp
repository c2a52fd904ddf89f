/*
 * Manages two equal render-target textures drawn in turn, plus the surface queries and texture
 * creation they rest on. Create makes both textures, Flip switches drawing to the other one and
 * hands back the one just drawn as input for the next step. Begin and End bracket drawing into
 * another pair's current texture, with the device's previous surfaces kept in the calling object,
 * so both must be called on the same one.
 */
#include "scene/render/render_target_pair.h"

#include "platform/d3dx/d3dx_texture.h"
#include "scene/registry/current_device.h"
#include "scene/resources/texture_loading.h"

void GetBackBufferDesc(D3DSURFACE_DESC* desc) {
    *desc = D3DSURFACE_DESC();
    IDirect3DDevice9* device = GetCurrentDevice();
    if (!device) return;
    ComPtr<IDirect3DSurface9> surface;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, surface.ReleaseAndGetAddressOf())) && surface)
        surface->GetDesc(desc);
}

// The description stays zeroed when a query fails, which lets callers test the width and height.
void GetRenderTargetDesc(D3DSURFACE_DESC* desc) {
    *desc = D3DSURFACE_DESC();
    IDirect3DDevice9* device = GetCurrentDevice();
    if (!device) return;
    ComPtr<IDirect3DSurface9> surface;
    if (SUCCEEDED(device->GetRenderTarget(0, surface.ReleaseAndGetAddressOf())) && surface) surface->GetDesc(desc);
}

ComPtr<IDirect3DTexture9> CopyTexture(const ComPtr<IDirect3DTexture9>& source, UINT width, UINT height,
                                      D3DFORMAT format) {
    IDirect3DDevice9* device = GetCurrentDevice();
    if (!source || !device || width == 0 || height == 0) return nullptr;
    IDirect3DTexture9* made = nullptr;
    if (FAILED(D3DXCreateTexture(device, width, height, D3DX_DEFAULT, 0, format, D3DPOOL_MANAGED, &made)) || !made)
        return nullptr;
    // Attach takes over the reference that creation returned, so the texture is released with its
    // last holder.
    ComPtr<IDirect3DTexture9> copy = ComPtr<IDirect3DTexture9>::Attach(made);
    CopyTextureLevel0(copy.Get(), source.Get());
    return copy;
}

HRESULT CreateRenderTargetTexture(ComPtr<IDirect3DTexture9>& holder, UINT width, UINT height) {
    // Releases the old texture before the new one is made, so the two need not fit in video memory
    // together.
    holder = nullptr;
    IDirect3DDevice9* device = GetCurrentDevice();
    if (!device) return D3DERR_INVALIDCALL;
    IDirect3DTexture9* made = nullptr;
    const HRESULT hr = device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                             D3DPOOL_DEFAULT, &made, nullptr);
    if (FAILED(hr)) return hr;
    holder = ComPtr<IDirect3DTexture9>::Attach(made);
    return made ? S_OK : E_FAIL;
}

bool RenderTargetPair::Create(UINT width, UINT height) {
    width_ = width;
    height_ = height;
    if (width == 0 || height == 0) return false;
    ReleaseTextures();
    if (FAILED(CreateRenderTargetTexture(a_, width, height))) return false;
    if (FAILED(CreateRenderTargetTexture(b_, width, height))) return false;
    // The index outlives the textures, so after an odd number of flips a new pair starts on b_.
    current_ = index_ == 0 ? a_ : b_;
    D3DSURFACE_DESC desc{};
    if (current_ && SUCCEEDED(current_->GetLevelDesc(0, &desc))) {
        width_ = desc.Width;
        height_ = desc.Height;
    }
    return true;
}

void RenderTargetPair::CreateFrom(const ComPtr<IDirect3DTexture9>& source, UINT width, UINT height) {
    Create(width, height);
    if (!source) return;
    width_ = width;
    height_ = height;
    // The picture goes into the current texture alone; the other one is not filled.
    if (current_) CopyTextureLevel0(current_.Get(), source.Get());
}

void RenderTargetPair::ReleaseTextures() {
    current_ = nullptr;
    a_ = nullptr;
    b_ = nullptr;
}

// With index 0, the call makes b_ current and the render target and returns a_. Reading the
// returned texture while drawing into the current one avoids using one texture as both source and
// target.
ComPtr<IDirect3DTexture9> RenderTargetPair::Flip() {
    index_ ^= 1;
    current_ = index_ == 0 ? a_ : b_;
    IDirect3DDevice9* device = GetCurrentDevice();
    // Without a texture to draw into (its creation failed) the target stays where it is.
    if (device && current_) {
        ComPtr<IDirect3DSurface9> level;
        if (SUCCEEDED(current_->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf())) && level) {
            // Setting the target also resets the viewport to its full size, so the clear covers
            // the whole texture.
            device->SetRenderTarget(0, level.Get());
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        }
    }
    return index_ == 0 ? b_ : a_;
}

void RenderTargetPair::Begin(RenderTargetPair& target) {
    IDirect3DDevice9* device = GetCurrentDevice();
    if (!device || !target.current_) return;
    ComPtr<IDirect3DSurface9> level;
    if (FAILED(target.current_->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf())) || !level) return;
    // A second Begin on this object before End would overwrite the kept surfaces.
    device->GetRenderTarget(0, savedTarget_.ReleaseAndGetAddressOf());
    // The query fails when no depth surface is bound; keeping null makes End restore exactly that
    // state.
    if (FAILED(device->GetDepthStencilSurface(savedDepth_.ReleaseAndGetAddressOf()))) savedDepth_ = nullptr;
    device->SetRenderTarget(0, level.Get());
    // Direct3D 9 needs a depth surface at least as large as the target, which the bound one may
    // not be.
    device->SetDepthStencilSurface(nullptr);
}

void RenderTargetPair::End() {
    IDirect3DDevice9* device = GetCurrentDevice();
    if (device && savedTarget_) {
        device->SetRenderTarget(0, savedTarget_.Get());
        device->SetDepthStencilSurface(savedDepth_.Get());
    }
    // The references must go even without a device, because surfaces still held would make a
    // device reset fail.
    savedTarget_ = nullptr;
    savedDepth_ = nullptr;
}
