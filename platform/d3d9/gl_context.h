// The GL 3.3 core context under a device: an SDL window's context or a headless EGL one.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace orv::d3d9 {

class GlContext {
public:
    virtual ~GlContext() = default;
    virtual bool MakeCurrent() = 0;
    // Whether this context is the thread's current one (another library may have switched).
    virtual bool IsCurrent() const = 0;
    // Shows the default framebuffer (nothing for a headless context).
    virtual void Swap() = 0;
    // The drawable size in pixels; false when there is no window.
    virtual bool WindowSize(int* width, int* height) = 0;
    virtual bool HasWindow() const = 0;
    // Swaps per vertical blank: 1 waits for it, 0 does not. False where the driver refuses,
    // and always for a headless context.
    virtual bool SetSwapInterval(int interval) = 0;
};

// EGL on Mesa's surfaceless platform: no X server, no window, drawing into FBOs only.
std::unique_ptr<GlContext> CreateEglSurfacelessContext(std::string* error);
// A context on an SDL window: made with GLX on an X11 window (which then needs no
// SDL_WINDOW_OPENGL), else by SDL on a window created with SDL_WINDOW_OPENGL.
std::unique_ptr<GlContext> CreateSdlContext(SDL_Window* window, std::string* error);
std::unique_ptr<GlContext> CreateGlxContext(SDL_Window* window, std::string* error);
// An EGL context remembers whether it is current instead of asking EGL on every call; a
// context made current by other means (an SDL window's) tells it that it no longer is.
void ForgetCurrentEglContext();

}  // namespace orv::d3d9
