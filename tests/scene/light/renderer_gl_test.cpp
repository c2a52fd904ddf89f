// The renderer's draw services, background copies and off-screen surfaces, read back
// from the headless device.
#include <gtest/gtest.h>

#include <functional>

#include "tests/scene/runtime_gl_util.h"
#include "scene/document/doc_res_manager.h"
#include "scene/light/blend_shortcuts.h"
#include "scene/slides/slide_show.h"
#include "scene/surfaces/surfaces.h"
#include "tests/scene/test_item.h"

using namespace runtime_test;

namespace {

constexpr std::uint32_t kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF;

// A light with a 256 x 256 picture placed in the 128 x 128 back buffer, activated.
class Renderer : public DeviceTest {
protected:
    // Builds in the order of need: the screen size, the document, the picture's link, then
    // RestoreDeviceObjects, which loads the picture that link names. The camera and render states
    // come last, because several tests call a draw method directly, without BeginFrame.
    void SetUp() override {
        DeviceTest::SetUp();
        // A fatal assertion in the base only leaves the base's SetUp, so without this check the
        // rest would run without a device.
        if (HasFatalFailure()) return;
        OffscreenScreen::Set(kSize, kSize, 1);
        document_ = std::make_unique<QS_DocResManager>();
        DocResManagerSlot::Set(document_.get());
        const auto png = ReadBytes(std::string(DEMO_CONTENT_DIR) + "/noise.png");
        EmbeddedFileRecord record(u"noise.png");
        record.SetData(png.data(), png.size());
        light_ = std::make_unique<QS_2D_Light>();
        light_->pictureLink = document_->AddImageFile(record);
        light_->RestoreDeviceObjects();
        ASSERT_EQ(light_->ImageWidth(), 256u);
        ViewQuad view;
        // 256 picture pixels fall on 128 screen pixels, so vertex positions given in picture
        // pixels are halved on the screen.
        view.SetRect(0, 0, float(kSize), float(kSize));
        light_->ApplyView(view);
        light_->EnableCamera(true);
        light_->SetRenderStates();
        light_->UpdateCamera(0.0f);
    }
    // The light goes before the document whose picture it uses, and both go before the device.
    // Tests that released light_ leave an empty pointer, and resetting that does nothing.
    void TearDown() override {
        light_.reset();
        document_.reset();
        OffscreenScreen::Clear();
        DeviceTest::TearDown();
    }

    // Quads of `count` columns, 50 picture pixels apart, 40 wide, over the whole height.
    QS_IndexedMesh<DX_V::PCT> Columns(int count, D3DCOLOR color) {
        QS_IndexedMesh<DX_V::PCT> batch;
        batch.CreateQuadBuffers(UINT(count));
        DX_V::PCT* v = batch.LockVertices();
        for (int q = 0; q < count; ++q) {
            const float l = 50.0f * float(q), r = l + 40.0f;
            // Vertices run bottom left, top left, bottom right, top right, with y growing
            // downwards. The index pattern of a quad relies on this order, which makes both
            // triangles clockwise on the screen.
            v[4 * q + 0] = {l, 256, 0, color, 0, 1};
            v[4 * q + 1] = {l, 0, 0, color, 0, 0};
            v[4 * q + 2] = {r, 256, 0, color, 1, 1};
            v[4 * q + 3] = {r, 0, 0, color, 1, 0};
        }
        batch.UnlockVertices();
        return batch;
    }

    // One white texel leaves the vertex colour unchanged where the two are multiplied, so tests
    // can compare pixels with the colour given to Columns.
    ComPtr<IDirect3DTexture9> WhiteTexture() {
        IDirect3DTexture9* t = nullptr;
        dev()->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
        D3DLOCKED_RECT locked{};
        t->LockRect(0, &locked, nullptr, 0);
        *static_cast<DWORD*>(locked.pBits) = 0xFFFFFFFF;
        t->UnlockRect(0);
        return ComPtr<IDirect3DTexture9>::Attach(t);
    }

    DWORD Stage0(D3DTEXTURESTAGESTATETYPE type) {
        DWORD v = 0;
        dev()->GetTextureStageState(0, type, &v);
        return v;
    }

    std::unique_ptr<QS_DocResManager> document_;
    std::unique_ptr<QS_2D_Light> light_;
};

}  // namespace

TEST_F(Renderer, QuadRangeDrawsOnlyItsQuads) {
    auto batch = Columns(5, kGreen);
    auto white = WhiteTexture();
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev()->SetTexture(0, white.Get());
    // First quad 3, count 2: the columns at x 75 .. 95 and 100 .. 120 appear. Each sample at 25q +
    // 10 is the middle of its column.
    light_->DrawQuadRange(batch, nullptr, 3, 2);
    // Picture pixels to screen: half. Quad q covers x 25q .. 25q + 20.
    for (int q = 0; q < 5; ++q) EXPECT_EQ(Pixel(25 * q + 10, 64) == kGreen, q >= 3) << q;
    // A range past the batch draws what there is, and nothing beyond.
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Quad 4 is the last of five, so the count of 100 is cut to 1. A start of 9 lies past the end
    // and draws nothing.
    light_->DrawQuadRange(batch, nullptr, 4, 100);
    light_->DrawQuadRange(batch, nullptr, 9, 1);
    for (int q = 0; q < 5; ++q) EXPECT_EQ(Pixel(25 * q + 10, 64) == kGreen, q == 4) << q;
}

