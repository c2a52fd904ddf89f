// A device lost and reset while a document holds render targets, a losable object and
// an effect: released before the reset, made again after it, and drawable.
#include <gtest/gtest.h>

#include "scene/document/doc_res_manager.h"
#include "scene/render/losable.h"
#include "scene_test_util.h"

namespace {

using scene_test::ColorNear;

// A losable object owning a default-pool render target, as off-screen surfaces do.
class TargetSurface : public KZI_LosableObj {
public:
    // Dropping the only reference held here frees the default-pool texture. Direct3D 9 refuses
    // Reset while such resources are alive.
    void OnLostDevice() override {
        ++lost;
        texture = nullptr;
    }
    void OnResetDevice() override {
        ++reset;
        CreateRenderTargetTexture(texture, 32, 32);
    }
    ~TargetSurface() = default;

    // Null from a loss until the next reset, and also before the first reset, since construction
    // creates no texture.
    ComPtr<IDirect3DTexture9> texture;
    int lost = 0, reset = 0;
};

class DeviceResetTest : public scene_test::SceneDeviceTest {
protected:
    // Clears mip level 0 of the texture to one colour through render target 0. The previous target
    // is saved first and put back afterwards, so later draws still reach the screen. Setting
    // target 0 also resets the viewport to the whole surface, so the clear covers all of it. Both
    // surface references end with the method and cannot block a later Reset.
    void Fill(const ComPtr<IDirect3DTexture9>& texture, D3DCOLOR color) {
        ComPtr<IDirect3DSurface9> screen, level;
        dev()->GetRenderTarget(0, screen.ReleaseAndGetAddressOf());
        texture->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf());
        dev()->SetRenderTarget(0, level.Get());
        dev()->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
        dev()->SetRenderTarget(0, screen.Get());
    }
};

TEST_F(DeviceResetTest, EverythingIsDrawableAgainAfterAReset) {
    auto doc = std::make_unique<QS_DocResManager>();
    // The document must be current before the surface is constructed, because the surface
    // registers itself with whichever document is current then.
    DocResManagerSlot::Set(doc.get());
    TargetSurface surface;
    EXPECT_EQ(doc->Losables().count(surface.Key()), 1u);
    // This is the surface's first reset and creates its texture, which is why the counter reads 2
    // after the real device reset below.
    doc->ResetDeviceObjects();   // as after device creation
    ASSERT_TRUE(surface.texture);

    GUID g;
    CoCreateGuid(&g);
    // The reference is kept across the loss and the reset, so the document must refill this same
    // pair and not replace it.
    RenderTargetPair& pair = doc->GetRenderTarget(GuidKey(g));
    ASSERT_TRUE(pair.Current());
    Fill(pair.Current(), 0xFF00FF00);

    dev()->SimulateDeviceLoss();
    EXPECT_EQ(dev()->TestCooperativeLevel(), D3DERR_DEVICELOST);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dev()->Reset(&params_), D3DERR_INVALIDCALL);   // default-pool targets still held
    ::testing::internal::GetCapturedStderr();

    doc->LoseDeviceObjects();
    EXPECT_EQ(surface.lost, 1);
    EXPECT_FALSE(pair.Current());
    EXPECT_EQ(pair.Width(), 512u);   // the size stays for the re-creation
    ASSERT_EQ(dev()->Reset(&params_), D3D_OK);

    doc->ResetDeviceObjects();
    EXPECT_EQ(surface.reset, 2);
    ASSERT_TRUE(surface.texture);
    ASSERT_TRUE(pair.Current());
    EXPECT_EQ(pair.Width(), 512u);
    // Blue differs from the green drawn before the loss, so the pixel check proves that the new
    // texture takes drawing.
    Fill(pair.Current(), 0xFF0000FF);
    EXPECT_TRUE(ColorNear(TexturePixel(pair.Current().Get(), 10, 10), 0xFF0000FF));
    Fill(surface.texture, 0xFFFF0000);
    EXPECT_TRUE(ColorNear(TexturePixel(surface.texture.Get(), 1, 1), 0xFFFF0000));

    // Losing twice (again at destruction) is harmless.
    doc->LoseDeviceObjects();
    // The document goes first while the surface is still alive. Its destruction delivers the third
    // loss, after the two explicit calls.
    doc.reset();
    EXPECT_EQ(surface.lost, 3);
}

TEST_F(DeviceResetTest, LosableObjectsRegisterWithTheCurrentDocument) {
    QS_DocResManager doc;
    DocResManagerSlot::Set(&doc);
    FileLinkKey first, second;
    {
        TargetSurface a, b;
        first = a.Key();
        second = b.Key();
        EXPECT_NE(first, second);
        // 38 characters is the length of a GUID in text form: 32 hex digits, 4 hyphens and 2
        // braces.
        EXPECT_EQ(first.path.size(), 38u);
        EXPECT_EQ(first.stamp, 0);
        EXPECT_EQ(doc.Losables().size(), 2u);
    }
    EXPECT_TRUE(doc.Losables().empty());
    DocResManagerSlot::Set(nullptr);
}

TEST_F(DeviceResetTest, RenderTargetPairFlipsAndClears) {
    RenderTargetPair pair;
    // A zero width makes Create fail, yet the requested height is still stored.
    EXPECT_FALSE(pair.Create(0, 16));
    EXPECT_EQ(pair.Height(), 16u);
    ASSERT_TRUE(pair.Create(16, 16));
    ComPtr<IDirect3DTexture9> first = pair.Current();
    // White in the texture that is not current makes the later black pixel proof that Flip clears
    // what it switches to.
    Fill(pair.Texture(1), 0xFFFFFFFF);
    ComPtr<IDirect3DTexture9> drawnBefore = pair.Flip();
    EXPECT_EQ(drawnBefore.Get(), first.Get());
    EXPECT_EQ(pair.Current().Get(), pair.Texture(1).Get());
    EXPECT_TRUE(ColorNear(TexturePixel(pair.Current().Get(), 3, 3), 0xFF000000));   // cleared to opaque black
    pair.Flip();
    EXPECT_EQ(pair.Current().Get(), first.Get());

    // Begin and End draw into the pair and bring the screen back.
    ComPtr<IDirect3DSurface9> screen;
    dev()->GetRenderTarget(0, screen.ReleaseAndGetAddressOf());
    RenderTargetPair keeper;
    // The pair passed in supplies the texture drawn to, while the keeper has no textures of its
    // own here and only brackets the drawing.
    keeper.Begin(pair);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    keeper.End();
    ComPtr<IDirect3DSurface9> after;
    dev()->GetRenderTarget(0, after.ReleaseAndGetAddressOf());
    EXPECT_EQ(after.Get(), screen.Get());
    EXPECT_TRUE(ColorNear(TexturePixel(pair.Current().Get(), 8, 8), 0xFF00FF00));

    EXPECT_FALSE(CopyTexture(nullptr, 8, 8, D3DFMT_A8R8G8B8));
    ComPtr<IDirect3DTexture9> copy = CopyTexture(pair.Current(), 8, 8, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(ColorNear(TexturePixel(copy.Get(), 4, 4), 0xFF00FF00));
}

}  // namespace
