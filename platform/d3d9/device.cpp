// The device: creation and destruction, loss, reset and present.
#include "platform/d3d9/device.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "platform/d3d9/device_local.h"
#include "platform/d3d9/shader_interface.h"

namespace orv::d3d9 {
namespace {

// Remembers, per thread, the device last made current here, so that MakeCurrent can skip the
// switch when nothing changed.
thread_local Device* tCurrentDevice = nullptr;

}  // namespace

// ---- DeviceObject -----------------------------------------------------------------------------

DeviceObject::DeviceObject(Device* device, D3DPOOL pool, bool tracked) : device_(device), pool_(pool), tracked_(tracked) {
    // An untracked object is neither orphaned by ~Device nor counted by Reset as blocking it.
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
        // Init may fail before there is a context; ~Device returns early in that case, as no GL
        // object exists yet.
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
    // A new device can get the address of a destroyed one. Clearing the pointer keeps MakeCurrent
    // from taking it for a device that is already current.
    tCurrentDevice = nullptr;
    MakeCurrent();
    InstallGlDebugOutput();
    const GlCall gl(this, "IDirect3D9::CreateDevice");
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
    // While this attribute's array is disabled, vertex shaders read this constant, opaque white.
    glVertexAttrib4f(kAttribColor0, 1, 1, 1, 1);
    params_ = params;
    const HRESULT hr = CreateImplicitSurfaces();
    if (FAILED(hr)) return hr;
    // Comes after the implicit surfaces: the defaults depend on whether there is an automatic
    // depth buffer, and the targets, viewport and scissor on the final back buffer size.
    state_.SetDefaults(autoDepth_ != nullptr);
    SetRenderTargetDefaults();
    return D3D_OK;
}

// Fills the gaps in params_ in place, then builds the back buffer and the optional depth buffer
// from it. Init and Reset both come through here, and Reset hands the completed values back to its
// caller.
HRESULT Device::CreateImplicitSurfaces() {
    RememberWindow();
    // A zero size means the window's size. Without a window that is zero too, so a windowless
    // device has to be given a size or the call fails below.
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
    // Needs the display's refresh rate, which RememberWindow read at the top.
    ApplyPresentationInterval();
    // The window's framebuffer has no alpha to keep and its contents are undefined after a
    // swap, as a discarding present leaves them.
    windowMayHoldBackBuffer_ = context_->HasWindow() && epoxy_has_gl_extension("GL_ARB_clip_control") &&
                               params_.SwapEffect == D3DSWAPEFFECT_DISCARD &&
                               params_.BackBufferFormat == D3DFMT_X8R8G8B8 &&
                               int(params_.BackBufferWidth) == windowWidth_ &&
                               int(params_.BackBufferHeight) == windowHeight_;
    framesOffWindow_ = 0;
    backBuffer_->SetInWindow(windowMayHoldBackBuffer_);
    return D3D_OK;
}

// Does nothing when the contents are already in the texture. Otherwise it blits the window's
// framebuffer into the texture and has the disturbed draw state sent again.
void Device::MoveBackBufferToTexture() {
    if (!backBuffer_ || !backBuffer_->InWindow()) return;
    MakeCurrent();
    backBuffer_->SetInWindow(false);
    const GLint w = GLint(params_.BackBufferWidth), h = GLint(params_.BackBufferHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, CopyFbo(1));
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBuffer_->glTexture(), 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    // Blits obey the scissor test, so a rectangle left from a draw would cut off part of the copy.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The destination's y runs from h to 0, which flips the image: with h = 600, the window's
    // bottom row 0 lands in texture row 599.
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Detached so that the copy framebuffer does not keep the texture's storage alive once the
    // surface is gone.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    StateChangedBehindBack();
    backBuffer_->GpuChanged();
    // A frame that needs the texture likely has followers that do: copy once, not every frame.
    framesOffWindow_ = 60;
}

// Called after a swap, when the old contents no longer matter. From 60, sixty presents count down
// to 0 and the next one moves the back buffer into the window. Further uses of the texture
// meanwhile do not restart the count, since MoveBackBufferToTexture returns early.
void Device::ChooseBackBufferHome() {
    if (!windowMayHoldBackBuffer_ || backBuffer_->InWindow()) return;
    if (framesOffWindow_ > 0) {
        --framesOffWindow_;
        return;
    }
    backBuffer_->SetInWindow(true);
}

// DEFAULT and ONE both wait for the vertical blank; IMMEDIATE does not. The swap interval is
// asked of the driver, and presents are paced to the display's refresh rate as well, since
// the drivers of a virtual display accept the interval and do not wait.
void Device::ApplyPresentationInterval() {
    const bool wait = params_.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE;
    if (!context_->HasWindow()) {
        pacer_.SetPeriod({});
        return;
    }
    context_->SetSwapInterval(wait ? 1 : 0);
    // A full-screen mode that names a refresh rate is paced to it; otherwise the rate last read
    // from the display counts, which is 0 when unknown.
    const int hertz = !params_.Windowed && params_.FullScreen_RefreshRateInHz > 0
                          ? int(params_.FullScreen_RefreshRateInHz)
                          : displayRefresh_;
    pacer_.SetPeriod(wait ? PresentPacer::PeriodOf(hertz) : PresentPacer::Clock::duration{});
}

void Device::SetRenderTargetDefaults() {
    for (auto& rt : renderTargets_) rt = nullptr;
    renderTargets_[0] = backBuffer_;
    depthStencil_ = autoDepth_;
    state_.viewport = D3DVIEWPORT9{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0, 1};
    state_.scissor = RECT{0, 0, LONG(params_.BackBufferWidth), LONG(params_.BackBufferHeight)};
    fvfLayout_ = DecodeFvf(state_.fvf);
    ForgetAppliedState();
}

// Sets each record of what GL holds to a value that cannot match. ~0u serves for buffers and the
// FVF, while 0 serves for the program and the uniform blocks, where it means nothing known to be
// bound.
void Device::ForgetAppliedState() {
    targetsDirty_ = fboBindingDirty_ = viewportDirty_ = programDirty_ = wvpDirty_ = true;
    renderStateDirty_ = samplerDirty_ = textureDirty_ = ~0u;
    // Programs keep the generation they last uploaded, so raising the counters makes them send
    // their uniforms again.
    for (auto& g : generation_) ++g;
    appliedBuffer_ = appliedIndexBuffer_ = ~0u;
    appliedFvf_ = ~0u;
    appliedProgram_ = 0;
    boundUniformBlocks_.fill(0);
}

Device::~Device() {
    if (!context_) return;
    MakeCurrent();
    // The device's own references go first, while the context is current, so that objects nobody
    // else holds are destroyed normally and only the rest need orphaning.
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
    // Walks a copy, so that a shader removing itself through Untrack cannot invalidate the
    // iteration.
    for (auto& [shader, orphan] : std::unordered_map<IUnknown*, void (*)(IUnknown*)>(shaders_)) orphan(shader);
    shaders_.clear();
    glDeleteBuffers(1, &upVertices_);
    glDeleteBuffers(1, &upIndices_);
    // This one is not generated in Init and may still be 0, which glDeleteBuffers ignores.
    glDeleteBuffers(1, &instanceMatrices_);
    glDeleteSamplers(kSamplerSlots, samplers_);
    glDeleteFramebuffers(2, copyFbo_);
    glDeleteFramebuffers(1, &drawFbo_);
    glDeleteVertexArrays(1, &vao_);
    // The context goes last, because the deletions above need it.
    context_.reset();
    tCurrentDevice = nullptr;
}

void Device::MakeCurrent() {
    // The pointer alone is not enough: other code may have made its own context current on this
    // thread without going through a device.
    if (tCurrentDevice != this || !context_->IsCurrent()) {
        context_->MakeCurrent();
        tCurrentDevice = this;
    }
}

void Device::ReportOnce(const std::string& message) {
    // insert reports whether the text is new, so a message repeated every frame is printed once in
    // the device's life.
    if (reported_.insert(message).second) std::fprintf(stderr, "orvessa d3d9: %s\n", message.c_str());
}

void Device::BindScratchTexture(GLuint texture) {
    // The scratch unit stays active afterwards; code that binds to another unit has to select it
    // first.
    glActiveTexture(GL_TEXTURE0 + kScratchUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// GL may give a deleted name to the next buffer. Without this, the new buffer would pass for the
// one already bound and its binding would be skipped.
void Device::BufferDeleted(GLuint name) {
    if (appliedBuffer_ == name) appliedBuffer_ = ~0u;
    if (appliedIndexBuffer_ == name) appliedIndexBuffer_ = ~0u;
}

void Device::ForgetPrograms(std::uint64_t id) {
    // The stage's uniform buffers go with it, and their names may come back for others.
    boundUniformBlocks_.fill(0);
    // A program's key is the pair of its stages' ids, so one shader can be part of several
    // programs and either half may match.
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first.first == id || it->first.second == id) {
            // program_ is a bare pointer into programs_ and would dangle after the erase; the
            // dirty flag makes the next draw look for a program again.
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
    // Once lost, the device stays lost until a Reset succeeds, even if the window returns to its
    // old size.
    if (!window_ || lost_) return;
    int w = 0, h = 0;
    if (context_->WindowSize(&w, &h) && (w != windowWidth_ || h != windowHeight_)) lost_ = true;
    const int display = SDL_GetWindowDisplayIndex(window_);
    SDL_DisplayMode mode{};
    // With no display index the mode stays zero. RememberWindow records it the same way, so a
    // display that was unknown then and is unknown now does not count as a change.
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
    displayRefresh_ = mode.refresh_rate;
}

HRESULT Device::TestCooperativeLevel() {
    CheckWindowSize();
    if (!lost_) return D3D_OK;
    // The loss is told in two steps: the first call returns D3DERR_DEVICELOST, later ones
    // D3DERR_DEVICENOTRESET, which invites the program to call Reset. After a failed Reset the
    // first step is skipped.
    if (!lostReported_) {
        lostReported_ = true;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params) return D3DERR_INVALIDCALL;
    const GlCall gl(this, "IDirect3DDevice9::Reset");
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
    // With the bindings dropped above, the device itself holds one reference to each surface, so a
    // count above 1 means the program holds another.
    const bool swapChainHeld = (backBuffer_ && backBuffer_->RefCount() > 1) || (autoDepth_ && autoDepth_->RefCount() > 1);
    if (alive > 0 || swapChainHeld) {
        std::fprintf(stderr, "orvessa d3d9: Reset refused: %zu default-pool resource(s)%s still alive\n", alive,
                     swapChainHeld ? " and references to the back buffer" : "");
        // The bindings are already gone at this point, so the device is marked lost and the
        // program has to release its resources and reset again.
        lost_ = lostReported_ = true;
        return D3DERR_INVALIDCALL;
    }
    backBuffer_ = nullptr;
    autoDepth_ = nullptr;
    // CreateImplicitSurfaces works on params_ directly, so the old values are kept to put back if
    // it fails.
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

// The rectangles, the override window and the dirty region are ignored: the whole back buffer goes
// to the device's window.
HRESULT Device::Present(const RECT*, const RECT*, D3DWINDOW, const void*) {
    CheckWindowSize();
    if (lost_) return D3DERR_DEVICELOST;
    const GlCall gl(this, "IDirect3DDevice9::Present");
    if (context_->HasWindow() && backBuffer_->InWindow()) {
        // The pacer's wait comes before the swap, so the finished frame is held back until its
        // turn. No copy is needed, as the frame was drawn in the window.
        const PresentPacer::Clock::duration wait = pacer_.Wait(PresentPacer::Clock::now());
        if (wait > PresentPacer::Clock::duration::zero()) std::this_thread::sleep_for(wait);
        context_->Swap();
    } else if (context_->HasWindow()) {
        int w = 0, h = 0;
        context_->WindowSize(&w, &h);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, copyFbo_[0]);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backBuffer_->glTexture(), 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        const GLint bw = GLint(params_.BackBufferWidth), bh = GLint(params_.BackBufferHeight);
        // Row 0 of the back buffer is the top; the window's row 0 is the bottom.
        glBlitFramebuffer(0, 0, bw, bh, 0, h, w, 0, GL_COLOR_BUFFER_BIT, (w == bw && h == bh) ? GL_NEAREST : GL_LINEAR);
        const PresentPacer::Clock::duration wait = pacer_.Wait(PresentPacer::Clock::now());
        if (wait > PresentPacer::Clock::duration::zero()) std::this_thread::sleep_for(wait);
        context_->Swap();
        // The blit left the window's framebuffer bound and the scissor test off, so both are
        // marked to be sent again before the next draw.
        fboBindingDirty_ = true;
        renderStateDirty_ |= kRsScissor;
        ChooseBackBufferHome();
    } else {
        // With no window there is nothing to swap; the flush still hands the queued commands to
        // the driver.
        glFlush();
    }
    TrimTextures();
    residency_.DecodeAhead(TextureResidency::Clock::now(), [this](const Texture* t) { return HoldsTexture(t); });
    return D3D_OK;
}

// Compares bare pointers, so the argument must not be null: an empty sampler stage would match it.
bool Device::HoldsTexture(const Texture* texture) const {
    for (const auto& bound : textures_)
        if (bound.Get() == texture) return true;
    // A target's texture may be attached to the draw framebuffer already.
    for (const auto& target : renderTargets_)
        if (target && target->container() == texture) return true;
    return false;
}

void Device::TrimTextures() {
    // The callback tells the residency which textures are still bound, as a stage or as a target.
    residency_.Trim(TextureResidency::Clock::now(), [this](const Texture* t) { return HoldsTexture(t); });
}

HRESULT Device::GetDirect3D(IDirect3D9** d3d) { return HandOut(d3d_.Get(), d3d); }

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) { return d3d_->GetDeviceCaps(adapter_, D3DDEVTYPE_HAL, caps); }

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
    return d3d_->GetAdapterDisplayMode(adapter_, mode);
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    // Only one back buffer exists, whatever BackBufferCount says. The pointer can be null after a
    // Reset that failed.
    if (swapChain != 0 || index != 0 || !surface || !backBuffer_) return D3DERR_INVALIDCALL;
    return HandOut<IDirect3DSurface9>(backBuffer_.Get(), surface);
}

}  // namespace orv::d3d9