TEST_F(Renderer, QuadRangeLeavesNoStateForTheFadeOverlay) {
    auto batch = Columns(1, kGreen);
    auto white = WhiteTexture();
    dev()->SetTexture(0, white.Get());
    light_->DrawQuadRange(batch, nullptr, 0, 1);
    // A leftover MODULATE would mix a texture into whatever is drawn next, so the draw has to
    // leave stage 0 taking its first argument alone.
    EXPECT_EQ(Stage0(D3DTSS_COLOROP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(Stage0(D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));

    // The overlay at half opacity over white gives half grey, whatever was drawn before.
    ColoredScreenQuad overlay;
    ViewQuad rect;
    rect.SetToBackBuffer();
    overlay.Set(rect, 0x00000000);
    // Black at alpha 0.5 over white gives 255 * 0.5 = 127.5, about 0x80 in each channel; the
    // tolerance covers the rounding.
    overlay.SetCornerAlphas(0.5f, 0.5f, 0.5f, 0.5f);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0);
    // These states would spoil the result if the overlay relied on what it found: with a target
    // factor of ONE, black added to white would stay white.
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    light_->DrawOverlayQuad(&overlay);
    EXPECT_TRUE(Near(Pixel(64, 64) | 0xFF000000, 0xFF808080, 2));
}

TEST_F(Renderer, NullOverlayChangesNothing) {
    dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0);
    light_->DrawOverlayQuad(nullptr);
    // Starts as 1 so that a failed read cannot pass for FALSE.
    DWORD blend = 1;
    dev()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, DWORD(FALSE));
    EXPECT_EQ(Stage0(D3DTSS_COLORARG1), DWORD(D3DTA_TEXTURE));
    EXPECT_EQ(Pixel(64, 64), kWhite);
}

TEST_F(Renderer, FrameDrawsThePictureAndTheFirstObjectOnTop) {
    QS_SlideShow_Light show;
    show.slides.emplace_back(new QS_SlideContainer());
    QS_SlideContainer& slide = *show.slides[0];
    // The slide takes the light over, and light_ is left empty for TearDown.
    slide.background = QS_SafePtr<QS_2D_Light>(light_.release());
    // Both quads lie on the same place, blue first in the list and red second. Drawing runs from
    // the end of the list, so blue must cover red.
    for (DWORD color : {0xFF0000FFu, 0xFFFF0000u}) {
        auto* item = new TestQuadItem();
        item->color = color;
        // Positions are in picture pixels. On the screen the quad covers 32 .. 96 both ways, so
        // 64, 64 is inside and 10, 10 outside.
        item->x = 64;
        item->y = 64;
        item->size = 128;
        slide.settingsA.emplace_back(item);
    }
    show.PrepareSlides();
    show.FrameMove(0.0f);
    show.Render(false);
    EXPECT_EQ(Pixel(64, 64), 0xFF0000FFu);      // the first element, drawn last
    EXPECT_FALSE(IsBlack(Pixel(10, 10)));       // the picture around it
    EXPECT_TRUE(LightViewStack().empty());
}

TEST_F(Renderer, SecondCopyingObjectSeesTheFirstInItsBackground) {
    QS_SafePtr<QS_2D_Light> light(light_.release());
    QS_SlideShow_Light show;
    show.slides.emplace_back(new QS_SlideContainer());
    QS_SlideContainer& slide = *show.slides[0];
    slide.background = light;
    // Drawn in reverse order: the red one first, then the blue one.
    for (DWORD color : {0xFF0000FFu, 0xFFFF0000u}) {
        auto* item = new TestQuadItem();
        item->color = color;
        item->x = color == 0xFFFF0000u ? 0 : 128;
        item->size = 64;
        item->needsCopy = 1;
        slide.settingsA.emplace_back(item);
    }
    show.PrepareSlides();
    show.FrameMove(0.0f);
    show.Render(false);
    // layerA keeps the order of settingsA, so index 0 is blue although it is drawn second.
    auto* blue = static_cast<TestQuadObj*>(slide.layerA[0].get());
    auto* red = static_cast<TestQuadObj*>(slide.layerA[1].get());
    ASSERT_TRUE(red->seenBackground && blue->seenBackground);
    // The two copies need different textures: a texture cannot be read while it is the target
    // being drawn to, so the pair takes turns.
    EXPECT_NE(red->seenBackground.Get(), blue->seenBackground.Get());
    // The first copy holds the picture; the second the red quad drawn after it.
    EXPECT_FALSE(IsBlack(TexturePixel(red->seenBackground.Get(), 100, 100)));
    // Pixel 10, 10 lies in the red square. With multiple 1 the copy has the size of the screen, so
    // screen positions apply to it directly.
    EXPECT_EQ(TexturePixel(blue->seenBackground.Get(), 10, 10), 0xFFFF0000u);
    // The blue one draws on the screen, and the views are back where they were.
    EXPECT_EQ(Pixel(80, 20), 0xFF0000FFu);
    EXPECT_TRUE(LightViewStack().empty());
    EXPECT_FALSE(light->ViewPushed());
}

