// Quad batches and screen quads on the headless device: index layout, the batch size
// cap, the loading splash and corner alphas, read back from their buffers and pixels.
#include <gtest/gtest.h>

#include "scene/render/quad_layers.h"
#include "scene/render/render_context.h"
#include "scene/render/screen_quads.h"
#include "tests/scene/scene_test_util.h"

namespace {

using scene_test::Near;

// Copies the indices out while the buffer is locked, so the result stays usable after Unlock. A
// lock of offset 0 and size 0 maps the whole buffer; count must not exceed the number of indices
// in it.
template <class Buffer>
std::vector<WORD> ReadIndices(Buffer* ib, UINT count) {
    void* p = nullptr;
    EXPECT_EQ(ib->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
    std::vector<WORD> out(static_cast<WORD*>(p), static_cast<WORD*>(p) + count);
    ib->Unlock();
    return out;
}

class QuadsTest : public scene_test::SceneDeviceTest {
protected:
    void SetUp() override {
        // The base class goes first, as the render states below need its device. With lighting off
        // the vertex colours reach the pixels unchanged, and with the depth test off a later quad
        // covers an earlier one whatever its z.
        SceneDeviceTest::SetUp();
        dev()->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev()->SetRenderState(D3DRS_ZENABLE, FALSE);
    }
};

TEST_F(QuadsTest, QuadBuffersIndexEachQuad012213) {
    QS_IndexedMesh<DX_V::PCT> batch;
    EXPECT_EQ(batch.CreateQuadBuffers(3), 3u);
    // Capacity counts triangles, two for each quad, so 3 quads give 6 triangles, 12 vertices and
    // 18 indices.
    EXPECT_EQ(batch.capacity, 6u);
    EXPECT_EQ(batch.vertexCount, 12u);
    EXPECT_EQ(batch.primitiveType, kPrimitiveTriangleList);
    // Quad q owns vertices 4q to 4q + 3 and draws 0 1 2 and 2 1 3 relative to the first. With
    // corners in the order bottom-left, top-left, bottom-right, top-right, both triangles wind the
    // same way, so culling treats them alike.
    EXPECT_EQ(ReadIndices(batch.indexBuffer.Get(), 18),
              (std::vector<WORD>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}));
}

TEST_F(QuadsTest, ABatchNeverGrowsPastWhatSixteenBitIndicesReach) {
    QS_IndexedMesh<DX_V::PCT> batch;
    // A 16-bit index reaches 65536 vertices, and at four per quad that is 16384 quads. A larger
    // request is cut to this number and the result tells the caller what it got.
    EXPECT_EQ(batch.CreateQuadBuffers(20000), kMaxQuadsPerBatch);
    EXPECT_EQ(batch.QuadCapacity(), 16384u);
    EXPECT_EQ(batch.vertexCount, 65536u);
    const std::vector<WORD> idx = ReadIndices(batch.indexBuffer.Get(), 6 * 16384);
    // The last quad starts at vertex 4 * 16383 = 65532 and ends at 65535, the highest value a WORD
    // holds; one more quad would wrap round to vertex 0.
    EXPECT_EQ(idx[6 * 16383], 65532);
    EXPECT_EQ(idx.back(), 65535);
    D3DVERTEXBUFFER_DESC desc{};
    batch.vertexBuffer->GetDesc(&desc);
    // A vertex takes 12 bytes for the position, 4 for the colour and 8 for one pair of texture
    // coordinates. The format code is the sum of the matching flags, 0x002 + 0x040 + 0x100.
    EXPECT_EQ(desc.Size, 65536u * 24u);
    EXPECT_EQ(desc.FVF, 0x142u);
}

TEST_F(QuadsTest, CopiesShareTheBuffersAndNeverTheAnimator) {
    struct Mover : QS_AnimationBase {
        void Animate(QS_Frame& node) override { D3DXMatrixTranslation(&node.world, 1, 0, 0); }
    };
    QS_IndexedMesh<DX_V::PCT> batch;
    batch.CreateQuadBuffers(1);
    batch.SetAnimator(std::make_unique<Mover>());
    QS_IndexedMesh<DX_V::PCT> copy(batch);
    EXPECT_EQ(copy.indexBuffer.Get(), batch.indexBuffer.Get());
    EXPECT_EQ(copy.vertexBuffer.Get(), batch.vertexBuffer.Get());
    EXPECT_FALSE(copy.animator);
    std::vector<QS_IndexedMesh<DX_V::PCT>> layers;
    layers.push_back(std::move(batch));
    // When a vector reallocates, it copies elements whose move constructor may throw, if they can
    // be copied. A copy drops the animator, so this check holds only while the mesh's move
    // constructor is noexcept.
    layers.resize(8);   // growing moves the animator along
    EXPECT_TRUE(layers[0].animator);
}

class SplashTest : public scene_test::SceneDeviceTest {
protected:
    UINT BackBufferWidth() const override { return 1280; }
    UINT BackBufferHeight() const override { return 1024; }
};

TEST_F(SplashTest, CentredSquareOnA1280x1024BackBuffer) {
    TexturedScreenQuad splash;
    splash.SetupSplash();
    ASSERT_TRUE(splash.vertexBuffer);
    EXPECT_EQ(splash.primitiveType, kPrimitiveTriangleStrip);
    EXPECT_EQ(splash.primitiveCount, 2u);
    DX_V::SCT* v = splash.LockVertices();
    ASSERT_NE(v, nullptr);
    // The side is two thirds of the back buffer's height, 1024 * 2 / 3 = 682.67. Centring leaves
    // (1280 - 682.67) / 2 = 298.67 on the left and (1024 - 682.67) / 2 = 170.67 above.
    EXPECT_NEAR(v[1].x, 298.67f, 0.01f);
    EXPECT_NEAR(v[1].y, 170.67f, 0.01f);
    EXPECT_NEAR(v[2].x - v[1].x, 682.67f, 0.01f);
    EXPECT_NEAR(v[0].y - v[1].y, 682.67f, 0.01f);
    EXPECT_EQ(v[0].color, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    splash.UnlockVertices();
}

TEST_F(QuadsTest, CornerAlphasMakeAVerticalGradient) {
    ColoredScreenQuad overlay;
    ViewQuad all;
    all.SetRect(0, 0, 64, 64);
    overlay.Set(all, 0xFFFFFFFF);
    // The arguments take the bottom pair first and then the top pair, unlike the vertices, where
    // bottom and top alternate.
    overlay.SetCornerAlphas(0, 0, 1, 1);   // bottom edge transparent, top edge opaque
    DX_V::SC* v = overlay.LockVertices();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0].color >> 24, 0u);     // bottom-left
    EXPECT_EQ(v[1].color >> 24, 255u);   // top-left
    EXPECT_EQ(v[2].color >> 24, 0u);     // bottom-right
    EXPECT_EQ(v[3].color >> 24, 255u);   // top-right
    overlay.UnlockVertices();

    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev()->SetFVF(DX_V::SC::FVF);
    dev()->SetStreamSource(0, overlay.vertexBuffer.Get(), 0, sizeof(DX_V::SC));
    ASSERT_EQ(dev()->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // White blended over black gives the alpha itself as brightness. Row 2 lies near the opaque
    // edge, at about 0.96 * 255 = 245, and row 61 near the transparent one, at about 10.
    EXPECT_GT(Pixel(32, 2) & 0xFF, 230u);
    EXPECT_LT(Pixel(32, 61) & 0xFF, 25u);
}

TEST_F(QuadsTest, TexturedScreenQuadDrawsItsTexture) {
    ComPtr<IDirect3DTexture9> red;
    ASSERT_EQ(dev()->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, red.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    red->LockRect(0, &lr, nullptr, 0);
    // Rows start Pitch bytes apart, which can be more than two texels take up, so the step from
    // row to row is Pitch / 4 DWORDs and not the width.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) static_cast<DWORD*>(lr.pBits)[y * (lr.Pitch / 4) + x] = 0xFFFF0000;
    red->UnlockRect(0);
    TexturedScreenQuad quad;
    ViewQuad rect;
    // The last two arguments are a size, so the quad covers 16 to 48 on both axes: pixel (32, 32)
    // lies inside it and (4, 4) outside.
    rect.SetRect(16, 16, 32, 32);
    quad.Set(red.Get(), rect);
    quad.SetAlpha(0.5f);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    BindScreenQuad(quad);
    ASSERT_EQ(dev()->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    // Texture times diffuse: red, with the quad's alpha (0.5 x 255 truncated).
    EXPECT_TRUE(Near(Pixel(32, 32), 0x7FFF0000, 2)) << std::hex << Pixel(32, 32);
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFF000000));
}

}  // namespace

