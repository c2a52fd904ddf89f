// The generators' gallery through scene-recode: every generator effect it holds is
// read and the scene is written back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "recode.h"
#include "tools/demo-scene/generators_gallery.h"

// Embeds a four-byte picture in a gallery scene built in memory and runs the scene through
// RecodeScene. The result must report success, name the expected blocks and carry rewritten bytes
// equal to the input.
TEST(GeneratorsRecode, TheGalleryIsRewrittenByteForByte) {
    const BYTE picture[] = {'B', 'M', 0, 0};
    EmbeddedFileRecord record(u"picture.bmp");
    record.SetData(picture, sizeof picture);
    const std::vector<BYTE> scene = BuildGeneratorsGallery(record, 768, 1024);
    const RecodeResult result = RecodeScene(scene);
    ASSERT_TRUE(result.ok) << result.error;
    // Equal bytes alone would not show which effects the gallery holds, so each kind is also
    // looked up by name and stored version in the reported blocks.
    for (const char* block : {"QS_RadialRays v1", "QS_Smoke v1", "QS_FireworkSimple v1", "QS_LightningGN v2",
                              "QS_StringGenerator v1", "QS_AnimatedFont v1",
                              "QS_StaticAnimation v1", "QS_BrownAnimation v2", "QS_PathAnimtion v2",
                              "QS_CustomAirBrush v1", "QS_AirBrush v3", "QS_Bling v2", "QS_TwinklingStars v1",
                              "QS_Aurora v1", "QS_FallingStars v1", "QS_Plant v1", "QS_ParticleOriginGenerator v2", "QS_StaticGenerator v1"})
        EXPECT_NE(std::find(result.blocks.begin(), result.blocks.end(), block), result.blocks.end()) << block;
    EXPECT_EQ(result.rewritten, scene);
}