TEST_F(Renderer, OffscreenPairIsMadeAtTheFirstCopyWithinTheSideLimit) {
    struct Case {
        UINT screenWidth, screenHeight, pairWidth, pairHeight;
    };
    // Multiple 3, lowered while a side would pass 4096; the screen's own size is always tried.
    for (const Case& c : {Case{128, 128, 384, 384}, Case{1400, 100, 2800, 200}, Case{100, 1400, 200, 2800},
                          Case{5000, 100, 5000, 100}}) {
        // With 1400 x 100 the multiple 3 gives 4200, past 4096, so 2 is used: 2800 x 200. A width
        // of 5000 is past the limit even at 1 and is kept, because no smaller multiple is left.
        OffscreenScreen::Set(c.screenWidth, c.screenHeight, 3);
        light_->SetRenderStates();
        // Setting the render states makes no targets; the first PushRenderTarget does, so a scene
        // without copying objects spends no memory on them.
        EXPECT_FALSE(light_->OffscreenTargets().Current()) << c.screenWidth;
        light_->PushRenderTarget();
        ASSERT_TRUE(light_->OffscreenTargets().Current()) << c.screenWidth;
        EXPECT_EQ(light_->OffscreenTargets().Width(), c.pairWidth);
        EXPECT_EQ(light_->OffscreenTargets().Height(), c.pairHeight);
        light_->PopRenderTarget(false);
        light_->ReleaseDeviceObjects();
        EXPECT_FALSE(light_->OffscreenTargets().Current());
    }
    EXPECT_TRUE(LightViewStack().empty());
}

TEST_F(Renderer, PrerenderSurfaceDrawsIntoItsTexture) {
    KZI_PrerenderSurface surface;
    surface.width = 32;
    surface.height = 32;
    surface.OnResetDevice();
    ASSERT_TRUE(surface.texture);
    ComPtr<IDirect3DSurface9> screen;
    dev()->GetRenderTarget(0, screen.ReleaseAndGetAddressOf());
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0);
    auto batch = Columns(1, kGreen);
    auto white = WhiteTexture();
    // Begin and End come as a pair: draws between them land in the texture, and End puts the
    // screen's target and the view back.
    surface.Begin(*light_);
    dev()->SetTexture(0, white.Get());
    light_->DrawQuadRange(batch, nullptr, 0, 1);
    const auto& texture = surface.End(*light_);
    // The column covers picture x 0 .. 40 of 256: 5 of the target's 32 pixels.
    EXPECT_EQ(TexturePixel(texture.Get(), 2, 16), kGreen);
    EXPECT_EQ(TexturePixel(texture.Get(), 20, 16), 0x00000000u);
    ComPtr<IDirect3DSurface9> after;
    dev()->GetRenderTarget(0, after.ReleaseAndGetAddressOf());
    EXPECT_EQ(after.Get(), screen.Get());
    EXPECT_EQ(Pixel(2, 16), kWhite);
    EXPECT_TRUE(LightViewStack().empty());

    // Without a texture nothing is redirected.
    KZI_PrerenderSurface none;
    // A caller may use the two calls without checking for a texture first; End then answers an
    // empty pointer.
    none.Begin(*light_);
    EXPECT_FALSE(none.End(*light_));
    EXPECT_TRUE(LightViewStack().empty());
}

TEST_F(Renderer, BlurWorkingSizes) {
    struct Case {
        UINT full;
        unsigned amount;
        UINT working;
    };
    // The working side is the full side times (100 - amount) / 100, cut to a whole number: 64 at
    // 50 gives 32, and at 80 gives 12.8, so 12. An amount of 95 counts as 80 and gives 12 too. A
    // side of 4 at 80 gives 0.8, raised to 1 because a texture needs at least one pixel.
    for (const Case& k : {Case{64, 0, 64}, Case{64, 50, 32}, Case{64, 80, 12}, Case{64, 95, 12}, Case{4, 80, 1}}) {
        KZI_BlurSurface blur;
        blur.fullWidth = k.full;
        blur.fullHeight = k.full;
        blur.amount.Set(k.amount);
        blur.ResizeTargets();
        EXPECT_EQ(blur.workWidth, k.working) << k.amount;
        EXPECT_EQ(blur.workHeight, k.working) << k.amount;
        ASSERT_TRUE(blur.a && blur.b);
        D3DSURFACE_DESC desc{};
        blur.a->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, k.working);
    }
}

