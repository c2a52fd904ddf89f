// Large managed pictures let their GL storage go while unused and come back with the same
// texels: decoded again when drawn, or decoded ahead on another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/d3d9/texture_residency.h"
#include "platform/d3dx/d3dx_texture.h"
#include "platform/d3dx/image_decode.h"
#include "tests/platform/d3dx/headless_device.h"
#include "tests/platform/d3dx/jpeg_bytes.h"

namespace {

using namespace picture_bytes;
using namespace std::chrono_literals;

constexpr int kSide = 512;   // 1 MiB of texels: the smallest size that may let its storage go

std::uint32_t Pattern(int x, int y, int seed) {
    return std::uint32_t(((x + seed * 40) & 0xFF) << 16 | ((y * 3 + seed) & 0xFF) << 8 | ((x ^ y) & 0xFF));
}

Bytes JpegPicture(int seed) {
    return WriteJpeg(kSide, kSide, 3, JCS_RGB, [seed](JDIMENSION y, std::vector<JSAMPLE>& row) {
        for (int x = 0; x < kSide; ++x) {
            const std::uint32_t c = Pattern(x, int(y), seed);
            row[std::size_t(x) * 3] = JSAMPLE(c >> 16);
            row[std::size_t(x) * 3 + 1] = JSAMPLE(c >> 8);
            row[std::size_t(x) * 3 + 2] = JSAMPLE(c);
        }
    });
}

Bytes BmpPicture(int seed) {
    return Bmp24(kSide, kSide, [seed](int x, int y) { return Pattern(x, y, seed); });
}

class TextureResidencyTest : public HeadlessDevice {
protected:
    void SetUp() override {
        HeadlessDevice::SetUp();
        // Room for one picture; a picture not drawn in this frame is idle.
        SetTextureResidencyLimits(device_.Get(), std::size_t(3) << 19, 0ms);
    }

    ComPtr<IDirect3DTexture9> Load(const Bytes& b) {
        ComPtr<IDirect3DTexture9> tex;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_.Get(), b.data(), UINT(b.size()), D3DX_DEFAULT_NONPOW2,
                                                      D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                      D3DX_DEFAULT, D3DX_FILTER_NONE, 0, nullptr, nullptr,
                                                      tex.ReleaseAndGetAddressOf()),
                  D3D_OK);
        return tex;
    }

    std::vector<std::uint32_t> Texels(IDirect3DTexture9* tex) {
        UINT w = 0, h = 0;
        return ReadLevel(tex, 0, &w, &h);
    }

    static std::vector<std::uint32_t> Decoded(const Bytes& b) {
        DecodedPicture pic;
        EXPECT_TRUE(DecodePicture(b.data(), b.size(), &pic));
        return std::vector<std::uint32_t>(pic.levels[0].pixels.begin(), pic.levels[0].pixels.end());
    }

    // Draws the texture over the 64 x 64 back buffer (texel (8x, 8y) at pixel (x, y)) and
    // presents; returns the drawn pixels.
    std::vector<std::uint32_t> DrawAndPresent(IDirect3DTexture9* tex) {
        std::vector<std::uint32_t> px = DrawTexture(tex);
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        return px;
    }

    // The drawn pixels that show texels of `texels` (a 512 x 512 level), point-sampled.
    static int Mismatches(const std::vector<std::uint32_t>& drawn, const std::vector<std::uint32_t>& texels) {
        int wrong = 0;
        for (int y = 0; y < 64; y += 9)
            for (int x = 0; x < 64; x += 7)
                wrong += (drawn[std::size_t(y) * 64 + x] & 0xFFFFFF) !=
                         (texels[std::size_t(y * 8 + 4) * kSide + std::size_t(x * 8 + 4)] & 0xFFFFFF);
        return wrong;
    }
};

