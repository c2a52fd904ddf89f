// The waterfall on the headless device: its passes, its region grid, the mask shared
// through the document, and its pixels at two times with the library's effect.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/waterfall.h"
#include "effects_test_util.h"
#include "gl_fixture.h"
#include "support/recording_renderer.h"

using namespace fx_test;

namespace {

// A waterfall over picture pixels x 96..160, y 32..224 with the library's effect and noise.
QS_WaterfallFX* LibraryWaterfall(int fullFrame, unsigned noise, unsigned layers) {
    auto* fx = new QS_WaterfallFX();
    fx->effectFile = QS_HLSLEffectFile(210, u"Parvenna.dll");
    fx->noiseMap = QS_ImageFileLink(211, u"Parvenna.dll");
    fx->fullFrame.Assign(fullFrame);
    fx->region.corners[0].Load(D3DXVECTOR3(96, 32, 0));
    fx->region.corners[1].Load(D3DXVECTOR3(160, 32, 0));
    fx->region.corners[2].Load(D3DXVECTOR3(96, 224, 0));
    fx->region.corners[3].Load(D3DXVECTOR3(160, 224, 0));
    fx->angle.Set(270);
    fx->strength.Set(250);
    fx->speed.Set(50);
    fx->layerCount.Assign(layers);
    fx->opacity.Set(0);
    fx->noiseAmplitude.Set(noise);
    fx->threshold.Set(300);
    fx->baseColor.Assign(0x00FFFFFF);
    return fx;
}

// The technique of every region draw the brush asked for.
std::vector<std::string> RegionTechniques(const RecordingRenderer& renderer, const QS_BrushObj& brush) {
    std::vector<std::string> techniques;
    for (const RendererCall& call : renderer.calls) {
        if (call.op != "DrawIndexedWithEffect") continue;
        ID3DXEffect* e = call.effect;
        const bool onGrid = call.geometry == &brush.Effect()->grid;
        techniques.push_back(!onGrid ? "not the grid"
                             : call.technique == e->GetTechniqueByName("Noise")      ? "Noise"
                             : call.technique == e->GetTechniqueByName("ColorWaves") ? "ColorWaves"
                                                                                     : "?");
    }
    return techniques;
}

}  // namespace

TEST_F(LightTest, WaterfallPasses) {
    struct Case {
        int hidden;
        unsigned noise, layers;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, 0, 2, {"ColorWaves", "ColorWaves"}},
        {0, 40, 3, {"Noise", "ColorWaves", "ColorWaves", "ColorWaves"}},
        {0, 40, 0, {"Noise"}},
        {1, 40, 3, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QS_WaterfallFX> fx(LibraryWaterfall(0, c.noise, c.layers));
        fx->hidden.Assign(c.hidden);
        QS_BrushObj brush(static_cast<QS_FX_Constructor*>(fx->Clone()));
        ASSERT_TRUE(brush.Effect()->effect) << "the library's waterfall effect did not compile";
        RecordingRenderer renderer;
        brush.Update(0.1f);
        brush.Draw(renderer);
        EXPECT_EQ(RegionTechniques(renderer, brush), c.expected) << c.hidden << " " << c.noise << " " << c.layers;
    }
    // Without a compiled effect nothing is drawn.
    std::unique_ptr<QS_WaterfallFX> none(LibraryWaterfall(0, 40, 2));
    none->effectFile = QS_HLSLEffectFile(9999, u"Parvenna.dll");
    QS_BrushObj brush(static_cast<QS_FX_Constructor*>(none->Clone()));
    RecordingRenderer renderer;
    brush.Draw(renderer);
    EXPECT_TRUE(renderer.calls.empty());
}