TEST_F(Renderer, BlurSpreadsAnEdgeMoreWithMorePasses) {
    const auto fx = ReadBytes(std::string(ORVESSA_SOURCE_DIR) + "/resources/library/blur.fx");
    ComPtr<ID3DXEffect> effect;
    ASSERT_EQ(D3DXCreateEffect(dev(), fx.data(), UINT(fx.size()), nullptr, nullptr, 0, nullptr,
                               effect.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    auto white = WhiteTexture();
    auto blurred = [&](int extra) {
        KZI_BlurSurface blur;
        blur.effect = effect;
        blur.fullWidth = kSize;
        blur.fullHeight = kSize;
        blur.ResizeTargets();
        blur.Begin(*light_);
        // The left half of the picture green.
        auto batch = Columns(1, kGreen);
        if (DX_V::PCT* v = batch.LockVertices()) {
            // Vertices 2 and 3 are the right side. Moved to 128 of 256, the edge falls on column
            // 64 of the 128 wide result.
            v[2].x = v[3].x = 128;
            batch.UnlockVertices();
        }
        dev()->SetTexture(0, white.Get());
        light_->DrawQuadRange(batch, nullptr, 0, 1);
        const auto& result = blur.End(*light_, extra);
        std::vector<int> row;
        // The row starts at x 56, so index 8 is the first pixel right of the edge at 64. The shift
        // of 8 picks green out of ARGB.
        for (int x = 56; x < 72; ++x) row.push_back(Channel(TexturePixel(result.Get(), x, 64), 8));
        return row;
    };
    const auto two = blurred(0), six = blurred(2);
    // Far from the edge the colour stays; near it the extra passes spread it further.
    EXPECT_GT(two.front(), 240);
    EXPECT_LT(two.back(), 15);
    EXPECT_GT(two[4], 200);
    // Index 4 is x 60, still in the green half, and index 11 is x 67, beyond it. A wider blur
    // takes green from the first and gives it to the second.
    EXPECT_LT(six[4], two[4]);
    EXPECT_GT(six[11], two[11]);
    EXPECT_TRUE(LightViewStack().empty());
}

// Indices are 16 bits wide. 16383 quads of 4 vertices use 65532 vertices, the highest index being
// 65531; one quad more opens a second bucket.
TEST_F(Renderer, SpriteBucketsSplitAt16383Quads) {
    SpriteBucketArray array;
    auto white = WhiteTexture();
    array.Resize(16383);
    EXPECT_EQ(array.Buckets().size(), 1u);
    array.Resize(16384);
    ASSERT_EQ(array.Buckets().size(), 2u);
    EXPECT_EQ(array.Buckets()[0].primitiveCount, 2u * 16383u);
    EXPECT_EQ(array.Buckets()[1].primitiveCount, 2u);
    EXPECT_EQ(array.SetTexture(white), 2);
    EXPECT_EQ(array.Buckets()[1].texture.Get(), white.Get());
    // Quad j of a bucket: 4j, 4j + 1, 4j + 2, 4j + 2, 4j + 1, 4j + 3.
    void* p = nullptr;
    ASSERT_EQ(array.Buckets()[0].indexBuffer->Lock(0, 0, &p, 0), D3D_OK);
    const WORD* idx = static_cast<const WORD*>(p);
    // The last quad of the full bucket is j = 16382, so its indices start at 4 * 16382 = 65528 and
    // end at 65531. An index that wrapped round would show here first.
    const WORD last[6] = {idx[6 * 16382], idx[6 * 16382 + 1], idx[6 * 16382 + 2],
                          idx[6 * 16382 + 3], idx[6 * 16382 + 4], idx[6 * 16382 + 5]};
    array.Buckets()[0].indexBuffer->Unlock();
    EXPECT_EQ(last[0], 65528);
    EXPECT_EQ(last[5], 65531);
    EXPECT_EQ(last[3], 65530);
    EXPECT_EQ(array.LockAll(), 2);
    ASSERT_TRUE(array.Buckets()[1].vertices);
    // Texture coordinates are there before a caller writes anything: vertex 1 is a top corner,
    // with v 0. The colour starts at 0, so its alpha is 0 until one is set.
    EXPECT_FLOAT_EQ(array.Buckets()[1].vertices[1].v, 0.0f);
    EXPECT_EQ(array.Buckets()[1].vertices[0].color, 0u);
    EXPECT_EQ(array.UnlockAll(), 2);
    EXPECT_EQ(array.Draw(), 2);
    array.Resize(0);
    EXPECT_TRUE(array.Buckets().empty());
}

TEST_F(Renderer, GridIndexBuffer) {
    GridIndexBuffer grid;
    // The arguments count vertices, not cells: 3 x 2 vertices make 2 cells of 2 triangles each.
    // With 3 vertices in a row the one below 0 is 3, so the first cell is 0, 1, 3 and 3, 1, 4.
    BuildGridIndexBuffer(3, 2, grid);
    ASSERT_EQ(grid.triangles, 4u);
    const WORD* idx = grid.Lock();
    ASSERT_TRUE(idx);
    EXPECT_EQ(std::vector<WORD>(idx, idx + 12), (std::vector<WORD>{0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5}));
    grid.Unlock();
    // A single column or row has no cells, and 300 x 300 is 90000 vertices, more than 16-bit
    // indices can reach. The grid built before must be dropped as well, not left in place.
    for (auto [c, r] : {std::pair<UINT, UINT>{1, 5}, {5, 1}, {300, 300}}) {
        BuildGridIndexBuffer(c, r, grid);
        EXPECT_EQ(grid.triangles, 0u);
        EXPECT_FALSE(grid.indexBuffer);
    }
}

TEST(QuadColor, PacksAndRoundsTheChannels) {
    DX_V::PCT quad[4] = {};
    // RGB packs red in the lowest byte while the vertex colour has blue there, so the two change
    // places. The opacity 127.4 rounds to 127, which is 0x7F.
    SetQuadColor(quad, RGB(255, 128, 0), 127.4f);
    for (const auto& v : quad) EXPECT_EQ(v.color, 0x7FFF8000u);
    // An opacity of 300 is held at 255, and -4 below at 0; unclamped, the value would not fit the
    // alpha byte.
    SetQuadColor(quad, RGB(0, 0, 9), 300.0f);
    EXPECT_EQ(quad[0].color, 0xFF000009u);
    SetQuadColor(quad, 0, -4.0f);
    EXPECT_EQ(quad[3].color, 0u);
}

namespace {

class Sprites : public SpriteArrayDrawable {
public:
    QS_IndexedMesh<DX_V::PCT>& SpriteBatch() override { return batch; }
    IDirect3DTexture9* CurrentFrameTexture() override { return frame.Get(); }
    int SpriteCount() override { return 1; }
    int BlendMode() override { return blend; }
    // Hands out an empty pointer when a test sets no overlay, and then the expected colours are
    // those of the sprite pass alone.
    void GetOverlayTexture(ComPtr<IDirect3DTexture9>* out) override {
        ++overlayAsked;
        *out = overlay;
    }

    QS_IndexedMesh<DX_V::PCT> batch;
    ComPtr<IDirect3DTexture9> frame, overlay;
    int blend = 0;
    int overlayAsked = 0;
};

ComPtr<IDirect3DTexture9> SolidTexture(IDirect3DDevice9* d, DWORD argb) {
    IDirect3DTexture9* t = nullptr;
    d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
    D3DLOCKED_RECT locked{};
    t->LockRect(0, &locked, nullptr, 0);
    *static_cast<DWORD*>(locked.pBits) = argb;
    t->UnlockRect(0);
    return ComPtr<IDirect3DTexture9>::Attach(t);
}

}  // namespace

TEST_F(Renderer, SpriteArrayBlendModes) {
    struct Case {
        int blend;
        bool overlay;
        std::uint32_t expected;   // over grey 0x808080, a half-transparent red sprite
    };
    // At an alpha of about 0.5, normal blending over 0x80 gives red 0.5 * 255 + 0.5 * 128 = 0xC0
    // and 0.5 * 128 = 0x40 elsewhere. Additive keeps the whole target, so red 128 + 128 is held at
    // 0xFF. A normal overlay halves 0xC04040 and adds half blue, 0x6020A0; an additive one adds it
    // without halving, 0xC040C0.
    const Case cases[] = {
        {0, false, 0xC04040},   // normal
        {2, false, 0xFF8080},   // additive
        {2, true, 0x6020A0},    // with an overlay: normal, then the blue overlay normal
        {1, true, 0xC040C0},    // blend mode 1: the overlay pass additive
    };
    for (const Case& k : cases) {
        Sprites sprites;
        sprites.batch = Columns(1, 0x80FF0000);
        if (DX_V::PCT* v = sprites.batch.LockVertices()) {
            v[2].x = v[3].x = 256;
            sprites.batch.UnlockVertices();
        }
        sprites.frame = SolidTexture(dev(), 0xFFFFFFFF);
        if (k.overlay) sprites.overlay = SolidTexture(dev(), 0xFF0000FF);
        sprites.blend = k.blend;
        dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
        light_->DrawSpriteArray(sprites);
        EXPECT_TRUE(Near(Pixel(64, 64) & 0xFFFFFF, k.expected, 3)) << k.blend << " " << k.overlay;
        EXPECT_EQ(sprites.overlayAsked, 2);
        DWORD blend = 1, dest = 0;
        dev()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        dev()->GetRenderState(D3DRS_DESTBLEND, &dest);
        EXPECT_EQ(blend, DWORD(FALSE));
        // Additive drawing needs a target factor of ONE, which would carry over to later draws, so
        // the usual factor has to be back.
        EXPECT_EQ(dest, DWORD(D3DBLEND_INVSRCALPHA));
        EXPECT_EQ(Stage0(D3DTSS_COLOROP), DWORD(D3DTOP_SELECTARG1));
    }
}

TEST_F(Renderer, MeshBatchCullingByInstanceFlagAndTwoSided) {
    struct Case {
        DWORD flag;
        bool twoSided;
        bool drawn;
    };
    // The quad is clockwise on the screen. Flag 0 culls that side, flag 1 keeps it, and twoSided
    // draws it in spite of flag 0.
    for (const Case& k : {Case{0, false, false}, Case{1, false, true}, Case{0, true, true}}) {
        MeshBatch batch;
        batch.CreateQuadBuffers(1);
        // One quad over the picture, wound as every quad is (clockwise on the screen).
        if (DX_V::PNT* v = batch.LockVertices()) {
            v[0] = {0, 256, 0, 0, 0, -1, 0, 1};
            v[1] = {0, 0, 0, 0, 0, -1, 0, 0};
            v[2] = {256, 256, 0, 0, 0, -1, 1, 1};
            v[3] = {256, 0, 0, 0, 0, -1, 1, 0};
            batch.UnlockVertices();
        }
        batch.texture = SolidTexture(dev(), 0xFF00FF00);
        batch.twoSided = k.twoSided;
        QS_Frame instance;
        instance.flags = k.flag;
        batch.instances.push_back(&instance);
        dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        light_->DrawMeshBatches(batch);
        EXPECT_EQ(Pixel(64, 64) == kGreen, k.drawn) << k.flag << " " << k.twoSided;
        DWORD cull = 0;
        dev()->GetRenderState(D3DRS_CULLMODE, &cull);
        EXPECT_EQ(cull, DWORD(D3DCULL_NONE));
    }
}

TEST_F(Renderer, MeshInstancesDrawEveryChildBothWays) {
    MeshBatch batch;
    batch.CreateQuadBuffers(1);
    if (DX_V::PNT* v = batch.LockVertices()) {
        // 128 picture pixels are 64 on the screen: left fills the upper left quarter and right,
        // moved by 128, 128, the lower right one, so 96, 32 stays black.
        v[0] = {0, 128, 0, 0, 0, -1, 0, 1};
        v[1] = {0, 0, 0, 0, 0, -1, 0, 0};
        v[2] = {128, 128, 0, 0, 0, -1, 1, 1};
        v[3] = {128, 0, 0, 0, 0, -1, 1, 0};
        batch.UnlockVertices();
    }
    batch.texture = SolidTexture(dev(), 0xFF00FF00);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    light_->DrawMeshInstances(batch);   // no child nodes: nothing
    EXPECT_EQ(Pixel(32, 32), 0xFF000000u);
    QS_Frame left, right;
    D3DXMatrixTranslation(&right.world, 128, 128, 0);
    batch.AddChild(&left);
    batch.AddChild(&right);
    light_->DrawMeshInstances(batch);
    EXPECT_EQ(Pixel(32, 32), kGreen);
    EXPECT_EQ(Pixel(96, 96), kGreen);
    EXPECT_EQ(Pixel(96, 32), 0xFF000000u);
}

TEST_F(Renderer, MeshInstancesDrawEachCopysFacesInTheOrderOfTheTwoCullModes) {
    // Two overlapping half-transparent quads of opposite winding, red and blue; copies
    // turned so that either faces the screen. The frame must equal drawing each copy with
    // counter-clockwise culling and then with clockwise culling, the blending order included.
    MeshBatch batch;
    batch.CreateQuadBuffers(2);
    if (DX_V::PNT* v = batch.LockVertices()) {
        // These are the centres of the two texels of a 2 x 1 texture, where filtering brings in no
        // other colour.
        const float r = 0.25f, b = 0.75f;   // texture columns: red, blue
        v[0] = {20, 140, 0, 0, 0, -1, r, 0.5f};
        v[1] = {20, 20, 0, 0, 0, -1, r, 0.5f};
        v[2] = {140, 140, 0, 0, 0, -1, r, 0.5f};
        v[3] = {140, 20, 0, 0, 0, -1, r, 0.5f};
        // Mirrored in x: the other winding.
        v[4] = {180, 180, 0, 0, 0, -1, b, 0.5f};
        v[5] = {180, 60, 0, 0, 0, -1, b, 0.5f};
        v[6] = {60, 180, 0, 0, 0, -1, b, 0.5f};
        v[7] = {60, 60, 0, 0, 0, -1, b, 0.5f};
        batch.UnlockVertices();
    }
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev()->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    batch.texture = ComPtr<IDirect3DTexture9>::Attach(t);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(t->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<DWORD*>(locked.pBits)[0] = 0x80FF0000;
    static_cast<DWORD*>(locked.pBits)[1] = 0x800000FF;
    t->UnlockRect(0);
    QS_Frame plain, turned, flipped;
    D3DXMATRIX rz, ry, move;
    D3DXMatrixRotationZ(&rz, 0.4f);
    D3DXMatrixTranslation(&move, 60, 40, 0);
    D3DXMatrixMultiply(&turned.world, &rz, &move);
    // 2.9 radians is about 166 degrees, past the edge-on position, so this copy shows its back and
    // the two windings change roles.
    D3DXMatrixRotationY(&ry, 2.9f);
    D3DXMatrixTranslation(&move, 250, 30, 0);
    D3DXMatrixMultiply(&flipped.world, &ry, &move);
    for (QS_Frame* f : {&plain, &turned, &flipped}) batch.AddChild(f);

    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    light_->DrawMeshInstances(batch);
    // Read now, because the reference drawing below clears and reuses the same target.
    const std::vector<std::uint32_t> drawn = Frame();
    DWORD cull = 0;
    dev()->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_NONE));

    // The same copies, each drawn twice with a change of cull mode between.
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    RenderContext* context = GetRenderContext();
    ASSERT_TRUE(context);
    dev()->SetTransform(D3DTS_VIEW, &context->view);
    dev()->SetTransform(D3DTS_PROJECTION, &context->projection);
    dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTexture(0, batch.texture.Get());
    dev()->SetIndices(batch.indexBuffer.Get());
    dev()->SetFVF(DX_V::PNT::FVF);
    dev()->SetStreamSource(0, batch.vertexBuffer.Get(), 0, sizeof(DX_V::PNT));
    for (QS_Frame* f : batch.children) {
        D3DXMATRIX world;
        context->ComposeWorld(&world, f->world);
        dev()->SetTransform(D3DTS_WORLD, &world);
        // D3DCULL_CCW drops the counter-clockwise faces, so the clockwise ones are drawn first and
        // the others over them. Blending makes this order visible.
        for (DWORD mode : {DWORD(D3DCULL_CCW), DWORD(D3DCULL_CW)}) {
            dev()->SetRenderState(D3DRS_CULLMODE, mode);
            dev()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, batch.vertexCount, 0, batch.capacity);
        }
    }
    dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const std::vector<std::uint32_t> expected = Frame();
    size_t differing = 0, coloured = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        differing += drawn[i] != expected[i];
        coloured += expected[i] != 0xFF000000u;
    }
    EXPECT_EQ(differing, 0u);
    // Two black frames would also be equal, so enough pixels must have been drawn.
    EXPECT_GT(coloured, 1000u);
    // Where the quads of the unturned copy overlap, the blue one was drawn last.
    const std::uint32_t overlap = expected[size_t(50) * kSize + 50];
    // Screen 50, 50 is picture 100, 100, inside both quads (20 .. 140 and 60 .. 180). Blue drawn
    // last keeps about half its strength, while red is halved again to about a quarter.
    EXPECT_GT(overlap & 0xFF, (overlap >> 16) & 0xFF) << std::hex << overlap;
}

