// The glowing object on the headless device with a small glow effect of the test's:
// its passes in order, the glow of a sprite far out in a wide document kept in the
// square glow target, and the target back after a device reset.
#include <gtest/gtest.h>

#include "tests/effects/gl_fixture.h"
#include "sprite_test_items.h"
#include "sprites/fx_obj.h"
#include "sprites/fx_sprite_base.h"
#include "support/recording_renderer.h"

using namespace fx_test;
using namespace sprite_test;

namespace {

// The glow techniques the glowing object asks for: the sprites' overlay into the glow
// target, the glow laid over the picture behind in the glow colour, the sprites on top.
const char kGlowEffect[] = R"(
texture Texture1;
texture Texture2;
float4 BlendColor = {1, 1, 1, 1};
sampler S1 = sampler_state { Texture = <Texture1>; MinFilter = Point; MagFilter = Point; };
sampler S2 = sampler_state { Texture = <Texture2>; MinFilter = Point; MagFilter = Point; };
float4 SpritePS(float2 uv : TEXCOORD0, float4 c : COLOR0) : COLOR0 { return tex2D(S1, uv) * c; }
float4 LayPS(float2 uv : TEXCOORD0) : COLOR0 {
    float g = tex2D(S2, uv).a * BlendColor.a;
    return float4(lerp(tex2D(S1, uv).rgb, BlendColor.rgb, g), 1);
}
technique Blend_Max { pass P0 { AlphaBlendEnable = false; PixelShader = compile ps_2_0 SpritePS(); } }
technique Blend_Normal { pass P0 { AlphaBlendEnable = false; PixelShader = compile ps_2_0 LayPS(); } }
technique Blend_Screen { pass P0 { AlphaBlendEnable = false; PixelShader = compile ps_2_0 LayPS(); } }
technique Common { pass P0 { AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
                             PixelShader = compile ps_2_0 SpritePS(); } }
)";

// Takes the glowing object from settings to pixels. MakeGlow builds settings whose effect and two
// pictures are held by the document, CreateRenderObj or MakeShow turns them into a run-time
// object, and drawing that object fills a square target before it touches the screen. SetUp has to
// run first, since it puts the wide picture and the view in place. The tests then look at the
// recorded draw calls, at texels of the target and pixels of the frame, and at the reference
// counts of the loaded interfaces.
class GlowTest : public LightTest {
protected:
    // A 1024 x 256 picture, wider than the glow target, stretched over the screen.
    void SetUp() override {
        LightTest::SetUp();
        light_->pictureLink = document_->AddImageFile(Picture(u"wide.bmp", 1024, 256, kPicture));
        // The picture link was changed after the base set-up, so the device objects are restored
        // once more to follow the new picture.
        light_->RestoreDeviceObjects();
        ViewQuad view;
        view.SetRect(0, 0, float(kSize), float(kSize));
        light_->SetPicturePosition(0);
        light_->ApplyView(view);
        light_->UpdateCamera(0.0f);
    }
    EmbeddedFileRecord Picture(const char16_t* name, int w, int h, std::uint32_t rgb) {
        const std::vector<BYTE> bmp = SolidBmp(w, h, rgb);
        EmbeddedFileRecord record(name);
        record.SetData(bmp.data(), bmp.size());
        return record;
    }
    // The caller owns the returned settings: two tests hold them in a unique_ptr, the other hands
    // them to MakeShow.
    TestGlow* MakeGlow() {
        auto* g = new TestGlow();
        EmbeddedFileRecord record(u"glow.fx");
        // The array ends in a null character that is no part of the effect's source, hence one
        // byte less.
        record.SetData(reinterpret_cast<const BYTE*>(kGlowEffect), sizeof kGlowEffect - 1);
        const QS_FileLink3 link(record);
        g->EffectFile.AssignValue(link.Path(), link.Stamp());
        // The effect exists only in memory. Its record is filed under the key of the same link
        // whose path and stamp EffectFile carries, so the lookup finds it in the document.
        document_->Tables().embeddedFiles[link.Key()] = {record};
        g->OverlayImage = document_->AddImageFile(Picture(u"white.bmp", 4, 4, 0xFFFFFF));
        g->Image = document_->AddImageFile(Picture(u"green.bmp", 4, 4, 0x00FF00));
        g->GlowColor.Load(0x0000FF);   // red
        return g;
    }
    // The glow target's texel, as 0xAARRGGBB.
    std::uint32_t GlowTexel(QS_GlowingObj& glow, int x, int y) {
        ComPtr<IDirect3DSurface9> level;
        glow.GlowTarget->Current()->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf());
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadSurfacePixels(level.Get(), &pixels, &w, &h), D3D_OK);
        // The index below takes 512 texels to a row: (450, 256) is element 256 x 512 + 450 =
        // 131522. A failed read leaves the vector empty and gives 0, but the test has then already
        // failed.
        EXPECT_EQ(w, 512u);
        return pixels.empty() ? 0 : pixels[size_t(y) * w + size_t(x)];
    }
};

}  // namespace

