// The effects gallery through scene-recode: every effect class it holds is read and
// the scene is written back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "recode.h"
#include "tools/demo-scene/effects_gallery.h"

TEST(EffectsRecode, TheGalleryIsRewrittenByteForByte) {
    // Two signature letters and two zero bytes are no complete bitmap, but the embedded files only
    // have to be carried through as bytes here.
    const BYTE picture[] = {'B', 'M', 0, 0};
    EmbeddedFileRecord record(u"picture.bmp");
    record.SetData(picture, sizeof picture);
    EmbeddedFileRecord tile(u"tile.bmp");
    tile.SetData(picture, sizeof picture);
    const std::vector<BYTE> scene = BuildEffectsGallery(record, 768, 1024, tile);
    const RecodeResult result = RecodeScene(scene);
    // Stops here on failure, since the block list and the rewritten bytes mean nothing without a
    // successful recode.
    ASSERT_TRUE(result.ok) << result.error;
    // Each entry joins a block name and its version, so a changed version fails as surely as a
    // missing class. Without this list the byte comparison below would still pass for a gallery
    // that had lost some of its effects.
    for (const char* block : {"QS_PatternBrush v1", "QS_BackgroundCopy v1", "QS_WavesFX v1", "QS_WaterFX v1",
                              "QS_LightFX v1", "QS_LightFX_II v2", "QS_MoveFX v3",
                              "QS_FireFX v3", "QS_ExpandFX v2", "QS_RadialWaveFX v3", "QS_RotationFX v1",
                              "QS_BendFX v2", "QS_CentralBased v1", "QS_CloudFX v1", "QS_DirectionBased v1",
                              "QS_PerspectiveFX v3", "QS_StretchFX v1", "QS_LineBased v1", "QS_DayToNight v1",
                              "QS_QuillfinLinear v1", "QS_QuillfinRadial v2", "QS_QuillfinVortical v1",
                              "QS_HeatDistortion v1",
                              "QS_FX_Constructor v4"})
        EXPECT_NE(std::find(result.blocks.begin(), result.blocks.end(), block), result.blocks.end()) << block;
    // Equality of the whole scene also covers order, lengths and everything between the effect
    // blocks.
    EXPECT_EQ(result.rewritten, scene);
}
