// Byte fixtures of the line effects' blocks, written field by field from their stored
// layouts with recognisable values, each ending in a current controller block.
#pragma once

#include <string>

#include "particles_fixtures.h"

namespace particles_test {

// A straight path from (100, 100) to (400, 100): two spline points whose handles lie
// on the line.
inline ByteBuilder& StraightPoints(ByteBuilder& b) {
    b.u32(2);
    b.i32(1).f32(100).f32(100).f32(0).f32(100).f32(0).f32(0).f32(0).f32(0).f32(0);
    b.i32(1).f32(400).f32(100).f32(0).f32(0).f32(0).f32(0).f32(-100).f32(0).f32(0);
    return b;
}

// The ribbon appearance: its version, the name "Ribbon", its block.
inline ByteBuilder& RibbonAppearance(ByteBuilder& b, int version) {
    b.i32(version).wstr("Ribbon");
    return AppearanceBody(b, version);
}

// "KZI_LineCtrl" of `version`: show head 1, the ribbon appearance, head offsets 10 and
// 4, [the old extra int], the controller block (its appearance named "Embers").
inline ByteBuilder& LineBlock(ByteBuilder& b, unsigned version, int ribbonVersion = 11) {
    b.block("KZI_LineCtrl", version);
    StraightPoints(b).i32(1);
    RibbonAppearance(b, ribbonVersion).f32(10).f32(4);
    if (version < 2) b.i32(77);
    return ControllerBlock(b, 5, 11);
}

// "KZI_StaticLineCtrl" 1: width raw 20, width profile 10 90 0 50, alpha profile
// 5 95 20 0, then the line block.
inline ByteBuilder& StaticLineBlock(ByteBuilder& b, unsigned lineVersion = 2, int ribbonVersion = 11) {
    b.block("KZI_StaticLineCtrl", 1).u32(20).u32(10).u32(90).u32(0).u32(50).u32(5).u32(95).u32(20).u32(0);
    return LineBlock(b, lineVersion, ribbonVersion);
}

// "KZI_GrovingLine" of `version`: tail profiles 15 85 10 30 and 25 75 40 60,
// [retract 1].
inline ByteBuilder GrowingLineBlock(unsigned version, unsigned lineVersion = 2, int ribbonVersion = 11) {
    ByteBuilder b;
    b.block("KZI_GrovingLine", version).u32(15).u32(85).u32(10).u32(30).u32(25).u32(75).u32(40).u32(60);
    if (version >= 2) b.i32(1);
    StaticLineBlock(b, lineVersion, ribbonVersion);
    return b;
}

// "KZI_SlidingLine" 1: window 120, direction mode 1.
inline ByteBuilder SlidingLineBlock() {
    ByteBuilder b;
    b.block("KZI_SlidingLine", 1).u32(120).i32(1);
    StaticLineBlock(b);
    return b;
}

// "KZI_ShootingLine" of `version`: intervals 0.25 and 2, speed 200, amplitude 30,
// tail 100, width 12 with profile 10 90 0 50, frequency raw 500 (0.1), show head 1,
// offsets 3 and 6.
inline ByteBuilder& ShootingBody(ByteBuilder& b, unsigned version, int ribbonVersion = 11) {
    b.block("KZI_ShootingLine", version);
    StraightPoints(b);
    RibbonAppearance(b, ribbonVersion);
    b.f32(0.25f).f32(2).u32(200).u32(30).u32(100).u32(12).u32(10).u32(90).u32(0).u32(50).u32(500).i32(1);
    b.f32(3).f32(6);
    return ControllerBlock(b, 5, 11);
}

inline ByteBuilder ShootingLineBlock(unsigned version, int ribbonVersion = 11) {
    ByteBuilder b;
    ShootingBody(b, version, ribbonVersion);
    return b;
}

inline ByteBuilder TearsBlock() {
    ByteBuilder b;
    b.block("KZI_Tears", 1);
    ShootingBody(b, 2);
    return b;
}

// "KZI_WavingLine" 1: width 16 with profile 10 90 0 50, the ribbon appearance,
// amplitude 50, second wave raw 100 (1.0), show head 1, offsets 2 and 8, then
// "QS_StraightLine" 1 from (50, 60, 0) to (250, 60, 0).
inline ByteBuilder WavingLineBlock(int ribbonVersion = 11) {
    ByteBuilder b;
    b.block("KZI_WavingLine", 1).u32(16).u32(10).u32(90).u32(0).u32(50);
    RibbonAppearance(b, ribbonVersion).u32(50).u32(100).i32(1).f32(2).f32(8);
    b.block("QS_StraightLine", 1).f32(50).f32(60).f32(0).f32(250).f32(60).f32(0);
    ControllerBlock(b, 5, 11);
    return b;
}

}  // namespace particles_test
