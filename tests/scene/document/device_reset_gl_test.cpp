// A device lost and reset while a document holds render targets, a losable object and
// an effect: released before the reset, made again after it, and drawable.
#include <gtest/gtest.h>

#include "scene/document/doc_res_manager.h"
#include "scene/registry/losable.h"
#include "scene/render/vertex_types.h"
#include "tests/scene/scene_test_util.h"

namespace {

using scene_test::Near;

// A losable object owning a default-pool render target, as off-screen surfaces do.
class TargetSurface : public KZI_LosableObj {
public:
    // The counter lets the tests tell how many times the document passed a loss on, including the
    // one sent while the document is being destroyed.
    void OnLostDevice() override {
        ++lost;
        texture = nullptr;
    }
    void OnResetDevice() override {
        // Counts each call whether or not the texture creation succeeds, so the tests check the
        // texture separately.
        ++reset;
        CreateRenderTargetTexture(texture, 32, 32);
    }
    ~TargetSurface() = default;

    ComPtr<IDirect3DTexture9> texture;
    int lost = 0, reset = 0;
};

class DeviceResetTest : public scene_test::SceneDeviceTest {
protected:
    // Paints the whole of level 0 in one colour by making it render target 0 for a single clear.
    // The old target is fetched beforehand and set again at the end, since the tests read screen
    // pixels and draw to the screen afterwards.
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
    DocResManagerSlot::Set(doc.get());
    TargetSurface surface;
    // Construction alone has put the surface in the document's table, under the key that the
    // surface reports.
    EXPECT_EQ(doc->Losables().count(surface.Key()), 1u);
    doc->ResetDeviceObjects();   // as after device creation
    ASSERT_TRUE(surface.texture);

    GUID g;
    CoCreateGuid(&g);
    RenderTargetPair& pair = doc->GetRenderTarget(GuidKey(g));
    ASSERT_TRUE(pair.Current());
    Fill(pair.Current(), 0xFF00FF00);

    dev()->SimulateDeviceLoss();
    EXPECT_EQ(dev()->TestCooperativeLevel(), D3DERR_DEVICELOST);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dev()->Reset(&params_), D3DERR_INVALIDCALL);   // default-pool targets still held
    ::testing::internal::GetCapturedStderr();

    // Everything in the default pool has to go before Reset. The same call with the same
    // parameters failed just above and succeeds after this step.
    doc->LoseDeviceObjects();
    EXPECT_EQ(surface.lost, 1);
    EXPECT_FALSE(pair.Current());
    EXPECT_EQ(pair.Width(), 512u);   // the size stays for the re-creation
    ASSERT_EQ(dev()->Reset(&params_), D3D_OK);

    doc->ResetDeviceObjects();
    // One reset came from the call before the loss and one from the call after it.
    EXPECT_EQ(surface.reset, 2);
    ASSERT_TRUE(surface.texture);
    ASSERT_TRUE(pair.Current());
    EXPECT_EQ(pair.Width(), 512u);
    Fill(pair.Current(), 0xFF0000FF);
    EXPECT_TRUE(Near(TexturePixel(pair.Current().Get(), 10, 10), 0xFF0000FF));
    Fill(surface.texture, 0xFFFF0000);
    EXPECT_TRUE(Near(TexturePixel(surface.texture.Get(), 1, 1), 0xFFFF0000));

    // Losing twice (again at destruction) is harmless.
    doc->LoseDeviceObjects();
    doc.reset();
    EXPECT_EQ(surface.lost, 3);
}