TEST_F(Renderer, PictureChangeReloadsAndResetsTheArea) {
    // A width of 1 cannot be mistaken for the reset value, so 204 below proves the reset.
    light_->Camera().areaWidth.Assign(1);
    light_->pictureLink.NotifyChanged(nullptr);
    EXPECT_EQ(light_->ImageWidth(), 256u);
    EXPECT_EQ(light_->Camera().areaWidth.Get(), 204u);
    EXPECT_EQ(light_->Camera().areaHeight.Get(), 204u);
}

TEST_F(Renderer, WithoutOffscreenTargetsCopyingObjectsDrawOnTheScreen) {
    OffscreenScreen::Set(0, 0, 1);   // no size: no pair can be made
    QS_SafePtr<QS_2D_Light> light(light_.release());
    QS_SlideShow_Light show;
    show.slides.emplace_back(new QS_SlideContainer());
    QS_SlideContainer& slide = *show.slides[0];
    slide.background = light;
    for (float x : {0.0f, 128.0f}) {
        auto* item = new TestQuadItem();
        item->color = 0xFFFF0000;
        item->x = x;
        item->size = 64;
        item->needsCopy = 1;
        slide.settingsA.emplace_back(item);
    }
    show.PrepareSlides();
    show.FrameMove(0.0f);
    show.Render(false);
    EXPECT_FALSE(light->OffscreenTargets().Current());
    EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(80, 10), 0xFFFF0000u);
    EXPECT_FALSE(IsBlack(Pixel(64, 100)));
    // Without a pair, both objects are given the light's own picture in place of a copy. They
    // still have a texture to read, but it does not hold what was drawn before them.
    for (auto& object : slide.layerA)
        EXPECT_EQ(static_cast<TestQuadObj*>(object.get())->seenBackground.Get(), light->BackgroundQuad().picture.texture.Get());
    EXPECT_TRUE(LightViewStack().empty());
}

