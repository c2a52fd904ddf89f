// The device: resource creation, copies between surfaces, and shader objects.
#include "platform/d3d9/device.h"

#include <algorithm>
#include <cstdio>

#include "platform/d3d9/device_local.h"

namespace orv::d3d9 {

// ---- resources --------------------------------------------------------------------------------

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* shared) {
    // Shared handles are not supported, so a non-null shared pointer is refused, here and in the
    // other creators below.
    if (!texture || shared) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The guard is built after the argument checks and lives until the return, so the GL work of
    // the creation falls inside its scope.
    const GlCall gl(this, "IDirect3DDevice9::CreateTexture");
    HRESULT hr;
    *texture = Texture::Create(this, width, height, levels, usage, format, pool, &hr);
    // The outcome comes from Texture::Create through hr; the pointer it returned has already been
    // stored in *texture.
    return hr;
}

namespace {

// A new buffer object with its storage, or out of video memory when none is had.
template <class Buffer, class Desc, class Interface>
HRESULT MakeBuffer(Device* device, const Desc& desc, UINT length, Interface** out) {
    // The object exists before its storage does, so a failed Init has to give the new object back
    // through Release. *out is written just on success; after a failure the caller's pointer still
    // holds its old value.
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
    // A zero-length buffer is refused here, before anything is allocated.
    if (!vb || shared || length == 0) return D3DERR_INVALIDCALL;
    const GlCall gl(this, "IDirect3DDevice9::CreateVertexBuffer");
    // The description is stored as the caller gave it. Size repeats the length that MakeBuffer
    // hands to Init, so the two must stay the same value.
    D3DVERTEXBUFFER_DESC d;
    d.Usage = usage;
    d.Pool = pool;
    d.Size = length;
    d.FVF = fvf;
    return MakeBuffer<VertexBuffer>(this, d, length, vb);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** ib,
                                  HANDLE* shared) {
    // Indices are either 16 or 32 bits wide; another format is refused, so the index size can be
    // told from d.Format later.
    if (!ib || shared || length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    const GlCall gl(this, "IDirect3DDevice9::CreateIndexBuffer");
    D3DINDEXBUFFER_DESC d;
    d.Format = format;
    d.Usage = usage;
    d.Pool = pool;
    d.Size = length;
    return MakeBuffer<IndexBuffer>(this, d, length, ib);
}

// The two unnamed parameters, multisample type and quality, are accepted but not passed on. The
// usage and pool are fixed: a render target is in the default pool, so by the base rule of
// DeviceObject::BlocksReset it counts as alive at Reset.
HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD,
                                   BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) {
    if (!surface || shared) return D3DERR_INVALIDCALL;
    const GlCall gl(this, "IDirect3DDevice9::CreateRenderTarget");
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

// Works like CreateRenderTarget with the depth kind. The multisample arguments and the discard
// flag are dropped, and the surface is created as not lockable, the first false passed to
// Surface::Create.
HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE, DWORD, BOOL,
                                          IDirect3DSurface9** surface, HANDLE* shared) {
    if (!surface || shared) return D3DERR_INVALIDCALL;
    const GlCall gl(this, "IDirect3DDevice9::CreateDepthStencilSurface");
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
    const GlCall gl(this, "IDirect3DDevice9::CreateOffscreenPlainSurface");
    const FormatInfo* f = FindFormat(format);
    // Formats missing from the table and depth formats are refused; depth surfaces come from
    // CreateDepthStencilSurface.
    if (!f || f->depth) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d;
    d.Format = format;
    // A pool other than the default one is recorded as system memory, so a request for
    // D3DPOOL_SCRATCH reports D3DPOOL_SYSTEMMEM in its description.
    d.Pool = pool == D3DPOOL_DEFAULT ? D3DPOOL_DEFAULT : D3DPOOL_SYSTEMMEM;
    d.Width = width;
    d.Height = height;
    // Two conditions decide where the pixels live. A default-pool surface whose format GL can draw
    // to becomes a render target, which lets StretchRect and ColorFill use it as one. A
    // default-pool surface in another format is kept as SystemMemory kind, although its
    // description still says D3DPOOL_DEFAULT.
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
    // Copying a surface onto itself is refused, along with null surfaces and those AsSurface does
    // not accept.
    if (!src || !dst || src == dst) return D3DERR_INVALIDCALL;
    const GlCall gl(this, "IDirect3DDevice9::StretchRect");
    if (src->kind() == Surface::Kind::DepthStencil || dst->kind() == Surface::Kind::DepthStencil) {
        // Depth copies go between two depth surfaces and cover them whole; a rectangle on either
        // side is an error, even one that spans the full surface.
        if (src->kind() != dst->kind() || srcRect || dstRect) return D3DERR_INVALIDCALL;
        // Two copy framebuffers are used, 0 for reading and 1 for drawing, so the targets' own
        // framebuffer keeps its attachments.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, CopyFbo(0));
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  src->glRenderbuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, CopyFbo(1));
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  dst->glRenderbuffer());
        // The scissor test also clips glBlitFramebuffer, so a rectangle left on by the last draw
        // would cut the copy short. The dirty bit makes the next draw send the scissor state
        // again.
        glDisable(GL_SCISSOR_TEST);
        renderStateDirty_ |= kRsScissor;
        // GL accepts just GL_NEAREST when depth or stencil is blitted, so the caller's filter is
        // not used on this path.
        glBlitFramebuffer(0, 0, GLint(src->desc().Width), GLint(src->desc().Height), 0, 0, GLint(dst->desc().Width),
                          GLint(dst->desc().Height), GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
        // Both renderbuffers are detached again, so the shared copy framebuffers do not keep hold
        // of a surface that is released later.
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        return D3D_OK;
    }
    return CopySurfaceRect(dst, dstRect, src, srcRect, filter);
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* rtIface, IDirect3DSurface9* destIface) {
    Surface* rt = AsSurface(rtIface);
    Surface* dest = AsSurface(destIface);
    // The destination must be a system-memory surface of the same size and format. The copy below
    // moves raw bytes without converting or scaling, so the two layouts have to match.
    if (!rt || !dest || !rt->IsColorTarget() || dest->kind() != Surface::Kind::SystemMemory ||
        rt->desc().Width != dest->desc().Width || rt->desc().Height != dest->desc().Height ||
        rt->desc().Format != dest->desc().Format)
        return D3DERR_INVALIDCALL;
    const GlCall gl(this, "IDirect3DDevice9::GetRenderTargetData");
    const std::vector<std::uint8_t>& pixels = rt->CpuPixels();
    // The vector assignment copies the bytes, so later changes to the render target do not show in
    // dest.
    dest->CpuPixels() = pixels;
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surfaceIface, const RECT* rect, D3DCOLOR color) {
    Surface* s = AsSurface(surfaceIface);
    if (!s || s->kind() == Surface::Kind::DepthStencil) return D3DERR_INVALIDCALL;
    // The fill starts as the whole surface and is cut down by the caller's rectangle. On a 64x64
    // surface, {-8, 0, 16, 16} becomes {0, 0, 16, 16}. If nothing is left, the call succeeds
    // without touching GL.
    RECT r{0, 0, LONG(s->desc().Width), LONG(s->desc().Height)};
    if (rect) {
        r.left = std::max(r.left, rect->left);
        r.top = std::max(r.top, rect->top);
        r.right = std::min(r.right, rect->right);
        r.bottom = std::min(r.bottom, rect->bottom);
        if (r.left >= r.right || r.top >= r.bottom) return D3D_OK;
    }
    const GlCall gl(this, "IDirect3DDevice9::ColorFill");
    if (s->IsColorTarget()) {
        glBindFramebuffer(GL_FRAMEBUFFER, CopyFbo(1));
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->glTexture(), s->glLevel());
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        // glClear obeys the scissor box and the color mask. The scissor limits it to the
        // rectangle, and the mask is opened so that a mask left by an earlier draw cannot hold
        // back a channel.
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        float c[4];
        ColorFloats(color, c);
        // The X8 format has no alpha of its own, so the unused channel is filled as opaque
        // whatever the color's top byte says.
        if (s->desc().Format == D3DFMT_X8R8G8B8) c[3] = 1.0f;
        glClearColor(c[0], c[1], c[2], c[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        // Scissor and color mask were changed behind the recorded state, so both groups are marked
        // for the next draw.
        renderStateDirty_ |= kRsScissor | kRsColorMask;
        s->GpuChanged();
        return D3D_OK;
    }
    // Other surfaces are filled on the CPU, which needs a format StoreArgb can write. Compressed
    // formats, for instance, have no single pixel to address.
    if (!IsConvertible(s->desc().Format)) return D3DERR_INVALIDCALL;
    std::vector<std::uint8_t>& pixels = s->CpuPixels();
    const UINT bpp = s->format().bytes, pitch = RowPitch(s->format(), s->desc().Width);
    // A pixel's offset is y * pitch + x * bpp: with a pitch of 256 and 4 bytes per pixel, x = 3, y
    // = 2 lands at 524. The clipping above keeps x and y inside the surface.
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) StoreArgb(s->desc().Format, color, &pixels[size_t(y) * pitch + size_t(x) * bpp]);
    // The loop changed the CPU copy, so the upload has to come after it.
    s->UploadAll();
    return D3D_OK;
}