namespace {

TEST_F(QuadsTest, LayersGrowOnlyAndDrawTheQuadsInUse) {
    QuadLayers layers;
    FrameSet frames;
    frames.uScale = 0.5f;
    frames.vScale = 0.25f;
    ASSERT_EQ(layers.ResizeLayer(0, 2, frames, true, false), 2u);
    QS_IndexedMesh<DX_V::PCT>& layer = layers.layers[0];
    IDirect3DVertexBuffer9* buffer = layer.vertexBuffer.Get();
    DX_V::PCT* v = layer.LockVertices();
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v[0].u, 0.5f);   // mirrored: left edge takes the right u
    EXPECT_FLOAT_EQ(v[0].v, 0.25f);
    EXPECT_FLOAT_EQ(v[3].u, 0.0f);
    const float xs[2][2] = {{0, 32}, {32, 64}};
    const D3DCOLOR colors[2] = {0xFFFF0000, 0xFF00FF00};
    for (int q = 0; q < 2; ++q) {
        const float l = xs[q][0], r = xs[q][1];
        const float px[4] = {l, l, r, r}, py[4] = {64, 0, 64, 0};
        for (int i = 0; i < 4; ++i) {
            v[4 * q + i].x = px[i];
            v[4 * q + i].y = py[i];
            v[4 * q + i].z = 0;
            v[4 * q + i].color = colors[q];
        }
    }
    layer.UnlockVertices();

