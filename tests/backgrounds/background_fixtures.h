// The stored blocks of the background lights, written from their layouts, and reading a
// light through the light registry as a slide does.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "effects_test_util.h"
#include "scene/light/light_2d.h"

namespace bg_test {

using fx_test::FxBase;
using test_support::Reader;
using test_support::Written;

// "QS_2D_Light" version 3 with its camera: mode off, no points, the default zoom and speed.
inline ByteBuilder& PlainLight(ByteBuilder& b, const std::string& picture = "sunset.jpg", std::int64_t stamp = 7) {
    b.block("QS_2D_Light", 3).wstr(picture).i64(stamp);
    return b.block("QSM_Camera", 3).i32(0).u32(0).u32(0).u32(0).u32(120).u32(50).wstr("Parvenna.dll").i64(6);
}

// The embedded fire: "QS_FireFX" version 3 over the effect base version 4.
inline ByteBuilder& FireBlock(ByteBuilder& b, const std::string& className = "QS_FireFX") {
    b.block(className, 3).u32(0x0000FF00).u32(0x00FF0000).i32(5);
    b.wstr("flame.png").i64(3).wstr("noise.png").i64(4);
    b.u32(150).u32(40).u32(200);
    return FxBase(b, 4);
}

// "QS_FlameLight": version 2 embeds the fire; versions below hold the fire's raw speed
// and two picture links that are read and dropped.
inline ByteBuilder FlameBlock(std::uint32_t version, const std::string& fireName = "QS_FireFX") {
    ByteBuilder b;
    b.block("QS_FlameLight", version).i32(1).i32(1).u32(40);
    if (version < 2) b.u32(75);
    b.wstr("haze.png").i64(12).wstr("haze.fx").i64(13);
    b.u32(80).u32(30).u32(70);
    if (version < 2)
        b.wstr("old_a.png").i64(1).wstr("old_b.png").i64(2);
    else
        FireBlock(b, fireName);
    PlainLight(b);
    return b;
}

// "FakeUndervater": version 1 holds the effect's raw speed, the others the whole effect.
inline ByteBuilder UnderwaterBlock(std::uint32_t version, std::uint32_t oldSpeed = 51,
                                   const std::string& effectName = "QS_UnderwaterFX") {
    ByteBuilder b;
    b.block("FakeUndervater", version);
    if (version == 1) {
        b.u32(oldSpeed);
    } else {
        b.block(effectName, 1).u32(80).u32(100);
        FxBase(b, 4);
    }
    PlainLight(b);
    return b;
}

// "QS_WaterRingLight": version 1 holds the mode only.
inline ByteBuilder WaterRingBlock(std::uint32_t version) {
    ByteBuilder b;
    b.block("QS_WaterRingLight", version);
    if (version > 1) b.u32(10).u32(20).u32(30).u32(40).u32(60).u32(25).u32(60).u32(80).u32(40);
    b.i32(1);
    PlainLight(b);
    return b;
}

// Reads one light through the light registry, as a slide does.
template <class T>
std::unique_ptr<T> ReadLight(const ByteBuilder& b, size_t* left = nullptr) {
    Reader r(b.data());
    std::unique_ptr<QS_2D_Light> light(r.context().ReadPolymorphicObject<QS_2D_Light>());
    if (left) *left = r.remaining();
    return std::unique_ptr<T>(dynamic_cast<T*>(light.release()));
}

// A light written, read back and written again gives the same bytes.
template <class T>
void ExpectRewrittenByteForByte(T& light) {
    const std::vector<BYTE> first = Written(light);
    ByteBuilder b;
    b.raw(first.data(), first.size());
    size_t left = 1;
    auto again = ReadLight<T>(b, &left);
    ASSERT_TRUE(again);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(Written(*again), first);
}

// Every cut of a block short of its end is the load failure, never a crash.
template <class T>
void ExpectCutsFail(const ByteBuilder& whole) {
    for (size_t cut = 1; cut < whole.size(); cut += 5) {
        ByteBuilder b;
        b.raw(whole.data().data(), cut);
        try {
            ReadLight<T>(b);
            ADD_FAILURE() << "a cut at " << cut << " was read";
        } catch (const HResultError& e) {
            EXPECT_EQ(e.code(), ORV_E_MEDIANOTFOUND) << cut;
        }
    }
}

}  // namespace bg_test
