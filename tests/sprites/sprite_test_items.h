// A sprite item for tests that places its sprites where it is told, a timeline held at
// a chosen state and value, and the stored sprite block as a fixture.
#pragma once

#include <functional>

#include "tests/effects/effects_test_util.h"
#include "core/timing/timing.h"
#include "sprites/fx_sprite_base.h"
#include "sprites/sprite_array_obj.h"

namespace sprite_test {

class TestSprites : public QS_ParticleSystemCtrl {
public:
    TestSprites() = default;
    TestSprites(const TestSprites&) = default;

    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    QS_ABObj_Constructor* Clone() const override { return new TestSprites(*this); }
    void InitSprite(SpriteRecord& s) override {
        ++inits;
        if (place) place(s, inits);
    }
    void UpdateSprite(SpriteRecord&) override { ++updates; }

    int inits = 0;
    int updates = 0;
    std::function<void(SpriteRecord&, int)> place;
};

class FixedTimeline : public KZI_Timing {
public:
    FixedTimeline(int state, float value) { Hold(state, value); }
    void Hold(int state, float value) {
        state_ = state;
        value_ = value;
    }
    float Update(float t) override { return t; }
    void Reset() override {}
};

// Installs a held timeline on the item and returns it (the item's timing owns it).
inline FixedTimeline* HoldTimeline(QS_ABObj_Constructor& item, int state, float value) {
    auto* t = new FixedTimeline(state, value);
    item.timing.SetTimeLine(t);
    return t;
}

// A glow item whose one sprite sits at (900, 128) of the document, 64 pixels square.
class TestGlow : public QS_GlowEffectCtrl {
public:
    TestGlow() = default;
    TestGlow(const TestGlow&) = default;
    QS_ABObj_Constructor* Clone() const override { return new TestGlow(*this); }
    void InitSprite(SpriteRecord& s) override {
        s.Position = D3DXVECTOR3(900.0f, 128.0f, 0.0f);
        s.HalfWidth = s.HalfHeight = 32.0f;
    }
    void PrepareGlowFrame() override { ++prepared; }
    int prepared = 0;
};

// "QS_BaseSpriteProp" of the given version: the rectangle block, then the fields with
// recognisable values (count 3, size 40, transparency 20, additive, colour 0x102030).
inline ByteBuilder& SpriteHead(ByteBuilder& b, std::uint32_t version) {
    b.block("QS_BaseSpriteProp", version);
    b.block("QS_ViewObjCtrl", 2).i32(0).i32(100).i32(0).i32(100).i32(0).i32(0);
    return b.f32(0.0f).f32(1.0f).f32(0.0f).f32(1.0f).u8(0).u32(60);
}
inline ByteBuilder& SpriteFields(ByteBuilder& b, std::uint32_t version) {
    b.u32(3);
    if (version < 3) b.u32(75);   // the item speed, where older blocks kept it
    b.u32(40).u32(20).i32(1).u32(0x102030);
    b.f32(0.5f).f32(0.25f).f32(0.75f).f32(0.5f).f32(1.5f);
    if (version == 1) {
        b.u32(2);
        b.u32(0).wstr("").u32(2).bytes({7, 8}).wstr("a.bmp");
        b.u32(0).wstr("").u32(1).bytes({9}).wstr("b.bmp");
        b.u32(0).wstr("").u32(0).wstr("");   // no overlay
    } else {
        b.wstr("Parvenna.dll").i64(301).wstr("Parvenna.dll").i64(302);
    }
    b.u32(5).f32(2.5f).u32(4).f32(8.0f).u8(1);
    if (version == 1) {
        b.u32(2).f32(0.1f).f32(0.2f);
        return b;
    }
    if (version > 3) b.i32(2);
    if (version > 4) b.i32(1).i32(0);
    if (version > 5) b.i32(1);
    if (version > 6) b.u32(150);
    return b;
}
inline ByteBuilder SpriteBlock(std::uint32_t version, const std::string& name = "sprites") {
    ByteBuilder b;
    SpriteHead(b, version);
    fx_test::ItemBase(b, name);
    return SpriteFields(b, version);
}

}  // namespace sprite_test

namespace sprite_test {

// "QS_ExplosionConstructor" of the given version over a "QS_StatBaseFXCtrl" of its own
// version: noise 30, 20, 50, direction 90, speed 80, seed 7, colour2 red, centre
// (300, 200, 0), pixel sizes 64 x 32, the effect "boom.fx" with stamp 5.
inline ByteBuilder& ExplosionHead(ByteBuilder& b, std::uint32_t version, std::uint32_t statVersion = 2,
                                  std::initializer_list<std::uint32_t> legacy = {500, 2000, 500, 1000, 3000}) {
    b.block("QS_ExplosionConstructor", version).u32(30).u32(20).u32(50).u32(90).u32(80);
    if (version < 2)
        for (std::uint32_t v : legacy) b.u32(v);
    b.u32(7).i32(0).u32(0x0000FF);
    b.block("QS_StatBaseFXCtrl", statVersion).f32(300.0f).f32(200.0f).f32(0.0f);
    if (statVersion > 1) b.u32(64).u32(32);
    b.block("QS_BaseFXCtrl", 1).block("QS_FXParticleSystemCtrl", 1).wstr("boom.fx").i64(5);
    return b;
}
inline ByteBuilder ExplosionBlock(std::uint32_t version, std::uint32_t statVersion = 2) {
    ByteBuilder b;
    ExplosionHead(b, version, statVersion);
    SpriteHead(b, 7);
    fx_test::ItemBase(b, "boom");
    return SpriteFields(b, 7);
}

}  // namespace sprite_test
