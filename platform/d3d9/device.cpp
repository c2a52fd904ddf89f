#include "platform/d3d9/device.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/shader_interface.h"

namespace orv::d3d9 {
namespace {

thread_local Device* tCurrentDevice = nullptr;

enum RenderStateGroup : unsigned {
    kRsBlend = 1,
    kRsDepth = 2,
    kRsCull = 4,
    kRsFill = 8,
    kRsColorMask = 16,
    kRsStencil = 32,
    kRsScissor = 64,
};

GLenum GlBlend(DWORD b) {
    switch (b) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
        case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

GLenum GlBlendOp(DWORD op) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN: return GL_MIN;
        case D3DBLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

GLenum GlCompare(DWORD f) {
    switch (f) {
        case D3DCMP_NEVER: return GL_NEVER;
        case D3DCMP_LESS: return GL_LESS;
        case D3DCMP_EQUAL: return GL_EQUAL;
        case D3DCMP_LESSEQUAL: return GL_LEQUAL;
        case D3DCMP_GREATER: return GL_GREATER;
        case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
        case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

GLenum GlStencilOp(DWORD op) {
    switch (op) {
        case D3DSTENCILOP_ZERO: return GL_ZERO;
        case D3DSTENCILOP_REPLACE: return GL_REPLACE;
        case D3DSTENCILOP_INCRSAT: return GL_INCR;
        case D3DSTENCILOP_DECRSAT: return GL_DECR;
        case D3DSTENCILOP_INVERT: return GL_INVERT;
        case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLenum GlAddress(DWORD a) {
    switch (a) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3DTADDRESS_MIRRORONCE:
            return epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge")
                       ? GL_MIRROR_CLAMP_TO_EDGE
                       : GL_MIRRORED_REPEAT;
        default: return GL_REPEAT;
    }
}

bool PrimitiveMode(D3DPRIMITIVETYPE type, UINT primitives, GLenum* mode, UINT* vertices) {
    switch (type) {
        case D3DPT_POINTLIST: *mode = GL_POINTS, *vertices = primitives; return true;
        case D3DPT_LINELIST: *mode = GL_LINES, *vertices = primitives * 2; return true;
        case D3DPT_LINESTRIP: *mode = GL_LINE_STRIP, *vertices = primitives + 1; return true;
        case D3DPT_TRIANGLELIST: *mode = GL_TRIANGLES, *vertices = primitives * 3; return true;
        case D3DPT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP, *vertices = primitives + 2; return true;
        case D3DPT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN, *vertices = primitives + 2; return true;
        default: return false;
    }
}

void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    *out = r;
}

void ColorFloats(D3DCOLOR c, float out[4]) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

template <class T>
HRESULT HandOut(T* object, T** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = object;
    if (object) object->AddRef();
    return D3D_OK;
}

// The FVF's vertex size in bytes (position, normal, point size, colours, texture sets).
UINT FvfStride(DWORD fvf) {
    UINT size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
        case D3DFVF_XYZ: size = 12; break;
        case D3DFVF_XYZRHW: case D3DFVF_XYZW: size = 16; break;
        case D3DFVF_XYZB1: case D3DFVF_XYZB2: case D3DFVF_XYZB3: case D3DFVF_XYZB4: case D3DFVF_XYZB5:
            size = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - 4) / 2);
            break;
        default: break;
    }
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    const UINT sets = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (UINT i = 0; i < sets; ++i) {
        static const UINT floats[4] = {2, 3, 4, 1};
        size += 4 * floats[(fvf >> (16 + 2 * i)) & 3];
    }
    return size;
}

}  // namespace

// ---- DeviceObject -----------------------------------------------------------------------------

DeviceObject::DeviceObject(Device* device, D3DPOOL pool, bool tracked) : device_(device), pool_(pool), tracked_(tracked) {
    if (device_ && tracked_) device_->Track(this);
}

DeviceObject::~DeviceObject() {
    if (device_ && tracked_) device_->Untrack(this);
}

// ---- creation and destruction -----------------------------------------------------------------

Device::Device(IDirect3D9* parent, UINT adapter, D3DWINDOW window) : d3d_(parent), adapter_(adapter), window_(window) {}

Device* Device::Create(IDirect3D9* parent, UINT adapter, D3DWINDOW window, const D3DPRESENT_PARAMETERS& params,
                       HRESULT* hr) {
    auto* device = new Device(parent, adapter, window);
    *hr = device->Init(params);
    if (FAILED(*hr)) {
        device->Release();
        return nullptr;
    }
    return device;
}

HRESULT Device::Init(const D3DPRESENT_PARAMETERS& params) {
    std::string error;
    context_ = window_ ? CreateSdlContext(window_, &error) : CreateEglSurfacelessContext(&error);
    if (!context_) {
        std::fprintf(stderr, "orvessa: no OpenGL 3.3 core context for the device: %s\n", error.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    tCurrentDevice = nullptr;
    MakeCurrent();
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenFramebuffers(1, &drawFbo_);
    glGenFramebuffers(2, copyFbo_);
    glGenSamplers(kSamplerSlots, samplers_);
    for (unsigned i = 0; i < kSamplerSlots; ++i) glBindSampler(i, samplers_[i]);
    glGenBuffers(1, &upVertices_);
    glGenBuffers(1, &upIndices_);
    // Direct3D's front faces are clockwise as seen; the y-mirrored targets make them
    // counter-clockwise for GL.
    glFrontFace(GL_CCW);
    glVertexAttrib4f(kAttribColor0, 1, 1, 1, 1);
    params_ = params;
    const HRESULT hr = CreateImplicitSurfaces();
    if (FAILED(hr)) return hr;
    state_.SetDefaults(autoDepth_ != nullptr);
    SetRenderTargetDefaults();
    return D3D_OK;
}

HRESULT Device::CreateImplicitSurfaces() {
    RememberWindow();
    if (params_.BackBufferWidth == 0) params_.BackBufferWidth = UINT(std::max(0, windowWidth_));
    if (params_.BackBufferHeight == 0) params_.BackBufferHeight = UINT(std::max(0, windowHeight_));
    if (params_.BackBufferFormat == D3DFMT_UNKNOWN) params_.BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0 ||
        (params_.BackBufferFormat != D3DFMT_X8R8G8B8 && params_.BackBufferFormat != D3DFMT_A8R8G8B8))
        return D3DERR_INVALIDCALL;
    if (params_.BackBufferCount == 0) params_.BackBufferCount = 1;

    D3DSURFACE_DESC d;
    d.Format = params_.BackBufferFormat;
    d.Usage = D3DUSAGE_RENDERTARGET;
    d.Pool = D3DPOOL_DEFAULT;
    d.Width = params_.BackBufferWidth;
    d.Height = params_.BackBufferHeight;
    HRESULT hr;
    backBuffer_ = ComPtr<Surface>::Attach(Surface::Create(this, Surface::Kind::RenderTarget, d,
                                                          (params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0,
                                                          true, &hr));
    if (!backBuffer_) return hr;
    if (params_.EnableAutoDepthStencil) {
        d.Format = params_.AutoDepthStencilFormat;
        d.Usage = D3DUSAGE_DEPTHSTENCIL;
        autoDepth_ = ComPtr<Surface>::Attach(Surface::Create(this, Surface::Kind::DepthStencil, d, false, true, &hr));
        if (!autoDepth_) return hr;
    }
    return D3D_OK;
}

void Device::SetRenderTargetDefaults() {
    for (auto& rt : renderTargets_) rt = nullptr;
    renderTargets_[0] = backBuffer_;
    depthStencil_ = autoDepth_;
    state_.viewport = D3DVIEWPORT9{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0, 1};
    state_.scissor = RECT{0, 0, LONG(params_.BackBufferWidth), LONG(params_.BackBufferHeight)};
    targetsDirty_ = fboBindingDirty_ = viewportDirty_ = programDirty_ = wvpDirty_ = true;
    renderStateDirty_ = samplerDirty_ = textureDirty_ = ~0u;
    for (auto& g : generation_) ++g;
    appliedBuffer_ = appliedIndexBuffer_ = ~0u;
    appliedFvf_ = ~0u;
}

Device::~Device() {
    if (!context_) return;
    MakeCurrent();
    for (auto& rt : renderTargets_) rt = nullptr;
    depthStencil_ = nullptr;
    for (auto& t : textures_) t = nullptr;
    stream_ = nullptr;
    indices_ = nullptr;
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    backBuffer_ = nullptr;
    autoDepth_ = nullptr;
    for (auto& [key, program] : programs_) program->Destroy();
    programs_.clear();
    generatedVertex_.clear();
    generatedPixel_.clear();
    // What the program still holds outlives the device without its GL objects.
    for (DeviceObject* o : std::vector<DeviceObject*>(objects_.begin(), objects_.end())) o->Orphan();
    objects_.clear();
    for (auto& [shader, orphan] : std::unordered_map<IUnknown*, void (*)(IUnknown*)>(shaders_)) orphan(shader);
    shaders_.clear();
    glDeleteBuffers(1, &upVertices_);
    glDeleteBuffers(1, &upIndices_);
    glDeleteSamplers(kSamplerSlots, samplers_);
    glDeleteFramebuffers(2, copyFbo_);
    glDeleteFramebuffers(1, &drawFbo_);
    glDeleteVertexArrays(1, &vao_);
    context_.reset();
    tCurrentDevice = nullptr;
}

void Device::MakeCurrent() {
    if (tCurrentDevice != this || !context_->IsCurrent()) {
        context_->MakeCurrent();
        tCurrentDevice = this;
    }
}

void Device::ReportOnce(const std::string& message) {
    if (reported_.insert(message).second) std::fprintf(stderr, "orvessa d3d9: %s\n", message.c_str());
}

void Device::BindScratchTexture(GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void Device::BufferDeleted(GLuint name) {
    if (appliedBuffer_ == name) appliedBuffer_ = ~0u;
    if (appliedIndexBuffer_ == name) appliedIndexBuffer_ = ~0u;
}

void Device::ForgetPrograms(std::uint64_t id) {
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first.first == id || it->first.second == id) {
            if (program_ == it->second.get()) {
                program_ = nullptr;
                programDirty_ = true;
            }
            if (appliedProgram_ == it->second->program) appliedProgram_ = 0;
            it->second->Destroy();
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
}

// ---- loss, reset, present ---------------------------------------------------------------------

// A window that changed size, moved to another display or whose display changed mode loses the
// device, as a full-screen Direct3D 9 device would be lost.
void Device::CheckWindowSize() {
    if (!window_ || lost_) return;
    int w = 0, h = 0;
    if (context_->WindowSize(&w, &h) && (w != windowWidth_ || h != windowHeight_)) lost_ = true;
    const int display = SDL_GetWindowDisplayIndex(window_);
    SDL_DisplayMode mode{};
    if (display >= 0) SDL_GetCurrentDisplayMode(display, &mode);
    if (display != windowDisplay_ || mode.w != displayWidth_ || mode.h != displayHeight_) lost_ = true;
}

void Device::RememberWindow() {
    if (!window_) return;
    context_->WindowSize(&windowWidth_, &windowHeight_);
    windowDisplay_ = SDL_GetWindowDisplayIndex(window_);
    SDL_DisplayMode mode{};
    if (windowDisplay_ >= 0) SDL_GetCurrentDisplayMode(windowDisplay_, &mode);
    displayWidth_ = mode.w;
    displayHeight_ = mode.h;
}

HRESULT Device::TestCooperativeLevel() {
    CheckWindowSize();
    if (!lost_) return D3D_OK;
    if (!lostReported_) {
        lostReported_ = true;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    MakeCurrent();
    // Reset drops every binding, as Direct3D 9 does; what the program still holds must go first.
    for (auto& rt : renderTargets_) rt = nullptr;
    depthStencil_ = nullptr;
    for (auto& t : textures_) t = nullptr;
    stream_ = nullptr;
    indices_ = nullptr;
    vertexShader_ = nullptr;
    pixelShader_ = nullptr;
    program_ = nullptr;
    appliedProgram_ = 0;
    size_t alive = 0;
    for (DeviceObject* o : objects_)
        if (o->BlocksReset()) ++alive;
    const bool swapChainHeld = (backBuffer_ && backBuffer_->RefCount() > 1) || (autoDepth_ && autoDepth_->RefCount() > 1);
    if (alive > 0 || swapChainHeld) {
        std::fprintf(stderr, "orvessa d3d9: Reset refused: %zu default-pool resource(s)%s still alive\n", alive,
                     swapChainHeld ? " and references to the back buffer" : "");
        lost_ = lostReported_ = true;
        return D3DERR_INVALIDCALL;
    }
    backBuffer_ = nullptr;
    autoDepth_ = nullptr;
    const D3DPRESENT_PARAMETERS old = params_;
    params_ = *params;
    HRESULT hr = CreateImplicitSurfaces();
    if (FAILED(hr)) {
        params_ = old;
        lost_ = lostReported_ = true;
        return hr;
    }
    *params = params_;
    state_.SetDefaults(autoDepth_ != nullptr);
    SetRenderTargetDefaults();
    lost_ = lostReported_ = false;
    return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, D3DWINDOW, const void*) {
    CheckWindowSize();
    if (lost_) return D3DERR_DEVICELOST;
    MakeCurrent();
    if (context_->HasWindow()) {
        int w = 0, h = 0;
        context_->WindowSize(&w, &h);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, copyFbo_[0]);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBuffer_->glTexture(), 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        const GLint bw = GLint(params_.BackBufferWidth), bh = GLint(params_.BackBufferHeight);
        // Row 0 of the back buffer is the top; the window's row 0 is the bottom.
        glBlitFramebuffer(0, 0, bw, bh, 0, h, w, 0, GL_COLOR_BUFFER_BIT, (w == bw && h == bh) ? GL_NEAREST : GL_LINEAR);
        context_->Swap();
        fboBindingDirty_ = true;
        renderStateDirty_ |= kRsScissor;
    } else {
        glFlush();
    }
    return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D9** d3d) { return HandOut(d3d_.Get(), d3d); }

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) { return d3d_->GetDeviceCaps(adapter_, D3DDEVTYPE_HAL, caps); }

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
    return d3d_->GetAdapterDisplayMode(adapter_, mode);
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (swapChain != 0 || index != 0 || !surface || !backBuffer_) return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DSurface9>(backBuffer_.Get(), surface);
}

// ---- resources --------------------------------------------------------------------------------

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* shared) {
    if (!texture || shared) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    MakeCurrent();
    HRESULT hr;
    *texture = Texture::Create(this, width, height, levels, usage, format, pool, &hr);
    return hr;
}

namespace {

// A new buffer object with its storage, or out of video memory when none is had.
template <class Buffer, class Desc, class Interface>
HRESULT MakeBuffer(Device* device, const Desc& desc, UINT length, Interface** out) {
    auto* b = new Buffer(device, desc);
    if (!b->buffer().Init(length)) {
        b->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *out = b;
    return D3D_OK;
}

}  // namespace

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vb,
                                   HANDLE* shared) {
    if (!vb || shared || length == 0) return D3DERR_INVALIDCALL;
    MakeCurrent();
    D3DVERTEXBUFFER_DESC d;
    d.Usage = usage;
    d.Pool = pool;
    d.Size = length;
    d.FVF = fvf;
    return MakeBuffer<VertexBuffer>(this, d, length, vb);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** ib,
                                  HANDLE* shared) {
    if (!ib || shared || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    D3DINDEXBUFFER_DESC d;
    d.Format = format;
    d.Usage = usage;
    d.Pool = pool;
    d.Size = length;
    return MakeBuffer<IndexBuffer>(this, d, length, ib);
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD,
                                   BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) {
    if (!surface || shared) return D3DERR_INVALIDCALL;
    MakeCurrent();
    D3DSURFACE_DESC d;
    d.Format = format;
    d.Usage = D3DUSAGE_RENDERTARGET;
    d.Pool = D3DPOOL_DEFAULT;
    d.Width = width;
    d.Height = height;
    HRESULT hr;
    *surface = Surface::Create(this, Surface::Kind::RenderTarget, d, lockable != 0, false, &hr);
    return hr;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                          IDirect3DSurface9** surface, HANDLE* shared) {
    if (!surface || shared) return D3DERR_INVALIDCALL;
    MakeCurrent();
    D3DSURFACE_DESC d;
    d.Format = format;
    d.Usage = D3DUSAGE_DEPTHSTENCIL;
    d.Pool = D3DPOOL_DEFAULT;
    d.Width = width;
    d.Height = height;
    HRESULT hr;
    *surface = Surface::Create(this, Surface::Kind::DepthStencil, d, false, false, &hr);
    return hr;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, HANDLE* shared) {
    if (!surface || shared) return D3DERR_INVALIDCALL;
    MakeCurrent();
    const FormatInfo* f = FindFormat(format);
    if (!f || f->depth) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d;
    d.Format = format;
    d.Pool = pool == D3DPOOL_DEFAULT ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM;
    d.Width = width;
    d.Height = height;
    const bool gpu = pool == D3DPOOL_DEFAULT && f->colorTarget;
    HRESULT hr;
    *surface = Surface::Create(this, gpu ? Surface::Kind::RenderTarget : Surface::Kind::SystemMemory, d, true, false,
                               &hr);
    return hr;
}

HRESULT Device::StretchRect(IDirect3DSurface9* srcIface, const RECT* srcRect, IDirect3DSurface9* dstIface,
                            const RECT* dstRect, D3DTEXTUREFILTERTYPE filter) {
    Surface* src = AsSurface(srcIface);
    Surface* dst = AsSurface(dstIface);
    if (!src || !dst || src == dst) return D3DERR_INVALIDCALL;
    if (src->kind() == Surface::Kind::DepthStencil || dst->kind() == Surface::Kind::DepthStencil) {
        if (src->kind() != dst->kind() || srcRect || dstRect) return D3DERR_INVALIDCALL;
        MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, CopyFbo(0));
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  src->glRenderbuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, CopyFbo(1));
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  dst->glRenderbuffer());
        glDisable(GL_SCISSOR_TEST);
        renderStateDirty_ |= kRsScissor;
        glBlitFramebuffer(0, 0, GLint(src->desc().Width), GLint(src->desc().Height), 0, 0, GLint(dst->desc().Width),
                          GLint(dst->desc().Height), GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        return D3D_OK;
    }
    return CopySurfaceRect(dst, dstRect, src, srcRect, filter);
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* rtIface, IDirect3DSurface9* destIface) {
    Surface* rt = AsSurface(rtIface);
    Surface* dest = AsSurface(destIface);
    if (!rt || !dest || !rt->IsColorTarget() || dest->kind() != Surface::Kind::SystemMemory ||
        rt->desc().Width != dest->desc().Width || rt->desc().Height != dest->desc().Height ||
        rt->desc().Format != dest->desc().Format)
        return D3DERR_INVALIDCALL;
    const std::vector<std::uint8_t>& pixels = rt->CpuPixels();
    dest->CpuPixels() = pixels;
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surfaceIface, const RECT* rect, D3DCOLOR color) {
    Surface* s = AsSurface(surfaceIface);
    if (!s || s->kind() == Surface::Kind::DepthStencil) return D3DERR_INVALIDCALL;
    RECT r{0, 0, LONG(s->desc().Width), LONG(s->desc().Height)};
    if (rect) {
        r.left = std::max(r.left, rect->left);
        r.top = std::max(r.top, rect->top);
        r.right = std::min(r.right, rect->right);
        r.bottom = std::min(r.bottom, rect->bottom);
        if (r.left >= r.right || r.top >= r.bottom) return D3D_OK;
    }
    MakeCurrent();
    if (s->IsColorTarget()) {
        glBindFramebuffer(GL_FRAMEBUFFER, CopyFbo(1));
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->glTexture(), s->glLevel());
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        float c[4];
        ColorFloats(color, c);
        if (s->desc().Format == D3DFMT_X8R8G8B8) c[3] = 1.0f;
        glClearColor(c[0], c[1], c[2], c[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        renderStateDirty_ |= kRsScissor | kRsColorMask;
        s->GpuChanged();
        return D3D_OK;
    }
    if (!IsConvertible(s->desc().Format)) return D3DERR_INVALIDCALL;
    std::vector<std::uint8_t>& pixels = s->CpuPixels();
    const UINT bpp = s->format().bytes, pitch = RowPitch(s->format(), s->desc().Width);
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) StoreArgb(s->desc().Format, color, &pixels[size_t(y) * pitch + size_t(x) * bpp]);
    s->UploadAll();
    return D3D_OK;
}