// Over budget, the picture loaded last and never drawn lets its storage go; asked for again
// (a read-back here), it comes back with the texels of a whole decode. JPEGs are first loaded
// strip by strip and refilled from the whole decode, so both paths must give the same texels.
TEST_F(TextureResidencyTest, AnIdlePictureLetsItsStorageGoAndComesBackTexelForTexel) {
    struct Case {
        const char* what;
        Bytes first, second;
    };
    const Case cases[] = {{"JPEG", JpegPicture(1), JpegPicture(2)}, {"BMP", BmpPicture(1), BmpPicture(2)}};
    for (const Case& c : cases) {
        auto first = Load(c.first);
        auto second = Load(c.second);
        EXPECT_TRUE(TextureIsResident(first.Get())) << c.what;
        EXPECT_FALSE(TextureIsResident(second.Get())) << c.what;
        EXPECT_EQ(Texels(second.Get()), Decoded(c.second)) << c.what;
        EXPECT_TRUE(TextureIsResident(second.Get())) << c.what;
        EXPECT_EQ(Texels(first.Get()), Decoded(c.first)) << c.what;
    }
}

// A show of three pictures with room for one: after each frame the picture drawn longest ago
// (or the first never drawn) is decoded ahead, and every frame draws its own picture.
TEST_F(TextureResidencyTest, AShowDrawsEachPictureAsDecodedAheadOrAgain) {
    const Bytes files[3] = {JpegPicture(3), JpegPicture(4), BmpPicture(5)};
    std::vector<std::uint32_t> texels[3];
    ComPtr<IDirect3DTexture9> tex[3];
    for (int i = 0; i < 3; ++i) {
        texels[i] = Decoded(files[i]);
        tex[i] = Load(files[i]);
    }
    for (int frame = 0; frame < 7; ++frame) {
        const int i = frame % 3;
        EXPECT_EQ(Mismatches(DrawAndPresent(tex[i].Get()), texels[i]), 0) << "frame " << frame;
        // The drawn picture is idle at once here, and makes room for the next one.
        EXPECT_FALSE(TextureIsResident(tex[i].Get())) << "frame " << frame;
        EXPECT_TRUE(TextureIsDecodedAhead(tex[(i + 1) % 3].Get())) << "frame " << frame;
    }
}

// Pictures larger than the budget still have the next one decoded ahead beside the one drawn,
// but not a third while two are drawn (a fade).
TEST_F(TextureResidencyTest, DecodingAheadLeavesRoomForTwoPictures) {
    SetTextureResidencyLimits(device_.Get(), 0, 1h);
    ComPtr<IDirect3DTexture9> tex[3];
    for (int i = 0; i < 3; ++i) tex[i] = Load(JpegPicture(20 + i));
    DrawAndPresent(tex[0].Get());
    EXPECT_TRUE(TextureIsDecodedAhead(tex[1].Get()));

    // As in a fade, two are in use (drawn within the idle time): no third is decoded.
    auto later = Load(JpegPicture(23));
    DrawAndPresent(tex[1].Get());
    ASSERT_TRUE(TextureIsResident(tex[0].Get()));
    ASSERT_TRUE(TextureIsResident(tex[1].Get()));
    EXPECT_FALSE(TextureIsDecodedAhead(tex[2].Get()));
    EXPECT_FALSE(TextureIsDecodedAhead(later.Get()));

    // Once the first has been idle long enough to go, the next one is decoded ahead.
    SetTextureResidencyLimits(device_.Get(), 0, 0ms);
    DrawAndPresent(tex[1].Get());
    EXPECT_FALSE(TextureIsResident(tex[0].Get()));
    EXPECT_TRUE(TextureIsDecodedAhead(tex[2].Get()));
}