// Between fades the overlay is clear and a picture without alpha is blended with source
// alpha: both are drawn the cheaper way, and the frame must be the one blending gives.
// Separate alpha blending with the same factors does the same arithmetic the long way.
TEST_F(Renderer, ClearOverlayAndOpaquePictureGiveTheBlendedFrame) {
    ColoredScreenQuad overlay;
    ViewQuad rect;
    rect.SetToBackBuffer();
    overlay.Set(rect, 0x00000000);
    overlay.SetCornerAlphas(0.0f, 0.0f, 0.0f, 0.0f);
    // Guards the premise: if the overlay did not count as transparent, the quick way would not be
    // taken and two blended frames would be compared.
    ASSERT_TRUE(overlay.Transparent());
    auto frame = [&] {
        // The overlay of the frame before leaves blending on for the picture.
        dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        light_->BeginFrame(false);
        DWORD blend = FALSE;
        dev()->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(blend, DWORD(TRUE));
        light_->DrawOverlayQuad(&overlay);
        return Frame();
    };
    const std::vector<std::uint32_t> quick = frame();
    dev()->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    dev()->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_SRCALPHA);
    dev()->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
    const std::vector<std::uint32_t> blended = frame();
    EXPECT_TRUE(quick == blended);
    EXPECT_NE(quick[64 * kSize + 64] & 0xFFFFFF, 0u);
}