// ---- targets ----------------------------------------------------------------------------------

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surfaceIface) {
    if (index >= kMaxRenderTargets) return D3DERR_INVALIDCALL;
    Surface* s = AsSurface(surfaceIface);
    if ((surfaceIface && (!s || !s->IsColorTarget())) || (index == 0 && !s)) return D3DERR_INVALIDCALL;
    renderTargets_[index] = s;
    targetsDirty_ = true;
    renderStateDirty_ |= kRsBlend;
    if (index == 0) {
        // A new target 0 brings a viewport and scissor rectangle covering all of it.
        state_.viewport = D3DVIEWPORT9{0, 0, s->desc().Width, s->desc().Height, 0, 1};
        state_.scissor = RECT{0, 0, LONG(s->desc().Width), LONG(s->desc().Height)};
        viewportDirty_ = true;
        renderStateDirty_ |= kRsScissor;
        ++generation_[kGroupClip];
    }
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (index >= kMaxRenderTargets || !surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!renderTargets_[index]) return D3DERR_NOTFOUND;
    return HandOut<IDirect3DSurface9>(renderTargets_[index].Get(), surface);
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surfaceIface) {
    Surface* s = AsSurface(surfaceIface);
    if (surfaceIface && (!s || s->kind() != Surface::Kind::DepthStencil)) return D3DERR_INVALIDCALL;
    depthStencil_ = s;
    targetsDirty_ = true;
    renderStateDirty_ |= kRsDepth | kRsStencil;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!depthStencil_) return D3DERR_NOTFOUND;
    return HandOut<IDirect3DSurface9>(depthStencil_.Get(), surface);
}