TEST_F(LightTest, RegionGridFollowsTheCornersInDocumentFractions) {
    document_->ViewInfo().pictureWidth = 1000;
    document_->ViewInfo().pictureHeight = 500;
    QS_WaterfallFX fx;
    fx.region.corners[0].Load(D3DXVECTOR3(100, 100, 0));
    fx.region.corners[1].Load(D3DXVECTOR3(300, 100, 0));
    fx.region.corners[2].Load(D3DXVECTOR3(100, 200, 0));
    fx.region.corners[3].Load(D3DXVECTOR3(300, 200, 0));
    fx.UpdateGrid();   // never built: ignored
    fx.LoadResources(nullptr);
    ASSERT_TRUE(fx.grid.Drawable());
    EXPECT_EQ(fx.grid.vertexCount, 9u);
    EXPECT_EQ(fx.grid.capacity, 8u);
    const DX_V::PT* v = fx.grid.LockVertices();
    ASSERT_TRUE(v);
    EXPECT_FLOAT_EQ(v[8].x, 300.0f);
    EXPECT_FLOAT_EQ(v[8].u, 0.3f);
    EXPECT_FLOAT_EQ(v[8].v, 0.4f);
    EXPECT_FLOAT_EQ(v[4].x, 200.0f);   // the middle
    EXPECT_FLOAT_EQ(v[4].y, 150.0f);
    fx.grid.UnlockVertices();

    // Grids without cells get no buffers and nothing to draw, and no NaN is made.
    for (auto [c, r] : {std::pair{0u, 2u}, std::pair{2u, 0u}, std::pair{0u, 0u}}) {
        fx.grid.Build(c, r);
        EXPECT_FALSE(fx.grid.Drawable()) << c << " " << r;
        fx.UpdateGrid();
    }
    fx.grid.Build(1, 1);
    EXPECT_EQ(fx.grid.vertexCount, 4u);
    EXPECT_EQ(fx.grid.capacity, 2u);
}

TEST_F(LightTest, MaskComesBackUnderTheIdentityAndRenewIdsDropsIt) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    auto mask = ComPtr<IDirect3DTexture9>::Attach(t);
    QS_WaterfallFX fx;
    document_->GetGuidTexture(fx.identity) = mask;
    QS_BrushObj a(static_cast<QS_FX_Constructor*>(fx.Clone()));
    QS_BrushObj b(static_cast<QS_FX_Constructor*>(fx.Clone()));
    EXPECT_EQ(a.Effect()->maskTexture.Get(), mask.Get());
    EXPECT_EQ(b.Effect()->maskTexture.Get(), mask.Get());
    std::unique_ptr<QS_FX_Constructor> copy(static_cast<QS_FX_Constructor*>(a.Effect()->Clone()));
    copy->RenewIds();
    EXPECT_FALSE(copy->maskTexture);
    EXPECT_NE(StringFromGUID(copy->identity.guid), StringFromGUID(fx.identity.guid));

    // Writing an effect whose mask is the document's own picture, or that has none,
    // leaves the document's picture as it is.
    ComPtr<IDirect3DTexture9>& saved = document_->GetGuidTexture(fx.identity);
    Written(*a.Effect());
    Written(fx);
    EXPECT_EQ(saved.Get(), mask.Get());
    // Another mask: the document gets a 512 x 512 copy of it under the identity.
    ASSERT_EQ(dev()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    auto other = ComPtr<IDirect3DTexture9>::Attach(t);
    a.Effect()->SetMaskTexture(&other);
    Written(*a.Effect());
    ASSERT_TRUE(saved);
    EXPECT_NE(saved.Get(), other.Get());
    D3DSURFACE_DESC desc{};
    saved->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 512u);

    // Only an enabled full-frame effect asks for a copy of the frame.
    fx.fullFrame.Assign(1);
    QS_BrushObj full(static_cast<QS_FX_Constructor*>(fx.Clone()));
    EXPECT_EQ(full.NeedsBackgroundCopy(), 1);
    full.SetEnabled(false);
    EXPECT_EQ(full.NeedsBackgroundCopy(), 0);
    EXPECT_EQ(a.NeedsBackgroundCopy(), 0);
    EXPECT_EQ(a.GetKind(), 4);
}

TEST_F(LightTest, WaterMovesInsideItsRegionOnly) {
    for (int fullFrame : {0, 1}) {
        SCOPED_TRACE(fullFrame);
        // Region mode draws only the waves; with the frame copied the noise pass bends it too.
        MakeShow({LibraryWaterfall(fullFrame, fullFrame ? 80 : 0, 4)});
        const auto first = FrameAt(0.3f);
        const auto second = FrameAt(0.65f);
        // The region is x 48..80, y 16..112 on the screen.
        int changed = 0, lit = 0;
        for (int y = 20; y < 108; y += 2)
            for (int x = 52; x < 76; x += 2) {
                if (!Near(At(first, x, y), At(second, x, y), 4)) ++changed;
                if (!Near(At(first, x, y), kPicture, 8)) ++lit;
            }
        EXPECT_GT(changed, 40);
        EXPECT_GT(lit, 40);
        for (auto [x, y] : {std::pair{10, 64}, std::pair{40, 64}, std::pair{90, 64}, std::pair{64, 5},
                            std::pair{64, 120}, std::pair{120, 120}}) {
            EXPECT_TRUE(Near(At(first, x, y), kPicture, 3)) << x << "," << y << " " << std::hex << At(first, x, y);
            EXPECT_TRUE(Near(At(second, x, y), kPicture, 3)) << x << "," << y;
        }
    }
}

