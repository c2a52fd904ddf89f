// The explosion without a device: its stored blocks through the class registry, the
// old block's own timing, its defaults, the sprite it grows while fading in, and the
// seeded noise offsets.
#include <gtest/gtest.h>

#include "platform/win/crt_rand.h"
#include "sprite_test_items.h"
#include "sprites/explosion.h"

using namespace fx_test;
using namespace sprite_test;

namespace {

std::unique_ptr<QS_ExplosionConstructor> ReadExplosion(const ByteBuilder& b) {
    Reader r(b.data());
    std::unique_ptr<QS_ABObj_Constructor> item(r.context().ReadPolymorphicObject<QS_ABObj_Constructor>());
    EXPECT_EQ(r.remaining(), 0u);
    auto* explosion = dynamic_cast<QS_ExplosionConstructor*>(item.get());
    if (explosion) item.release();
    return std::unique_ptr<QS_ExplosionConstructor>(explosion);
}

}  // namespace

TEST(Explosion, ReadsEveryVersionThroughTheRegistry) {
    struct Case {
        std::uint32_t version, statVersion;
    };
    for (const Case& c : {Case{3, 2}, Case{2, 2}, Case{1, 2}, Case{3, 1}}) {
        SCOPED_TRACE(c.version * 10 + c.statVersion);
        auto e = ReadExplosion(ExplosionBlock(c.version, c.statVersion));
        ASSERT_TRUE(e);
        EXPECT_FLOAT_EQ(e->NoiseParamX.Result(), 0.7f);   // 1 - 0.01 x 30
        EXPECT_FLOAT_EQ(e->NoiseParamZ.Result(), 0.5f);
        EXPECT_EQ(e->NoiseDirection.Get(), 90u);
        EXPECT_FLOAT_EQ(e->NoiseSpeed.Factor(), 0.4f);
        EXPECT_EQ(e->Seed.Get(), 7u);
        EXPECT_EQ(e->Color2.Get(), 0x0000FFu);
        EXPECT_FLOAT_EQ(e->Center.Get().x, 300.0f);
        EXPECT_EQ(e->PixelWidth.Get(), c.statVersion > 1 ? 32u : 0u);
        EXPECT_EQ(e->EffectFile.Path(), u"boom.fx");
        EXPECT_EQ(e->EffectFile.Stamp(), 5);
        EXPECT_EQ(e->Count.Get(), 3u);
        EXPECT_EQ(e->name, u"boom");
        if (c.version < 2) {
            // 500, 2000, 500, 1000, 3000 ms: off 400, on 200, fades 50 hundredths.
            auto* random = dynamic_cast<KZI_RandomTimeLine*>(e->timing.CurrentTimeline());
            ASSERT_TRUE(random);
            EXPECT_EQ(e->timing.Kind(), 1);
            EXPECT_EQ(random->settings.rangeA.minimum.Get(), 400u);
            EXPECT_EQ(random->settings.rangeA.maximum.Get(), 400u);
            EXPECT_EQ(random->settings.rangeB.minimum.Get(), 200u);
            EXPECT_EQ(random->settings.fadeIn.Get(), 50u);
            EXPECT_EQ(random->settings.fadeOut.Get(), 50u);
        }
    }
    // The newest block is written back as stored (the scene-item base in its newest form).
    auto e = ReadExplosion(ExplosionBlock(3));
    ASSERT_TRUE(e);
    const std::vector<BYTE> written = Written(*e);
    ByteBuilder head, fields;
    ExplosionHead(head, 3);
    SpriteHead(head, 7);
    SpriteFields(fields, 7);
    ASSERT_GT(written.size(), head.size() + fields.size());
    EXPECT_TRUE(std::equal(head.data().begin(), head.data().end(), written.begin()));
    EXPECT_TRUE(std::equal(fields.data().begin(), fields.data().end(), written.end() - fields.size()));
    // A block cut short is a load failure, not a partial item.
    ByteBuilder cut;
    ExplosionHead(cut, 3);
    Reader r(cut.data());
    EXPECT_ANY_THROW(delete r.context().ReadPolymorphicObject<QS_ABObj_Constructor>());
}

