// Generators on the headless device: quad layers and the quad writers read back from
// the vertex buffer, the composite's technique and texture bindings for each blend
// mode with the library's blend effect, and the pixels of a generator composited over
// the picture in each mode.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/gl_fixture.h"
#include "generator_test_util.h"
#include "core/util/math_util.h"
#include "support/recording_renderer.h"

using namespace fx_test;
using gen_test::Drawn;

namespace {

constexpr int kBlendEffectId = 214;

// One quad drawn through the blend target with its picture.
class MaskedRect : public QS_SingleRectGN {
public:
    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    void AttachRenderObj(QS_ParticlesObj& obj) override {
        QS_SingleRectGN::AttachRenderObj(obj);
        PrepareBlendTarget();
    }
    void DrawParticles(QS_ABRender& renderer, QS_ParticlesObj& obj) override {
        DrawMaskedLayer(renderer, obj, PictureFrame(0));
    }
    QS_ABObj_Constructor* Clone() const override { return new MaskedRect(*this); }
};

class GeneratorGlTest : public LightTest {
protected:
    // A grey quad over the left quarter of the picture (x 0..64 of 256) with the
    // library's blend effect and a white picture.
    MaskedRect* GreyQuad(int mode) {
        auto* g = new MaskedRect();
        const std::vector<BYTE> white = SolidBmp(8, 8, 0xFFFFFF);
        EmbeddedFileRecord record(u"white.bmp");
        record.SetData(white.data(), white.size());
        g->images.push_back(document_->AddImageFile(record));
        g->effectFile = QS_HLSLEffectFile(kBlendEffectId, u"Parvenna.dll");
        g->primaryColor.color.Assign(0x00808080);
        g->blendMode.Assign(mode);
        g->rect.corners[0].Load(D3DXVECTOR3(0, 0, 0));
        g->rect.corners[1].Load(D3DXVECTOR3(0, 256, 0));
        g->rect.corners[2].Load(D3DXVECTOR3(64, 0, 0));
        g->rect.corners[3].Load(D3DXVECTOR3(64, 256, 0));
        return g;
    }
    IDirect3DTexture9* Bound(ID3DXEffect* e, const char* name) {
        IDirect3DBaseTexture9* t = nullptr;
        e->GetTexture(e->GetParameterByName(nullptr, name), &t);
        if (t) t->Release();   // the effect keeps its own reference
        return static_cast<IDirect3DTexture9*>(t);
    }
};

}  // namespace

TEST_F(GeneratorGlTest, LayersGrowOnlyAndTheWritersPlaceTheirQuads) {
    QS_ParticlesObj obj(new Drawn<QS_TexParticleGenerator>());
    obj.SetLayerCount(1);
    obj.ResizeLayer(0, 20);
    obj.ResizeLayer(0, 10);
    EXPECT_EQ(obj.layers[0].capacity, 40u);
    EXPECT_EQ(obj.quadCounts[0], 10u);
    EXPECT_EQ(obj.layerBounds[0].size(), 10u);
    obj.ResizeLayer(0, 0);
    EXPECT_EQ(obj.quadCounts[0], 0u);
    obj.ResizeLayer(0, 100000);   // one batch's reach at most
    EXPECT_EQ(obj.quadCounts[0], kMaxQuadsPerBatch);
    obj.ResizeLayer(0, 2);

    GeneratorParticle p(D3DXVECTOR3(100, 50, 0));
    p[Size] = 2.0f;
    ColorWithAlpha colour(0x000080FF);
    ASSERT_TRUE(obj.LockLayer(0));
    obj.WriteParticleQuad(0, 0, p, 8.0f, 0.5f, colour);
    GeneratorParticle r(D3DXVECTOR3(0, 0, 0));
    r[Angle] = kMathPi / 2;
    obj.WriteRotatedParticleQuad(1, r, 10.0f, 4.0f, 1.0f, colour);
    obj.WriteParticleQuad(0, 2, p, 8.0f, 0.5f, colour);   // past the count: ignored
    obj.UnlockLayer(0);

    const DX_V::PCT* v = obj.layers[0].LockVertices();
    ASSERT_TRUE(v);
    const float expected[4][2] = {{92, 58}, {92, 42}, {108, 58}, {108, 42}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].color, 0x80FF8000u);
    }
    // Rotated a quarter turn: the 10-long first axis runs along y.
    EXPECT_NEAR(v[7].x - v[4].x, 4.0f, 1e-4f);
    EXPECT_NEAR(v[7].y - v[4].y, 10.0f, 1e-4f);
    obj.layers[0].UnlockVertices();
    EXPECT_FLOAT_EQ(obj.layerBounds[0][0].x, 92.0f);
    EXPECT_FLOAT_EQ(obj.layerBounds[0][0].width, 16.0f);
    EXPECT_NEAR(obj.layerBounds[0][1].width, 4.0f, 1e-4f);
    EXPECT_NEAR(obj.layerBounds[0][1].height, 10.0f, 1e-4f);
}

