// A headless device (EGL surfaceless) with a 64 x 64 A8R8G8B8 back buffer and a depth buffer,
// and helpers that draw quads and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "support/colour.h"
#include "support/headless_device.h"

using test_support::Near;

// Gives each device test its own 64 x 64 device and reads results back as pixels. SetUp creates
// the device and turns lighting and the depth test off, so it must succeed before a helper goes
// through dev(). Drawing helpers submit ScreenVertex quads, and Pixel copies the target out.
struct ScreenVertex {   // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
// Has to describe ScreenVertex field by field: 16 bytes of position, 4 of colour, 8 of
// coordinates, a stride of 28.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct Rgba {
    int a, r, g, b;
};
inline Rgba Split(std::uint32_t c) { return {int(c >> 24), int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)}; }

class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kSize = 64;

    void SetUp() override {
        // A fatal failure returns here, before dev() is used on a device that was not created.
        ASSERT_TRUE(CreateHeadlessDevice(kSize, kSize, &d3d_, &device_, true));
        dev()->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev()->SetRenderState(D3DRS_ZENABLE, FALSE);
    }

    IDirect3DDevice9* dev() { return device_.Get(); }

    // Copies the whole surface on each call; without a surface it reads render target 0.
    std::uint32_t Pixel(int x, int y, IDirect3DSurface9* surface = nullptr) {
        ComPtr<IDirect3DSurface9> target = surface;
        if (!target) dev()->GetRenderTarget(0, target.ReleaseAndGetAddressOf());
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadSurfacePixels(target.Get(), &pixels, &w, &h), D3D_OK);
        // Bounds are checked against the surface read, which need not be kSize wide.
        if (x < 0 || y < 0 || UINT(x) >= w || UINT(y) >= h) return 0xDEADBEEF;
        return pixels[size_t(y) * w + size_t(x)];
    }

    // A quad of pre-transformed vertices in the corner order bottom-left, top-left, bottom-right, top-right.
    HRESULT DrawScreenQuad(float l, float t, float r, float b, D3DCOLOR color, float u0 = 0, float v0 = 0,
                           float u1 = 1, float v1 = 1) {
        const ScreenVertex v[4] = {{l, b, 0.5f, 1, color, u0, v1},
                                   {l, t, 0.5f, 1, color, u0, v0},
                                   {r, b, 0.5f, 1, color, u1, v1},
                                   {r, t, 0.5f, 1, color, u1, v0}};
        dev()->SetFVF(kScreenFvf);
        return dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
    }

    // A managed A8R8G8B8 texture filled with the given texels, row 0 at the top.
    ComPtr<IDirect3DTexture9> MakeTexture(UINT w, UINT h, const std::vector<std::uint32_t>& texels,
                                          D3DFORMAT format = D3DFMT_A8R8G8B8) {
        ComPtr<IDirect3DTexture9> t;
        EXPECT_EQ(dev()->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, t.ReleaseAndGetAddressOf(), nullptr),
                  D3D_OK);
        if (!t) return t;
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Copied row by row because Pitch may exceed w * 4. Four bytes per texel are assumed, so
        // format must be a 32-bit one.
        for (UINT y = 0; y < h; ++y)
            std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + size_t(y) * UINT(lr.Pitch), &texels[size_t(y) * w],
                        w * 4);
        EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        return t;
    }

    // Declared before device_, so the device is released first.
    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
};
