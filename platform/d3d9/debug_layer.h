// The device's debug layer: GL error checks that name the Direct3D call, and a switch that turns
// the state cache off.
//
// ORVESSA_GL_CHECKS   "0" off; "1" reports each distinct GL error on stderr; "fatal" reports the
//                     first and aborts. Unset: "1" in builds without NDEBUG, off otherwise. The
//                     tests run with "fatal".
// ORVESSA_D3D9_STATE_CACHE
//                     "0" sends the whole state to GL before every draw and clear, as if nothing
//                     had been sent before. A fault that goes away with it is the cache's
//                     (a dirty flag not set, a comparison too eager), not the driver's.
// Both are read when a device is created.
//
// [X] glGetError after each Direct3D call that reaches GL, and pending errors on entry, which
//     other code left behind.
// [X] KHR_debug's message for the error (it names the GL function) where the driver has it.
// [ ] Per GL call checks: the Direct3D call is where a fault of the device shows.
#pragma once

#include <epoxy/gl.h>

#include <string>

namespace orv::d3d9 {

class Device;

struct DebugSettings {
    enum class GlChecks { Off, Report, Fatal };
    GlChecks glChecks = GlChecks::Off;
    bool stateCache = true;

    static DebugSettings FromEnvironment();
};

// "GL_INVALID_ENUM" and the like; the number in hex for others.
std::string GlErrorName(GLenum error);

// One Direct3D call that reaches GL: makes the device's context current and, with GL checks
// on, reports the errors pending on entry and those the call raised when it returns. Only the
// outermost of nested calls checks, under its own name.
class GlCall {
public:
    GlCall(Device* device, const char* call);
    ~GlCall();
    GlCall(const GlCall&) = delete;
    GlCall& operator=(const GlCall&) = delete;

private:
    Device* device_;      // null when nothing is checked
    const char* call_;    // "IDirect3DDevice9::Clear"
};

}  // namespace orv::d3d9