// What the device must not let go: a picture a stage holds, one drawn within the idle time,
// and one whose texels were changed after loading (they are no longer the file's).
TEST_F(TextureResidencyTest, HeldRecentOrChangedPicturesKeepTheirStorage) {
    SetTextureResidencyLimits(device_.Get(), 0, 0ms);
    auto held = Load(BmpPicture(6));
    auto changed = Load(BmpPicture(7));
    auto recent = Load(BmpPicture(8));
    ASSERT_FALSE(TextureIsResident(held.Get()));   // never drawn: nothing keeps them
    D3DLOCKED_RECT lr;
    ASSERT_EQ(changed->LockRect(0, &lr, nullptr, 0), D3D_OK);
    static_cast<std::uint32_t*>(lr.pBits)[0] = 0xFF123456u;
    ASSERT_EQ(changed->UnlockRect(0), D3D_OK);

    SetTextureResidencyLimits(device_.Get(), 0, 1h);
    DrawAndPresent(held.Get());
    DrawAndPresent(recent.Get());
    EXPECT_TRUE(TextureIsResident(held.Get()));
    EXPECT_TRUE(TextureIsResident(recent.Get()));

    device_->SetTexture(1, held.Get());
    SetTextureResidencyLimits(device_.Get(), 0, 0ms);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(TextureIsResident(held.Get()));
    EXPECT_FALSE(TextureIsResident(recent.Get()));
    EXPECT_TRUE(TextureIsResident(changed.Get()));
    EXPECT_EQ(Texels(changed.Get())[0], 0xFF123456u);
    device_->SetTexture(1, nullptr);
}

// A picture a caller has locked keeps its storage, and the next idle one goes in its place.
TEST_F(TextureResidencyTest, ALockedPictureStaysAndAnotherGoesInstead) {
    auto locked = Load(BmpPicture(30));
    auto other = Load(BmpPicture(31));
    DrawAndPresent(locked.Get());
    D3DLOCKED_RECT lr;
    ASSERT_EQ(locked->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    DrawAndPresent(other.Get());
    EXPECT_TRUE(TextureIsResident(locked.Get()));
    EXPECT_FALSE(TextureIsResident(other.Get()));
    EXPECT_EQ(static_cast<const std::uint32_t*>(lr.pBits)[1] & 0xFFFFFF, Pattern(1, 0, 30));
    ASSERT_EQ(locked->UnlockRect(0), D3D_OK);
}

// Small pictures, and textures that are not managed, are never let go.
TEST_F(TextureResidencyTest, SmallOrUnmanagedTexturesStay) {
    SetTextureResidencyLimits(device_.Get(), 0, 0ms);
    auto small = [&] {
        const Bytes b = Bmp24(256, 256, [](int x, int y) { return Pattern(x, y, 9); });
        return Load(b);
    }();
    ComPtr<IDirect3DTexture9> unmanaged;
    const Bytes b = BmpPicture(10);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_.Get(), b.data(), UINT(b.size()), D3DX_DEFAULT_NONPOW2,
                                                  D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                                  D3DX_DEFAULT, D3DX_FILTER_NONE, 0, nullptr, nullptr,
                                                  unmanaged.ReleaseAndGetAddressOf()),
              D3D_OK);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(TextureIsResident(small.Get()));
    EXPECT_TRUE(TextureIsResident(unmanaged.Get()));
}

