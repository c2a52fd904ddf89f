// A GLX context on an SDL window of the X11 video driver, made here rather than by SDL: SDL's
// own GL set-up starts the driver once more for a probe context before the window exists.
#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <dlfcn.h>

#include <climits>

#include "platform/d3d9/gl_context.h"

namespace orv::d3d9 {
namespace {

// Owns the GLX context but only borrows the window and SDL's X connection, so it must be destroyed
// while both still exist.
class GlxContext final : public GlContext {
public:
    GlxContext(SDL_Window* window, Display* display, ::Window xid, GLXContext context)
        : window_(window), display_(display), xid_(xid), context_(context) {
        // The swap goes through the exported symbol, as SDL's does, so that tools which
        // interpose it (frame counters, tracers) see it: the GL library joins the global scope.
        if (dlopen("libGL.so.1", RTLD_LAZY | RTLD_GLOBAL | RTLD_NOLOAD))
            swap_ = reinterpret_cast<SwapFunction>(dlsym(RTLD_DEFAULT, "glXSwapBuffers"));
    }
    // Unbinds only when this context is the current one, leaving any other context on the thread
    // in place. A context destroyed while current would live on until it is released.
    ~GlxContext() override {
        if (glXGetCurrentContext() == context_) glXMakeCurrent(display_, None, nullptr);
        glXDestroyContext(display_, context_);
    }
    bool MakeCurrent() override {
        // Binding through GLX displaces an EGL context without EglContext noticing; without this,
        // its IsCurrent would still say true and its owner would draw into the wrong context. If
        // the bind fails, the cost is at most one extra eglMakeCurrent.
        ForgetCurrentEglContext();
        return glXMakeCurrent(display_, xid_, context_) == True;
    }
    bool IsCurrent() const override { return glXGetCurrentContext() == context_; }
    void Swap() override {
        if (swap_) swap_(display_, xid_);
        else glXSwapBuffers(display_, xid_);
    }
    bool WindowSize(int* width, int* height) override {
        // Gives the size in pixels, which can differ from the window size in screen units.
        SDL_GL_GetDrawableSize(window_, width, height);
        return true;
    }
    bool HasWindow() const override { return true; }
    bool SetSwapInterval(int interval) override {
        const int screen = DefaultScreen(display_);
        // The EXT form sets the interval on the window and returns nothing, so true means only
        // that the request was made. The MESA form acts on the current context, so this one must
        // be current, and it reports failure through its result.
        if (epoxy_has_glx_extension(display_, screen, "GLX_EXT_swap_control")) {
            glXSwapIntervalEXT(display_, xid_, interval);
            return true;
        }
        if (epoxy_has_glx_extension(display_, screen, "GLX_MESA_swap_control"))
            return glXSwapIntervalMESA(unsigned(interval)) == 0;
        return false;
    }

private:
    using SwapFunction = void (*)(Display*, GLXDrawable);
    // Stays null when libGL.so.1 is not already loaded (RTLD_NOLOAD loads nothing) or the symbol
    // is not found; Swap then calls glXSwapBuffers through the dispatch library.
    SwapFunction swap_ = nullptr;
    SDL_Window* window_;
    Display* display_;
    ::Window xid_;
    GLXContext context_;
};

// The double-buffered RGBA configuration of the window's own visual with the fewest depth and
// stencil bits: depth lives in the device's own surfaces.
GLXFBConfig ConfigForVisual(Display* display, int screen, VisualID visual) {
    const int wanted[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                          GLX_DOUBLEBUFFER, True, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, wanted, &count);
    if (!configs) return nullptr;
    GLXFBConfig best = nullptr;
    // Starting at INT_MAX lets the first usable configuration win, and the strict comparison keeps
    // the earlier of equals: totals of 32, 24, 0 and 0 select the third.
    int bestBits = INT_MAX;
    for (int i = 0; i < count; ++i) {
        int id = 0, depth = 0, stencil = 0, samples = 0;
        glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &id);
        glXGetFBConfigAttrib(display, configs[i], GLX_DEPTH_SIZE, &depth);
        glXGetFBConfigAttrib(display, configs[i], GLX_STENCIL_SIZE, &stencil);
        glXGetFBConfigAttrib(display, configs[i], GLX_SAMPLES, &samples);
        // The context can be bound to the window only if their visuals agree, so a better
        // configuration of another visual is no use.
        if (VisualID(id) != visual || samples > 0) continue;
        if (depth + stencil < bestBits) {
            best = configs[i];
            bestBits = depth + stencil;
        }
    }
    // Frees only the array; the chosen handle stays usable.
    XFree(configs);
    return best;
}

}  // namespace

std::unique_ptr<GlContext> CreateGlxContext(SDL_Window* window, std::string* error) {
    SDL_SysWMinfo info;
    // SDL checks this version to know the layout of the struct, so it has to be filled in before
    // the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        *error = "not an X11 window";
        return nullptr;
    }
    Display* display = info.info.x11.display;
    const ::Window xid = info.info.x11.window;
    XWindowAttributes attributes;
    // The window already exists and its visual cannot change, so the configuration is fitted to
    // the visual read here.
    if (!XGetWindowAttributes(display, xid, &attributes)) {
        *error = "the window is gone";
        return nullptr;
    }
    const int screen = XScreenNumberOfScreen(attributes.screen);
    const GLXFBConfig config = ConfigForVisual(display, screen, XVisualIDFromVisual(attributes.visual));
    if (!config || !epoxy_has_glx_extension(display, screen, "GLX_ARB_create_context_profile")) {
        *error = "no GLX configuration for the window's visual";
        return nullptr;
    }
    const int version[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                           GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                           GLX_CONTEXT_FLAGS_ARB, GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB, None};
    const GLXContext context = glXCreateContextAttribsARB(display, config, nullptr, True, version);
    if (!context) {
        *error = "glXCreateContextAttribsARB failed";
        return nullptr;
    }
    // Takes ownership before the bind, so the failure path below destroys the context.
    auto result = std::make_unique<GlxContext>(window, display, xid, context);
    if (!result->MakeCurrent()) {
        *error = "glXMakeCurrent failed";
        return nullptr;
    }
    return result;
}

}  // namespace orv::d3d9
