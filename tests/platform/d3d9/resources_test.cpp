// Textures, surfaces, render targets and copies.
#include <cstring>

#include "tests/platform/d3d9/device_fixture.h"

namespace {

// Creates textures and surfaces, fills them by locks, draws, clears or copies, and reads them back
// to check formats, reference counts and error codes. DrawTextureFullScreen is the usual route for
// sampling: it shows a texture unmodified over the whole target, and Pixel then picks out single
// texels. Tests that redirect rendering keep the screen surface and set it again before they
// sample or read the texture. Other tests lock surfaces directly, so that CPU and GPU copies of
// the same data are compared.
class ResourceTest : public DeviceTest {
protected:
    void DrawTextureFullScreen(IDirect3DBaseTexture9* t, DWORD filter = D3DTEXF_POINT) {
        dev()->SetTexture(0, t);
        dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev()->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        dev()->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        // Direct3D 9 puts pixel centres at whole coordinates, so the quad is moved by half a pixel
        // to make texel edges fall between pixels.
        ASSERT_EQ(DrawScreenQuad(-0.5f, -0.5f, kSize - 0.5f, kSize - 0.5f, 0xFFFFFFFF), D3D_OK);
    }
};

TEST_F(ResourceTest, MipLevelsAndSurfaceReferences) {
    ComPtr<IDirect3DTexture9> t;
    // A level count of 0 asks for the full chain: widths 64, 32, 16, 8, 4, 2, 1 make seven levels.
    ASSERT_EQ(dev()->CreateTexture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, t.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 7u);   // 64x16 down to 1x1
    D3DSURFACE_DESC d;
    ASSERT_EQ(t->GetLevelDesc(3, &d), D3D_OK);
    // Each level halves both sides, so level 3 is 64 / 8 by 16 / 8.
    EXPECT_EQ(d.Width, 8u);
    EXPECT_EQ(d.Height, 2u);
    EXPECT_EQ(t->GetLevelDesc(7, &d), D3DERR_INVALIDCALL);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(1, &level), D3D_OK);
    // The level shares the texture's count and keeps it alive.
    IDirect3DTexture9* raw = t.Detach();
    // Detach hands over the reference without releasing it. After this Release, the one that
    // remains is held through the level.
    EXPECT_EQ(raw->Release(), 1u);
    ComPtr<IDirect3DTexture9> container;
    ASSERT_EQ(level->GetContainerTexture(container.ReleaseAndGetAddressOf()), D3D_OK);
    EXPECT_EQ(container.Get(), raw);
    // GetContainerTexture added a reference, which must go before the final count is checked.
    container = nullptr;
    // The last reference destroys the texture together with its level, so raw must not be used
    // from here on.
    EXPECT_EQ(level->Release(), 0u);
}

TEST_F(ResourceTest, FormatsAsSampled) {
    struct Case {
        const char* name;
        D3DFORMAT format;
        std::vector<std::uint8_t> bytes;   // one 4x4 block or 4x4 texels
        std::uint32_t expected;
    };
    const std::vector<std::uint8_t> dxtRed = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};   // colour0 red, all index 0
    // A DXT5 block is 8 bytes of alpha followed by 8 of colour, which is why the colour starts at
    // index 8.
    std::vector<std::uint8_t> dxt5(16, 0);
    dxt5[0] = 0x80;   // alpha0 0x80, all alpha indices 0
    // Colours are little-endian 5-6-5 values: E0 07 is 0x07E0, all six green bits set.
    dxt5[8] = 0xE0;
    dxt5[9] = 0x07;   // colour0 green
    // Channels a format lacks have fixed values: X8R8G8B8 and L8 read alpha as 1, A8 reads colour
    // as 0, and L8 repeats its value in red, green and blue.
    const Case cases[] = {
        {"x8r8g8b8", D3DFMT_X8R8G8B8, std::vector<std::uint8_t>(64, 0x00), 0xFF000000},
        {"a8", D3DFMT_A8, std::vector<std::uint8_t>(16, 0x80), 0x80000000},
        {"l8", D3DFMT_L8, std::vector<std::uint8_t>(16, 0x40), 0xFF404040},
        {"dxt1", D3DFMT_DXT1, dxtRed, 0xFFFF0000},
        {"dxt5", D3DFMT_DXT5, dxt5, 0x8000FF00},
    };
    for (const Case& c : cases) {
        ComPtr<IDirect3DTexture9> t;
        ASSERT_EQ(dev()->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, t.ReleaseAndGetAddressOf(), nullptr),
                  D3D_OK)
            << c.name;
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Compressed formats are stored by rows of 4x4 blocks, so a 4x4 texture has a single row
        // of 8 or 16 bytes.
        const size_t rows = c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT5 ? 1 : 4;
        const size_t rowBytes = c.bytes.size() / rows;
        // Expects rows without padding, for example 64 / 4 = 16 bytes for X8R8G8B8 and 16 / 4 = 4
        // for A8.
        EXPECT_EQ(size_t(lr.Pitch), rowBytes) << c.name;
        for (size_t y = 0; y < rows; ++y)
            std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + y * size_t(lr.Pitch), &c.bytes[y * rowBytes], rowBytes);
        ASSERT_EQ(t->UnlockRect(0), D3D_OK);
        // Cleared to zero, which none of the expected values equals.
        dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        DrawTextureFullScreen(t.Get());
        EXPECT_TRUE(Near(Pixel(20, 20), c.expected, 2)) << c.name;
    }
}