// ---- shader objects ---------------------------------------------------------------------------

namespace {

// Builds either kind of shader object from GLSL text and compiles it at once, so a bad source
// fails here and not at the first draw.
template <class Object, class Interface>
HRESULT CreateShader(Device* device, GLenum stage, std::uint64_t id, const char* source, Interface** out) {
    if (!source || !out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    const GlCall gl(device, stage == GL_VERTEX_SHADER ? "IDirect3DDevice9::CreateVertexShader"
                                                      : "IDirect3DDevice9::CreatePixelShader");
    auto* s = new Object(device, stage, id);
    if (!s->stage().Compile(source)) {
        std::fprintf(stderr, "orvessa d3d9: %s shader does not compile:\n%s\n",
                     stage == GL_VERTEX_SHADER ? "vertex" : "pixel", s->stage().log().c_str());
        // Orphan frees the GL object while the guard is still alive and clears the device pointer;
        // Release then drops the reference held since new.
        s->Orphan();
        s->Release();
        return D3DERR_INVALIDCALL;
    }
    // Just compiled shaders are registered. The callback takes an IUnknown and casts it back to
    // Object, so one list can hold both kinds, and it orphans the shader when the device calls it.
    device->Track(static_cast<IUnknown*>(s), [](IUnknown* u) { static_cast<Object*>(u)->Orphan(); });
    *out = s;
    return D3D_OK;
}

}  // namespace

// The id is taken before the checks in CreateShader, so a failed call uses one up too. Vertex and
// pixel shaders draw from the same counter, so no two share an id; gaps are normal.
HRESULT Device::CreateVertexShaderGLSL(const char* source, IDirect3DVertexShader9** shader) {
    return CreateShader<VertexShaderObject>(this, GL_VERTEX_SHADER, nextShaderId_++, source, shader);
}

HRESULT Device::CreatePixelShaderGLSL(const char* source, IDirect3DPixelShader9** shader) {
    return CreateShader<PixelShaderObject>(this, GL_FRAGMENT_SHADER, nextShaderId_++, source, shader);
}

}  // namespace orv::d3d9
