/*
 * Turns GL errors into messages that carry the name of the Direct3D call around them. A GlCall on
 * the stack makes the device's context current and drains the errors already pending, and its
 * destructor drains those raised since. In between, the driver's debug callback collects its texts
 * in glMessages_, which ReportGlErrors appends to what it prints. activeCall_ marks that a check
 * is running, so a nested GlCall leaves the checking to the outer one.
 */
#include "platform/d3d9/debug_layer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/device.h"

namespace orv::d3d9 {
namespace {

// The user pointer is the device's glMessages_, passed in by InstallGlDebugOutput. The string is
// changed without a lock, which relies on the synchronous mode set there.
void GLAPIENTRY KeepDebugMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                                 const void* user) {
    if (type != GL_DEBUG_TYPE_ERROR || !message) return;
    auto* kept = static_cast<std::string*>(const_cast<void*>(user));
    if (!kept->empty()) *kept += "; ";
    kept->append(message, length >= 0 ? size_t(length) : std::strlen(message));
}

}  // namespace

DebugSettings DebugSettings::FromEnvironment() {
    DebugSettings s;
#ifndef NDEBUG
    s.glChecks = GlChecks::Report;
#endif
    // A set variable overrides the build's default. Values other than "0" and "fatal", even an
    // empty one, select Report.
    if (const char* v = std::getenv("ORVESSA_GL_CHECKS")) {
        if (std::strcmp(v, "0") == 0)
            s.glChecks = GlChecks::Off;
        else if (std::strcmp(v, "fatal") == 0)
            s.glChecks = GlChecks::Fatal;
        else
            s.glChecks = GlChecks::Report;
    }
    if (const char* v = std::getenv("ORVESSA_D3D9_STATE_CACHE")) s.stateCache = std::strcmp(v, "0") != 0;
    return s;
}

std::string GlErrorName(GLenum error) {
    switch (error) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        default: {
            char text[24];
            std::snprintf(text, sizeof text, "GL error 0x%04X", unsigned(error));
            return text;
        }
    }
}

GlCall::GlCall(Device* device, const char* call) : device_(nullptr), call_(call) {
    device->MakeCurrent();
    // device_ stays null for a nested or unchecked call, so its destructor cannot clear the outer
    // call's activeCall_.
    if (device->EnterGlCall(call)) device_ = device;
}

GlCall::~GlCall() {
    if (device_) device_->LeaveGlCall(call_);
}

// ---- the device's side ------------------------------------------------------------------------

void Device::InstallGlDebugOutput() {
    if (debug_.glChecks == DebugSettings::GlChecks::Off) return;
    // 43 stands for GL 4.3, where debug output became core; older contexts need the extension.
    if (epoxy_gl_version() < 43 && !epoxy_has_gl_extension("GL_KHR_debug")) return;
    // Synchronous, so that the message arrives inside the GL call, before glGetError.
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    // Order matters: this silences every message, then the next call lets errors through again.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(KeepDebugMessage, &glMessages_);
}

bool Device::EnterGlCall(const char* call) {
    if (debug_.glChecks == DebugSettings::GlChecks::Off || activeCall_) return false;
    activeCall_ = call;
    ReportGlErrors(call, true);
    return true;
}

void Device::LeaveGlCall(const char* call) {
    // Code inside the call may have switched contexts, and glGetError reads the current one.
    MakeCurrent();
    ReportGlErrors(call, false);
    activeCall_ = nullptr;
}

void Device::ReportGlErrors(const char* call, bool entering) {
    // A lost context can report an error forever; a few are enough.
    for (int i = 0; i < 8; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        std::string message = GlErrorName(error) + (entering ? " pending before " : " in ") + call;
        if (entering) message += " (left by GL calls outside the device)";
        // The texts are cleared after the loop, so two errors from one check both carry all of
        // them.
        if (!glMessages_.empty()) message += ": " + glMessages_;
        if (debug_.glChecks == DebugSettings::GlChecks::Fatal) {
            std::fprintf(stderr, "orvessa d3d9: %s\n", message.c_str());
            std::abort();
        }
        ReportOnce(message);
    }
    glMessages_.clear();
}

}  // namespace orv::d3d9
