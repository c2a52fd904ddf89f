// Textures and surfaces.
#pragma once

#include <epoxy/gl.h>

#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_object.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/texture_residency.h"

namespace orv::d3d9 {

class Texture;

class Surface final : public IDirect3DSurface9, public DeviceObject {
public:
    enum class Kind {
        TextureLevel,    // a level of a Texture; shares its count and GL texture
        RenderTarget,    // CreateRenderTarget, the back buffer, default-pool plain surfaces
        DepthStencil,    // a renderbuffer
        SystemMemory,    // CPU memory only
    };

    // A stand-alone surface; creates its GL object.
    static Surface* Create(Device* device, Kind kind, const D3DSURFACE_DESC& desc, bool lockable, bool implicit,
                           HRESULT* hr);
    // The level surface of a texture.
    Surface(Device* device, Texture* container, UINT level, const D3DSURFACE_DESC& desc);
    ~Surface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetContainerTexture(IDirect3DTexture9** texture) override;

    void ReleaseGL() override;
    bool BlocksReset() const override;

    Kind kind() const { return kind_; }
    // The texture whose level this is, if any.
    const Texture* container() const { return container_; }
    const D3DSURFACE_DESC& desc() const { return desc_; }
    const FormatInfo& format() const { return *format_; }
    // The back buffer may be held by the window's framebuffer; asking for its texture brings
    // the contents back into it first.
    // A texture's level names its texture's GL object, which may be made again (see
    // TextureResidency).
    GLuint glTexture() const;
    GLint glLevel() const { return level_; }
    GLuint glRenderbuffer() const {
        if (storagePending_) CreateStorage();
        return renderbuffer_;
    }
    bool IsGpu() const { return kind_ != Kind::SystemMemory; }
    bool IsColorTarget() const { return IsGpu() && kind_ != Kind::DepthStencil && format_->colorTarget; }
    ULONG RefCount() const { return refs_; }

    // The CPU copy of the whole level, read back from GL when the GPU copy is newer.
    std::vector<std::uint8_t>& CpuPixels();
    // GL has new contents (drawn, blitted, filled): the CPU copy is stale.
    void GpuChanged() {
        cpuValid_ = false;
        gpuWritten_ = true;
        ContentsChanged();
    }
    // Writes the whole CPU copy to GL.
    void UploadAll();
    // GL was given the whole level from elsewhere: the CPU copy, if any, is let go.
    void DropCpuCopy() {
        std::vector<std::uint8_t>().swap(cpu_);
        cpuValid_ = false;
        gpuWritten_ = true;
        ContentsChanged();
    }
    // The texture's GL storage was let go or made anew: the level holds nothing yet.
    void StorageRemade() {
        std::vector<std::uint8_t>().swap(cpu_);
        cpuValid_ = false;
        gpuWritten_ = false;
    }
    bool IsLocked() const { return locked_; }
    // The back buffer's contents are in the window's framebuffer rather than in the texture.
    bool InWindow() const { return inWindow_; }
    void SetInWindow(bool inWindow) { inWindow_ = inWindow; }

private:
    Surface(Device* device, Kind kind, const D3DSURFACE_DESC& desc, bool lockable, bool implicit);
    void ContentsChanged();

    Kind kind_;
    D3DSURFACE_DESC desc_;
    const FormatInfo* format_;
    Texture* container_ = nullptr;
    GLuint texture_ = 0;
    GLint level_ = 0;
    GLuint renderbuffer_ = 0;
    bool lockable_ = true;
    bool implicit_ = false;
    ULONG refs_ = 1;
    std::vector<std::uint8_t> cpu_;
    bool cpuValid_ = false;
    bool gpuWritten_ = false;   // GL has had contents put in (until then they are zeros)
    bool inWindow_ = false;
    void LeaveWindow() const;
    // The swap chain's surfaces get their GL storage when first used: a back buffer the
    // window holds and a depth surface nothing tests against cost nothing before the
    // first frame is shown.
    mutable bool storagePending_ = false;
    void CreateStorage() const;
    bool locked_ = false;
    RECT lockRect_{};
    DWORD lockFlags_ = 0;
};

class Texture final : public RefCounted<IDirect3DTexture9>, public DeviceObject {
public:
    static Texture* Create(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                           D3DPOOL pool, HRESULT* hr);
    ~Texture() override;

    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD GetLevelCount() override { return DWORD(levels_.size()); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    void ReleaseGL() override;
    // The GL texture, made again and refilled first when its storage was let go.
    GLuint glTexture() const {
        if (evicted_) Restore();
        return texture_;
    }
    Surface* Level(UINT i) const { return levels_[i].get(); }
    const FormatInfo& format() const { return *format_; }
    DWORD usage() const { return usage_; }

    // Residency (see TextureResidency).
    bool MayRefill() const;
    void SetRefill(TextureRefill refill);
    bool Refillable() const { return bool(refill_.fill); }
    // Decodes the source on another thread for the next refill.
    void StartDecodeAhead();
    bool DecodedAhead() const { return ahead_.valid(); }
    bool Resident() const { return texture_ != 0; }
    // Lets go of the GL storage of a refillable texture; false when it keeps it.
    bool Evict();
    // The texels no longer come only from the refill: the storage stays from now on.
    void ContentsChanged() {
        if (!refilling_ && refill_.fill) DropRefill();
    }
    // A draw only notes that it used the texture; the residency's next look gives it the
    // time, so that a frame that takes long (loading, refilling) still holds what it drew.
    void MarkDrawn() {
        drawn_ = true;
        drawnSinceStamp_ = true;
    }
    void StampDrawn(TextureResidency::Clock::time_point now) {
        if (!drawnSinceStamp_) return;
        lastDrawn_ = now;
        drawnSinceStamp_ = false;
    }
    bool EverDrawn() const { return drawn_; }
    TextureResidency::Clock::time_point LastDrawn() const { return lastDrawn_; }
    std::size_t GlBytes() const;

private:
    Texture(Device* device, D3DPOOL pool) : DeviceObject(device, pool, true) {}
    void Restore() const;
    void DropRefill();
    GLuint texture_ = 0;
    const FormatInfo* format_ = nullptr;
    DWORD usage_ = 0;
    std::vector<std::unique_ptr<Surface>> levels_;
    TextureRefill refill_;
    mutable std::future<std::shared_ptr<void>> ahead_;
    mutable bool evicted_ = false;
    bool refilling_ = false;
    bool drawn_ = false;
    bool drawnSinceStamp_ = false;
    TextureResidency::Clock::time_point lastDrawn_{};
};

inline GLuint Surface::glTexture() const {
    if (container_) return container_->glTexture();
    if (inWindow_) LeaveWindow();
    if (storagePending_) CreateStorage();
    return texture_;
}

// The concrete object behind an interface pointer handed out by this layer.
Surface* AsSurface(IDirect3DSurface9* s);
Texture* AsTexture(IDirect3DBaseTexture9* t);

}  // namespace orv::d3d9