    EXPECT_EQ(layers.ResizeLayer(0, 1, frames, false, false), 1u);
    EXPECT_EQ(layers.layers[0].vertexBuffer.Get(), buffer);   // fewer quads: same buffers
    // Growing to the cap replaces the buffers, so vertex pointers from before are no longer of use
    // and the positions have to be written again. The shrink to one quad that follows changes the
    // number in use but keeps the large buffer.
    EXPECT_EQ(layers.ResizeLayer(0, 100000, frames, false, false), kMaxQuadsPerBatch);
    EXPECT_EQ(layers.ResizeLayer(0, 1, frames, false, false), 1u);

    // Quad 0 again (the grown buffer lost the positions): left half red.
    v = layers.layers[0].LockVertices();
    const float px[4] = {0, 0, 32, 32}, py[4] = {64, 0, 64, 0};
    for (int i = 0; i < 4; ++i) {
        v[i].x = px[i];
        v[i].y = py[i];
        v[i].z = 0;
        v[i].color = 0xFFFF0000;
        // Quad 1 is written in green although only one quad is in use. There is room for it in the
        // grown buffer, and a draw that ignored the number in use would show it at pixel (50, 30).
        v[4 + i] = v[i];
        v[4 + i].x += 32;
        v[4 + i].color = 0xFF00FF00;
    }
    layers.layers[0].UnlockVertices();

    RenderContext rc;
    // A 64 x 64 picture in a 64 x 64 view makes picture coordinates equal to pixels. The slot
    // holds a plain pointer to this local context, so it is cleared again before the context goes
    // out of scope.
    rc.SetPlacement({0, 0, 64, 64}, {0, 0, 64, 64}, kPictureStretch);
    RenderContextSlot::Set(&rc);
    ComPtr<ID3DXEffect> effect;
    // The pass sets no states, so the texture stage and culling states set on the device below
    // stay in force during the draw. The size passed leaves out the string's closing zero.
    const char fx[] = "technique Plain { pass P0 { } }";
    ASSERT_EQ(D3DXCreateEffect(dev(), fx, sizeof fx - 1, nullptr, nullptr, 0, nullptr,
                               effect.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    layers.DrawLayer(effect.Get(), "Plain", 0);
    RenderContextSlot::Set(nullptr);
    EXPECT_TRUE(Near(Pixel(10, 30), 0xFFFF0000));
    EXPECT_TRUE(Near(Pixel(50, 30), 0xFF0000FF));   // quad 1 is not in use
}

}  // namespace
