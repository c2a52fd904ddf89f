// A headless device made current with a render context, for the runtime's pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"
#include "support/colour.h"
#include "support/headless_device.h"

namespace runtime_test {

using test_support::Near;

// SetUp makes the device and the context current for the code under test, and TearDown clears
// both. The slots refer to members of this fixture, so they have to be cleared while the members
// still exist. A derived SetUp must call this one first.
class DeviceTest : public ::testing::Test {
protected:
    static constexpr UINT kSize = 128;

    void SetUp() override {
        // A failed assertion returns only from this function, so a derived SetUp has to check
        // HasFatalFailure before it uses the device.
        ASSERT_TRUE(CreateHeadlessDevice(kSize, kSize, &d3d_, &device_, false, &params_));
        SetCurrentDevice(device_.Get());
        context_.screenView = &screenView_;
        RenderContextSlot::Set(&context_);
    }
    void TearDown() override {
        RenderContextSlot::Set(nullptr);
        SetCurrentDevice(nullptr);
    }

    IDirect3DDevice9* dev() { return device_.Get(); }

    // Reads whatever is bound as render target 0 at the time of the call, as rows from the top
    // joined into one vector.
    std::vector<std::uint32_t> Frame() {
        ComPtr<IDirect3DSurface9> target;
        dev()->GetRenderTarget(0, target.ReleaseAndGetAddressOf());
        return SurfacePixels(target.Get());
    }
    // Both coordinates must lie in 0 to 127, and the bound target must be kSize wide: (64, 10) is
    // entry 10 * 128 + 64 = 1344. Each call reads the whole frame back, so loops over many pixels
    // should keep one Frame().
    std::uint32_t Pixel(int x, int y) { return Frame()[size_t(y) * kSize + size_t(x)]; }
    std::vector<std::uint32_t> SurfacePixels(IDirect3DSurface9* surface) {
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadSurfacePixels(surface, &pixels, &w, &h), D3D_OK);
        return pixels;
    }
    std::uint32_t TexturePixel(IDirect3DTexture9* texture, int x, int y) {
        ComPtr<IDirect3DSurface9> level;
        texture->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf());
        // A texture need not be kSize wide, so the row length comes from its own description.
        D3DSURFACE_DESC desc{};
        level->GetDesc(&desc);
        return SurfacePixels(level.Get())[size_t(y) * desc.Width + size_t(x)];
    }

    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
    D3DPRESENT_PARAMETERS params_;
    RenderContext context_;
    ScreenView screenView_;
};

// For 0x00804020 a shift of 8 gives 0x40, which is 64.
inline int Channel(std::uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
inline int Brightness(std::uint32_t c) { return Channel(c, 16) + Channel(c, 8) + Channel(c, 0); }
// The limit is on the sum of three channels: 2 in each still counts as black, while 7 in a single
// one does not.
inline bool IsBlack(std::uint32_t c) { return Brightness(c) <= 6; }

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<BYTE> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace runtime_test
