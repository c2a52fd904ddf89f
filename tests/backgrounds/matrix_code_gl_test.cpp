// The matrix-code light on the headless device: glyphs drawn in their cells over the
// picture, on black as bright as the picture behind them, a drop over two frames, and
// through a device reset.
#include <gtest/gtest.h>

#include "background_gl_fixture.h"
#include "backgrounds/matrix_code_light.h"
#include "platform/win/crt_rand.h"

using namespace bg_test;

namespace {

class MatrixCodeGlTest : public BackgroundTest {
protected:
    // A light of 32-unit cells (9 x 9 over the picture, 16 pixels on screen) with a plain
    // white glyph picture (three glyph slices), no glitch marks, columns held still.
    QS_MatrixCodeLight* MakeLight(int backgroundMode, const std::vector<BYTE>& picture) {
        auto* light = new QS_MatrixCodeLight();
        const std::vector<BYTE> white = fx_test::SolidBmp(8, 8, 0xFFFFFF);
        EmbeddedFileRecord record(u"glyph.bmp");
        record.SetData(white.data(), white.size());
        light->glyphImage = document_->AddImageFile(record);
        light->cellSize.Load(32);
        light->glitchCount.Load(1);
        light->backgroundMode.Load(backgroundMode);
        light->glyphColor.Load(0x0000FF00);    // green
        light->brightColor.Load(0x00FFFFFF);   // white
        UseLight(light, picture);
        EXPECT_EQ(light->RainSettings().glyphCount, 3u);
        EXPECT_EQ(light->Grid().Columns(), 9);
        HoldColumns(*light);
        return light;
    }
    static void HoldColumns(QS_MatrixCodeLight& light) {
        for (int c = 0; c < light.Grid().Columns(); ++c) light.Grid().ColumnState(c).delay = 1000;
    }
    std::vector<std::uint32_t> DrawFrame(QS_MatrixCodeLight& light) {
        crt_srand(1);
        light.BeginFrame(false);
        return Frame();
    }
};

}  // namespace

TEST_F(MatrixCodeGlTest, GlyphsLightTheirCellsOverThePicture) {
    QS_MatrixCodeLight* light = MakeLight(0, fx_test::SolidBmp(256, 256, kPicture));
    light->Grid().WriteCell(2, 2, 2);   // a fresh head glyph: bright
    light->Grid().WriteCell(1, 5, -1);  // a scrolled-in glyph at the top of column 5: normal
    const auto frame = DrawFrame(*light);
    EXPECT_TRUE(Near(At(frame, 40, 40), 0xFFFFFF, 6)) << std::hex << At(frame, 40, 40);
    EXPECT_TRUE(Near(At(frame, 88, 8), 0x00FF00, 6)) << std::hex << At(frame, 88, 8);
    EXPECT_TRUE(Near(At(frame, 100, 100), kPicture, 3)) << std::hex << At(frame, 100, 100);
    EXPECT_EQ(light->Grid().currentCount, 2);
}

TEST_F(MatrixCodeGlTest, OnBlackEachGlyphIsAsBrightAsThePictureBehindIt) {
    QS_MatrixCodeLight* light = MakeLight(1, fx_test::HalvesBmp(256, 256, 0x000000, 0xFFFFFF));
    ASSERT_EQ(light->Luminance().size(), 65536u);
    EXPECT_NEAR(light->Luminance()[10], 0.0f, 0.01f);
    EXPECT_NEAR(light->Luminance()[250], 1.0f, 0.01f);
    light->Grid().WriteCell(1, 1, -1);   // over the black half
    light->Grid().WriteCell(1, 7, -1);   // over the white half
    const auto frame = DrawFrame(*light);
    EXPECT_TRUE(Near(At(frame, 24, 8), 0x000000, 6)) << std::hex << At(frame, 24, 8);
    EXPECT_TRUE(Near(At(frame, 120, 8), 0x00FF00, 6)) << std::hex << At(frame, 120, 8);
    EXPECT_TRUE(Near(At(frame, 100, 100), 0x000000, 3)) << "no picture in this mode";
}

// A device reset while the rain falls: the glyphs, their texture and the brightness
// table come through it, and the rain goes on drawing.
TEST_F(MatrixCodeGlTest, TheRainGoesOnThroughADeviceReset) {
    QS_MatrixCodeLight* light = MakeLight(1, fx_test::HalvesBmp(256, 256, 0x000000, 0xFFFFFF));
    MakeShow({});
    HoldColumns(*light);
    light->Grid().WriteCell(1, 7, -1);
    crt_srand(1);
    EXPECT_TRUE(Near(At(FrameAt(0.5f), 120, 8), 0x00FF00, 6));

    LoseAndReset();
    ASSERT_EQ(light->Luminance().size(), 65536u);
    EXPECT_NEAR(light->Luminance()[250], 1.0f, 0.01f);
    HoldColumns(*light);
    light->Grid().WriteCell(1, 5, -1);
    crt_srand(1);
    const auto frame = FrameAt(1.0f);
    EXPECT_TRUE(Near(At(frame, 120, 8), 0x00FF00, 6)) << std::hex << At(frame, 120, 8);
    EXPECT_TRUE(Near(At(frame, 88, 8), 0x00FF00, 6)) << std::hex << At(frame, 88, 8);
    EXPECT_TRUE(Near(At(frame, 24, 8), 0x000000, 6)) << std::hex << At(frame, 24, 8);
}

// Two frames of a scrolling drop of one glyph: drawn at the top of its column, then
// moved down a cell by the eraser behind it.
TEST_F(MatrixCodeGlTest, AScrollingGlyphMovesDownACellAFrame) {
    QS_MatrixCodeLight* light = MakeLight(0, fx_test::SolidBmp(256, 256, kPicture));
    GlyphRainGrid::Column& column = light->Grid().ColumnState(5);
    column = {1, 0, -1};
    const auto first = DrawFrame(*light);
    column.delay = 0;
    const auto second = DrawFrame(*light);
    EXPECT_TRUE(Near(At(first, 88, 8), 0x00FF00, 6)) << std::hex << At(first, 88, 8);
    EXPECT_TRUE(Near(At(first, 88, 24), kPicture, 3)) << std::hex << At(first, 88, 24);
    EXPECT_TRUE(Near(At(second, 88, 8), kPicture, 3)) << std::hex << At(second, 88, 8);
    EXPECT_TRUE(Near(At(second, 88, 24), 0x00FF00, 6)) << std::hex << At(second, 88, 24);
}
