// The render context's picture placement as pixels: a picture drawn in picture space
// through the context's view and projection, something drawn beyond its edges, then
// the letterbox bars.
#include <gtest/gtest.h>

#include "scene/render/render_context.h"
#include "tests/scene/scene_test_util.h"

namespace {

using scene_test::Near;

constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlack = 0xFF000000;

class PlacementTest : public scene_test::SceneDeviceTest {
protected:
    UINT BackBufferWidth() const override { return 192; }
    UINT BackBufferHeight() const override { return 108; }

    // Places a W x H picture in the whole back buffer and draws: a green quad reaching
    // 50 picture pixels beyond the picture, the red picture, then the bars.
    void Draw(int mode, float W, float H) {
        RenderContext rc;
        rc.ResetBars();
        rc.SetPlacement({0, 0, 192, 108}, {0, 0, W, H}, mode);
        dev()->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        dev()->SetTransform(D3DTS_VIEW, &rc.view);
        dev()->SetTransform(D3DTS_PROJECTION, &rc.projection);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        rc.SetWorld(identity);
        dev()->SetTexture(0, nullptr);
        dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        const float m = std::max(W, H) * 0.5f;
        Quad(-m, -m, W + m, H + m, kGreen);
        Quad(0, 0, W, H, kRed);
        rc.DrawBars();
    }

    void Quad(float l, float t, float r, float b, D3DCOLOR c) {
        const DX_V::PC v[4] = {{l, b, 0, c}, {l, t, 0, c}, {r, b, 0, c}, {r, t, 0, c}};
        dev()->SetFVF(DX_V::PC::FVF);
        ASSERT_EQ(dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(DX_V::PC)), D3D_OK);
    }
};

TEST_F(PlacementTest, FitPillarboxesAWiderScreen) {
    Draw(kPictureFit, 1024, 768);   // the picture rectangle is x 24 .. 168
    EXPECT_TRUE(Near(Pixel(0, 54), kBlack));
    EXPECT_TRUE(Near(Pixel(22, 54), kBlack));
    EXPECT_TRUE(Near(Pixel(26, 54), kRed));
    EXPECT_TRUE(Near(Pixel(96, 0), kRed));
    EXPECT_TRUE(Near(Pixel(96, 107), kRed));
    EXPECT_TRUE(Near(Pixel(165, 54), kRed));
    EXPECT_TRUE(Near(Pixel(170, 54), kBlack));
    EXPECT_TRUE(Near(Pixel(191, 54), kBlack));
}

TEST_F(PlacementTest, FitLetterboxesATallerPicture) {
    Draw(kPictureFit, 400, 100);   // 192 x 48 at y 30
    EXPECT_TRUE(Near(Pixel(96, 2), kBlack));
    EXPECT_TRUE(Near(Pixel(96, 28), kBlack));
    EXPECT_TRUE(Near(Pixel(96, 32), kRed));
    EXPECT_TRUE(Near(Pixel(0, 54), kRed));
    EXPECT_TRUE(Near(Pixel(96, 76), kRed));
    EXPECT_TRUE(Near(Pixel(96, 80), kBlack));
}

TEST_F(PlacementTest, StretchAndFillCoverTheScreen) {
    for (int mode : {kPictureStretch, kPictureFill}) {
        SCOPED_TRACE(mode);
        Draw(mode, 1024, 768);
        for (auto [x, y] : {std::pair{0, 0}, {191, 0}, {0, 107}, {191, 107}, {96, 54}})
            EXPECT_TRUE(Near(Pixel(x, y), kRed)) << x << "," << y;
    }
}

TEST_F(PlacementTest, FillCropsTopAndBottom) {
    // 1024 x 768 filled into 192 x 108: 144 rows tall, 18 cropped at each edge; the
    // picture's row 18 / 144 * 768 = 96 lands on the screen's top row.
    RenderContext rc;
    rc.SetPlacement({0, 0, 192, 108}, {0, 0, 1024, 768}, kPictureFill);
    D3DXVECTOR3 top(0, 96, 0), out;
    D3DXVec3TransformCoord(&out, &top, &rc.view);
    EXPECT_NEAR(out.y, 0.0f, 1e-3);
    D3DXVec3TransformCoord(&out, &top, &rc.inverseView);
    EXPECT_NEAR(out.y, 96.0f + 96.0f * 768.0f / 144.0f, 1e-2);
}

}  // namespace
