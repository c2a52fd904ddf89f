// Byte fixtures of the splash, spray, stream and vortex blocks, written field by field
// from their stored layouts, each ending in a legacy controller block (no appearance
// block, so the upgrades of old versions stand as read) unless a current one is asked
// for; and the reading and rewriting helpers their tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/timing/timing.h"
#include "particles_fixtures.h"
#include "stored_item.h"
#include "scene/items/scene_item.h"
#include "support/stream_fixture.h"

namespace particles_test {

// The quad (10, 20) - (310, 220): c0 top left, c1 bottom left, c2 top right, c3
// bottom right.
inline ByteBuilder& Quad(ByteBuilder& b) {
    const float corners[12] = {10, 20, 0, 10, 220, 0, 310, 20, 0, 310, 220, 0};
    for (float f : corners) b.f32(f);
    return b;
}

// The fade fields of splash blocks before version 2: size variation raw 30, a dropped
// int, durations t1 t2 t3 and the fade-by-size flag.
inline ByteBuilder& OldFades(ByteBuilder& b, unsigned t1 = 50, unsigned t2 = 100, unsigned t3 = 50, int bySize = 0) {
    return b.u32(30).i32(7).u32(t1).u32(t2).u32(t3).i32(bySize);
}

// "KZI_SplashPtclSys" of `version`: the quad, sector emitter at (50, 60, 0) with length
// 400, angle 45, spread 90, emitter choice 1, count 100; then lifetime raw 150,
// directions 90 +- 30, speed raw 120 (version 2 and later) or the old fades.
inline ByteBuilder& SplashBlock(ByteBuilder& b, unsigned version, unsigned controllerVersion = 4) {
    b.block("KZI_SplashPtclSys", version);
    Quad(b).f32(50).f32(60).f32(0).u32(400).u32(45).u32(90).i32(1).u32(100);
    if (version >= 2)
        b.u32(150).u32(90).u32(30).u32(120);
    else
        OldFades(b);
    return ControllerBlock(b, controllerVersion);
}

// "KZI_SprayPtclSys" of `version`: rate raw 150, then the splash block (version 1: the
// quad and the old fades of its own).
inline ByteBuilder& SprayBlock(ByteBuilder& b, unsigned version, unsigned splashVersion = 2,
                               unsigned controllerVersion = 4) {
    b.block("KZI_SprayPtclSys", version).u32(150);
    if (version != 1) return SplashBlock(b, splashVersion, controllerVersion);
    OldFades(Quad(b));
    return ControllerBlock(b, controllerVersion);
}

// The whole block of a spray descendant in its current version.
inline ByteBuilder SprayDescendant(const std::string& name, unsigned controllerVersion = 4) {
    ByteBuilder b;
    b.block(name, 1);
    if (name == "QS_PtclFog") b.u32(44);
    if (name == "QS_PtclSmoke3") b.u32(55);
    if (name == "QS_BokehLights") b.i32(-6);
    SprayBlock(b, 2, 2, controllerVersion);
    return b;
}

// "QS_StreamPtclSys" of `version`: rate raw 150, the quad, lifetime raw 200, the speed
// pair (50, 20) and then (60, 10) (or (60, 10) twice, as the writer writes it),
// spread raw 100.
inline ByteBuilder& StreamBlock(ByteBuilder& b, unsigned version = 1, unsigned controllerVersion = 4,
                                bool pairsDiffer = true) {
    b.block("QS_StreamPtclSys", version).u32(150);
    Quad(b).u32(200);
    if (pairsDiffer)
        b.u32(50).u32(20);
    else
        b.u32(60).u32(10);
    b.u32(60).u32(10).u32(100);
    return ControllerBlock(b, controllerVersion);
}

// "QS_PtclSmoke2": 11, 22, -33, then the stream block.
inline ByteBuilder Smoke2Block(unsigned controllerVersion = 4, bool pairsDiffer = true) {
    ByteBuilder b;
    b.block("QS_PtclSmoke2", 1).u32(11).u32(22).i32(-33);
    StreamBlock(b, 1, controllerVersion, pairsDiffer);
    return b;
}

// "KZI_VortexPtclSys" of `version`: rate raw 150, centre (400, 300, 0), speed raw 25,
// swirl raw 50, reverse 1, sector 30 +- 10, 3 arms, rotation raw 10, rotation
// direction 1, travel 200.
inline ByteBuilder VortexBlock(unsigned version = 1, unsigned controllerVersion = 4) {
    ByteBuilder b;
    b.block("KZI_VortexPtclSys", version).u32(150).f32(400).f32(300).f32(0);
    b.u32(25).u32(50).i32(1).u32(30).u32(20).u32(3).u32(10).i32(1).u32(200);
    ControllerBlock(b, controllerVersion);
    return b;
}

// Every cut of the block short of its end fails to load.
inline void ExpectTruncationsFail(const ByteBuilder& b) {
    for (size_t n = 0; n + 1 < b.size(); n += 5) {
        ByteBuilder cut;
        cut.raw(b.data().data(), n);
        EXPECT_ANY_THROW(ReadItem(cut)) << n;
    }
}

// A timeline held at a value and state the test sets.
class HeldTimeline : public KZI_Timing {
public:
    float GetValue() const override { return held; }
    int GetState() const override { return off ? kTimingOff : kTimingOn; }
    float held = 1.0f;
    bool off = false;
};

}  // namespace particles_test
