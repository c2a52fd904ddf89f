// The stored blocks of the moving sprite items, from fixtures written from their
// layouts: every version each reader knows, read through the class registry, what the
// readers upgrade, the newest block written back as stored, and blocks cut short.
#include <gtest/gtest.h>

#include <functional>

#include "sprite_kinds_fixtures.h"
#include "sprites/creature_sprites.h"
#include "sprites/flow_sprites.h"
#include "sprites/fog.h"
#include "sprites/glowing_discharge.h"
#include "sprites/light_sprites.h"
#include "sprites/static_sprites.h"

using namespace fx_test;
using namespace sprite_test;

namespace {

// The head stops short of the sprite block, which WithSprites adds in the given version. The check
// runs twice, on the item as read and on the one reread from its own output, so it may only expect
// values that survive being written. A case counts as newest only if both its own blocks and its
// sprite block are in their latest versions.
struct BlockCase {
    const char* label;
    ByteBuilder head;            // the class's own blocks, down to the sprite block
    std::uint32_t spriteVersion;
    bool newest;                 // written back as stored
    std::function<void(QS_ABObj_Constructor&)> check;
};

// Turns a check for one class into a check for the base type, so that all cases fit in one table.
// T has to be named at the call, because it cannot be deduced from a lambda.
template <class T>
std::function<void(QS_ABObj_Constructor&)> As(std::function<void(T&)> check) {
    return [check](QS_ABObj_Constructor& item) {
        T* t = dynamic_cast<T*>(&item);
        // A failed assertion returns from this lambda only, which is enough to keep the null
        // pointer from being used; the calling test carries on.
        ASSERT_TRUE(t) << "another class was made";
        check(*t);
    };
}

// Lets a chain of builder calls be written in place inside a table entry. The fill function runs
// at once and the finished builder is returned by value.
ByteBuilder Head(const std::function<void(ByteBuilder&)>& fill) {
    ByteBuilder b;
    fill(b);
    return b;
}

void ExpectSpriteFields(QS_BaseSpriteProp& s, std::uint32_t version) {
    EXPECT_EQ(s.Count.Get(), 3u);
    EXPECT_EQ(s.Size.Get(), 40u);
    EXPECT_EQ(s.Color.Get(), 0x102030u);
    EXPECT_EQ(s.name, u"sprites");
    // The animation speed is expected only from sprite block version 7 on; the cases with versions
    // 4 and 5 leave it unchecked.
    if (version > 6) {
        EXPECT_EQ(s.AnimSpeed.Get(), 150u);
    }
}

std::vector<BlockCase> Cases() {
    std::vector<BlockCase> cases;
    cases.push_back({"god rays", Head([](ByteBuilder& b) { b.block("QS_GodRayConstructor", 1).u32(95); }), 7, true,
                     As<QS_GodRayConstructor>([](QS_GodRayConstructor& r) { EXPECT_EQ(r.RayAngle.Get(), 95u); })});
    // The class's own block is just a header with no fields. The sprite block is version 5 and is
    // written back as version 7, so the bytes cannot match and the case is not marked newest.
    cases.push_back({"sparkles", Head([](ByteBuilder& b) { b.block("QS_SparkleConstructor", 1); }), 5, false,
                     As<QS_SparkleConstructor>([](QS_SparkleConstructor& s) { EXPECT_EQ(s.MirrorX.Get(), 1); })});
    for (std::uint32_t v : {2u, 1u})
        cases.push_back(
            {v == 2 ? "lights v2" : "lights v1", Head([v](ByteBuilder& b) {
                 // The version is captured by value because the check is stored and runs long
                 // after this loop has ended.
                 b.block("QS_LightingConstructor", v);
                 if (v > 1) b.u32(300).u32(100);
             }),
             7, v == 2, As<QS_LightingConstructor>([v](QS_LightingConstructor& l) {
                 // Version 1 has no delays and gets 100 and 500. The version 2 fixture stores a
                 // minimum above its maximum, 300 and 100, and the reader keeps both as they are
                 // without swapping them.
                 EXPECT_EQ(l.MinDelay.Get(), v > 1 ? 300u : 100u);
                 EXPECT_EQ(l.MaxDelay.Get(), v > 1 ? 100u : 500u);
                 // Flashing lights always play on a random timeline.
                 EXPECT_EQ(l.timing.Kind(), 1);
                 EXPECT_TRUE(dynamic_cast<KZI_RandomTimeLine*>(l.timing.CurrentTimeline()));
             })});
    cases.push_back({"fish", Head([](ByteBuilder& b) { b.block("QS_FishConstructor", 1).f32(30).f32(20); }), 7, true,
                     As<QS_FishConstructor>([](QS_FishConstructor& f) {
                         EXPECT_FLOAT_EQ(f.MaxSpeedX, 30.0f);
                         EXPECT_FLOAT_EQ(f.MaxSpeedY, 20.0f);
                     })});
    for (std::uint32_t v : {2u, 1u})
        cases.push_back({v == 2 ? "ghosts v2" : "ghosts v1", Head([v](ByteBuilder& b) {
                             // Two nested headers: the ghost block adds no fields of its own and
                             // the speeds belong to the fish block inside it.
                             b.block("QS_GhostConstructor", v).block("QS_FishConstructor", 1).f32(30).f32(20);
                         }),
                         7, v == 2, As<QS_GhostConstructor>([v](QS_GhostConstructor& g) {
                             EXPECT_FLOAT_EQ(g.MaxSpeedY, 20.0f);
                             auto* random = dynamic_cast<KZI_RandomTimeLine*>(g.timing.CurrentTimeline());
                             // Only version 1 has its timeline replaced by a random one. For
                             // version 2 the stored timeline must be left alone, so finding a
                             // random one there would mean that the upgrade ran on a block that
                             // did not need it.
                             if (v > 1) {
                                 EXPECT_FALSE(random);   // the timeline that was read
                                 return;
                             }
                             // Older ghosts fade in and out for 1.5 s without pause.
                             ASSERT_TRUE(random);
                             EXPECT_EQ(g.timing.Kind(), 1);
                             EXPECT_EQ(random->settings.rangeA.minimum.Get(), 0u);
                             EXPECT_EQ(random->settings.rangeA.maximum.Get(), 0u);
                             EXPECT_EQ(random->settings.rangeB.maximum.Get(), 0u);
                             // The fades are in hundredths of a second, so 150 is the 1.5 s; the
                             // zero ranges above take away the pauses.
                             EXPECT_EQ(random->settings.fadeIn.Get(), 150u);
                             EXPECT_EQ(random->settings.fadeOut.Get(), 150u);
                         })});
    cases.push_back({"birds", Head([](ByteBuilder& b) {
                         b.block("QS_BirdConstructor", 1).block("QS_FishConstructor", 1).f32(30).f32(20);
                     }),
                     7, true, As<QS_BirdConstructor>([](QS_BirdConstructor& f) { EXPECT_FLOAT_EQ(f.MaxSpeedX, 30.0f); })});
    for (std::uint32_t v : {4u, 3u, 2u, 1u})
        cases.push_back({"flow", Head([v](ByteBuilder& b) { FlowHead(b, v); }), 7, v == 4,
                         As<QS_FlowConstructor>([v](QS_FlowConstructor& f) {
                             // All four flow cases share one label, so the version is added to the
                             // trace to tell their failures apart.
                             SCOPED_TRACE(v);
                             EXPECT_EQ(f.FlowAngle.Get(), 270u);
                             EXPECT_EQ(f.SwaySpeed.Get(), 10u);
                             EXPECT_EQ(f.SwayRate.Get(), 4u);
                             EXPECT_FLOAT_EQ(f.FlowLength, 150.0f);
                             // Version 2 knew only "turned or not"; later ones keep the value.
                             EXPECT_EQ(f.Orientation.Get(), v == 1 ? 0 : v == 2 ? 1 : 7);
                             // The four edges are stored from version 4 on. Older blocks leave
                             // every edge value at zero, while the edge kind below is expected in
                             // all versions.
                             EXPECT_EQ(f.TopEdge.EdgeMode.Get(), v > 3 ? 1 : 0);
                             EXPECT_EQ(f.BottomEdge.FadeInTime.Get(), v > 3 ? 500u : 0u);
                             EXPECT_EQ(f.LeftEdge.MaxWait.Get(), v > 3 ? 2000u : 0u);
                             EXPECT_EQ(f.RightEdge.EdgeMode.Get(), v > 3 ? 3 : 0);
                             EXPECT_EQ(f.LeftEdge.EdgeKind, 2);
                         })});
    // The rain header is put in front of a complete version 4 flow head in the same builder, so
    // the flow values must come through the derived class unchanged.
    cases.push_back({"rain", Head([](ByteBuilder& b) { FlowHead(b.block("QS_RainConstructor", 1), 4); }), 7, true,
                     As<QS_RainConstructor>([](QS_RainConstructor& r) {
                         EXPECT_FLOAT_EQ(r.FlowLength, 150.0f);
                         EXPECT_EQ(r.BottomEdge.FadeOutTime.Get(), 250u);
                     })});
    cases.push_back({"fog", Head([](ByteBuilder& b) { b.block("QS_FogConstructor", 1).f32(12).f32(0); }), 7, true,
                     As<QS_FogConstructor>([](QS_FogConstructor& f) {
                         EXPECT_FLOAT_EQ(f.DriftX, 12.0f);
                         EXPECT_FLOAT_EQ(f.DriftY, 0.0f);
                     })});
    // With its own version 1 and sprite version 4 the mirroring of 1 stays, since that sprite
    // block has none to replace it. With sprite version 7 the same head ends at 0, the value from
    // the sprite block.
    struct StatCase {
        std::uint32_t version, spriteVersion;
        int mirrorY;
    };
    // A version 1 block's mirroring stands unless a base block of version 5 or later brings its own.
    for (StatCase c : {StatCase{2, 7, 0}, StatCase{1, 4, 1}, StatCase{1, 7, 0}})
        cases.push_back({"static object", Head([c](ByteBuilder& b) { StatObjHead(b, c.version); }), c.spriteVersion,
                         c.version == 2 && c.spriteVersion == 7, As<QS_StatObjConstructor>([c](QS_StatObjConstructor& s) {
                             EXPECT_EQ(s.PlaceRect.left.Get(), 375);
                             EXPECT_EQ(s.PlaceRect.bottom.Get(), 350);
                             EXPECT_EQ(s.AnchorX().Get(), 400);
                             EXPECT_EQ(s.AnchorY().Get(), 300);
                             EXPECT_EQ(s.SpinAngle.Get(), 90u);
                             EXPECT_EQ(s.MirrorY.Get(), c.mirrorY);
                         })});
    cases.push_back({"discharge", Head([](ByteBuilder& b) { StatObjHead(b.block("QS_DischargeConstructor", 1), 2); }),
                     7, true, As<QS_DischargeConstructor>([](QS_DischargeConstructor& d) { EXPECT_EQ(d.AnchorY().Get(), 300); })});
    // The flower's amplitude comes before the nested static object block, so the reader has to
    // take its own field first and then go on to the base. Grass has an amplitude too, but no
    // static object block.
    cases.push_back({"flower", Head([](ByteBuilder& b) { StatObjHead(b.block("QS_FlowerConstructor", 1).f32(4.5f), 2); }),
                     7, true, As<QS_FlowerConstructor>([](QS_FlowerConstructor& f) {
                         EXPECT_FLOAT_EQ(f.SwayAmplitude, 4.5f);
                         EXPECT_EQ(f.SpinAngle.Get(), 90u);
                     })});
    cases.push_back({"grass", Head([](ByteBuilder& b) { b.block("QS_GrassConstructor", 1).f32(6.0f); }), 7, true,
                     As<QS_GrassConstructor>([](QS_GrassConstructor& g) { EXPECT_FLOAT_EQ(g.SwayAmplitude, 6.0f); })});
    cases.push_back({"glowing discharge", Head([](ByteBuilder& b) { DischargeFxHead(b); }), 7, true,
                     As<QS_DischargeFXConstructor>([](QS_DischargeFXConstructor& d) {
                         EXPECT_FLOAT_EQ(d.StartPoint.Get().y, 20.0f);
                         EXPECT_FLOAT_EQ(d.EndPoint.Get().x, 300.0f);
                         EXPECT_EQ(d.ImageChoice.Get(), 0);
                         // The scaled values follow what was read.
                         EXPECT_FLOAT_EQ(d.Jitter.Result(), 0.0f);
                         EXPECT_NEAR(d.FlipInterval.Result(), 0.05f, 1e-6f);
                         EXPECT_FLOAT_EQ(d.BlendSpeed.Result(), 2.0f);
                         EXPECT_EQ(d.GlowColor.Get(), 0x000080FFu);
                         EXPECT_EQ(d.EffectFile.Stamp(), 97);
                     })});
    return cases;
}

}  // namespace

