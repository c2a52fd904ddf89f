// Byte fixtures of the burst and fountain blocks, written field by field from their
// stored layouts, each ending in a legacy controller block (no appearance block, so
// the upgrades of old versions stand as read).
#pragma once

#include <string>

#include "particles_fixtures.h"

namespace particles_test {

// "KZI_BurstPtclSys" of `version`: point (12, 34, 5), count 100, speed raw 50,
// travel 300, 3D flag 1, angle 90, spread 30, [gravity raw 4, direction int 5],
// [aim mode 1, radius 7], then the controller block of `controllerVersion`.
inline ByteBuilder& BurstBody(ByteBuilder& b, unsigned version, unsigned controllerVersion = 4) {
    b.f32(12).f32(34).f32(5).u32(100).u32(50).u32(300).i32(1).u32(90).u32(30);
    if (version <= 3) b.u32(4).i32(5);
    if (version >= 2) b.i32(1).u32(7);
    return ControllerBlock(b, controllerVersion);
}

// "KZI_FontainPtclSys" of `version`: rate raw 150, then the burst block (version 1:
// its own older fields, gravity int 0).
inline ByteBuilder& FountainBlock(ByteBuilder& b, unsigned version, unsigned burstVersion = 4,
                                  unsigned controllerVersion = 4) {
    b.block("KZI_FontainPtclSys", version).u32(150);
    if (version == 1) {
        b.f32(12).f32(34).f32(5).u32(50).u32(300).i32(1).u32(90).u32(30).u32(4).i32(0);
        return ControllerBlock(b, controllerVersion);
    }
    b.block("KZI_BurstPtclSys", burstVersion);
    return BurstBody(b, burstVersion, controllerVersion);
}

// The whole block of a fountain descendant in its current version.
inline ByteBuilder DescendantBlock(const std::string& name, unsigned controllerVersion = 4) {
    ByteBuilder b;
    if (name == "QS_WaterJet") b.block(name, 0);
    if (name == "QS_LightBeams") b.block(name, 1);
    if (name == "QS_PtclFire") b.block(name, 1).i32(-3).u32(11).u32(22).u32(33);
    if (name == "QS_PtclSmoke") b.block(name, 1).u32(44).u32(60);
    if (name == "QS_PtclFireStream") b.block(name, 1).u32(55);
    FountainBlock(b, 2, 4, controllerVersion);
    return b;
}

}  // namespace particles_test
