/*
 * Keeps surface pixels in step between a CPU copy and GL storage, and lets large managed textures
 * give up their GL storage and get it back. LockRect hands out the CPU copy, reading it from GL if
 * needed, and UnlockRect sends the changes. A texture owns its levels, which share its GL object
 * and reference count. One with a refill can be evicted; its next use restores the storage and
 * runs the refill, perhaps with data decoded ahead on another thread. After the device is gone,
 * objects live on but make no GL calls.
 */
#include "platform/d3d9/texture.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/d3d9/device.h"

namespace orv::d3d9 {
namespace {

// Expects the texture to be bound already and the rows to be packed without gaps. Hence alignment
// 1: under GL's default of 4, a row of 3 two-byte pixels would be read as 8 bytes instead of 6.
void UploadLevel(const FormatInfo& f, GLint level, UINT width, UINT height, const std::uint8_t* data) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (f.compressed)
        glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, GLsizei(width), GLsizei(height), f.internal,
                                  GLsizei(LevelBytes(f, width, height)), data);
    else
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, GLsizei(width), GLsizei(height), f.glFormat, f.glType, data);
}

GLuint NewTexture(Device* device, const FormatInfo& f, UINT width, UINT height, UINT levels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    device->BindScratchTexture(t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL treats a texture as incomplete when levels up to its maximum are missing, so the maximum
    // must match the levels made below.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels) - 1);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, f.swizzle);
    for (UINT l = 0; l < levels; ++l) {
        // Sides halve separately and stop at 1: 8x2 goes to 4x1, 2x1 and 1x1.
        const UINT w = std::max(1u, width >> l), h = std::max(1u, height >> l);
        if (f.compressed)
            glCompressedTexImage2D(GL_TEXTURE_2D, GLint(l), f.internal, GLsizei(w), GLsizei(h), 0,
                                   GLsizei(LevelBytes(f, w, h)), nullptr);
        else
            glTexImage2D(GL_TEXTURE_2D, GLint(l), GLint(f.internal), GLsizei(w), GLsizei(h), 0, f.glFormat, f.glType,
                         nullptr);
    }
    return t;
}

}  // namespace

// A null result means the object has lost its device; otherwise that device's context is current
// on return and GL may be called.
Device* CurrentOwner(DeviceObject* object) {
    Device* d = object->OwnerDevice();
    if (d) d->MakeCurrent();
    return d;
}

// The cast turns an object of some other implementation into null, so callers need only one test
// for both cases.
Surface* AsSurface(IDirect3DSurface9* s) { return s ? dynamic_cast<Surface*>(s) : nullptr; }
Texture* AsTexture(IDirect3DBaseTexture9* t) { return t ? dynamic_cast<Texture*>(t) : nullptr; }

// ---- Surface --------------------------------------------------------------------------------

Surface::Surface(Device* device, Kind kind, const D3DSURFACE_DESC& desc, bool lockable, bool implicit)
    : DeviceObject(device, desc.Pool, true),
      kind_(kind),
      desc_(desc),
      format_(FindFormat(desc.Format)),
      lockable_(lockable),
      implicit_(implicit) {}

// A level makes no storage of its own and points back to the texture that owns it. Levels of
// render targets cannot be locked.
Surface::Surface(Device* device, Texture* container, UINT level, const D3DSURFACE_DESC& desc)
    : DeviceObject(device, desc.Pool, false),
      kind_(Kind::TextureLevel),
      desc_(desc),
      format_(FindFormat(desc.Format)),
      container_(container),
      level_(GLint(level)),
      lockable_(!(desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL))) {}