TEST(SpriteKindBlocks, EveryVersionReadsAndTheNewestIsWrittenBack) {
    ScopedDocument document(1000, 600);
    for (const BlockCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        const ByteBuilder whole = WithSprites(c.head, c.spriteVersion);
        // Starts at 1 so that the check for 0 below cannot pass unless the read really reported
        // that nothing was left over.
        size_t left = 1;
        std::unique_ptr<QS_ABObj_Constructor> item;
        ASSERT_NO_THROW(item = ReadItem<QS_ABObj_Constructor>(whole, &left));
        ASSERT_TRUE(item);
        EXPECT_EQ(left, 0u);
        auto* sprites = dynamic_cast<QS_BaseSpriteProp*>(item.get());
        ASSERT_TRUE(sprites);
        ExpectSpriteFields(*sprites, c.spriteVersion);
        c.check(*item);

        const std::vector<BYTE> written = Written(*item);
        if (c.newest) {
            // As stored, but for the scene-item base block, written in its newest form.
            ByteBuilder head = c.head, fields;
            // The base block lies between the sprite header part and the sprite fields, and its
            // length differs from the fixture's. The head is therefore compared from the front of
            // the output and the fields from its end, skipping what lies between.
            SpriteHead(head, 7);
            SpriteFields(fields, 7);
            // Must hold before the comparisons: it keeps both ranges inside the output and leaves
            // room for the base block between them.
            ASSERT_GT(written.size(), head.size() + fields.size());
            EXPECT_TRUE(std::equal(head.data().begin(), head.data().end(), written.begin()));
            EXPECT_TRUE(std::equal(fields.data().begin(), fields.data().end(), written.end() - fields.size()));
        }
        // Whatever was read comes back the same from what is written.
        ByteBuilder again;
        again.raw(written.data(), written.size());
        std::unique_ptr<QS_ABObj_Constructor> reread;
        ASSERT_NO_THROW(reread = ReadItem<QS_ABObj_Constructor>(again, &left));
        ASSERT_TRUE(reread);
        EXPECT_EQ(left, 0u);
        // This matters most for the old versions. An upgraded item is saved in the newest form, so
        // a version 1 ghost must still have its fades of 150 and an old static object its
        // mirroring, now that no upgrade runs on reading.
        c.check(*reread);
        // Writing the reread item must give the same bytes again, so repeated loading and saving
        // does not change a scene.
        EXPECT_EQ(Written(*reread), written);
    }
}

TEST(SpriteKindBlocks, BlocksCutShortAreLoadFailures) {
    ScopedDocument document(1000, 600);
    // The same table is used, so the older layouts are cut short as well as the newest ones.
    for (const BlockCase& c : Cases()) {
        SCOPED_TRACE(c.label);
        ExpectCutsFail<QS_ABObj_Constructor>(WithSprites(c.head, c.spriteVersion));
    }
}
