// The effects gallery through scene-recode: every effect class it holds is read and
// the scene is written back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "recode.h"
#include "tools/demo-scene/effects_gallery.h"

TEST(EffectsRecode, TheGalleryIsRewrittenByteForByte) {
    const BYTE picture[] = {'B', 'M', 0, 0};
    EmbeddedFileRecord record(u"picture.bmp");
    record.SetData(picture, sizeof picture);
    EmbeddedFileRecord tile(u"tile.bmp");
    tile.SetData(picture, sizeof picture);
    const std::vector<BYTE> scene = BuildEffectsGallery(record, 768, 1024, tile);
    const RecodeResult result = RecodeScene(scene);
    ASSERT_TRUE(result.ok) << result.error;
    for (const char* block : {"QS_PatternBrush v1", "QS_BackgroundCopy v1", "QS_WavesFX v1", "QS_WaterFX v1",
                              "QS_LightFX v1", "QS_LightFX_II v2", "QS_MoveFX v3",
                              "QS_FireFX v3",
                              "QS_FX_Constructor v4"})
        EXPECT_NE(std::find(result.blocks.begin(), result.blocks.end(), block), result.blocks.end()) << block;
    EXPECT_EQ(result.rewritten, scene);
}