Surface* Surface::Create(Device* device, Kind kind, const D3DSURFACE_DESC& desc, bool lockable, bool implicit,
                         HRESULT* hr) {
    const FormatInfo* f = FindFormat(desc.Format);
    // A depth format is required for a depth surface and refused for every other kind. The size
    // limits also keep the later conversions to signed GL sizes in range.
    if (!f || desc.Width == 0 || desc.Height == 0 || desc.Width > 16384 || desc.Height > 16384 ||
        (kind == Kind::DepthStencil) != f->depth || (kind == Kind::RenderTarget && !f->colorTarget)) {
        *hr = D3DERR_INVALIDCALL;
        return nullptr;
    }
    auto* s = new Surface(device, kind, desc, lockable, implicit);
    switch (kind) {
        case Kind::RenderTarget:
        case Kind::DepthStencil:
            // New GL storage reads as zeros whenever it is made, so deferring it changes no pixel.
            s->storagePending_ = true;
            // Implicit surfaces leave their storage pending; the others get it at once.
            if (!implicit) s->CreateStorage();
            break;
        case Kind::SystemMemory:
            s->cpu_.assign(LevelBytes(*f, desc.Width, desc.Height), 0);
            s->cpuValid_ = true;
            break;
        case Kind::TextureLevel: break;
    }
    *hr = D3D_OK;
    return s;
}

Surface::~Surface() {
    // A texture level holds no GL object, so only the other kinds need the context here.
    if (kind_ != Kind::TextureLevel && device_) {
        device_->MakeCurrent();
        ReleaseGL();
    }
}

void Surface::CreateStorage() const {
    // Cleared before the device test, so a surface that has lost its device does not stay pending.
    storagePending_ = false;
    if (!device_) return;
    device_->MakeCurrent();
    auto* self = const_cast<Surface*>(this);
    if (kind_ == Kind::RenderTarget) {
        self->texture_ = NewTexture(device_, *format_, desc_.Width, desc_.Height, 1);
    } else if (kind_ == Kind::DepthStencil) {
        glGenRenderbuffers(1, &self->renderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, format_->internal, GLsizei(desc_.Width), GLsizei(desc_.Height));
    }
}

void Surface::ReleaseGL() {
    storagePending_ = false;
    if (kind_ == Kind::TextureLevel) return;   // the texture owns the GL object
    if (texture_) glDeleteTextures(1, &texture_);
    if (renderbuffer_) glDeleteRenderbuffers(1, &renderbuffer_);
    texture_ = renderbuffer_ = 0;
}

// Direct3D 9 requires default-pool resources to be released before Reset. Implicit surfaces are
// left out because the application did not create them.
bool Surface::BlocksReset() const { return !implicit_ && pool_ == D3DPOOL_DEFAULT; }

// A level forwards its references to its texture, so holding a single level keeps the texture and
// all its levels alive, and releasing it may destroy them all.
ULONG Surface::AddRef() { return container_ ? container_->AddRef() : ++refs_; }

