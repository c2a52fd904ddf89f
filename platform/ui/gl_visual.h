// The visual of the layer's X11 windows for the device's GL drawing.
#pragma once

#include <X11/Xutil.h>

namespace orv::ui::detail {

// A true-colour visual of the screen's depth whose GLX configuration is double-buffered
// RGBA8 with no depth, stencil, accumulation or multisample buffers: the device keeps depth
// in its own surfaces, and llvmpipe would clear and keep the window's every frame. Null
// where the server has no GLX or no such configuration. The server's list is read straight
// from the protocol: GLX itself would load the GL driver before the window exists, on a
// connection other than the one the device's context is made on. Its visual belongs to the
// display.
bool PlainGlVisual(Display* display, int screen, XVisualInfo* chosen);

}  // namespace orv::ui::detail