TEST_F(ResourceTest, V8U8IsSignedAndNotRenderable) {
    ComPtr<IDirect3DTexture9> t;
    ASSERT_EQ(dev()->CreateTexture(1, 1, 1, 0, D3DFMT_V8U8, D3DPOOL_MANAGED, t.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    static_cast<std::int8_t*>(lr.pBits)[0] = 127;    // du = 1
    static_cast<std::int8_t*>(lr.pBits)[1] = -127;   // dv = -1
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    DrawTextureFullScreen(t.Get());
    // The fixed-function stage clamps: du 1 -> red 255, dv -1 -> green 0, and (1, 1) for the rest.
    EXPECT_TRUE(Near(Pixel(5, 5), 0xFFFF00FF, 1));
    // The same format is refused as a render target, although it could be created and sampled
    // above.
    EXPECT_EQ(dev()->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_V8U8, D3DPOOL_DEFAULT,
                                   t.ReleaseAndGetAddressOf(), nullptr),
              D3DERR_INVALIDCALL);
    D3DCAPS9 caps;
    ASSERT_EQ(dev()->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP);
    // Usage 0 asks about sampling only, so the answer is yes despite the refusal above.
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_V8U8), D3D_OK);
}

TEST_F(ResourceTest, LocksOfPartsAndReadOnlyLocks) {
    auto t = MakeTexture(4, 4, std::vector<std::uint32_t>(16, 0xFF0000FF));
    // Right and bottom are exclusive: the rectangle covers columns 1 to 2 and rows 2 to 3.
    const RECT r{1, 2, 3, 4};
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, &r, 0), D3D_OK);
    // The write below still goes through lr, so the refused call must not have changed it.
    EXPECT_EQ(t->LockRect(0, &lr, &r, 0), D3DERR_INVALIDCALL);   // already locked
    static_cast<std::uint32_t*>(lr.pBits)[0] = 0xFFFF0000;          // texel (1, 2)
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* texels = static_cast<const std::uint32_t*>(lr.pBits);
    // A lock without a rectangle starts at texel (0, 0), so row 2 is found through the pitch,
    // which is in bytes and divided by 4 for 32-bit texels.
    EXPECT_EQ(texels[2 * (lr.Pitch / 4) + 1], 0xFFFF0000u);
    EXPECT_EQ(texels[2 * (lr.Pitch / 4) + 2], 0xFF0000FFu);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // The right edge, 5, is past the width of 4.
    const RECT outside{2, 2, 5, 3};
    EXPECT_EQ(t->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
    DrawTextureFullScreen(t.Get());
    // Each texel covers 16 by 16 pixels, so texel (1, 2) starts at (16, 32); the 4 added keeps the
    // sample clear of its edges.
    EXPECT_TRUE(Near(Pixel(16 + 4, 32 + 4), 0xFFFF0000, 0));
    EXPECT_TRUE(Near(Pixel(32 + 4, 32 + 4), 0xFF0000FF, 0));

    // Render-target textures cannot be locked.
    ComPtr<IDirect3DTexture9> rt;
    ASSERT_EQ(dev()->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                   rt.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    EXPECT_EQ(rt->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
}

// Drawing into a render-target texture, then sampling it: rows keep their order (row 0 on top).
TEST_F(ResourceTest, RenderTargetRoundTrip) {
    ComPtr<IDirect3DTexture9> rt;
    ASSERT_EQ(dev()->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                   rt.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    ComPtr<IDirect3DSurface9> screen, level;
    ASSERT_EQ(dev()->GetRenderTarget(0, screen.ReleaseAndGetAddressOf()), D3D_OK);
    ASSERT_EQ(rt->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf()), D3D_OK);
    ASSERT_EQ(dev()->SetRenderTarget(0, level.Get()), D3D_OK);
    D3DVIEWPORT9 vp;
    dev()->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 32u);   // the viewport follows the new target
    EXPECT_EQ(vp.Height, 32u);
    ASSERT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // Alpha must come from the diffuse colour too, as no texture is meant to take part in this
    // draw.
    dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    ASSERT_EQ(DrawScreenQuad(0, 0, 8, 4, 0xFFFF0000), D3D_OK);   // top-left corner
    EXPECT_TRUE(Near(Pixel(1, 1, level.Get()), 0xFFFF0000, 0));
    // Near the bottom and so outside the quad; a target stored upside down would have red here.
    EXPECT_TRUE(Near(Pixel(1, 30, level.Get()), 0xFF0000FF, 0));

    // The texture must stop being the target before it is sampled, and the viewport returns to the
    // size of the screen.
    ASSERT_EQ(dev()->SetRenderTarget(0, screen.Get()), D3D_OK);
    dev()->GetViewport(&vp);
    EXPECT_EQ(vp.Width, kSize);
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    DrawTextureFullScreen(rt.Get());   // 32 x 32 stretched to 64 x 64
    // Doubling turns the 8 by 4 corner into 16 by 8 pixels, so (3, 3) is inside it and (20, 3) is
    // to its right.
    EXPECT_TRUE(Near(Pixel(3, 3), 0xFFFF0000, 0));
    EXPECT_TRUE(Near(Pixel(3, 60), 0xFF0000FF, 0));
    EXPECT_TRUE(Near(Pixel(20, 3), 0xFF0000FF, 0));

    // Read back through GetRenderTargetData.
    ComPtr<IDirect3DSurface9> sys;
    // GetRenderTargetData copies without scaling or conversion, so size and format match the
    // target.
    ASSERT_EQ(dev()->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                 sys.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    ASSERT_EQ(dev()->GetRenderTargetData(level.Get(), sys.Get()), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const std::uint32_t*>(lr.pBits)[0], 0xFFFF0000u);
    // Index 31 * 32 is the first texel of the bottom row.
    EXPECT_EQ(static_cast<const std::uint32_t*>(lr.pBits)[31 * 32], 0xFF0000FFu);
    sys->UnlockRect();
}

TEST_F(ResourceTest, StretchRectPointAndLinear) {
    ComPtr<IDirect3DSurface9> src, dst;
    ASSERT_EQ(dev()->CreateRenderTarget(2, 1, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                        src.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    ASSERT_EQ(dev()->CreateRenderTarget(8, 1, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                        dst.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    const RECT left{0, 0, 1, 1}, right{1, 0, 2, 1};
    dev()->ColorFill(src.Get(), &left, 0xFF000000);
    dev()->ColorFill(src.Get(), &right, 0xFFFFFFFF);
    ASSERT_EQ(dev()->StretchRect(src.Get(), nullptr, dst.Get(), nullptr, D3DTEXF_POINT), D3D_OK);
    // Each source texel fills four pixels, so the hard edge falls between pixels 3 and 4.
    EXPECT_TRUE(Near(Pixel(3, 0, dst.Get()), 0xFF000000, 0));
    EXPECT_TRUE(Near(Pixel(4, 0, dst.Get()), 0xFFFFFFFF, 0));
    ASSERT_EQ(dev()->StretchRect(src.Get(), nullptr, dst.Get(), nullptr, D3DTEXF_LINEAR), D3D_OK);
    // The centre of pixel 3 maps to 3.5 / 4 = 0.875 in the source, 0.375 of the way from black to
    // white, about 0x60; pixel 4 comes to about 0x9F. The wide bounds leave room for differences
    // in filter precision.
    const Rgba a = Split(Pixel(3, 0, dst.Get())), b = Split(Pixel(4, 0, dst.Get()));
    EXPECT_GT(a.r, 0x30);
    EXPECT_LT(a.r, 0x90);
    EXPECT_GT(b.r, 0x70);
    EXPECT_LT(b.r, 0xD0);
    // Lies before the centre of the first source texel, where the filter clamps to the edge and
    // stays black.
    EXPECT_TRUE(Near(Pixel(0, 0, dst.Get()), 0xFF000000, 0));
}

// The copy D3DXLoadSurfaceFromSurface needs, between surfaces that GL cannot blit (an L8 level).
TEST_F(ResourceTest, CopySurfaceRectConvertsFormats) {
    auto src = MakeTexture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    ComPtr<IDirect3DTexture9> dst;
    ASSERT_EQ(dev()->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, dst.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    ComPtr<IDirect3DSurface9> s, d;
    src->GetSurfaceLevel(0, s.ReleaseAndGetAddressOf());
    dst->GetSurfaceLevel(0, d.ReleaseAndGetAddressOf());
    ASSERT_EQ(CopySurfaceRect(d.Get(), nullptr, s.Get(), nullptr, D3DTEXF_POINT), D3D_OK);
    // Red's weight in the luminance is 0.299, and 0.299 * 255 = 76, or 0x4C.
    EXPECT_TRUE(Near(Pixel(0, 0, d.Get()), 0xFF4C4C4C, 1));   // red's luminance
    EXPECT_TRUE(Near(Pixel(3, 3, d.Get()), 0xFFFFFFFF, 0));
    // Five columns do not fit in a destination of four, so the copy is refused.
    const RECT bad{0, 0, 5, 1};
    EXPECT_EQ(CopySurfaceRect(d.Get(), &bad, s.Get(), nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    // Into a managed A8R8G8B8 texture through GL, then locked: the lock sees the copy.
    ComPtr<IDirect3DTexture9> argb;
    ASSERT_EQ(dev()->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, argb.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    ComPtr<IDirect3DSurface9> a;
    argb->GetSurfaceLevel(0, a.ReleaseAndGetAddressOf());
    ASSERT_EQ(CopySurfaceRect(a.Get(), nullptr, s.Get(), nullptr, D3DTEXF_POINT), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(a->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Texel (1, 0), which was green in the source.
    EXPECT_EQ(static_cast<const std::uint32_t*>(lr.pBits)[1], 0xFF00FF00u);
    a->UnlockRect();
}

TEST_F(ResourceTest, X8TargetsKeepAnOpaqueAlpha) {
    ComPtr<IDirect3DSurface9> rt;
    ASSERT_EQ(dev()->CreateRenderTarget(4, 4, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                        rt.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    ComPtr<IDirect3DSurface9> screen;
    dev()->GetRenderTarget(0, screen.ReleaseAndGetAddressOf());
    dev()->SetRenderTarget(0, rt.Get());
    // The clear asks for alpha 0, yet the untouched half must read back as 0xFF, since the format
    // stores no alpha.
    dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00112233, 1.0f, 0);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    // Destination alpha reads 1: DESTALPHA blending keeps the source.
    dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Multiplies the source by the destination alpha and drops the destination. If the cleared
    // alpha of 0 were used, the quad would come out black.
    dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    // Covers only columns 0 and 1, so column 3 still shows the clear colour. The quad's alpha of
    // 0x20 must not be stored either.
    DrawScreenQuad(0, 0, 2, 4, 0x20808080);
    dev()->SetRenderTarget(0, screen.Get());
    EXPECT_TRUE(Near(Pixel(0, 0, rt.Get()), 0xFF808080, 1));
    EXPECT_TRUE(Near(Pixel(3, 0, rt.Get()), 0xFF112233, 0));
}

TEST_F(ResourceTest, AdaptersModesAndFormats) {
    EXPECT_GE(d3d_->GetAdapterCount(), 1u);
    const UINT modes = d3d_->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    ASSERT_GT(modes, 0u);
    D3DDISPLAYMODE m;
    // Modes are numbered from 0, so modes - 1 is the last valid index and modes itself is refused
    // below.
    ASSERT_EQ(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, modes - 1, &m), D3D_OK);
    EXPECT_GT(m.Width, 0u);
    EXPECT_EQ(d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, modes, &m), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev()->GetDisplayMode(0, &m), D3D_OK);
    EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                      D3DFMT_A8R8G8B8),
              D3D_OK);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT5), D3D_OK);
    // DXT5 can be sampled but not rendered to; the usage flag is what changes the answer.
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                      D3DFMT_DXT5),
              D3DERR_NOTAVAILABLE);
    // The number differs from D3D_SDK_VERSION, so no object is created.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
}

}  // namespace