// A device that goes away first leaves its let-go and decoding-ahead pictures harmless.
TEST_F(TextureResidencyTest, PicturesOutliveTheirDevice) {
    auto first = Load(JpegPicture(11));
    auto second = Load(JpegPicture(12));
    DrawAndPresent(first.Get());   // `second` is now decoding ahead
    ASSERT_FALSE(TextureIsResident(second.Get()));
    device_ = nullptr;
    D3DSURFACE_DESC desc;
    EXPECT_EQ(second->GetLevelDesc(0, &desc), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_NE(second->LockRect(0, &lr, nullptr, 0), D3D_OK);
}

// A refill writes every level as the first load did: mip chains, pictures stretched to powers
// of two, colour keys and stored DDS levels, from a decode ahead and from the file's bytes.
TEST_F(TextureResidencyTest, RefillsGiveTheFirstLoadsTexelsAtEveryLevel) {
    Bytes dds = DdsHeader(512, 512, 10, DdsArgb32());
    for (UINT s = 512, level = 0; level < 10; s >>= 1, ++level)
        for (UINT y = 0; y < s; ++y)
            for (UINT x = 0; x < s; ++x) Put32(dds, Pattern(int(x), int(y), int(level)) | 0x80000000u);
    struct Case {
        const char* what;
        Bytes file;
        UINT side, levels;
        D3DCOLOR colorKey;
    };
    const Case cases[] = {
        {"BMP stretched, keyed, mip chain",
         Bmp24(600, 500, [](int x, int y) { return (x / 7 + y / 5) % 3 ? Pattern(x, y, 30) : 0x00FF00u; }),
         D3DX_DEFAULT, D3DX_DEFAULT, 0xFF00FF00u},
        {"JPEG mip chain", JpegPicture(31), D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT, 0},
        {"DDS stored levels", dds, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT, 0},
    };
    for (const Case& c : cases) {
        SetTextureResidencyLimits(device_.Get(), std::size_t(1) << 30, 1h);
        ComPtr<IDirect3DTexture9> tex;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_.Get(), c.file.data(), UINT(c.file.size()), c.side,
                                                      c.side, c.levels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                      D3DX_FILTER_LINEAR, D3DX_FILTER_BOX, c.colorKey, nullptr,
                                                      nullptr, tex.ReleaseAndGetAddressOf()),
                  D3D_OK)
            << c.what;
        ASSERT_GT(tex->GetLevelCount(), 1u) << c.what;
        auto levels = [&] {
            std::vector<std::vector<std::uint32_t>> all;
            for (UINT l = 0; l < tex->GetLevelCount(); ++l) {
                UINT w = 0, h = 0;
                all.push_back(ReadLevel(tex.Get(), l, &w, &h));
            }
            return all;
        };
        const auto first = levels();
        ASSERT_TRUE(TextureIsResident(tex.Get())) << c.what;

        // Let go after a present, and decoded ahead of the next use.
        SetTextureResidencyLimits(device_.Get(), 0, 0ms);
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        ASSERT_FALSE(TextureIsResident(tex.Get())) << c.what;
        ASSERT_TRUE(TextureIsDecodedAhead(tex.Get())) << c.what;
        EXPECT_TRUE(levels() == first) << c.what << ", decoded ahead";

        // Let go as another picture loads: decoded again from the file's bytes.
        auto other = Load(BmpPicture(32));
        ASSERT_FALSE(TextureIsResident(tex.Get())) << c.what;
        ASSERT_FALSE(TextureIsDecodedAhead(tex.Get())) << c.what;
        EXPECT_TRUE(levels() == first) << c.what << ", decoded again";
    }
}

// The idle time counts from the draw, not from the start of its frame: a long frame (one that
// loads or decodes pictures) must not let go of what it has just drawn, or each such frame
// would decode its pictures again.
TEST_F(TextureResidencyTest, APictureDrawnLateInALongFrameIsInUse) {
    SetTextureResidencyLimits(device_.Get(), 0, 300ms);
    auto tex = Load(BmpPicture(50));
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    std::this_thread::sleep_for(400ms);
    DrawAndPresent(tex.Get());
    EXPECT_TRUE(TextureIsResident(tex.Get()));
}

// A picture's level set as the render target keeps its storage: the device's framebuffer may
// hold it already (here after a clear of nothing), and drawing then goes into that storage.
TEST_F(TextureResidencyTest, APictureThatIsTheRenderTargetKeepsItsStorage) {
    SetTextureResidencyLimits(device_.Get(), 0, 0ms);
    auto tex = Load(BmpPicture(51));
    ComPtr<IDirect3DSurface9> level, back;
    ASSERT_EQ(tex->GetSurfaceLevel(0, level.ReleaseAndGetAddressOf()), D3D_OK);
    ASSERT_EQ(device_->GetRenderTarget(0, back.ReleaseAndGetAddressOf()), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(0, level.Get()), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, 0, 0, 1.0f, 0), D3D_OK);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(TextureIsResident(tex.Get()));
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    device_->SetRenderTarget(0, back.Get());
    const auto texels = Texels(tex.Get());
    EXPECT_EQ(texels[0], 0xFFFF0000u);
    EXPECT_EQ(texels[std::size_t(kSide) * kSide - 1], 0xFFFF0000u);
}

}  // namespace
