// A headless device (EGL surfaceless) for the tests that draw or read back.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/surface_io.h"

class HeadlessDevice : public ::testing::Test {
protected:
    void SetUp() override {
        d3d_ = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        ASSERT_TRUE(d3d_);
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        pp.Windowed = TRUE;
        ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, 0, &pp, device_.ReleaseAndGetAddressOf()),
                  D3D_OK);
    }

    // Level `level` of a texture as 0xAARRGGBB values.
    std::vector<std::uint32_t> ReadLevel(IDirect3DTexture9* texture, UINT level, UINT* w, UINT* h) {
        ComPtr<IDirect3DSurface9> s;
        EXPECT_EQ(texture->GetSurfaceLevel(level, s.ReleaseAndGetAddressOf()), D3D_OK);
        std::vector<std::uint32_t> px;
        D3DSURFACE_DESC desc;
        EXPECT_EQ(s->GetDesc(&desc), D3D_OK);
        if (desc.Format == D3DFMT_DXT1 || desc.Format == D3DFMT_DXT3 || desc.Format == D3DFMT_DXT5) {
            // The device reads back uncompressed formats only; blocks are decoded from the lock.
            ImageBuffer image;
            EXPECT_EQ(ReadSurfaceImage(s.Get(), &image), D3D_OK);
            *w = image.width;
            *h = image.height;
            return std::vector<std::uint32_t>(image.pixels.begin(), image.pixels.end());
        }
        EXPECT_EQ(ReadSurfacePixels(s.Get(), &px, w, h), D3D_OK);
        return px;
    }

    // Draws the texture over the 64 x 64 back buffer, cleared grey first, with texture
    // coordinates from (0, 0) to (u, v) and the stage's texels as they are (point-sampled by
    // default); lets the stage go and returns the back buffer's pixels.
    std::vector<std::uint32_t> DrawTexture(IDirect3DTexture9* texture, float u = 1, float v = 1) {
        struct Vertex { float x, y, z, rhw, tu, tv; };
        const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0}, {63.5f, -0.5f, 0, 1, u, 0},
                                {-0.5f, 63.5f, 0, 1, 0, v}, {63.5f, 63.5f, 0, 1, u, v}};
        device_->SetTexture(0, texture);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
        device_->BeginScene();
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
        device_->EndScene();
        device_->SetTexture(0, nullptr);
        ComPtr<IDirect3DSurface9> back;
        EXPECT_EQ(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf()), D3D_OK);
        std::vector<std::uint32_t> px;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadSurfacePixels(back.Get(), &px, &w, &h), D3D_OK);
        return px;
    }

    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
};
