// A whole scene holding the waterfall and the leaves goes through scene-recode: the
// items are read through the class registry and written back the same.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/stream/memory_writer.h"
#include "tests/effects/gl_fixture.h"
#include "recode.h"
#include "tools/demo-scene/sprite_gallery.h"
#include "tools/demo-scene/waterfall_leaves_slide.h"
#include "scene/loader/scene_loader.h"

// Builds a slide in code, writes its scene to memory and sends the bytes through RecodeScene
// twice, the second time with the first result as input. Equal results show that rewriting is
// stable, and the list of blocks shows which stored classes were met on the way. The document must
// sit in the global slot while the slide is built and written.
TEST(SceneRecode, ReadsAndRewritesTheWaterfallAndLeaves) {
    std::vector<BYTE> scene;
    {
        QS_DocResManager doc;
        KZI_DocResManager* previous = DocResManagerSlot::Get();
        DocResManagerSlot::Set(&doc);
        QS_SlideShow_Light show;
        const std::vector<BYTE> bmp = fx_test::SolidBmp(8, 8, 0x336699);
        EmbeddedFileRecord picture(u"slide.bmp");
        picture.SetData(bmp.data(), bmp.size());
        AddWaterfallLeavesSlide(show, doc, picture, 8, 8);
        scene = WriteSceneToMemory(show, doc);
        // The document is a local of this block, so the slot gets its former value back before the
        // document is destroyed, and the recoding below runs without it.
        DocResManagerSlot::Set(previous);
    }
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    for (const char* block : {"QS_WaterfallFX v1", "QS_DirectionBased v1", "QS_FX_Constructor v4",
                              "QS_3D_in_2D_array_Constructor v1"})
        EXPECT_NE(std::find(first.blocks.begin(), first.blocks.end(), block), first.blocks.end()) << block;
    const RecodeResult second = RecodeScene(first.rewritten);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.rewritten, first.rewritten);
}

TEST(SceneRecode, ReadsAndRewritesTheExplosionSlide) {
    std::vector<BYTE> scene;
    {
        QS_DocResManager doc;
        KZI_DocResManager* previous = DocResManagerSlot::Get();
        DocResManagerSlot::Set(&doc);
        QS_SlideShow_Light show;
        const std::vector<BYTE> bmp = fx_test::SolidBmp(8, 8, 0x102030);
        EmbeddedFileRecord picture(u"night.bmp");
        picture.SetData(bmp.data(), bmp.size());
        AddExplosionSlide(show, doc, picture, 8, 8);
        scene = WriteSceneToMemory(show, doc);
        DocResManagerSlot::Set(previous);
    }
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    // An exact count also catches a block that is read twice or lost for one explosion, which a
    // plain search would miss.
    for (const char* block : {"QS_ExplosionConstructor v3", "QS_StatBaseFXCtrl v2", "QS_BaseFXCtrl v1",
                              "QS_FXParticleSystemCtrl v1", "QS_BaseSpriteProp v7", "KZI_RandomTimeLine v1"})
        EXPECT_EQ(std::count(first.blocks.begin(), first.blocks.end(), block), 3) << block;   // three explosions
    // This is stricter than the waterfall test, which compares only the two rewritten scenes with
    // each other.
    EXPECT_EQ(first.rewritten, scene);   // our writer's scene comes back byte for byte
    const RecodeResult second = RecodeScene(first.rewritten);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.rewritten, first.rewritten);

    // The scene carries the effect of its explosions.
    const std::vector<BYTE> fx = ReferenceExplosionEffect();
    // The search gives the end when nothing matches, so the effect's bytes must stand in the scene
    // unchanged and in one piece.
    EXPECT_NE(std::search(scene.begin(), scene.end(), fx.begin(), fx.end()), scene.end());
}
