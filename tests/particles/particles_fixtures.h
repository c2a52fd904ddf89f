// Byte fixtures of the appearance and controller blocks, written field by field from
// their stored layouts with recognisable values, and the scene-item base block.
#pragma once

#include <string>

#include "support/byte_builder.h"

namespace particles_test {

// The appearance block of `version` (after the owner's version and name).
inline ByteBuilder& AppearanceBody(ByteBuilder& b, int version, unsigned spinRaw = 40) {
    if (version >= 7) {
        b.wstr("sparks").u32(1).wstr("Parvenna.dll").i64(301).u32(2).u32(4).u32(2).wstr("Parvenna.dll").i64(301);
    } else {
        b.u32(1).wstr("Parvenna.dll").i64(301);
    }
    b.wstr("Parvenna.dll").i64(300);                 // effect
    b.u32(150);                                      // clock raw: 1.5
    b.i32(1).i32(0).i32(1);                          // reverse, vertical mirror, horizontal mirror
    b.u32(24);                                       // base size
    if (version >= 11)
        b.i32(1).u32(3).u32(0x0000FF).u32(0x00FF00).u32(0xFF0000).i32(2).i32(0).u32(20);
    else
        b.u32(0x0000FF).u32(20);                     // first colour, transparency 20 %
    if (version >= 2) {
        b.u32(20).u32(80).u32(10).u32(70).u32(30).u32(40);   // profiles' fades, variations
        b.i32(2).u32(spinRaw).u32(25).i32(1);        // spin direction, spin, spin variation, blend
    }
    if (version >= 3) b.u32(5).u32(15).u32(35).u32(35);   // alpha start level twice
    if (version >= 4) b.i32(1).u32(45).u32(10);      // orientation, start angle, spread
    if (version >= 5) b.i32(1).u32(60).u32(0x00FFFF).u32(150).i32(3);
    if (version >= 6) b.wstr("Parvenna.dll").i64(202);
    if (version >= 8) b.u32(80).u32(30).i32(1).u32(60).u32(20).i32(2);
    if (version >= 9) b.u32(0x1D).i32(1).u32(4).u32(50);   // flags 1|4|8|16, down, gravity 20, drag 0.5
    if (version >= 10) b.u32(7).u32(40).i32(1).u32(9).u32(50).i32(2);
    return b;
}

// The scene-item base block in its oldest form (continuous timeline).
inline ByteBuilder& ItemBase(ByteBuilder& b, const std::string& name = "item") {
    return b.block("QS_ABObj_Constructor", 1).wstr(name);
}

// "KZI_ParticleSystemCtrl" of `version` with the appearance of `appearanceVersion`
// (current blocks) or the legacy fields (versions 0 to 4).
inline ByteBuilder& ControllerBlock(ByteBuilder& b, unsigned version, int appearanceVersion = 11, int shape = 4) {
    b.block("KZI_ParticleSystemCtrl", version);
    if (version >= 5) {
        b.i32(appearanceVersion).wstr("Embers");
        AppearanceBody(b, appearanceVersion);
    } else {
        b.u32(1).wstr("Parvenna.dll").i64(301);
        if (version <= 2)
            b.i32(shape);
        else
            b.u32(2).i32(shape).i32(9);
        b.wstr("Parvenna.dll").i64(300).u32(150).u32(24).u32(0x0000FF).u32(20);
        if (version >= 2) b.i32(1).i32(0).i32(1);
    }
    if (version >= 4) b.u32(250);   // speed 2.5
    return ItemBase(b, "embers");
}

// A whole "KZI_StaticObject" block.
inline ByteBuilder StaticObjectBlock(unsigned controllerVersion, int appearanceVersion = 11) {
    ByteBuilder b;
    b.block("KZI_StaticObject", 1).u32(100).i32(1);
    b.block("KZI_SingleParticle", 1);
    const float corners[12] = {10, 20, 0, 10, 60, 0, 90, 20, 0, 90, 60, 0};
    for (float f : corners) b.f32(f);
    ControllerBlock(b, controllerVersion, appearanceVersion);
    return b;
}

}  // namespace particles_test