HRESULT Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
    if (lost_) return D3D_OK;
    MakeCurrent();
    ApplyTargets();
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        ColorFloats(color, c);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (renderTargets_[0]->desc().Format == D3DFMT_X8R8G8B8) c[3] = 1.0f;
        glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        glDepthMask(GL_TRUE);
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (!mask) return D3D_OK;
    // Clear covers the viewport (and the scissor rectangle when the test is on).
    const D3DVIEWPORT9& vp = state_.viewport;
    RECT area{LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
    if (state_.renderStates[D3DRS_SCISSORTESTENABLE]) {
        area.left = std::max(area.left, state_.scissor.left);
        area.top = std::max(area.top, state_.scissor.top);
        area.right = std::min(area.right, state_.scissor.right);
        area.bottom = std::min(area.bottom, state_.scissor.bottom);
    }
    glEnable(GL_SCISSOR_TEST);
    auto clearRect = [&](LONG l, LONG t, LONG r, LONG b) {
        l = std::max(l, area.left), t = std::max(t, area.top), r = std::min(r, area.right), b = std::min(b, area.bottom);
        if (l >= r || t >= b) return;
        glScissor(l, t, r - l, b - t);
        glClear(mask);
    };
    if (count == 0 || !rects)
        clearRect(area.left, area.top, area.right, area.bottom);
    else
        for (DWORD i = 0; i < count; ++i) clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    renderStateDirty_ |= kRsColorMask | kRsDepth | kRsStencil | kRsScissor;
    MarkTargetsDrawn();
    return D3D_OK;
}

