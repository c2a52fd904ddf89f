// The backgrounds gallery through scene-recode: every light class it holds is read and the
// scene is written back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "recode.h"
#include "tools/demo-scene/backgrounds_gallery.h"

TEST(BackgroundsRecode, TheGalleryIsRewrittenByteForByte) {
    const BYTE picture[] = {'B', 'M', 0, 0};
    EmbeddedFileRecord record(u"picture.bmp");
    record.SetData(picture, sizeof picture);
    const std::vector<BYTE> scene = BuildBackgroundsGallery(record, 1024, 768);
    const RecodeResult result = RecodeScene(scene);
    ASSERT_TRUE(result.ok) << result.error;
    for (const char* block : {"QS_FlameLight v2", "QS_FireFX v3", "FakeUndervater v2", "QS_UnderwaterFX v1",
                              "QS_WaterRingLight v2", "QS_MatrixCodeLight v2", "QS_2D_Light v3",
                              "QS_GlassBallLight v2", "FakeLake2D v2"})
        EXPECT_NE(std::find(result.blocks.begin(), result.blocks.end(), block), result.blocks.end()) << block;
    EXPECT_EQ(result.rewritten, scene);
}
