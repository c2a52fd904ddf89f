// Two render-target textures used in turn (ping-pong), and the device queries and
// texture helpers the renderer and the document share.
#pragma once

#include "platform/d3d9/d3d9.h"

// Back buffer 0 of swap chain 0; a zeroed description without a device.
void GetBackBufferDesc(D3DSURFACE_DESC* desc);
// The device's current render target 0.
void GetRenderTargetDesc(D3DSURFACE_DESC* desc);

// A managed copy of level 0 of the source (full mip chain, only level 0 filled); none
// without a source.
ComPtr<IDirect3DTexture9> CopyTexture(const ComPtr<IDirect3DTexture9>& source, UINT width, UINT height,
                                      D3DFORMAT format);
// 1 level, D3DUSAGE_RENDERTARGET, A8R8G8B8, default pool. The holder is empty after a failure.
HRESULT CreateRenderTargetTexture(ComPtr<IDirect3DTexture9>& holder, UINT width, UINT height);

class RenderTargetPair {
public:
    RenderTargetPair() = default;
    RenderTargetPair(const RenderTargetPair&) = delete;
    RenderTargetPair& operator=(const RenderTargetPair&) = delete;
    ~RenderTargetPair() = default;

    bool Create(UINT width, UINT height);
    void CreateFrom(const ComPtr<IDirect3DTexture9>& source, UINT width, UINT height);
    void ReleaseTextures();
    // Makes the other texture current and the render target (cleared to opaque black);
    // returns the one drawn before.
    ComPtr<IDirect3DTexture9> Flip();
    // Draws into `target`'s current texture, keeping the device's target and depth surface here.
    void Begin(RenderTargetPair& target);
    void End();
    // Drops the kept surfaces without restoring them (before a device reset).
    void ForgetSavedSurfaces() {
        savedTarget_ = nullptr;
        savedDepth_ = nullptr;
    }

    const ComPtr<IDirect3DTexture9>& Current() const { return current_; }
    const ComPtr<IDirect3DTexture9>& Texture(int i) const { return i == 0 ? a_ : b_; }
    UINT Width() const { return width_; }
    UINT Height() const { return height_; }
    int Index() const { return index_; }

private:
    ComPtr<IDirect3DTexture9> current_;
    ComPtr<IDirect3DTexture9> a_;
    ComPtr<IDirect3DTexture9> b_;
    ComPtr<IDirect3DSurface9> savedTarget_;
    ComPtr<IDirect3DSurface9> savedDepth_;
    UINT width_ = 0;
    UINT height_ = 0;
    int index_ = 0;
};