// A document loaded with an item's stored picture (blue) and an effect: after a reset
// the item's render target starts from the stored picture again, and the effect draws
// with a render-target texture bound to its sampler.
TEST_F(DeviceResetTest, StoredPicturesAndEffectsComeBackAfterAReset) {
    // A solid 4 by 4 picture, so any pixel sampled from it is blue whatever the scaling or
    // filtering.
    const auto blue = scene_test::Png(4, 4, 0xFF0000FF);
    const char fx[] =
        "texture Texture0; sampler S = sampler_state { Texture = <Texture0>; };\n"
        "float4 PS(float2 uv : TEXCOORD0) : COLOR { return tex2D(S, uv); }\n"
        "technique T { pass P0 { PixelShader = compile ps_2_0 PS(); } }\n";
    // The body is built by hand in table order: no image records, no frame delays, one file link
    // holding the effect source, one picture blob, and no raw frames.
    ByteBuilder b;
    b.u32(0).u32(0);
    b.u32(1).wstr("C:\\fx\\copy.fx").i64(1).u32(1);
    // One is taken off the array size to leave out the string's terminating zero, so the stored
    // file is only the effect text.
    scene_test::Record(b, 0, "", std::vector<std::uint8_t>(fx, fx + sizeof fx - 1), "copy.fx");
    b.u32(1).guid("{01020304-0506-0708-090A-0B0C0D0E0F10}").wstr("mask").u8(1);
    b.u32(uint32_t(blue.size())).raw(blue.data(), blue.size()).wstr("m.png");
    b.u32(0);
    auto doc = std::make_unique<QS_DocResManager>();
    DocResManagerSlot::Set(doc.get());
    scene_test::Reader reader(b.data());
    // Version 4 is passed because the body has all five tables. A lower version would stop before
    // the last ones.
    doc->ReadBody(reader.context(), 4);

    GUID g;
    // The same GUID text as in the blob, so the render target asked for next is the one tied to
    // the stored picture.
    CLSIDFromString(u"{01020304-0506-0708-090A-0B0C0D0E0F10}", &g);
    RenderTargetPair& pair = doc->GetRenderTarget(GuidKey(g));
    // Path and stamp together form the key, so both must equal the stored link, here stamp 1. The
    // source then comes from the document and no such file is needed on disk.
    ComPtr<ID3DXEffect> effect = doc->GetEffect(QS_FileLink3(FileLinkKey(u"C:\\fx\\copy.fx", 1)));
    ASSERT_TRUE(effect);
    ASSERT_TRUE(pair.Current());
    // Yellow overwrites the picture. If the target is blue after the reset, the colour must have
    // come from the stored bytes and not from surviving contents.
    Fill(pair.Current(), 0xFFFFFF00);   // drawn over by the item
    // The effect now holds the target too. It stays bound through the loss, so the Reset below can
    // succeed only if the effect's reference is released as well.
    effect->SetTexture("Texture0", pair.Current().Get());

    dev()->SimulateDeviceLoss();
    dev()->TestCooperativeLevel();
    doc->LoseDeviceObjects();
    ASSERT_EQ(dev()->Reset(&params_), D3D_OK);
    doc->ResetDeviceObjects();
    ASSERT_TRUE(pair.Current());
    // The point (100, 100) lies far outside a 4 by 4 copy in the corner, so the picture must have
    // been stretched over the target.
    EXPECT_TRUE(Near(TexturePixel(pair.Current().Get(), 100, 100), 0xFF0000FF));

    // Reset returns render states to their defaults, so the states for this draw are set after it.
    dev()->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev()->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The pair now holds a newly created texture, so the effect has to be given it again before
    // drawing.
    effect->SetTexture("Texture0", pair.Current().Get());
    // The corners run bottom left, top left, bottom right, top right, which a triangle strip turns
    // into two triangles covering 64 by 64. Pixel (32, 32), read below, is at the centre. White
    // vertices leave the sampled colour unchanged.
    const DX_V::SCT quad[4] = {{0, 64, 0, 1, 0xFFFFFFFF, 0, 1}, {0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                               {64, 64, 0, 1, 0xFFFFFFFF, 1, 1}, {64, 0, 0, 1, 0xFFFFFFFF, 1, 0}};
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(passes, 1u);
    effect->BeginPass(0);
    dev()->SetFVF(DX_V::SCT::FVF);
    dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(DX_V::SCT));
    effect->EndPass();
    effect->End();
    EXPECT_TRUE(Near(Pixel(32, 32), 0xFF0000FF));
    // Unbinding gives up the effect's reference to the render target before the test ends.
    effect->SetTexture("Texture0", nullptr);
}

TEST_F(DeviceResetTest, LosableObjectsRegisterWithTheCurrentDocument) {
    QS_DocResManager doc;
    DocResManagerSlot::Set(&doc);
    FileLinkKey first, second;
    {
        // Two surfaces alive together must get different keys, or one would displace the other in
        // the table. Leaving the scope destroys both, which must empty the table.
        TargetSurface a, b;
        first = a.Key();
        second = b.Key();
        EXPECT_NE(first, second);
        EXPECT_EQ(first.path.size(), 38u);
        EXPECT_EQ(first.stamp, 0);
        EXPECT_EQ(doc.Losables().size(), 2u);
    }
    EXPECT_TRUE(doc.Losables().empty());
    DocResManagerSlot::Set(nullptr);
}

TEST_F(DeviceResetTest, RenderTargetPairFlipsAndClears) {
    RenderTargetPair pair;
    EXPECT_FALSE(pair.Create(0, 16));
    EXPECT_EQ(pair.Height(), 16u);
    ASSERT_TRUE(pair.Create(16, 16));
    // This reference keeps the first texture alive for comparing pointers after each flip.
    ComPtr<IDirect3DTexture9> first = pair.Current();
    Fill(pair.Texture(1), 0xFFFFFFFF);
    ComPtr<IDirect3DTexture9> drawnBefore = pair.Flip();
    EXPECT_EQ(drawnBefore.Get(), first.Get());
    EXPECT_EQ(pair.Current().Get(), pair.Texture(1).Get());
    EXPECT_TRUE(Near(TexturePixel(pair.Current().Get(), 3, 3), 0xFF000000));   // cleared to opaque black
    // With two textures, a second flip leads back to the first one.
    pair.Flip();
    EXPECT_EQ(pair.Current().Get(), first.Get());

    // Begin and End draw into the pair and bring the screen back.
    ComPtr<IDirect3DSurface9> screen;
    // The screen surface is noted so that the pointer comparison after End shows the very same
    // target is back.
    dev()->GetRenderTarget(0, screen.ReleaseAndGetAddressOf());
    RenderTargetPair keeper;
    keeper.Begin(pair);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    keeper.End();
    ComPtr<IDirect3DSurface9> after;
    dev()->GetRenderTarget(0, after.ReleaseAndGetAddressOf());
    EXPECT_EQ(after.Get(), screen.Get());
    EXPECT_TRUE(Near(TexturePixel(pair.Current().Get(), 8, 8), 0xFF00FF00));

    EXPECT_FALSE(CopyTexture(nullptr, 8, 8, D3DFMT_A8R8G8B8));
    // The source is 16 by 16 and the copy is asked for at 8 by 8. The source is a single colour,
    // so scaling cannot alter the pixel checked.
    ComPtr<IDirect3DTexture9> copy = CopyTexture(pair.Current(), 8, 8, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(Near(TexturePixel(copy.Get(), 4, 4), 0xFF00FF00));
}

}  // namespace