ULONG Surface::Release() {
    if (container_) return container_->Release();
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) {
    if (!device || !device_) return D3DERR_INVALIDCALL;
    *device = static_cast<IDirect3DDevice9*>(device_);
    (*device)->AddRef();
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

HRESULT Surface::GetContainerTexture(IDirect3DTexture9** texture) {
    if (!texture || !container_) return D3DERR_INVALIDCALL;
    container_->AddRef();
    *texture = container_;
    return D3D_OK;
}

void Surface::ContentsChanged() {
    if (container_) container_->ContentsChanged();
}

void Surface::LeaveWindow() const {
    if (device_) device_->MoveBackBufferToTexture();
}

// Returns the level's pixels in CPU memory, reading them from GL only when the copy is stale and
// GL has been written to. The reference is to cpu_ itself, so callers can change pixels in place
// and then call UploadAll.
std::vector<std::uint8_t>& Surface::CpuPixels() {
    // While the pixels are in the window the texture does not have them, so they are moved before
    // anything is read back.
    if (inWindow_) LeaveWindow();
    if (container_) container_->glTexture();   // a texture that let its storage go is refilled first
    const size_t bytes = LevelBytes(*format_, desc_.Width, desc_.Height);
    // The size differs on first use and after UnlockRect has freed a managed level's copy; both
    // cases start from zeros and count as stale.
    if (cpu_.size() != bytes) {
        cpu_.assign(bytes, 0);
        cpuValid_ = false;
    }
    // A level nothing was written into yet reads as the zeros just assigned: a picture's
    // first lock need not read the whole level back.
    if (!cpuValid_ && gpuWritten_ && IsGpu() && kind_ != Kind::DepthStencil && device_) {
        device_->MakeCurrent();
        device_->BindScratchTexture(glTexture());
        // Matches the gapless rows of cpu_. With GL's default alignment of 4, narrow formats could
        // get padding and write past the end of the vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        if (format_->compressed)
            glGetCompressedTexImage(GL_TEXTURE_2D, level_, cpu_.data());
        else
            glGetTexImage(GL_TEXTURE_2D, level_, format_->glFormat, format_->glType, cpu_.data());
    }
    cpuValid_ = true;
    return cpu_;
}

void Surface::UploadAll() {
    if (!IsGpu() || kind_ == Kind::DepthStencil || !device_) return;
    if (inWindow_) LeaveWindow();
    // Recorded so that a later CpuPixels with no valid copy reads GL instead of returning zeros.
    gpuWritten_ = true;
    ContentsChanged();
    device_->MakeCurrent();
    device_->BindScratchTexture(glTexture());
    UploadLevel(*format_, level_, desc_.Width, desc_.Height, cpu_.data());
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // Only one lock may be open on a surface at a time, because lockRect_ and lockFlags_ hold just
    // one.
    if (!locked || locked_ || !lockable_ || kind_ == Kind::DepthStencil || !device_) return D3DERR_INVALIDCALL;
    RECT r{0, 0, LONG(desc_.Width), LONG(desc_.Height)};
    if (rect) {
        r = *rect;
        if (r.left < 0 || r.top < 0 || r.right > LONG(desc_.Width) || r.bottom > LONG(desc_.Height) ||
            r.left >= r.right || r.top >= r.bottom)
            return D3DERR_INVALIDCALL;
        // Compressed formats lock whole blocks.
        if (format_->compressed && ((r.left | r.top) & 3)) return D3DERR_INVALIDCALL;
    }
    const GlCall gl(device_, "IDirect3DSurface9::LockRect");
    std::vector<std::uint8_t>& pixels = CpuPixels();
    const UINT pitch = RowPitch(*format_, desc_.Width);
    // In compressed formats rows and columns count blocks. With 8 bytes a block, left 8 and top 4
    // give block row 1 and a column offset of 2 * 8 = 16 bytes.
    const size_t row = format_->compressed ? size_t(r.top / 4) : size_t(r.top);
    const size_t column = format_->compressed ? size_t(r.left / 4) * format_->bytes : size_t(r.left) * format_->bytes;
    locked->Pitch = INT(pitch);
    // The caller writes straight into cpu_, so the vector must not be resized or freed until
    // UnlockRect. Evict refuses textures with a locked level.
    locked->pBits = pixels.data() + row * pitch + column;
    locked_ = true;
    lockRect_ = r;
    lockFlags_ = flags;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // A read-only lock sends nothing and also skips the release below, so a managed level keeps
    // its CPU copy after one.
    if (!IsGpu() || (lockFlags_ & D3DLOCK_READONLY) || !device_) return D3D_OK;
    gpuWritten_ = true;
    ContentsChanged();
    const GlCall gl(device_, "IDirect3DSurface9::UnlockRect");
    device_->BindScratchTexture(glTexture());
    if (format_->compressed) {
        // Sends the whole level, whatever rectangle was locked, which avoids working out partial
        // blocks.
        UploadLevel(*format_, level_, desc_.Width, desc_.Height, cpu_.data());
    } else {
        const RECT& r = lockRect_;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The rectangle's rows lie a full surface width apart in cpu_. On a surface 64 wide, left
        // 8 and top 2 start at pixel 2 * 64 + 8 = 136, and the next row is 64 pixels on.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(desc_.Width));
        const std::uint8_t* first = cpu_.data() + (size_t(r.top) * desc_.Width + size_t(r.left)) * format_->bytes;
        glTexSubImage2D(GL_TEXTURE_2D, level_, r.left, r.top, r.right - r.left, r.bottom - r.top, format_->glFormat,
                        format_->glType, first);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    // A managed level is written once (a loaded picture) and drawn from GL; its CPU copy
    // would only hold memory. A later lock reads the level back from GL.
    if (kind_ == Kind::TextureLevel && desc_.Pool == D3DPOOL_MANAGED) {
        // Swapping with an empty vector gives the memory back, where clear would keep the
        // capacity. The stale mark goes with it.
        std::vector<std::uint8_t>().swap(cpu_);
        cpuValid_ = false;
    }
    return D3D_OK;
}

// ---- Texture --------------------------------------------------------------------------------

Texture* Texture::Create(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool, HRESULT* hr) {
    const FormatInfo* f = FindFormat(format);
    *hr = D3DERR_INVALIDCALL;
    if (!f || f->depth || width == 0 || height == 0 || width > 16384 || height > 16384) return nullptr;
    // Render targets must be in the default pool and have a format that can be drawn to; depth
    // textures are refused just below.
    if ((usage & D3DUSAGE_RENDERTARGET) && (!f->colorTarget || pool != D3DPOOL_DEFAULT)) return nullptr;
    if (usage & D3DUSAGE_DEPTHSTENCIL) return nullptr;
    if (pool == D3DPOOL_SCRATCH || pool == D3DPOOL_SYSTEMMEM) {
        // System-memory textures are only staging copies here; keep them as managed ones.
        pool = D3DPOOL_SYSTEMMEM;
    }
    // Counts the levels down to 1x1, following the longer side: 256x64 gives 9, since 256 >> 8 is
    // 1 and 256 >> 9 is 0.
    UINT full = 1;
    while ((width >> full) > 0 || (height >> full) > 0) ++full;
    // Zero asks for the full chain, and larger requests are cut to it. A texture with
    // D3DUSAGE_AUTOGENMIPMAP has just one level, whatever was asked.
    if (levels == 0 || levels > full) levels = full;
    if (usage & D3DUSAGE_AUTOGENMIPMAP) levels = 1;

    auto* t = new Texture(device, pool);
    t->format_ = f;
    t->usage_ = usage;
    t->texture_ = NewTexture(device, *f, width, height, levels);
    for (UINT l = 0; l < levels; ++l) {
        D3DSURFACE_DESC d;
        d.Format = format;
        d.Type = D3DRTYPE_SURFACE;
        d.Usage = usage;
        d.Pool = pool;
        d.Width = std::max(1u, width >> l);
        d.Height = std::max(1u, height >> l);
        t->levels_.push_back(std::make_unique<Surface>(device, t, l, d));
    }
    *hr = D3D_OK;
    return t;
}

Texture::~Texture() {
    if (device_) {
        device_->MakeCurrent();
        ReleaseGL();
    }
}

void Texture::ReleaseGL() {
    // Must come before DropRefill, which would otherwise restore an evicted texture only for it to
    // be deleted here.
    evicted_ = false;   // nothing to make again for a device that goes away
    DropRefill();
    if (texture_) glDeleteTextures(1, &texture_);
    texture_ = 0;
    for (auto& l : levels_) l->Orphan();
}

// Sums every level: with 4 bytes a pixel, a 4x4 texture of three levels takes 64 + 16 + 4 = 84
// bytes.
std::size_t Texture::GlBytes() const {
    std::size_t bytes = 0;
    for (const auto& l : levels_) bytes += LevelBytes(*format_, l->desc().Width, l->desc().Height);
    return bytes;
}

// Limits eviction to managed textures with no usage flags that are large enough to be worth making
// again.
bool Texture::MayRefill() const {
    return device_ && pool_ == D3DPOOL_MANAGED && usage_ == 0 && texture_ &&
           GlBytes() >= TextureResidency::kSmallestRefillable;
}

// Ignored without an error when the texture does not qualify or the refill has no fill function.
// Replacing an existing refill does not add the texture to the residency list twice.
void Texture::SetRefill(TextureRefill refill) {
    if (!MayRefill() || !refill.fill) return;
    const bool had = Refillable();
    // Drops a decode begun for the previous refill, whose result must not reach the new one.
    // Releasing a future from std::async waits for its task to end.
    ahead_ = {};
    refill_ = std::move(refill);
    if (!had) device_->Residency().Add(this);
    device_->TrimTextures();
}

void Texture::DropRefill() {
    if (!Refillable()) return;
    // Emptied before Restore below, so that Restore only makes storage and does not run the refill
    // being dropped.
    refill_ = {};
    if (ahead_.valid()) ahead_.wait();
    ahead_ = {};
    if (device_) device_->Residency().Remove(this);
    if (evicted_) Restore();   // with no refill: storage of zeros, as a new texture has
}

// Runs only the decoding on another thread; Restore calls fill on its own thread, where the
// context is current. A valid ahead_ means a decode is already running or waiting to be used, so
// no second one starts.
void Texture::StartDecodeAhead() {
    if (!evicted_ || !refill_.decode || ahead_.valid()) return;
    try {
        ahead_ = std::async(std::launch::async, refill_.decode);
    } catch (const std::system_error&) {
        // No thread to be had: the next use decodes it.
    }
}

// Frees the GL storage and sets evicted_, the mark that it has to be made again. False means that
// nothing was changed.
bool Texture::Evict() {
    if (!Refillable() || !texture_ || !device_) return false;
    for (const auto& l : levels_)
        if (l->IsLocked()) return false;   // its CPU copy is in the caller's hands
    device_->MakeCurrent();
    glDeleteTextures(1, &texture_);
    texture_ = 0;
    evicted_ = true;
    for (auto& l : levels_) l->StorageRemade();
    return true;
}

void Texture::Restore() const {
    auto* self = const_cast<Texture*>(this);
    // Cleared first, because the refill writes through this texture's own methods, and one of them
    // could otherwise begin a second restore.
    self->evicted_ = false;
    if (!device_) return;
    device_->MakeCurrent();
    const D3DSURFACE_DESC& top = levels_[0]->desc();
    self->texture_ = NewTexture(device_, *format_, top.Width, top.Height, UINT(levels_.size()));
    if (!Refillable()) return;
    // Waits if the decode is still running, and get leaves ahead_ empty for the next eviction.
    // With no decode started, fill receives null and must obtain the data itself.
    const std::shared_ptr<void> decoded = ahead_.valid() ? ahead_.get() : nullptr;
    // Set only around fill, to tell the refill's own writes from those of the application.
    self->refilling_ = true;
    const bool filled = self->refill_.fill(self, decoded);
    self->refilling_ = false;
    // Whatever a failed refill left stays; the texture is not let go again.
    if (!filled) self->DropRefill();
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) {
    if (!device || !device_) return D3DERR_INVALIDCALL;
    *device = static_cast<IDirect3DDevice9*>(device_);
    (*device)->AddRef();
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levels_.size() || !desc) return D3DERR_INVALIDCALL;
    *desc = levels_[level]->desc();
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    // The AddRef on the level lands on the texture, so the caller's reference keeps the whole
    // texture alive.
    if (level >= levels_.size() || !surface) return D3DERR_INVALIDCALL;
    *surface = levels_[level].get();
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    // The level keeps the lock state, so different levels can be locked at the same time.
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    return levels_[level]->UnlockRect();
}

}  // namespace orv::d3d9
