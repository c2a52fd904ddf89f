// Byte fixtures of the rain-on-glass and rays-of-light blocks, written field by field
// from their stored layouts, each ending in a controller block.
#pragma once

#include "particles_fixtures.h"

namespace particles_test {

// "QS_RainOnGlass" of `version`: rate raw 150, the pane (10, 20) (10, 220) (310, 20)
// (310, 220), gravity raw 80, direction 270, then the controller block.
inline ByteBuilder RainBlock(unsigned version = 1, unsigned controllerVersion = 5) {
    ByteBuilder b;
    b.block("QS_RainOnGlass", version).u32(150);
    for (float f : {10.0f, 20.0f, 0.0f, 10.0f, 220.0f, 0.0f, 310.0f, 20.0f, 0.0f, 310.0f, 220.0f, 0.0f}) b.f32(f);
    b.u32(80).u32(270);
    ControllerBlock(b, controllerVersion);
    return b;
}

// "QS_RayOfLight" of `version`: the area (100, 0) (50, 400) (300, 0) (350, 400), 7 rays,
// lifetime raw 100 jitter 10, width 40 jitter 20, drift 50 jitter 30, widening 20,
// top fade 10, bottom fade 30, side fade 20, extra -4, then the controller block.
inline ByteBuilder RaysBlock(unsigned version = 1, unsigned controllerVersion = 5) {
    ByteBuilder b;
    b.block("QS_RayOfLight", version);
    for (float f : {100.0f, 0.0f, 0.0f, 50.0f, 400.0f, 0.0f, 300.0f, 0.0f, 0.0f, 350.0f, 400.0f, 0.0f}) b.f32(f);
    b.u32(7).u32(100).u32(10).u32(40).u32(20).u32(50).u32(30).u32(20).u32(10).u32(30).u32(20).i32(-4);
    ControllerBlock(b, controllerVersion);
    return b;
}

}  // namespace particles_test
