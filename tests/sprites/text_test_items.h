// Byte fixtures of the text items, written field by field from their stored layouts
// with recognisable values.
#pragma once

#include "sprite_test_items.h"
#include "tests/particles/particles_fixtures.h"

namespace text_test {

using fx_test::kGuidText;

// "QS_StatBaseFXCtrl" v2 at (400, 300) with a 300 x 40 picture and the effect "text.fx",
// over the sprite block (newest form) of an item named "caption".
inline ByteBuilder& StatBaseTail(ByteBuilder& b) {
    b.block("QS_StatBaseFXCtrl", 2).f32(400.0f).f32(300.0f).f32(0.0f).u32(40).u32(300);
    b.block("QS_BaseFXCtrl", 1).block("QS_FXParticleSystemCtrl", 1).wstr("text.fx").i64(9);
    sprite_test::SpriteHead(b, 7);
    fx_test::ItemBase(b, "caption");
    return sprite_test::SpriteFields(b, 7);
}

// "QS_StaticTextConstructor" of `version`: options 7 and -2, "Hello", a 48-high weight
// 400 "DejaVu Sans" with flags 1; legacy times 500, 500, `onTime`, 3000 ms (v1); the
// key {kGuidText, "caption", true} (v3).
inline ByteBuilder& StaticTextHead(ByteBuilder& b, std::uint32_t version, std::uint32_t onTime = 2000) {
    b.block("QS_StaticTextConstructor", version).i32(7).i32(-2).wstr("Hello");
    b.i32(48).u32(400).i32(1).wstr("DejaVu Sans");
    if (version < 2) b.u32(500).u32(500).u32(onTime).u32(3000);
    if (version > 2) b.guid(kGuidText).wstr("caption").u8(1);
    return b;
}
inline ByteBuilder StaticTextBlock(std::uint32_t version, std::uint32_t onTime = 2000) {
    ByteBuilder b;
    StaticTextHead(b, version, onTime);
    return StatBaseTail(b);
}

// "QS_ScrollingTextConstructor" of `version`: period 10, direction 1, a 64 x 512
// texture (v2), over a static block of `staticVersion`.
inline ByteBuilder ScrollingTextBlock(std::uint32_t version, std::uint32_t staticVersion = 3) {
    ByteBuilder b;
    b.block("QS_ScrollingTextConstructor", version).u32(10).i32(1);
    if (version > 1) b.f32(64.0f).f32(512.0f);
    StaticTextHead(b, staticVersion);
    return StatBaseTail(b);
}

inline ByteBuilder TextLinkBlock() {
    ByteBuilder b;
    b.block("QS_TextLinkConstructor", 1).u32(42);
    StaticTextHead(b, 3);
    return StatBaseTail(b);
}

// "QS_StaticText" v1 with recognisable settings: shadow on, colour 0x203040 at 20 %
// transparency, distance 4 at 0 degrees; over the static object block.
inline ByteBuilder& OlderTextHead(ByteBuilder& b) {
    b.block("QS_StaticText", 1).wstr("Old").wstr("Tahoma").u32(700).i32(-12).i32(3).u32(0x0000FF);
    b.i32(1).i32(2).i32(3).u32(0x00FF00).u32(4).u32(5).i32(-6).u32(0xFF0000).u32(7);
    b.i32(1).u32(0x203040).u32(20).u32(4).u32(0);
    b.u32(0x111111).u32(10).u32(0x222222).u32(30).u32(8).u32(9);
    return b;
}
inline ByteBuilder OlderTextBlock(const char* outer = nullptr, std::uint32_t value = 0) {
    ByteBuilder b;
    if (outer) b.block(outer, 1).u32(value);
    OlderTextHead(b);
    const ByteBuilder base = particles_test::StaticObjectBlock(5);
    return b.raw(base.data().data(), base.size());
}

}  // namespace text_test