// A clear overlay is still drawn where the state lets it change the frame.
TEST_F(Renderer, ClearOverlayIsDrawnWhereItShows) {
    struct Case {
        const char* name;
        std::function<void(IDirect3DDevice9*)> set;
        bool shows;
    };
    // The overlay is black with alpha 0. Plain blending gives 0 + white * 1, no change. MIN
    // ignores the factors and takes the smaller value, black. In the third case stage 1 replaces
    // the alpha by that of the texture factor, 0xFF, and the overlay becomes opaque black.
    const Case cases[] = {
        {"plain blending", [](IDirect3DDevice9*) {}, false},
        {"minimum of source and target", [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MIN); },
         true},
        {"opaque alpha from stage 1",
         [](IDirect3DDevice9* d) {
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000);
             d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
             d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
             d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
             d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
         },
         true},
    };
    ColoredScreenQuad overlay;
    ViewQuad rect;
    rect.SetToBackBuffer();
    overlay.Set(rect, 0x00000000);
    for (const Case& c : cases) {
        // Undoes what the case before may have set; MIN or an active stage 1 would otherwise reach
        // the next case.
        dev()->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        dev()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dev()->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        dev()->SetTexture(0, nullptr);
        dev()->Clear(0, nullptr, D3DCLEAR_TARGET, kWhite, 1.0f, 0);
        c.set(dev());
        light_->DrawOverlayQuad(&overlay);
        EXPECT_EQ(Pixel(64, 64) | 0xFF000000, c.shows ? 0xFF000000u : kWhite) << c.name;
    }
}