TEST_F(GeneratorGlTest, SingleQuadWithBothFlipsShowsThePictureTurnedHalfWay) {
    std::unique_ptr<MaskedRect> g(GreyQuad(0));
    g->flipVertical.Assign(1);
    g->flipHorizontal.Assign(1);
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(g->Clone()));
    ASSERT_EQ(obj.quadCounts[0], 1u);
    const DX_V::PCT* v = obj.layers[0].LockVertices();
    ASSERT_TRUE(v);
    // Vertex 1 (top-left) shows the picture's bottom-right texel, and so on round.
    const float uv[4][2] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].u, uv[i][0]) << i;
        EXPECT_EQ(v[i].v, uv[i][1]) << i;
        EXPECT_EQ(v[i].color, 0xFF808080u);
    }
    EXPECT_EQ(v[1].y, 0.0f);
    EXPECT_EQ(v[0].y, 256.0f);
    obj.layers[0].UnlockVertices();
}

TEST_F(GeneratorGlTest, CompositeBindsTheTechniqueAndTexturesOfEachMode) {
    struct Case {
        int mode;
        const char* technique;
        bool backgroundFirst;   // Texture1 the frame behind, Texture2 the target
    };
    const Case cases[] = {{0, "CommonTex", false},
                          {1, "Blend_ScreenTex", true},
                          {2, "Blend_ColorDodgeTex", true},
                          {3, "Blend_SumTex", false}};
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    auto behind = ComPtr<IDirect3DTexture9>::Attach(t);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::unique_ptr<MaskedRect> settings(GreyQuad(c.mode));
        QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(settings->Clone()));
        auto* g = static_cast<MaskedRect*>(obj.Generator());
        ASSERT_TRUE(g->effect) << "the library's blend effect did not compile";
        ASSERT_TRUE(g->blendTarget && g->blendTarget->Current());
        EXPECT_EQ(g->blendTarget->Width(), kSize);
        RecordingRenderer renderer;
        renderer.background = behind;
        obj.Draw(renderer);
        EXPECT_EQ(renderer.Ops(), (std::vector<std::string>{"PushView", "DrawQuadRange", "PopView", "DrawWithEffect"}));
        ASSERT_EQ(renderer.calls.size(), 4u);
        EXPECT_EQ(renderer.calls[0].a, int(kSize));
        EXPECT_EQ(renderer.calls[0].c, 3);
        EXPECT_EQ(renderer.calls[1].technique, g->effect->GetTechniqueByName("BlendMask"));
        EXPECT_EQ(renderer.calls[1].b, 1);
        EXPECT_EQ(renderer.calls[3].technique, g->effect->GetTechniqueByName(c.technique));
        EXPECT_EQ(renderer.calls[3].geometry, &renderer.picture);
        IDirect3DTexture9* target = g->blendTarget->Current().Get();
        EXPECT_EQ(Bound(g->effect.Get(), "Texture1"), c.backgroundFirst ? behind.Get() : target);
        if (c.backgroundFirst) {
            EXPECT_EQ(Bound(g->effect.Get(), "Texture2"), target);
        }
        EXPECT_EQ(obj.NeedsBackgroundCopy(), c.backgroundFirst ? 1 : 0);
    }

    // A mode outside 0..3 draws the particles into the target and composites nothing.
    std::unique_ptr<MaskedRect> unknown(GreyQuad(7));
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(unknown->Clone()));
    RecordingRenderer renderer;
    obj.Draw(renderer);
    EXPECT_EQ(renderer.Count("DrawWithEffect"), 0);
}

TEST_F(GeneratorGlTest, WithoutATargetOrEffectTheParticlesNeverGoThroughOne) {
    // Never prepared: nothing is drawn into the scene in the target's place.
    std::unique_ptr<MaskedRect> settings(GreyQuad(0));
    QS_ParticlesObj obj(static_cast<QS_ParticleGenerator*>(settings->Clone()));
    auto* g = static_cast<MaskedRect*>(obj.Generator());
    g->blendTarget = nullptr;
    RecordingRenderer renderer;
    obj.Draw(renderer);
    EXPECT_TRUE(renderer.calls.empty());
    g->CompositeBlend(renderer);
    EXPECT_TRUE(renderer.calls.empty());

    // Without an effect the layer goes straight into the scene, with no composite.
    g->effect = nullptr;
    obj.Draw(renderer);
    EXPECT_EQ(renderer.Ops(), std::vector<std::string>{"DrawQuadRange"});
    EXPECT_EQ(renderer.calls[0].effect, nullptr);
    g->DrawJoinedLayers(0, renderer, obj);
    EXPECT_EQ(renderer.calls.size(), 1u);
}

TEST_F(GeneratorGlTest, CompositedOverThePictureInEachMode) {
    // Picture 0x203040 and grey 0x808080 particles over the left quarter of the screen.
    struct Case {
        int mode;
        std::uint32_t left;
    };
    const Case cases[] = {
        {0, 0x808080},   // normal
        {1, 0x9098A0},   // screen: 1 - (1 - b)(1 - s)
        {2, 0x406080},   // colour dodge: b / (1 - s)
        {3, 0xA0B0C0},   // sum
        {5, kPicture},   // unknown: nothing over the picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        MakeShow({GreyQuad(c.mode)});
        const auto frame = FrameAt(0.1f);
        EXPECT_TRUE(Near(At(frame, 16, 64), c.left, 4)) << std::hex << At(frame, 16, 64);
        EXPECT_TRUE(Near(At(frame, 96, 64), kPicture, 3)) << std::hex << At(frame, 96, 64);
    }
}