TEST_F(GlowTest, PassesInOrderWithTheirTechniques) {
    std::unique_ptr<TestGlow> settings(MakeGlow());
    std::unique_ptr<QS_ABObj> object(settings->CreateRenderObj());
    auto* glow = dynamic_cast<QS_GlowingObj*>(object.get());
    ASSERT_TRUE(glow);
    // LayPS mixes the picture behind with the glow in the shader and writes an opaque pixel with
    // blending off, so it must be able to read that picture as a texture.
    EXPECT_TRUE(glow->NeedsBackgroundCopy());
    // Draw works from these settings, so the changes of BlendMode and Effect further down go
    // through this reference and not through the object MakeGlow returned.
    auto& clone = static_cast<TestGlow&>(*glow->Settings());
    ASSERT_TRUE(clone.Effect);
    EXPECT_TRUE(clone.OverlayTexture);
    EXPECT_TRUE(clone.SpriteTexture);
    glow->Update(0.1f);
    EXPECT_EQ(clone.prepared, 1);
    RecordingRenderer renderer;
    glow->Draw(renderer);
    // The overlay is drawn between PushView and PopView, so it lands in the target; the laid glow
    // and the sprites come after PopView. The checks below index calls by these positions, which
    // is why a wrong list stops the test here.
    ASSERT_EQ(renderer.Ops(), (std::vector<std::string>{"PushView", "DrawColoredWithEffect", "PopView",
                                                        "DrawWithEffect", "DrawColoredWithEffect"}));
    ID3DXEffect* e = clone.Effect.Get();
    EXPECT_EQ(renderer.calls[0].a, 512);
    EXPECT_EQ(renderer.calls[0].b, 512);
    EXPECT_EQ(renderer.calls[0].c, 3);   // the whole document into the target
    EXPECT_EQ(renderer.calls[1].technique, e->GetTechniqueByName("Blend_Max"));
    EXPECT_EQ(renderer.calls[3].technique, e->GetTechniqueByName("Blend_Normal"));
    EXPECT_EQ(renderer.calls[4].technique, e->GetTechniqueByName("Common"));
    // Starting at -1 makes a parameter that was not read show up as a wrong colour. The glow
    // colour 0x0000FF has its red in the low byte and must arrive as {1, 0, 0, 1}.
    std::vector<float> colour(4, -1.0f);
    e->GetFloatArray(e->GetParameterByName(nullptr, "BlendColor"), colour.data(), 4);
    EXPECT_EQ(colour, (std::vector<float>{1, 0, 0, 1}));
    // Additive items lay their glow as a screen.
    clone.BlendMode.Set(1);
    // A fresh recorder starts its list empty, so the laid glow is call 3 again.
    RecordingRenderer additive;
    glow->Draw(additive);
    EXPECT_EQ(additive.calls[3].technique, e->GetTechniqueByName("Blend_Screen"));
    // Without an effect nothing is drawn.
    clone.Effect = nullptr;
    RecordingRenderer none;
    glow->Draw(none);
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(GlowTest, GlowFarOutInAWideDocumentIsKeptAndComesBackAfterAReset) {
    auto* settings = MakeGlow();
    QS_SlideContainer& slide = MakeShow({settings});
    auto frame = FrameAt(0.1f);
    ASSERT_EQ(slide.layerA.size(), 1u);
    auto* glow = dynamic_cast<QS_GlowingObj*>(slide.layerA[0].get());
    ASSERT_TRUE(glow);
    // Document (900, 128) is texel (450, 256) of the target and screen (112, 64).
    EXPECT_EQ(GlowTexel(*glow, 450, 256) & 0xFFFFFF, 0xFFFFFFu);
    // This texel is document x 400, where no sprite lies. All 32 bits must be 0, because LayPS
    // takes the glow's strength from the alpha and would otherwise tint the picture here.
    EXPECT_EQ(GlowTexel(*glow, 200, 256), 0u);
    EXPECT_TRUE(Near(At(frame, 112, 64), 0x00FF00, 8)) << std::hex << At(frame, 112, 64);
    // Screen x 20 is document x 160, away from the sprite: with a glow strength of 0 the picture
    // comes through unchanged.
    EXPECT_TRUE(Near(At(frame, 20, 64), kPicture, 8)) << std::hex << At(frame, 20, 64);

    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = params.BackBufferHeight = kSize;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    // Direct3D 9 refuses a Reset while resources in the default pool are still held, so both the
    // light and the document let go first. Afterwards the document is rebuilt before the light,
    // and the render states are set again because Reset puts them back to their defaults.
    light_->ReleaseDeviceObjects();
    document_->LoseDeviceObjects();
    dev()->SimulateDeviceLoss();
    ASSERT_EQ(dev()->Reset(&params), D3D_OK);
    document_->ResetDeviceObjects();
    light_->RestoreDeviceObjects();
    light_->SetRenderStates();
    frame = FrameAt(0.2f);
    // GlowTexel goes through this pointer without a check, so a target that was not made again
    // must end the test here.
    ASSERT_TRUE(glow->GlowTarget->Current());
    EXPECT_EQ(GlowTexel(*glow, 450, 256) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_TRUE(Near(At(frame, 112, 64), 0x00FF00, 8)) << std::hex << At(frame, 112, 64);
}

TEST_F(GlowTest, CopiesShareTheLoadedInterfaces) {
    std::unique_ptr<TestGlow> glow(MakeGlow());
    glow->LoadEffect();
    ASSERT_TRUE(glow->Effect && glow->OverlayTexture && glow->SpriteTexture);
    // Release returns the count that is left, so adding one reference and dropping it again reads
    // the present count without changing it.
    auto refs = [](IUnknown* p) {
        p->AddRef();
        return p->Release();
    };
    const ULONG effect = refs(glow->Effect.Get()), overlay = refs(glow->OverlayTexture.Get()),
                sprite = refs(glow->SpriteTexture.Get());
    glow->LoadEffect();   // again, with the same links: nothing changes hands
    EXPECT_EQ(refs(glow->Effect.Get()), effect);
    EXPECT_EQ(refs(glow->OverlayTexture.Get()), overlay);
    {
        // A copy points at the same interfaces but holds a reference of its own to each, so each
        // count is exactly one higher while it lives.
        std::unique_ptr<QS_ABObj_Constructor> copy(glow->Clone());
        auto& c = static_cast<TestGlow&>(*copy);
        EXPECT_EQ(c.Effect.Get(), glow->Effect.Get());
        EXPECT_EQ(c.SpriteTexture.Get(), glow->SpriteTexture.Get());
        EXPECT_EQ(refs(glow->Effect.Get()), effect + 1);
        EXPECT_EQ(refs(glow->OverlayTexture.Get()), overlay + 1);
        EXPECT_EQ(refs(glow->SpriteTexture.Get()), sprite + 1);
    }
    // The copy has been destroyed at the end of the block and must have given back just the
    // references it took; one too many would free the interfaces under the original.
    EXPECT_EQ(refs(glow->Effect.Get()), effect);
    EXPECT_EQ(refs(glow->SpriteTexture.Get()), sprite);
}
