/*
 * Gives an SDL window an OpenGL 3.3 core context and returns it current on the calling thread.
 * Windows created without SDL_WINDOW_OPENGL are handed to CreateGlxContext instead, with the same
 * error string. SdlContext owns the GL context but not the window, which has to outlive it.
 */
#include <SDL.h>
#include <epoxy/gl.h>

#include "platform/d3d9/gl_context.h"

namespace orv::d3d9 {
namespace {

class SdlContext final : public GlContext {
public:
    SdlContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
    ~SdlContext() override { SDL_GL_DeleteContext(context_); }
    bool MakeCurrent() override {
        ForgetCurrentEglContext();
        return SDL_GL_MakeCurrent(window_, context_) == 0;
    }
    bool IsCurrent() const override { return SDL_GL_GetCurrentContext() == context_; }
    void Swap() override { SDL_GL_SwapWindow(window_); }
    bool WindowSize(int* width, int* height) override {
        SDL_GL_GetDrawableSize(window_, width, height);
        return true;
    }
    bool HasWindow() const override { return true; }
    // SDL applies the interval to the current context, so make this one current first.
    bool SetSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace

std::unique_ptr<GlContext> CreateSdlContext(SDL_Window* window, std::string* error) {
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return CreateGlxContext(window, error);
    // SDL holds these attributes globally and reads the version, profile and flags when it creates
    // a context, so they must be set before that call.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Depth lives in the device's own surfaces; the window only shows the back buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);   // current once made
    // Done before the null check, so the EGL note is cleared whether or not creation succeeded.
    ForgetCurrentEglContext();
    if (!context) {
        *error = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        return nullptr;
    }
    auto result = std::make_unique<SdlContext>(window, context);
    if (!result->MakeCurrent()) {
        *error = std::string("SDL_GL_MakeCurrent: ") + SDL_GetError();
        return nullptr;
    }
    return result;
}

}  // namespace orv::d3d9
