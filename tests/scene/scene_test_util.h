// Shared pieces of the scene runtime's tests: stored forms of records and links,
// small pictures, a reader over bytes, and a headless device made current.
#pragma once

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/stream/io_context.h"
#include "platform/d3d9/d3d9.h"
#include "scene/registry/current_device.h"
#include "support/byte_builder.h"
#include "support/colour.h"
#include "support/stream_fixture.h"

namespace scene_test {

using test_support::Near;

// An embedded-file record: id, library, size, bytes, name.
inline ByteBuilder& Record(ByteBuilder& b, std::uint32_t id, const std::string& library,
                           const std::vector<std::uint8_t>& bytes, const std::string& name) {
    // The size is taken from the bytes themselves, so the count and the data that follows cannot
    // disagree.
    b.u32(id).wstr(library).u32(static_cast<std::uint32_t>(bytes.size()));
    // An empty file still has its size field of 0, followed directly by the name.
    if (!bytes.empty()) b.raw(bytes.data(), bytes.size());
    return b.wstr(name);
}

// A solid picture of w x h as PNG bytes.
inline std::vector<std::uint8_t> Png(int w, int h, std::uint32_t argb) {
    // The PNG writer wants the bytes of each pixel in the order red, green, blue, alpha:
    // 0xFF102030 becomes 10 20 30 FF.
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < w * h; ++i) {
        rgba.push_back(std::uint8_t(argb >> 16));
        rgba.push_back(std::uint8_t(argb >> 8));
        rgba.push_back(std::uint8_t(argb));
        rgba.push_back(std::uint8_t(argb >> 24));
    }
    std::vector<std::uint8_t> out;
    // The writer hands its output to the callback, which appends it to the vector passed as
    // context, so the result is complete however many pieces it comes in. Rows are w * 4 bytes
    // apart, without padding.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(context);
            v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &out, w, h, 4, rgba.data(), w * 4);
    return out;
}

using test_support::Reader;

inline std::string FixtureDll(const char* name) { return std::string(SCENE_FIXTURE_DIR) + "/" + name; }

// A headless device with a back buffer of the given size, made the current device.
class SceneDeviceTest : public ::testing::Test {
protected:
    // SetUp asks for the size through these virtual methods, so a derived test changes it by
    // overriding them.
    virtual UINT BackBufferWidth() const { return 64; }
    virtual UINT BackBufferHeight() const { return 64; }

    void SetUp() override {
        // Direct3DCreate9 returns a reference that the caller owns. Attach takes it over without
        // adding another, so the object is freed with the pointer.
        d3d_ = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        ASSERT_TRUE(d3d_);
        params_.BackBufferWidth = BackBufferWidth();
        params_.BackBufferHeight = BackBufferHeight();
        params_.BackBufferFormat = D3DFMT_A8R8G8B8;
        ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                     &params_, device_.ReleaseAndGetAddressOf()),
                  D3D_OK)
            << "no headless OpenGL 3.3 core device (EGL surfaceless)";
        // Reached only when the device was created, since the assertions above leave the function.
        SetCurrentDevice(device_.Get());
    }
    // Clears the current device while device_ still holds it; the members release their references
    // afterwards, when the fixture is destroyed.
    void TearDown() override { SetCurrentDevice(nullptr); }

    IDirect3DDevice9* dev() { return device_.Get(); }

    std::uint32_t Pixel(int x, int y) {
        ComPtr<IDirect3DSurface9> target;
        // GetRenderTarget adds a reference to the surface, which the ComPtr gives back at the end
        // of the method.
        dev()->GetRenderTarget(0, target.ReleaseAndGetAddressOf());
        return SurfacePixel(target.Get(), x, y);
    }
    std::uint32_t TexturePixel(IDirect3DTexture9* texture, int x, int y) {
        ComPtr<IDirect3DSurface9> level;
        texture->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf());
        return SurfacePixel(level.Get(), x, y);
    }
    // Reads the whole surface for one pixel and finds it by the width read back, so surfaces of
    // any size work.
    std::uint32_t SurfacePixel(IDirect3DSurface9* surface, int x, int y) {
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadSurfacePixels(surface, &pixels, &w, &h), D3D_OK);
        // A coordinate outside the surface gives a marker value instead of an access past the
        // vector. The size starts at 0, so if the read does not set it, every coordinate ends here
        // too.
        if (x < 0 || y < 0 || UINT(x) >= w || UINT(y) >= h) return 0xDEADBEEF;
        return pixels[size_t(y) * w + size_t(x)];
    }

    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
    D3DPRESENT_PARAMETERS params_;
};

}  // namespace scene_test