TEST(Explosion, Defaults) {
    ScopedDocument document(800, 600);
    QS_ExplosionConstructor e;
    EXPECT_FLOAT_EQ(e.NoiseParamX.Result(), 0.79f);
    EXPECT_FLOAT_EQ(e.NoiseParamY.Result(), 0.15f);
    EXPECT_FLOAT_EQ(e.NoiseParamZ.Result(), 0.42f);
    EXPECT_FLOAT_EQ(e.NoiseSpeed.Factor(), 0.25f);
    EXPECT_EQ(e.Size.Get(), 250u);
    EXPECT_EQ(e.ViewSpeed.Get(), 100u);   // the item clock runs at twice scene time
    EXPECT_FLOAT_EQ(e.Center.Get().x, 400.0f);
    EXPECT_FLOAT_EQ(e.Center.Get().y, 300.0f);
    e.AdvanceClocks(0.0f);
    e.AdvanceClocks(0.1f);
    EXPECT_FLOAT_EQ(e.ViewTotal, 0.2f);
}

TEST(Explosion, GrowsWhileFadingIn) {
    struct Case {
        int state;
        float value, alpha, half;
    };
    const Case cases[] = {{kTimingFadingIn, 0.1f, 0.5f, 125 * 0.325f},
                          {kTimingFadingIn, 0.5f, 1.0f, 78.125f},
                          {kTimingOn, 1.0f, 0.3f, 125.0f},
                          {kTimingFadingOut, 0.25f, 0.3f, 125.0f},
                          {kTimingOff, 0.0f, 0.3f, 0.0f}};
    for (const Case& c : cases) {
        QS_ExplosionConstructor e;
        e.Center.Load(D3DXVECTOR3(10.0f, 20.0f, 0.0f));
        HoldTimeline(e, c.state, c.value);
        SpriteRecord s;
        s.Alpha = 0.3f;
        e.NoiseOffset = D3DXVECTOR2(0.5f, 0.5f);
        e.ReseedCount = 4;
        e.UpdateSprite(s);
        EXPECT_FLOAT_EQ(s.Alpha, c.alpha) << c.state << " " << c.value;
        EXPECT_FLOAT_EQ(s.HalfWidth, c.half) << c.state << " " << c.value;
        EXPECT_FLOAT_EQ(s.HalfHeight, c.half);
        EXPECT_FLOAT_EQ(s.Position.y, 20.0f);
        if (c.state == kTimingFadingIn) {
            EXPECT_EQ(s.VertexColor >> 24, DWORD(255 * c.alpha));
        }
        // An off timeline starts the noise over.
        EXPECT_EQ(e.ReseedCount, c.state == kTimingOff ? 1 : 4);
        EXPECT_FLOAT_EQ(e.NoiseOffset.x, c.state == kTimingOff ? 0.0f : 0.5f);
    }
}

TEST(Explosion, SeededOffsetsRepeatWithoutReplaying) {
    // The pairs after srand(7), drawn directly.
    crt_srand(7);
    std::vector<D3DXVECTOR2> pairs;
    for (int i = 0; i < 3000; ++i) {
        const float x = float(crt_rand()) / 32767.0f;
        pairs.emplace_back(x, float(crt_rand()) / 32767.0f);
    }
    const int after = crt_rand();   // what the shared generator gives next

    QS_ExplosionConstructor e;
    e.Seed.Load(7);
    for (int run = 0; run < 2; ++run) {
        for (int k = 0; k < 3000; ++k) {
            e.Reseed();
            ASSERT_EQ(e.NextNoiseOffset, pairs[size_t(k)]) << run << " " << k;
        }
        // Other items drawing after the reseed continue the seeded sequence.
        EXPECT_EQ(crt_rand(), after);
        e.Reset();   // and a restart starts it again
    }
    // Unseeded offsets come from the running generator.
    e.FreeRandom.Load(1);
    crt_srand(99);
    e.Reseed();
    crt_srand(99);
    const float x = float(crt_rand()) / 32767.0f;
    EXPECT_FLOAT_EQ(e.NextNoiseOffset.x, x);
}