// Only a picture whose alpha is read as 1 is drawn unblended.
TEST_F(Renderer, OnlyPicturesWithoutAlphaSkipBlending) {
    auto texture = [&](D3DFORMAT format) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev()->CreateTexture(2, 2, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        return ComPtr<IDirect3DTexture9>::Attach(t);
    };
    // X8R8G8B8 has no alpha channel and is sampled with alpha 1, while A8R8G8B8 can hold less. The
    // texels are left unfilled, since the answer is expected from the format and the states.
    const auto opaque = texture(D3DFMT_X8R8G8B8), translucent = texture(D3DFMT_A8R8G8B8);
    struct Case {
        const char* name;
        IDirect3DTexture9* texture;
        D3DRENDERSTATETYPE state;
        DWORD value;
        bool skips;
    };
    // With alpha 1 the usual factors give source * 1 + target * 0, the source itself, so blending
    // can be left out. A factor of ONE adds the target, REVSUBTRACT takes the source away from it,
    // and where blending is off there is nothing to skip.
    const Case cases[] = {
        {"no alpha", opaque.Get(), D3DRS_ALPHABLENDENABLE, TRUE, true},
        {"alpha in the texture", translucent.Get(), D3DRS_ALPHABLENDENABLE, TRUE, false},
        {"blending off already", opaque.Get(), D3DRS_ALPHABLENDENABLE, FALSE, false},
        {"added to the target", opaque.Get(), D3DRS_DESTBLEND, D3DBLEND_ONE, false},
        {"subtracted", opaque.Get(), D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT, false},
    };
    for (const Case& c : cases) {
        dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev()->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
        dev()->SetRenderState(c.state, c.value);
        EXPECT_EQ(OpaqueTextureNeedsNoBlend(dev(), c.texture), c.skips) << c.name;
    }
    // The alpha read from a border colour or turned round by the stage is not 1.
    dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The last case left REVSUBTRACT set, which alone would give false. The base states come back
    // so that only the sampler or stage setting can decide.
    dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev()->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    dev()->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER);
    EXPECT_FALSE(OpaqueTextureNeedsNoBlend(dev(), opaque.Get()));
    // Clamp again, so the next answer depends on the complement alone, which turns alpha 1 into 0.
    dev()->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
    EXPECT_FALSE(OpaqueTextureNeedsNoBlend(dev(), opaque.Get()));
}
