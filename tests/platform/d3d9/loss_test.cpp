// Device loss and Reset as Direct3D 9 has them.
#include "tests/platform/d3d9/device_fixture.h"

namespace {

// Takes a device through loss, refused resets, a successful Reset and drawing again, then checks
// resources whose device is gone and two devices used in turn. The first test is one sequence in
// which each step relies on the state left by the step before. Default-pool textures and
// back-buffer references must be released before Reset can succeed, while managed textures live
// through it. The test of two devices needs no fixture, as it creates its own.
TEST_F(DeviceTest, LostAndResetCycleWithADefaultPoolTarget) {
    auto managed = MakeTexture(1, 1, {0xFF00FF00});
    ComPtr<IDirect3DTexture9> target;
    ASSERT_EQ(dev()->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                   target.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    dev()->SetTexture(0, target.Get());
    EXPECT_EQ(dev()->TestCooperativeLevel(), D3D_OK);

    dev()->SimulateDeviceLoss();
    EXPECT_EQ(dev()->TestCooperativeLevel(), D3DERR_DEVICELOST);
    // The order matters: the first query after the loss reports DEVICELOST, and the next one
    // reports that the device is ready to be reset.
    EXPECT_EQ(dev()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(dev()->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);   // quietly does nothing

    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dev()->Reset(&pp), D3DERR_INVALIDCALL);   // the render target is still alive
    ::testing::internal::GetCapturedStderr();
    // A refused Reset leaves the device waiting, so the caller can release what it still holds and
    // try again.
    EXPECT_EQ(dev()->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

    // A reference to the back buffer also holds the reset up.
    target = nullptr;
    ComPtr<IDirect3DSurface9> back;
    ASSERT_EQ(dev()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf()), D3D_OK);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(dev()->Reset(&pp), D3DERR_INVALIDCALL);
    ::testing::internal::GetCapturedStderr();
    back = nullptr;

    // Stage 0 was never unbound by the test, so dropping the outside references was enough.
    ASSERT_EQ(dev()->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev()->TestCooperativeLevel(), D3D_OK);
    // Reset brings back the defaults.
    DWORD lighting = 0;
    dev()->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, DWORD(TRUE));
    // The defaults are back, so lighting and the depth test must be switched off again before the
    // quad is drawn.
    dev()->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev()->SetRenderState(D3DRS_ZENABLE, FALSE);

    // The re-created target is drawn into, and the managed texture kept its texel.
    ASSERT_EQ(dev()->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                   target.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    // Holds the back buffer while the texture is the target, so that it can be set again
    // afterwards.
    ComPtr<IDirect3DSurface9> screen, level;
    dev()->GetRenderTarget(0, screen.ReleaseAndGetAddressOf());
    target->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf());
    dev()->SetRenderTarget(0, level.Get());
    // Was filled before the loss and is not written again, so green can come only from contents
    // kept through Reset.
    dev()->SetTexture(0, managed.Get());
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    ASSERT_EQ(DrawScreenQuad(0, 0, 16, 16, 0xFFFFFFFF), D3D_OK);
    // The texture stops being the render target before its pixels are read.
    dev()->SetRenderTarget(0, screen.Get());
    EXPECT_TRUE(Near(Pixel(8, 8, level.Get()), 0xFF00FF00, 0));
    EXPECT_EQ(dev()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceTest, ResourcesOutliveTheirDevice) {
    auto managed = MakeTexture(1, 1, {0xFF00FF00});
    ComPtr<IDirect3DVertexBuffer9> vb;
    ASSERT_EQ(dev()->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, vb.ReleaseAndGetAddressOf(), nullptr), D3D_OK);
    // Drops the fixture's device reference while the buffer and the texture are still held.
    device_ = nullptr;
    void* p = nullptr;
    // With the device gone, locking must fail with an error code instead of reaching for it.
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
}

}  // namespace

namespace {

// One device per render unit: two devices drawing in turn each keep their own context and state.
TEST(TwoDevices, DrawInTurnWithoutDisturbingEachOther) {
    // Attach takes over the reference that Direct3DCreate9 returns, without adding another.
    auto d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
    ComPtr<IDirect3DDevice9> devices[2];
    for (auto& d : devices) {
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 16;
        pp.BackBufferHeight = 16;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, d.ReleaseAndGetAddressOf()), D3D_OK);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    }
    const D3DCOLOR colors[2] = {0xFFFF0000, 0xFF00FF00};
    // The second round returns to device 0 after device 1 has drawn, so a context or state left
    // over from the other device would show.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 2; ++i) {
            devices[i]->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            // Covers the half of the target below the diagonal from the top left to the bottom
            // right.
            const ScreenVertex v[3] = {{0, 16, 0.5f, 1, colors[i], 0, 0}, {0, 0, 0.5f, 1, colors[i], 0, 0},
                                       {16, 16, 0.5f, 1, colors[i], 0, 0}};
            devices[i]->SetFVF(kScreenFvf);
            ASSERT_EQ(devices[i]->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex)), D3D_OK);
        }
    // Read only after all the drawing, so damage done by a later draw on the other device is seen
    // too.
    for (int i = 0; i < 2; ++i) {
        ComPtr<IDirect3DSurface9> back;
        devices[i]->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf());
        std::vector<std::uint32_t> px;
        ASSERT_EQ(ReadSurfacePixels(back.Get(), &px, nullptr, nullptr), D3D_OK);
        // Index 12 * 16 + 2 is x 2, y 12, inside the triangle; the next check is at x 12, y 2,
        // outside it, and must keep the clear colour.
        EXPECT_TRUE(Near(px[12 * 16 + 2], colors[i], 0)) << i;
        EXPECT_TRUE(Near(px[2 * 16 + 12], 0xFF000000, 0)) << i;
    }
}

}  // namespace
