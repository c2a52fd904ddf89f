// Stored blocks of the moving sprite items, written from their layouts with
// recognisable values, each over the sprite block of sprite_test_items.h.
#pragma once

#include "sprite_test_items.h"

namespace sprite_test {

// The class's own head, then the sprite block of the given version.
inline ByteBuilder WithSprites(ByteBuilder head, std::uint32_t spriteVersion = 7) {
    SpriteHead(head, spriteVersion);
    fx_test::ItemBase(head, "sprites");
    return SpriteFields(head, spriteVersion);
}

inline ByteBuilder& BoundBlock(ByteBuilder& b, std::int32_t mode, std::uint32_t fadeOut, std::uint32_t fadeIn,
                               std::uint32_t minWait, std::uint32_t maxWait) {
    return b.block("QS_BoundControl", 1).i32(mode).u32(fadeOut).u32(fadeIn).u32(minWait).u32(maxWait);
}

// "QS_FlowConstructor": angle 270, sway raw 10 and 4, length 150, then by version the
// orientation word (7) and the four sides (top bounces, bottom fades 250 / 500 ms, left
// pauses 1 to 2 s, right in mode 3).
inline ByteBuilder& FlowHead(ByteBuilder& b, std::uint32_t version) {
    b.block("QS_FlowConstructor", version).u32(270).u32(10).u32(4).f32(150.0f);
    if (version >= 2) b.i32(7);
    if (version >= 4) {
        BoundBlock(b, 1, 0, 0, 0, 0);
        BoundBlock(b, 0, 250, 500, 0, 0);
        BoundBlock(b, 2, 0, 0, 1000, 2000);
        BoundBlock(b, 3, 0, 0, 0, 0);
    }
    return b;
}

// "QS_StatObjConstructor": place rectangle 375, 425, 250, 350 with the anchor (400, 300),
// angle 90, and in version 1 the mirroring words 0 and 1.
inline ByteBuilder& StatObjHead(ByteBuilder& b, std::uint32_t version) {
    b.block("QS_StatObjConstructor", version).i32(375).i32(425).i32(250).i32(350).i32(400).i32(300).u32(90);
    if (version < 2) b.i32(0).i32(1);
    return b;
}

// "QS_DischargeFXConstructor" v1: from (10, 20, 0) to (300, 40, 0), no jitter, picture
// 98, flip raw 50 (0.05 s), blend raw 20 (2.0), over a glow block (orange, raw 250) and
// the library's effect 97.
inline ByteBuilder& DischargeFxHead(ByteBuilder& b) {
    b.block("QS_DischargeFXConstructor", 1).f32(10).f32(20).f32(0).f32(300).f32(40).f32(0);
    b.u32(0).i32(0).u32(50).u32(20);
    b.block("QS_GlowEffectCtrl", 1).u32(0x000080FF).u32(250);
    return b.block("QS_FXParticleSystemCtrl", 1).wstr("Parvenna.dll").i64(97);
}

}  // namespace sprite_test
