/*
 * Creates an OpenGL 3.3 core context with no window or surface, using EGL's surfaceless platform,
 * and returns it already current on the calling thread. The EGL display is set up by the first
 * successful call and reused afterwards. Whether a context is current is answered from a
 * thread-local note, which MakeCurrent and the destructor update. Code that binds a context
 * through another API has to call ForgetCurrentEglContext, or the note goes stale.
 */
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "platform/d3d9/gl_context.h"

namespace orv::d3d9 {
namespace {

// The context this thread made current through an EglContext. Only EglContext makes EGL contexts
// current in this process; asking EGL instead costs a system call per device call (the
// dispatch library checks for a fork with getpid).
thread_local EGLContext tCurrentEgl = EGL_NO_CONTEXT;

class EglContext final : public GlContext {
public:
    EglContext(EGLDisplay display, EGLContext context) : display_(display), context_(context) {}
    // Unbinds whatever EGL context this thread has current, not just this one, so another
    // EglContext must be made current again afterwards.
    ~EglContext() override {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        tCurrentEgl = EGL_NO_CONTEXT;
        eglDestroyContext(display_, context_);
        // The display is shared by every context of the process and stays initialised.
    }
    bool MakeCurrent() override {
        const bool made = eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
        tCurrentEgl = made ? context_ : EGL_NO_CONTEXT;
        return made;
    }
    bool IsCurrent() const override { return tCurrentEgl == context_; }
    // With no back buffer to show, this only pushes queued commands to the driver; it does not
    // wait for them to finish.
    void Swap() override { glFlush(); }
    bool WindowSize(int*, int*) override { return false; }
    bool HasWindow() const override { return false; }
    bool SetSwapInterval(int) override { return false; }

private:
    EGLDisplay display_;
    EGLContext context_;
};

// Call it right after the failing call, and once: eglGetError also resets the error.
// EGL_BAD_MATCH, for example, ends the text with "0x3009".
std::string EglError(const char* what) {
    char buffer[96];
    snprintf(buffer, sizeof buffer, "%s failed (EGL error 0x%04X)", what, unsigned(eglGetError()));
    return buffer;
}

}  // namespace

std::unique_ptr<GlContext> CreateEglSurfacelessContext(std::string* error) {
    static EGLDisplay display = EGL_NO_DISPLAY;
    if (display == EGL_NO_DISPLAY) {
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            *error = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)";
            return nullptr;
        }
        EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
            *error = EglError("eglInitialize on the surfaceless platform");
            return nullptr;
        }
        // Stored only after eglInitialize succeeds, so a failed attempt is tried afresh on the
        // next call.
        display = d;
    }
    // The bound API is per thread and starts as OpenGL ES, so this runs on every call, not just
    // when the display is set up.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *error = EglError("eglBindAPI(EGL_OPENGL_API)");
        return nullptr;
    }
    // The default EGL_SURFACE_TYPE is EGL_WINDOW_BIT, which no surfaceless config has.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
                                    EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match, hence the test of count; the message then shows
    // 0x3000, EGL_SUCCESS.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        *error = EglError("eglChooseConfig");
        return nullptr;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        *error = EglError("eglCreateContext (OpenGL 3.3 core)");
        return nullptr;
    }
    // Owned from here, so a failed MakeCurrent destroys the context. The error text is built
    // before that destructor's EGL calls can replace the error code.
    auto result = std::make_unique<EglContext>(display, context);
    if (!result->MakeCurrent()) {
        *error = EglError("eglMakeCurrent");
        return nullptr;
    }
    return result;
}

void ForgetCurrentEglContext() { tCurrentEgl = EGL_NO_CONTEXT; }

}  // namespace orv::d3d9