// ---- state ------------------------------------------------------------------------------------

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    // The same matrix again (callers set view and projection before every draw) uploads nothing.
    auto set = [&](D3DMATRIX& slot) {
        if (std::memcmp(&slot, matrix, sizeof slot) == 0) return false;
        slot = *matrix;
        return true;
    };
    switch (state) {
        case D3DTS_WORLD: if (!set(state_.world)) return D3D_OK; break;
        case D3DTS_VIEW: if (!set(state_.view)) return D3D_OK; break;
        case D3DTS_PROJECTION: if (!set(state_.projection)) return D3D_OK; break;
        default:
            if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
                state_.textureMatrices[state - D3DTS_TEXTURE0] = *matrix;
                ++generation_[kGroupTexture];
                return D3D_OK;
            }
            // Further world matrices belong to vertex blending, which the player does not use.
            return state > D3DTS_WORLD && state < D3DTS_WORLDMATRIX(256) ? D3D_OK : D3DERR_INVALIDCALL;
    }
    wvpDirty_ = true;
    ++generation_[kGroupTransform];
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD: *matrix = state_.world; return D3D_OK;
        case D3DTS_VIEW: *matrix = state_.view; return D3D_OK;
        case D3DTS_PROJECTION: *matrix = state_.projection; return D3D_OK;
        default:
            if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7) {
                *matrix = state_.textureMatrices[state - D3DTS_TEXTURE0];
                return D3D_OK;
            }
            return D3DERR_INVALIDCALL;
    }
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    D3DMATRIX current;
    const HRESULT hr = GetTransform(state, &current);
    if (FAILED(hr)) return hr;
    D3DMATRIX product;
    Multiply(*matrix, current, &product);
    return SetTransform(state, &product);
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* vp) {
    if (!vp || vp->Width == 0 || vp->Height == 0 || !renderTargets_[0]) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& rt = renderTargets_[0]->desc();
    if (vp->X + vp->Width > rt.Width || vp->Y + vp->Height > rt.Height) return D3DERR_INVALIDCALL;
    state_.viewport = *vp;
    viewportDirty_ = true;
    ++generation_[kGroupClip];
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* vp) {
    if (!vp) return D3DERR_INVALIDCALL;
    *vp = state_.viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    state_.material = *material;
    ++generation_[kGroupMaterial];
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = state_.material;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light || index >= kMaxLights) return D3DERR_INVALIDCALL;
    state_.lights[index] = *light;
    ++generation_[kGroupMaterial];
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    if (!light || index >= kMaxLights) return D3DERR_INVALIDCALL;
    *light = state_.lights[index];
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    if (index >= kMaxLights) return D3DERR_INVALIDCALL;
    state_.lightEnabled[index] = enable != 0;
    programDirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    if (!enable || index >= kMaxLights) return D3DERR_INVALIDCALL;
    *enable = state_.lightEnabled[index] ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (DWORD(state) >= D3DRS_MAX) return D3DERR_INVALIDCALL;
    DWORD& slot = state_.renderStates[state];
    if (slot == value) return D3D_OK;
    slot = value;
    switch (state) {
        case D3DRS_ZENABLE: case D3DRS_ZWRITEENABLE: case D3DRS_ZFUNC: renderStateDirty_ |= kRsDepth; break;
        case D3DRS_ALPHABLENDENABLE: case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_BLENDOP:
        case D3DRS_SEPARATEALPHABLENDENABLE: case D3DRS_SRCBLENDALPHA: case D3DRS_DESTBLENDALPHA:
        case D3DRS_BLENDOPALPHA: case D3DRS_BLENDFACTOR:
            renderStateDirty_ |= kRsBlend;
            break;
        case D3DRS_CULLMODE: renderStateDirty_ |= kRsCull; break;
        case D3DRS_FILLMODE: renderStateDirty_ |= kRsFill; break;
        case D3DRS_COLORWRITEENABLE: case D3DRS_COLORWRITEENABLE1: case D3DRS_COLORWRITEENABLE2:
        case D3DRS_COLORWRITEENABLE3:
            renderStateDirty_ |= kRsColorMask;
            break;
        case D3DRS_STENCILENABLE: case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL: case D3DRS_STENCILPASS:
        case D3DRS_STENCILFUNC: case D3DRS_STENCILREF: case D3DRS_STENCILMASK: case D3DRS_STENCILWRITEMASK:
            renderStateDirty_ |= kRsStencil;
            break;
        case D3DRS_SCISSORTESTENABLE: renderStateDirty_ |= kRsScissor; break;
        case D3DRS_ALPHATESTENABLE: case D3DRS_ALPHAFUNC:
            programDirty_ = true;
            ++generation_[kGroupAlphaTest];
            break;
        case D3DRS_ALPHAREF: ++generation_[kGroupAlphaTest]; break;
        case D3DRS_TEXTUREFACTOR: ++generation_[kGroupFactor]; break;
        case D3DRS_AMBIENT: ++generation_[kGroupMaterial]; break;
        case D3DRS_LIGHTING: case D3DRS_COLORVERTEX: case D3DRS_DIFFUSEMATERIALSOURCE:
        case D3DRS_SPECULARMATERIALSOURCE: case D3DRS_AMBIENTMATERIALSOURCE: case D3DRS_EMISSIVEMATERIALSOURCE:
        case D3DRS_SPECULARENABLE: case D3DRS_FOGENABLE: case D3DRS_CLIPPLANEENABLE:
            programDirty_ = true;
            break;
        default: break;
    }
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || DWORD(state) >= D3DRS_MAX) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* textureIface) {
    const int slot = SamplerSlot(stage);
    Texture* t = AsTexture(textureIface);
    if (slot < 0 || (textureIface && !t)) return D3DERR_INVALIDCALL;
    if (textures_[slot].Get() == t) return D3D_OK;
    // The fixed-function stages read white where no texture is bound: a change between none
    // and some texture changes the program.
    if (slot < int(kMaxStages) && !textures_[slot] != !t) programDirty_ = true;
    textures_[slot] = t;
    textureDirty_ |= 1u << slot;
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    const int slot = SamplerSlot(stage);
    if (slot < 0 || !texture) return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DBaseTexture9>(textures_[slot].Get(), texture);
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kMaxStages || DWORD(type) >= D3DTSS_MAX) return D3DERR_INVALIDCALL;
    DWORD& slot = state_.stageStates[stage][type];
    if (slot == value) return D3D_OK;
    slot = value;
    switch (type) {
        case D3DTSS_COLOROP: case D3DTSS_COLORARG1: case D3DTSS_COLORARG2: case D3DTSS_ALPHAOP:
        case D3DTSS_ALPHAARG1: case D3DTSS_ALPHAARG2: case D3DTSS_TEXCOORDINDEX:
        case D3DTSS_TEXTURETRANSFORMFLAGS: case D3DTSS_COLORARG0: case D3DTSS_ALPHAARG0: case D3DTSS_RESULTARG:
            programDirty_ = true;
            break;
        default: break;
    }
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= kMaxStages || DWORD(type) >= D3DTSS_MAX) return D3DERR_INVALIDCALL;
    *value = state_.stageStates[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    const int slot = SamplerSlot(sampler);
    if (slot < 0 || DWORD(type) >= D3DSAMP_MAX) return D3DERR_INVALIDCALL;
    DWORD& s = state_.samplerStates[slot][type];
    if (s == value) return D3D_OK;
    s = value;
    samplerDirty_ |= 1u << slot;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    const int slot = SamplerSlot(sampler);
    if (!value || slot < 0 || DWORD(type) >= D3DSAMP_MAX) return D3DERR_INVALIDCALL;
    *value = state_.samplerStates[slot][type];
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    state_.scissor = *rect;
    renderStateDirty_ |= kRsScissor;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = state_.scissor;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    if (state_.fvf != fvf) {
        state_.fvf = fvf;
        programDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = state_.fvf;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vbIface, UINT offsetBytes, UINT stride) {
    auto* vb = vbIface ? dynamic_cast<VertexBuffer*>(vbIface) : nullptr;
    if (vbIface && !vb) return D3DERR_INVALIDCALL;
    if (stream != 0) {
        if (!vb) return D3D_OK;
        ReportOnce("vertex streams other than 0 are not built");
        return D3DERR_INVALIDCALL;
    }
    stream_ = vb;
    streamOffset_ = offsetBytes;
    streamStride_ = stride;
    return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** vb, UINT* offsetBytes, UINT* stride) {
    if (!vb || !offsetBytes || !stride) return D3DERR_INVALIDCALL;
    if (stream != 0) {
        *vb = nullptr;
        *offsetBytes = *stride = 0;
        return D3D_OK;
    }
    *offsetBytes = streamOffset_;
    *stride = streamStride_;
    return HandOut<IDirect3DVertexBuffer9>(stream_.Get(), vb);
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* ibIface) {
    auto* ib = ibIface ? dynamic_cast<IndexBuffer*>(ibIface) : nullptr;
    if (ibIface && !ib) return D3DERR_INVALIDCALL;
    indices_ = ib;
    return D3D_OK;
}

HRESULT Device::GetIndices(IDirect3DIndexBuffer9** ib) { return HandOut<IDirect3DIndexBuffer9>(indices_.Get(), ib); }

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    auto* s = shader ? dynamic_cast<VertexShaderObject*>(shader) : nullptr;
    if (shader && !s) return D3DERR_INVALIDCALL;
    if (vertexShader_.Get() != s) {
        vertexShader_ = s;
        programDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) {
    return HandOut<IDirect3DVertexShader9>(vertexShader_.Get(), shader);
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    auto* s = shader ? dynamic_cast<PixelShaderObject*>(shader) : nullptr;
    if (shader && !s) return D3DERR_INVALIDCALL;
    if (pixelShader_.Get() != s) {
        pixelShader_ = s;
        programDirty_ = true;
    }
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader) {
    return HandOut<IDirect3DPixelShader9>(pixelShader_.Get(), shader);
}

// ---- shaders ----------------------------------------------------------------------------------

namespace {

// The generated fixed-function stage for a key: found in its hash bucket, or
// compiled from the key's source and kept. Null (with the compiler's log) when
// the source does not compile.
template <class Cache, class Key, class MakeSource>
ShaderStage* FindOrGenerateStage(Cache& cache, const Key& key, GLenum type, std::uint64_t& nextId,
                                 MakeSource makeSource, std::string* log) {
    auto& bucket = cache[KeyHash(key)];
    for (auto& g : bucket)
        if (KeyEquals(g.key, key)) return g.stage.get();
    auto stage = std::make_unique<ShaderStage>(type, nextId++);
    if (!stage->Compile(makeSource())) {
        *log = stage->log();
        return nullptr;
    }
    ShaderStage* found = stage.get();
    bucket.push_back({key, std::move(stage)});
    return found;
}

template <class Object, class Interface>
HRESULT CreateShader(Device* device, GLenum stage, std::uint64_t id, const char* source, Interface** out) {
    if (!source || !out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    device->MakeCurrent();
    auto* s = new Object(device, stage, id);
    if (!s->stage().Compile(source)) {
        std::fprintf(stderr, "orvessa d3d9: %s shader does not compile:\n%s\n",
                     stage == GL_VERTEX_SHADER ? "vertex" : "pixel", s->stage().log().c_str());
        s->Orphan();
        s->Release();
        return D3DERR_INVALIDCALL;
    }
    device->Track(static_cast<IUnknown*>(s), [](IUnknown* u) { static_cast<Object*>(u)->Orphan(); });
    *out = s;
    return D3D_OK;
}

}  // namespace

HRESULT Device::CreateVertexShaderGLSL(const char* source, IDirect3DVertexShader9** shader) {
    return CreateShader<VertexShaderObject>(this, GL_VERTEX_SHADER, nextShaderId_++, source, shader);
}

HRESULT Device::CreatePixelShaderGLSL(const char* source, IDirect3DPixelShader9** shader) {
    return CreateShader<PixelShaderObject>(this, GL_FRAGMENT_SHADER, nextShaderId_++, source, shader);
}

// ---- drawing ----------------------------------------------------------------------------------

void Device::ApplyTargets() {
    if (fboBindingDirty_ || targetsDirty_) glBindFramebuffer(GL_FRAMEBUFFER, drawFbo_);
    fboBindingDirty_ = false;
    if (!targetsDirty_) return;
    targetsDirty_ = false;
    GLenum buffers[kMaxRenderTargets];
    GLsizei count = 0;
    for (unsigned i = 0; i < kMaxRenderTargets; ++i) {
        Surface* s = renderTargets_[i].Get();
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, s ? s->glTexture() : 0,
                               s ? s->glLevel() : 0);
        buffers[i] = s ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
        if (s) count = GLsizei(i + 1);
    }
    glDrawBuffers(count, buffers);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              depthStencil_ ? depthStencil_->glRenderbuffer() : 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) ReportOnce("render target combination is incomplete for GL (status " +
                                                      std::to_string(status) + ")");
}