TEST_F(LightTest, TheMaskHoldsTheWaterBackWhereItIsWhite) {
    // White over the left half of the document, black over the right: on the screen the
    // region x 48..80 is held back left of x = 64 and falls right of it.
    IDirect3DTexture9* t = nullptr;
    // 64 texels across, so that the filtered edge stays within a texel of the middle.
    ASSERT_EQ(dev()->CreateTexture(64, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    auto mask = ComPtr<IDirect3DTexture9>::Attach(t);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(mask->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 64; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * UINT(locked.Pitch))[x] =
                x < 32 ? 0xFFFFFFFFu : 0xFF000000u;
    mask->UnlockRect(0);
    for (int fullFrame : {0, 1}) {
        SCOPED_TRACE(fullFrame);
        // The waves alone, then the waves over the noise pass bending the copied frame.
        QS_WaterfallFX* fx = LibraryWaterfall(fullFrame, fullFrame ? 80 : 0, 4);
        document_->GetGuidTexture(fx->identity) = mask;
        MakeShow({fx});
        const auto first = FrameAt(0.3f);
        const auto second = FrameAt(0.65f);
        int heldChanged = 0, fallingChanged = 0;
        for (int y = 20; y < 108; y += 2) {
            for (int x = 50; x <= 58; x += 2)
                if (!Near(At(first, x, y), kPicture, 3) || !Near(At(second, x, y), kPicture, 3)) ++heldChanged;
            for (int x = 70; x <= 78; x += 2)
                if (!Near(At(first, x, y), At(second, x, y), 4)) ++fallingChanged;
        }
        EXPECT_EQ(heldChanged, 0);
        EXPECT_GT(fallingChanged, 20);
    }
}

TEST_F(LightTest, WholeFrameWaterKeepsTheFrameAroundIt) {
    // A marker left in the back buffer must not survive anywhere: the frame handed back
    // from the off-screen copy covers it, with one item that takes the copy and with two.
    constexpr D3DCOLOR kMarker = 0xFFFF00FF;
    for (int items : {1, 2}) {
        SCOPED_TRACE(items);
        std::vector<QS_ABObj_Constructor*> falls;
        for (int i = 0; i < items; ++i) falls.push_back(LibraryWaterfall(1, 80, 4));
        MakeShow(falls);
        for (float t : {0.3f, 0.65f}) {
            ASSERT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET, kMarker, 1.0f, 0), D3D_OK);
            const auto frame = FrameAt(t);
            for (auto [x, y] : {std::pair{10, 64}, std::pair{40, 64}, std::pair{90, 64}, std::pair{64, 5},
                                std::pair{64, 120}, std::pair{120, 120}})
                EXPECT_TRUE(Near(At(frame, x, y), kPicture, 3)) << x << "," << y << " " << std::hex << At(frame, x, y);
        }
    }
}

TEST_F(LightTest, WaterfallsSharingTheirEffectSetTheirOwnWaveScale) {
    // The waves read "bump_scale"; a waterfall without the noise pass sets it all the same.
    std::unique_ptr<QS_WaterfallFX> noisy(LibraryWaterfall(0, 40, 2));
    noisy->maskScale.Set(100);   // 2.0
    std::unique_ptr<QS_WaterfallFX> calm(LibraryWaterfall(0, 0, 2));
    QS_BrushObj first(static_cast<QS_FX_Constructor*>(noisy->Clone()));
    QS_BrushObj second(static_cast<QS_FX_Constructor*>(calm->Clone()));
    ID3DXEffect* e = first.Effect()->effect.Get();
    ASSERT_TRUE(e);
    ASSERT_EQ(second.Effect()->effect.Get(), e);
    RecordingRenderer renderer;
    renderer.imageWidth = 400;
    renderer.imageHeight = 200;
    first.Draw(renderer);
    second.Draw(renderer);
    float bump[2] = {0, 0};
    e->GetFloatArray(e->GetParameterByName(nullptr, "bump_scale"), bump, 2);
    EXPECT_FLOAT_EQ(bump[0], 2.0f);
    EXPECT_FLOAT_EQ(bump[1], 1.0f);
}
