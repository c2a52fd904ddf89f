// The sprite gallery's slides of the moving sprite items go through scene-recode:
// every item is read through the class registry and the scene is written back byte
// for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/stream/memory_writer.h"
#include "recode.h"
#include "tests/effects/gl_fixture.h"
#include "tools/demo-scene/sprite_item_slides.h"
#include "scene/loader/scene_loader.h"

// Builds the sprite slides in memory, writes them as a scene and passes the bytes through
// RecodeScene twice. The first pass must list the expected blocks and reproduce its input exactly;
// the second starts from the first's output and must reproduce that too.
TEST(SceneRecode, ReadsAndRewritesTheMovingSpriteSlides) {
    // Declared outside the block so the bytes outlive the show and its document.
    std::vector<BYTE> scene;
    {
        QS_DocResManager doc;
        KZI_DocResManager* previous = DocResManagerSlot::Get();
        DocResManagerSlot::Set(&doc);
        {
            QS_SlideShow_Light show;
            const std::vector<BYTE> bmp = fx_test::SolidBmp(8, 8, 0x102030);
            EmbeddedFileRecord picture(u"night.bmp");
            picture.SetData(bmp.data(), bmp.size());
            AddSpriteItemSlides(show, doc, picture, 8, 8);
            EXPECT_EQ(show.slides.size(), 6u);
            scene = WriteSceneToMemory(show, doc);
        }
        // The local doc is about to be destroyed, so the slot gets its earlier manager back;
        // otherwise it would keep a dangling pointer.
        DocResManagerSlot::Set(previous);
    }
    const RecodeResult first = RecodeScene(scene);
    ASSERT_TRUE(first.ok) << first.error;
    // The version is part of each string, so a block listed under another version fails too.
    for (const char* block :
         {"QS_GodRayConstructor v1", "QS_SparkleConstructor v1", "QS_LightingConstructor v2", "QS_FishConstructor v1",
          "QS_GhostConstructor v2", "QS_BirdConstructor v1", "QS_FlowConstructor v4", "QS_RainConstructor v1",
          "QS_BoundControl v1", "QS_FogConstructor v1", "QS_StatObjConstructor v2", "QS_DischargeConstructor v1",
          "QS_FlowerConstructor v1", "QS_GrassConstructor v1", "QS_DischargeFXConstructor v1",
          "QS_GlowEffectCtrl v1"})
        EXPECT_NE(std::find(first.blocks.begin(), first.blocks.end(), block), first.blocks.end()) << block;
    EXPECT_EQ(first.rewritten, scene);
    const RecodeResult second = RecodeScene(first.rewritten);
    ASSERT_TRUE(second.ok) << second.error;
    EXPECT_EQ(second.rewritten, first.rewritten);
}