void Device::ApplyRenderStates() {
    const auto& rs = state_.renderStates;
    const unsigned dirty = renderStateDirty_;
    renderStateDirty_ = 0;
    if (dirty & kRsBlend) {
        if (!rs[D3DRS_ALPHABLENDENABLE]) {
            glDisable(GL_BLEND);
        } else {
            glEnable(GL_BLEND);
            auto pair = [](DWORD src, DWORD dst, DWORD* s, DWORD* d) {
                *s = src, *d = dst;
                if (src == D3DBLEND_BOTHSRCALPHA) *s = D3DBLEND_SRCALPHA, *d = D3DBLEND_INVSRCALPHA;
                if (src == D3DBLEND_BOTHINVSRCALPHA) *s = D3DBLEND_INVSRCALPHA, *d = D3DBLEND_SRCALPHA;
            };
            DWORD src, dst, srcA, dstA;
            pair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], &src, &dst);
            const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
            if (separate)
                pair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], &srcA, &dstA);
            else
                srcA = src, dstA = dst;
            // An X8 target has no alpha: Direct3D reads its destination alpha as 1. Mapping the
            // factors keeps the colour mask whole, which GL draws faster than a masked write.
            if (renderTargets_[0] && renderTargets_[0]->desc().Format == D3DFMT_X8R8G8B8) {
                for (DWORD* f : {&src, &dst, &srcA, &dstA}) {
                    if (*f == D3DBLEND_DESTALPHA) *f = D3DBLEND_ONE;
                    if (*f == D3DBLEND_INVDESTALPHA || *f == D3DBLEND_SRCALPHASAT) *f = D3DBLEND_ZERO;
                }
            }
            glBlendFuncSeparate(GlBlend(src), GlBlend(dst), GlBlend(srcA), GlBlend(dstA));
            glBlendEquationSeparate(GlBlendOp(rs[D3DRS_BLENDOP]),
                                    GlBlendOp(separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP]));
            float c[4];
            ColorFloats(rs[D3DRS_BLENDFACTOR], c);
            glBlendColor(c[0], c[1], c[2], c[3]);
        }
    }
    if (dirty & kRsDepth) {
        if (depthStencil_ && rs[D3DRS_ZENABLE]) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GlCompare(rs[D3DRS_ZFUNC]));
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    }
    if (dirty & kRsCull) {
        switch (rs[D3DRS_CULLMODE]) {
            case D3DCULL_CW: glEnable(GL_CULL_FACE), glCullFace(GL_FRONT); break;
            case D3DCULL_CCW: glEnable(GL_CULL_FACE), glCullFace(GL_BACK); break;
            default: glDisable(GL_CULL_FACE); break;
        }
    }
    if (dirty & kRsFill) {
        const DWORD f = rs[D3DRS_FILLMODE];
        glPolygonMode(GL_FRONT_AND_BACK, f == D3DFILL_POINT ? GL_POINT : f == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    }
    if (dirty & kRsColorMask) {
        static const D3DRENDERSTATETYPE masks[kMaxRenderTargets] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                                                   D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
        for (unsigned i = 0; i < kMaxRenderTargets; ++i) {
            const DWORD m = rs[masks[i]];
            glColorMaski(i, (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
        }
    }
    if (dirty & kRsStencil) {
        if (depthStencil_ && rs[D3DRS_STENCILENABLE]) {
            glEnable(GL_STENCIL_TEST);
            glStencilFunc(GlCompare(rs[D3DRS_STENCILFUNC]), GLint(rs[D3DRS_STENCILREF] & 0xFF),
                          rs[D3DRS_STENCILMASK]);
            glStencilOp(GlStencilOp(rs[D3DRS_STENCILFAIL]), GlStencilOp(rs[D3DRS_STENCILZFAIL]),
                        GlStencilOp(rs[D3DRS_STENCILPASS]));
        } else {
            glDisable(GL_STENCIL_TEST);
        }
        glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    }
    if (dirty & kRsScissor) {
        if (rs[D3DRS_SCISSORTESTENABLE]) {
            const RECT& r = state_.scissor;
            glEnable(GL_SCISSOR_TEST);
            glScissor(r.left, r.top, std::max<LONG>(0, r.right - r.left), std::max<LONG>(0, r.bottom - r.top));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
    }
}

void Device::ApplySamplers() {
    for (unsigned slot = 0; slot < kSamplerSlots; ++slot) {
        if (!(samplerDirty_ & (1u << slot))) continue;
        const auto& ss = state_.samplerStates[slot];
        const GLuint s = samplers_[slot];
        const bool minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;
        GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        if (ss[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (ss[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GLint(GlAddress(ss[D3DSAMP_ADDRESSU])));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GLint(GlAddress(ss[D3DSAMP_ADDRESSV])));
        glSamplerParameteri(s, GL_TEXTURE_WRAP_R, GLint(GlAddress(ss[D3DSAMP_ADDRESSW])));
        float border[4];
        ColorFloats(ss[D3DSAMP_BORDERCOLOR], border);
        glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
        glSamplerParameterf(s, GL_TEXTURE_LOD_BIAS, BitsFloat(ss[D3DSAMP_MIPMAPLODBIAS]));
        glSamplerParameterf(s, GL_TEXTURE_MIN_LOD, float(ss[D3DSAMP_MAXMIPLEVEL]));
    }
    samplerDirty_ = 0;
}

bool Device::ResolveProgram() {
    programDirty_ = false;
    programUnusable_ = true;
    program_ = nullptr;
    std::string why;
    if (state_.renderStates[D3DRS_FOGENABLE]) ReportOnce("fog is not built; drawing without it");
    if (state_.renderStates[D3DRS_CLIPPLANEENABLE]) ReportOnce("user clip planes are not built; drawing without them");

    ShaderStage* vs = nullptr;
    if (vertexShader_) {
        vs = &vertexShader_->stage();
    } else {
        VertexKey key;
        if (!BuildVertexKey(state_, &key, &why)) {
            ReportOnce("fixed-function vertex processing not built for this state: " + why + "; draw skipped");
            return false;
        }
        std::string log;
        vs = FindOrGenerateStage(generatedVertex_, key, GL_VERTEX_SHADER, nextShaderId_, [&] { return VertexSource(key); },
                                 &log);
        if (!vs) {
            ReportOnce("generated vertex stage does not compile: " + log);
            return false;
        }
    }
    ShaderStage* ps = nullptr;
    if (pixelShader_) {
        ps = &pixelShader_->stage();
    } else {
        PixelKey key;
        unsigned textured = 0;
        for (unsigned i = 0; i < kMaxStages; ++i)
            if (textures_[i]) textured |= 1u << i;
        if (!BuildPixelKey(state_, textured, &key, &why)) {
            ReportOnce("fixed-function texture stages not built for this state: " + why + "; draw skipped");
            return false;
        }
        std::string log;
        ps = FindOrGenerateStage(generatedPixel_, key, GL_FRAGMENT_SHADER, nextShaderId_, [&] { return PixelSource(key); },
                                 &log);
        if (!ps) {
            ReportOnce("generated pixel stage does not compile: " + log);
            return false;
        }
    }
    auto& slot = programs_[{vs->id(), ps->id()}];
    if (!slot) {
        slot = std::make_unique<Program>();
        if (!slot->Link(vs->shader(), ps->shader()))
            ReportOnce("shaders do not link (vertex " + std::to_string(vs->id()) + ", pixel " +
                       std::to_string(ps->id()) + "): " + slot->log);
        slot->custom[0] = vertexShader_ ? vs : nullptr;
        slot->custom[1] = pixelShader_ ? ps : nullptr;
        appliedProgram_ = 0;   // Link made it current
    }
    if (!slot->linked) return false;
    program_ = slot.get();
    programUnusable_ = false;
    return true;
}

void Device::UploadUniforms(Program& p) {
    const GLint* loc = p.loc;
    if (p.seen[kGroupClip] != generation_[kGroupClip]) {
        p.seen[kGroupClip] = generation_[kGroupClip];
        const D3DVIEWPORT9& vp = state_.viewport;
        const D3DSURFACE_DESC& rt = renderTargets_[0]->desc();
        const float w = float(vp.Width), h = float(vp.Height);
        if (loc[kLocClipFixup] >= 0) glUniform4f(loc[kLocClipFixup], 1.0f / w, 1.0f / h, -1.0f, 0.0f);
        if (loc[kLocTargetSize] >= 0) glUniform4f(loc[kLocTargetSize], float(rt.Width), float(rt.Height), -1.0f, 0.0f);
        if (loc[kLocViewportRHW] >= 0)
            glUniform4f(loc[kLocViewportRHW], float(vp.X), float(vp.Y), 2.0f / w, 2.0f / h);
    }
    if (p.seen[kGroupTransform] != generation_[kGroupTransform]) {
        p.seen[kGroupTransform] = generation_[kGroupTransform];
        if (loc[kLocWorldViewProj] >= 0) {
            if (wvpDirty_) {
                D3DMATRIX wv, wvp;
                Multiply(state_.world, state_.view, &wv);
                Multiply(wv, state_.projection, &wvp);
                std::memcpy(worldViewProj_, &wvp.m[0][0], sizeof worldViewProj_);
                wvpDirty_ = false;
            }
            // Row-major rows land in GL's columns, so the shader computes M * v for Direct3D's v * M.
            glUniformMatrix4fv(loc[kLocWorldViewProj], 1, GL_FALSE, worldViewProj_);
        }
    }
    if (p.seen[kGroupTexture] != generation_[kGroupTexture]) {
        p.seen[kGroupTexture] = generation_[kGroupTexture];
        if (loc[kLocTexMatrix] >= 0)
            glUniformMatrix4fv(loc[kLocTexMatrix], kMaxStages, GL_FALSE, &state_.textureMatrices[0].m[0][0]);
    }
    if (p.seen[kGroupFactor] != generation_[kGroupFactor]) {
        p.seen[kGroupFactor] = generation_[kGroupFactor];
        float c[4];
        ColorFloats(state_.renderStates[D3DRS_TEXTUREFACTOR], c);
        if (loc[kLocTFactor] >= 0) glUniform4fv(loc[kLocTFactor], 1, c);
    }
    if (p.seen[kGroupAlphaTest] != generation_[kGroupAlphaTest]) {
        p.seen[kGroupAlphaTest] = generation_[kGroupAlphaTest];
        const auto& rs = state_.renderStates;
        const float func = rs[D3DRS_ALPHATESTENABLE] ? float(rs[D3DRS_ALPHAFUNC]) : float(D3DCMP_ALWAYS);
        if (loc[kLocAlphaTest] >= 0) glUniform2f(loc[kLocAlphaTest], func, float(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    }
    if (p.seen[kGroupMaterial] != generation_[kGroupMaterial]) {
        p.seen[kGroupMaterial] = generation_[kGroupMaterial];
        const D3DMATERIAL9& m = state_.material;
        if (loc[kLocMatDiffuse] >= 0) glUniform4fv(loc[kLocMatDiffuse], 1, &m.Diffuse.r);
        if (loc[kLocMatAmbient] >= 0) glUniform4fv(loc[kLocMatAmbient], 1, &m.Ambient.r);
        if (loc[kLocMatEmissive] >= 0) glUniform4fv(loc[kLocMatEmissive], 1, &m.Emissive.r);
        float a[4];
        ColorFloats(state_.renderStates[D3DRS_AMBIENT], a);
        if (loc[kLocAmbientLight] >= 0) glUniform4fv(loc[kLocAmbientLight], 1, a);
    }
    for (int i = 0; i < 2; ++i) {
        ShaderStage* s = p.custom[i];
        if (!s) continue;
        if (p.customSeen[i] != s->generation()) {
            p.customSeen[i] = s->generation();
            p.Upload(*s);
        }
        for (ShaderStage::Block& b : s->blocks()) {
            auto it = p.blockBindings.find(b.name);
            if (it == p.blockBindings.end()) continue;
            if (!b.ubo) glGenBuffers(1, &b.ubo);
            if (b.dirty) {
                glBindBuffer(GL_UNIFORM_BUFFER, b.ubo);
                glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(b.data.size()), b.data.data(), GL_DYNAMIC_DRAW);
                b.dirty = false;
            }
            glBindBufferBase(GL_UNIFORM_BUFFER, it->second, b.ubo);
        }
    }
}

bool Device::PrepareDraw() {
    ApplyTargets();
    if (viewportDirty_) {
        const D3DVIEWPORT9& vp = state_.viewport;
        // Rows of every target are in Direct3D order, so the viewport's top is GL's y.
        glViewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
        glDepthRange(vp.MinZ, vp.MaxZ);
        viewportDirty_ = false;
    }
    if (renderStateDirty_) ApplyRenderStates();
    if (programDirty_) ResolveProgram();
    if (programUnusable_ || !program_) return false;
    if (appliedProgram_ != program_->program) {
        glUseProgram(program_->program);
        appliedProgram_ = program_->program;
    }
    UploadUniforms(*program_);
    if (textureDirty_) {
        for (unsigned slot = 0; slot < kSamplerSlots; ++slot) {
            if (!(textureDirty_ & (1u << slot))) continue;
            glActiveTexture(GL_TEXTURE0 + slot);
            glBindTexture(GL_TEXTURE_2D, textures_[slot] ? textures_[slot]->glTexture() : 0);
        }
        textureDirty_ = 0;
    }
    if (samplerDirty_) ApplySamplers();
    return true;
}

void Device::ApplyInput(GLuint buffer, UINT offset, UINT stride) {
    const DWORD fvf = state_.fvf;
    if (buffer == appliedBuffer_ && offset == appliedOffset_ && stride == appliedStride_ && fvf == appliedFvf_) return;
    appliedBuffer_ = buffer, appliedOffset_ = offset, appliedStride_ = stride, appliedFvf_ = fvf;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    bool enabled[16] = {};
    size_t at = offset;
    auto attrib = [&](unsigned location, GLint components, GLenum type, GLboolean normalized, size_t bytes) {
        glEnableVertexAttribArray(location);
        glVertexAttribPointer(location, components, type, normalized, GLsizei(stride),
                              reinterpret_cast<const void*>(at));
        enabled[location] = true;
        at += bytes;
    };
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    if (position == D3DFVF_XYZ) {
        attrib(kAttribPosition, 3, GL_FLOAT, GL_FALSE, 12);
    } else if (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW) {
        attrib(kAttribPosition, 4, GL_FLOAT, GL_FALSE, 16);
    } else if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) {
        attrib(kAttribPosition, 3, GL_FLOAT, GL_FALSE, 12);
        at += 4 * ((position - 4) / 2);
    }
    if (fvf & D3DFVF_NORMAL) attrib(kAttribNormal, 3, GL_FLOAT, GL_FALSE, 12);
    if (fvf & D3DFVF_PSIZE) at += 4;
    // D3DCOLOR is B, G, R, A in memory; GL_BGRA reads it as (r, g, b, a).
    if (fvf & D3DFVF_DIFFUSE) attrib(kAttribColor0, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    if (fvf & D3DFVF_SPECULAR) attrib(kAttribColor1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    const UINT sets = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (UINT i = 0; i < sets; ++i) {
        static const GLint floats[4] = {2, 3, 4, 1};
        const GLint n = floats[(fvf >> (16 + 2 * i)) & 3];
        attrib(kAttribTexCoord(i), n, GL_FLOAT, GL_FALSE, size_t(n) * 4);
    }
    for (unsigned l = 0; l < 16; ++l)
        if (!enabled[l]) glDisableVertexAttribArray(l);
}

void Device::BindIndexBuffer(GLuint buffer) {
    if (appliedIndexBuffer_ != buffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        appliedIndexBuffer_ = buffer;
    }
}

void Device::MarkTargetsDrawn() {
    for (auto& rt : renderTargets_)
        if (rt) rt->GpuChanged();
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    GLenum mode;
    UINT vertices;
    if (!PrimitiveMode(type, primitiveCount, &mode, &vertices) || !stream_) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0 || lost_) return D3D_OK;
    const UINT stride = streamStride_ ? streamStride_ : FvfStride(state_.fvf);
    const UINT vertexBytes = std::min(stride, FvfStride(state_.fvf));
    if (stride == 0 ||
        streamOffset_ + (size_t(startVertex) + vertices - 1) * stride + vertexBytes > stream_->buffer().size())
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    if (!PrepareDraw()) return D3DERR_INVALIDCALL;
    ApplyInput(stream_->buffer().name(), streamOffset_, stride);
    glDrawArrays(mode, GLint(startVertex), GLsizei(vertices));
    MarkTargetsDrawn();
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT, UINT startIndex,
                                     UINT primitiveCount) {
    GLenum mode;
    UINT count;
    if (!PrimitiveMode(type, primitiveCount, &mode, &count) || !stream_ || !indices_) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0 || lost_) return D3D_OK;
    const UINT indexSize = indices_->IndexSize();
    if ((size_t(startIndex) + count) * indexSize > indices_->buffer().size()) return D3DERR_INVALIDCALL;
    const UINT stride = streamStride_ ? streamStride_ : FvfStride(state_.fvf);
    if (stride == 0) return D3DERR_INVALIDCALL;
    MakeCurrent();
    if (!PrepareDraw()) return D3DERR_INVALIDCALL;
    ApplyInput(stream_->buffer().name(), streamOffset_, stride);
    BindIndexBuffer(indices_->buffer().name());
    glDrawElementsBaseVertex(mode, GLsizei(count), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(size_t(startIndex) * indexSize), baseVertexIndex);
    MarkTargetsDrawn();
    return D3D_OK;
}

HRESULT Device::DrawUserVertices(D3DPRIMITIVETYPE, UINT vertexCount, const void* vertices, UINT stride) {
    glBindBuffer(GL_ARRAY_BUFFER, upVertices_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(vertexCount) * stride), vertices, GL_STREAM_DRAW);
    appliedBuffer_ = ~0u;   // the store changed; the pointers are set again
    ApplyInput(upVertices_, 0, stride);
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    GLenum mode;
    UINT count;
    if (!PrimitiveMode(type, primitiveCount, &mode, &count) || !vertices || stride == 0) return D3DERR_INVALIDCALL;
    stream_ = nullptr;
    streamOffset_ = streamStride_ = 0;
    if (primitiveCount == 0 || lost_) return D3D_OK;
    MakeCurrent();
    if (!PrepareDraw()) return D3DERR_INVALIDCALL;
    DrawUserVertices(type, count, vertices, stride);
    glDrawArrays(mode, 0, GLsizei(count));
    MarkTargetsDrawn();
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                       UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                       const void* vertices, UINT stride) {
    GLenum mode;
    UINT count;
    if (!PrimitiveMode(type, primitiveCount, &mode, &count) || !vertices || !indexData || stride == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    stream_ = nullptr;
    streamOffset_ = streamStride_ = 0;
    indices_ = nullptr;
    if (primitiveCount == 0 || lost_) return D3D_OK;
    const UINT indexSize = indexFormat == D3DFMT_INDEX32 ? 4 : 2;
    // Indices must stay inside the vertices handed in.
    const UINT limit = minVertexIndex + numVertices;
    for (UINT i = 0; i < count; ++i) {
        UINT v;
        if (indexSize == 4) {
            std::uint32_t x;
            std::memcpy(&x, static_cast<const std::uint8_t*>(indexData) + size_t(i) * 4, 4);
            v = x;
        } else {
            std::uint16_t x;
            std::memcpy(&x, static_cast<const std::uint8_t*>(indexData) + size_t(i) * 2, 2);
            v = x;
        }
        if (v >= limit) return D3DERR_INVALIDCALL;
    }
    MakeCurrent();
    if (!PrepareDraw()) return D3DERR_INVALIDCALL;
    DrawUserVertices(type, limit, vertices, stride);
    BindIndexBuffer(upIndices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(count) * indexSize), indexData, GL_STREAM_DRAW);
    glDrawElements(mode, GLsizei(count), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    MarkTargetsDrawn();
    return D3D_OK;
}

}  // namespace orv::d3d9
