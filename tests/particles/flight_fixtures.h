// Byte fixtures of the through-space, field, Brownian, firefly, path-walker, particle
// path and trace blocks, written field by field from their stored layouts, each
// ending in a controller block (the legacy one by default: no appearance block, so
// the upgrades of old versions stand as read).
#pragma once

#include "particles_fixtures.h"

namespace particles_test {

inline ByteBuilder& Quad12(ByteBuilder& b) {
    const float corners[12] = {100, 50, 0, 100, 250, 0, 400, 50, 0, 400, 250, 0};
    for (float f : corners) b.f32(f);
    return b;
}

// "KZI_ThroughSpaceCtrl" of `version`: rate raw 150, the quad above, rotation raw 25,
// direction 1, centre (320, 240, 0), the receding flag, [flight speed raw 300].
inline ByteBuilder ThroughSpaceBlock(unsigned version, bool receding = false, unsigned controllerVersion = 4) {
    ByteBuilder b;
    b.block("KZI_ThroughSpaceCtrl", version).u32(150);
    Quad12(b).u32(25).i32(1).f32(320).f32(240).f32(0).u8(receding ? 1 : 0);
    if (version >= 2) b.u32(300);
    ControllerBlock(b, controllerVersion);
    return b;
}

// "KZI_FieldPtclSys": lifetime raw 250, density raw 50, positions (10, 20, 0),
// (30, 40, 0), (50, 60, 0), direction 45, spread 20, speed raw 30.
inline ByteBuilder FieldBlock(unsigned controllerVersion = 4) {
    ByteBuilder b;
    b.block("KZI_FieldPtclSys", 1).u32(250).u32(50).u32(3);
    for (float f : {10.0f, 20.0f, 0.0f, 30.0f, 40.0f, 0.0f, 50.0f, 60.0f, 0.0f}) b.f32(f);
    b.u32(45).u32(20).u32(30);
    ControllerBlock(b, controllerVersion);
    return b;
}

// A legacy controller block (version 4) whose picture list holds two links, 301 and 302.
inline ByteBuilder& TwoPictureController(ByteBuilder& b) {
    b.block("KZI_ParticleSystemCtrl", 4).u32(2).wstr("Parvenna.dll").i64(301).wstr("Parvenna.dll").i64(302);
    b.u32(2).i32(4).i32(9).wstr("Parvenna.dll").i64(300).u32(150).u32(24).u32(0x0000FF).u32(20);
    b.i32(1).i32(0).i32(1).u32(250);
    return ItemBase(b, "fireflies");
}

// "KZI_BrownAnimation" body: count 7, speed factor raw 25, frequency raw 45, transition
// raw 10, the quad above.
inline ByteBuilder& BrownBody(ByteBuilder& b, unsigned controllerVersion = 4, bool twoPictures = false) {
    Quad12(b.u32(7).u32(25).u32(45).u32(10));
    return twoPictures ? TwoPictureController(b) : ControllerBlock(b, controllerVersion);
}

// "KZI_Firefly" of `version`: the tracer block (version 4, appearance 11, rate raw 60,
// lifetime raw 80, spread raw 40, launch raw 75), then the Brownian block.
inline ByteBuilder FireflyBlock(unsigned version, bool twoPictures = false, unsigned controllerVersion = 4) {
    ByteBuilder b;
    b.block("KZI_Firefly", version).i32(4).i32(11).wstr("Trails");
    AppearanceBody(b, 11);
    b.u32(60).u32(80).u32(40).u32(75);
    b.block("KZI_BrownAnimation", 1);
    BrownBody(b, controllerVersion, twoPictures);
    return b;
}

// "KZI_SigleObjectPath": path speed raw 10, orientation 2, the points (100, 300, 0)
// and (500, 300, 0).
inline ByteBuilder PathWalkerBlock(unsigned controllerVersion = 4) {
    ByteBuilder b;
    b.block("KZI_SigleObjectPath", 1).u32(10).i32(2);
    b.block("KZI_ParticlePathCtrl", 1).u32(2).f32(100).f32(300).f32(0).f32(500).f32(300).f32(0);
    ControllerBlock(b, controllerVersion);
    return b;
}

// Two spline point records: (100, 300, 0) with handles (50, -40, 0) and (0, 0, 0), and
// (500, 300, 0) with handles (0, 0, 0) and (-50, 40, 0).
inline ByteBuilder& SplinePoints(ByteBuilder& b) {
    b.u32(2);
    b.i32(1).f32(100).f32(300).f32(0).f32(50).f32(-40).f32(0).f32(0).f32(0).f32(0);
    b.i32(1).f32(500).f32(300).f32(0).f32(0).f32(0).f32(0).f32(-50).f32(40).f32(0);
    return b;
}

// "KZI_ParticlePath": the points above, rate raw 150, speed raw 80, variation raw 50,
// width 30, noise mode 1, frequency 25, start level 10, end level 20, ramp-in end
// 30, ramp-out start 70.
inline ByteBuilder ParticlePathBlock(unsigned controllerVersion = 4) {
    ByteBuilder b;
    SplinePoints(b.block("KZI_ParticlePath", 1));
    b.u32(150).u32(80).u32(50).u32(30).i32(1).u32(25).u32(10).u32(20).u32(30).u32(70);
    ControllerBlock(b, controllerVersion);
    return b;
}

// "KZI_ParticleTrace": the points above, count 11, lifetime raw 150, radius 6, drift
// raw 12.
inline ByteBuilder ParticleTraceBlock(unsigned controllerVersion = 4) {
    ByteBuilder b;
    SplinePoints(b.block("KZI_ParticleTrace", 1));
    b.u32(11).u32(150).u32(6).u32(12);
    ControllerBlock(b, controllerVersion);
    return b;
}

}  // namespace particles_test
