/*
 * Runs the D3DX texture functions on the fixture's Direct3D 9 device and checks the textures they
 * make. Pictures built in memory, or read from a fixture or temporary file, are loaded with chosen
 * sizes, filters, mip counts and formats; then the level descriptions and the texels read back are
 * compared with the source picture. Further tests draw with a loaded texture, copy between
 * surfaces, filter mip levels and derive a normal map. Expected colours come from which quadrant
 * of the source a texel maps back to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/d3dx/d3dx_texture.h"
#include "platform/d3dx/image_decode.h"
#include "platform/d3dx/pixel_convert.h"
#include "platform/win/wide_string.h"
#include "tests/platform/d3dx/headless_device.h"
#include "tests/platform/d3dx/picture_bytes.h"

namespace {

using namespace picture_bytes;

// 300 x 200: red, green / blue, white quadrants.
std::uint32_t Quad300(int x, int y) {
    // The index adds 2 for the lower half and 1 for the right half, so (149, 99) is the last red
    // pixel on the diagonal and (150, 100) the first white one. Alpha is left at zero.
    static const std::uint32_t c[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    return c[(y >= 100 ? 2 : 0) + (x >= 150 ? 1 : 0)];
}

class D3dxTexture : public HeadlessDevice {
protected:
    // Loads with default sizes, which round up to powers of two, 300 x 200 becoming 512 x 256. The
    // mip filter is fixed to none, so tests that look at lower levels made by filtering call D3DX
    // themselves. A result other than want is recorded, and the pointer is returned in either
    // case; callers assert on it before use.
    ComPtr<IDirect3DTexture9> Load(const Bytes& b, DWORD filter, UINT mips, D3DFORMAT format, D3DXIMAGE_INFO* info,
                                   HRESULT want = D3D_OK) {
        ComPtr<IDirect3DTexture9> tex;
        EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_.Get(), b.data(), UINT(b.size()), D3DX_DEFAULT,
                                                      D3DX_DEFAULT, mips, 0, format, D3DPOOL_MANAGED, filter,
                                                      D3DX_FILTER_NONE, 0, info, nullptr, tex.ReleaseAndGetAddressOf()),
                  want);
        return tex;
    }
};

TEST_F(D3dxTexture, TriangleFilterStretchesOverPowerOfTwoTexture) {
    D3DXIMAGE_INFO info;
    auto tex = Load(Bmp24(300, 200, Quad300), D3DX_FILTER_TRIANGLE, 1, D3DFMT_UNKNOWN, &info);
    ASSERT_TRUE(tex);
    EXPECT_EQ(info.Width, 300u);
    EXPECT_EQ(info.Height, 200u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 256u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(tex->GetLevelCount(), 1u);
    UINT w = 0, h = 0;
    auto px = ReadLevel(tex.Get(), 0, &w, &h);
    ASSERT_EQ(px.size(), std::size_t(512 * 256));
    // Masks out the top byte, because the X8 format gives alpha no meaning. It takes w by
    // reference, so ReadLevel must have filled it in first.
    auto at = [&](int x, int y) { return px[std::size_t(y) * w + x] & 0xFFFFFF; };
    EXPECT_EQ(at(10, 10), 0xFF0000u);
    EXPECT_EQ(at(500, 10), 0x00FF00u);
    EXPECT_EQ(at(10, 250), 0x0000FFu);
    EXPECT_EQ(at(511, 255), 0xFFFFFFu);
    // (240, 120) maps back to about (140, 93) in the picture, still red. Placed without
    // stretching, the same texel would be past 150 and 100 and read white.
    EXPECT_EQ(at(240, 120), 0xFF0000u);   // the picture covers the whole texture
    EXPECT_EQ(at(272, 136), 0xFFFFFFu);
}

// A picture of the texture's own size goes in as it is: every texel reads back as the
// picture's, with alpha where the format keeps it and opaque where it does not.
TEST_F(D3dxTexture, PictureOfTheTexturesOwnSizeReadsBackTexelForTexel) {
    // Alpha changes with x and y, and the low six bits of x are mixed into blue, so a shifted or
    // repeated texel shows up. At (10, 5): alpha 70 + 15 = 0x55, red, and 0x0A in blue, which
    // gives 0x55FF000A.
    auto argb = [](int x, int y) { return std::uint32_t((x * 7 + y * 3) & 0xFF) << 24 | Quad300(x, y) | (x & 0x3F); };
    struct Case {
        const char* what;
        Bytes bytes;
        D3DFORMAT asked, made;
        std::uint32_t alphaMask;   // alpha as the picture has it (kept) or forced opaque
    };
    const Case cases[] = {
        {"24-bit BMP", Bmp24(300, 200, [&](int x, int y) { return argb(x, y) & 0xFFFFFF; }), D3DFMT_UNKNOWN,
         D3DFMT_X8R8G8B8, 0},
        {"32-bit TGA", Tga32(300, 200, true, argb), D3DFMT_UNKNOWN, D3DFMT_A8R8G8B8, 0xFF000000u},
        {"32-bit TGA into a format without alpha", Tga32(300, 200, true, argb), D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 0},
    };
    for (const Case& c : cases) {
        ComPtr<IDirect3DTexture9> tex;
        // The NONPOW2 defaults keep 300 x 200 as it is. With plain D3DX_DEFAULT the size would
        // round up and the picture would be stretched, so texels could not be compared one to one.
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_.Get(), c.bytes.data(), UINT(c.bytes.size()),
                                                      D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0, c.asked,
                                                      D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_FILTER_NONE, 0,
                                                      nullptr, nullptr, tex.ReleaseAndGetAddressOf()),
                  D3D_OK)
            << c.what;
        D3DSURFACE_DESC desc;
        ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.made) << c.what;
        UINT w = 0, h = 0;
        auto px = ReadLevel(tex.Get(), 0, &w, &h);
        ASSERT_EQ(w, 300u) << c.what;
        ASSERT_EQ(h, 200u) << c.what;
        int wrong = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                // With a zero mask the picture's alpha is cut off and 0xFF put in its place; with
                // 0xFF000000 the pixel is expected unchanged.
                const std::uint32_t want = (argb(x, y) & (0xFFFFFFu | c.alphaMask)) | (c.alphaMask ? 0 : 0xFF000000u);
                // The counter goes up for each mismatch, but only the first three are printed, so
                // a broken conversion does not flood the log with up to 60,000 lines.
                if (px[std::size_t(y) * w + x] != want && wrong++ < 3)
                    ADD_FAILURE() << c.what << " at " << x << "," << y << ": " << std::hex << px[std::size_t(y) * w + x];
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

// A JPEG of its texture's size goes in strip by strip: the texels are the whole decode's,
// and a JPEG cut short is an error that leaves no texture.
TEST_F(D3dxTexture, JpegOfTheTexturesOwnSizeGoesInStripByStrip) {
    const Bytes jpeg = ReadFixture("shaded_40x200.jpg");
    DecodedPicture whole;
    // The whole decode is the reference that the texels are compared with further down.
    ASSERT_TRUE(DecodePicture(jpeg.data(), jpeg.size(), &whole));
    auto load = [&](const Bytes& b, ComPtr<IDirect3DTexture9>* tex, D3DXIMAGE_INFO* info) {
        return D3DXCreateTextureFromFileInMemoryEx(device_.Get(), b.data(), UINT(b.size()), D3DX_DEFAULT_NONPOW2,
                                                   D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                   D3DX_DEFAULT, D3DX_FILTER_NONE, 0, info, nullptr,
                                                   tex->ReleaseAndGetAddressOf());
    };
    ComPtr<IDirect3DTexture9> tex;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(load(jpeg, &tex, &info), D3D_OK);
    EXPECT_EQ(info.Width, 40u);
    EXPECT_EQ(info.Height, 200u);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    UINT w = 0, h = 0;
    auto px = ReadLevel(tex.Get(), 0, &w, &h);
    ASSERT_EQ(w, 40u);
    ASSERT_EQ(h, 200u);
    // Given both ends of both ranges, std::equal also fails when the lengths differ.
    EXPECT_TRUE(std::equal(px.begin(), px.end(), whole.levels[0].pixels.begin(), whole.levels[0].pixels.end()));

    const Bytes cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() * 3 / 4));
    // tex still holds the texture from the good load. ReleaseAndGetAddressOf lets go of it before
    // the call, so the check below shows that the failed load itself left nothing behind.
    EXPECT_EQ(load(cut, &tex, &info), D3DXERR_INVALIDDATA);
    EXPECT_FALSE(tex);
}

TEST_F(D3dxTexture, NoneFilterPlacesPictureTopLeft) {
    D3DXIMAGE_INFO info;
    auto tex = Load(Bmp24(300, 200, Quad300), D3DX_FILTER_NONE, 1, D3DFMT_UNKNOWN, &info);
    ASSERT_TRUE(tex);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
    ASSERT_EQ(desc.Width, 512u);
    ASSERT_EQ(desc.Height, 256u);
    // What the frame sets compute from the picture and texture sizes.
    EXPECT_FLOAT_EQ(float(info.Width) / float(desc.Width), 300.0f / 512.0f);
    EXPECT_FLOAT_EQ(float(info.Height) / float(desc.Height), 200.0f / 256.0f);
    UINT w = 0, h = 0;
    auto px = ReadLevel(tex.Get(), 0, &w, &h);
    auto at = [&](int x, int y) { return px[std::size_t(y) * w + x]; };
    // The points sit on both sides of the quadrant edges and at the picture's far corner, where a
    // shift by one texel changes the colour.
    for (auto [x, y] : {std::pair{0, 0}, {149, 99}, {150, 0}, {299, 199}, {0, 199}})
        EXPECT_EQ(at(x, y) & 0xFFFFFF, Quad300(x, y)) << x << "," << y;
    // The first column to the right of the picture and the first row below it are black, not
    // stretched or repeated picture.
    EXPECT_EQ(at(300, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(at(0, 200) & 0xFFFFFF, 0u);
}

TEST_F(D3dxTexture, PlacedPictureDrawsWithItsUvScales) {
    // The way the player draws a picture loaded with the none filter: texture
    // coordinates up to (300/512, 200/256) show exactly the picture.
    D3DXIMAGE_INFO info;
    auto tex = Load(Bmp24(300, 200, Quad300), D3DX_FILTER_NONE, 1, D3DFMT_UNKNOWN, &info);
    ASSERT_TRUE(tex);
    // 300 / 512 is about 0.586 and 200 / 256 is 0.781.
    const float u = float(info.Width) / 512.0f, v = float(info.Height) / 256.0f;
    const std::vector<std::uint32_t> px = DrawTexture(tex.Get(), u, v);
    const UINT w = 64;
    // The drawn image is 64 pixels wide and shows the picture's 300 x 200 across its full extent:
    // pixel 8 falls near x = 37, left of the edge at 150, and pixel 56 near x = 262, right of it.
    EXPECT_EQ(px[8 * w + 8] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(px[8 * w + 56] & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(px[56 * w + 8] & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(px[63 * w + 63] & 0xFFFFFF, 0xFFFFFFu);   // the picture's last texel, not the black beyond it
}

TEST_F(D3dxTexture, FullMipChainIsFiltered) {
    auto tex = Load(Bmp24(300, 200, Quad300), D3DX_FILTER_TRIANGLE, D3DX_DEFAULT, D3DFMT_UNKNOWN, nullptr);
    ASSERT_TRUE(tex);
    // Nine halvings take 512 down to 1, and level 0 makes ten.
    EXPECT_EQ(tex->GetLevelCount(), 10u);   // 512 x 256 down to 1 x 1
    ComPtr<IDirect3DTexture9> tex2;
    const Bytes bmp = Bmp24(300, 200, Quad300);
    // Load leaves the lower levels unfiltered, so a second texture is made with the default mip
    // filter to check their contents.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_.Get(), bmp.data(), UINT(bmp.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr,
                                                  tex2.ReleaseAndGetAddressOf()),
              D3D_OK);
    UINT w = 0, h = 0;
    auto last = ReadLevel(tex2.Get(), tex2->GetLevelCount() - 1, &w, &h);
    // The last level is 1 x 1, the end of a chain in which each level is averaged from the one
    // above.
    ASSERT_EQ(last.size(), 1u);
    // The mean of the four quadrants: (255 + 255) / 4 for red, green and blue alike.
    for (int s : {0, 8, 16}) EXPECT_NEAR(int((last[0] >> s) & 0xFF), 128, 2);
}

TEST_F(D3dxTexture, DdsKeepsItsFormatAndLevels) {
    Bytes dds = DdsHeader(8, 8, 4, DdsFourCC("DXT1"));
    const std::uint8_t red[8] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const std::uint8_t blue[8] = {0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    // An 8 x 8 level is four DXT1 blocks; 4 x 4, 2 x 2 and 1 x 1 take one block each. Level 0 is
    // red and the rest blue, so a level recomputed from level 0 would read red.
    for (int i = 0; i < 4; ++i) dds.insert(dds.end(), red, red + 8);
    for (int i = 0; i < 3; ++i) dds.insert(dds.end(), blue, blue + 8);
    D3DXIMAGE_INFO info;
    ComPtr<IDirect3DTexture9> tex;
    // D3DX_FROM_FILE as the mip count takes the number of levels from the file, four here.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device_.Get(), dds.data(), UINT(dds.size()), D3DX_DEFAULT,
                                                  D3DX_DEFAULT, D3DX_FROM_FILE, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                  D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr,
                                                  tex.ReleaseAndGetAddressOf()),
              D3D_OK);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    EXPECT_EQ(info.MipLevels, 4u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    ASSERT_EQ(tex->GetLevelCount(), 4u);
    UINT w = 0, h = 0;
    EXPECT_EQ(ReadLevel(tex.Get(), 0, &w, &h)[0], 0xFFFF0000u);
    EXPECT_EQ(ReadLevel(tex.Get(), 2, &w, &h)[0], 0xFF0000FFu);   // the file's own level, not a filtered one
}

// Bump maps keep their signed texels: a V8U8 or V16U16 file gives a texture of its own
// format with the stored bytes; another du/dv layout is refused.
TEST_F(D3dxTexture, DdsBumpMapsKeepTheirFormatAndTexels) {
    // The first mask is u and the second v, with u in the low half. The V8U8 bytes 40 E0 81 7F are
    // the signed pairs (64, -32) and (-127, 127), so both signs and both ends of the range pass
    // through.
    const struct {
        DdsFormat format;
        D3DFORMAT expected;
        std::vector<std::uint8_t> texels;   // 2 x 1
    } cases[] = {
        {DdsFormat{0x80000, 0, 16, {0xFF, 0xFF00, 0, 0}}, D3DFMT_V8U8, {0x40, 0xE0, 0x81, 0x7F}},
        {DdsFormat{0x80000, 0, 32, {0xFFFF, 0xFFFF0000, 0, 0}}, D3DFMT_V16U16,
         {0x00, 0x40, 0x00, 0xE0, 0x01, 0x80, 0xFF, 0x7F}},
    };
    for (const auto& c : cases) {
        Bytes dds = DdsHeader(2, 1, 1, c.format);
        dds.insert(dds.end(), c.texels.begin(), c.texels.end());
        ComPtr<IDirect3DTexture9> tex;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemory(device_.Get(), dds.data(), UINT(dds.size()),
                                                    tex.ReleaseAndGetAddressOf()),
                  D3D_OK);
        D3DSURFACE_DESC desc;
        ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.expected);
        D3DLOCKED_RECT lr{};
        // The raw bytes are compared, since a conversion to colour could hide a change of sign.
        // With a single row, the pitch plays no part.
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* bits = static_cast<const std::uint8_t*>(lr.pBits);
        EXPECT_EQ(std::vector<std::uint8_t>(bits, bits + c.texels.size()), c.texels);
        tex->UnlockRect(0);
    }
    // The masks are swapped, u in the high byte and v in the low one, which matches neither
    // supported layout. The two bytes appended are its one texel, so the file is not short.
    Bytes odd = DdsHeader(1, 1, 1, DdsFormat{0x80000, 0, 16, {0xFF00, 0xFF, 0, 0}});
    odd.insert(odd.end(), {0, 0});
    ComPtr<IDirect3DTexture9> none;
    // Any error will do here; which one is left open.
    EXPECT_NE(D3DXCreateTextureFromFileInMemory(device_.Get(), odd.data(), UINT(odd.size()),
                                                none.ReleaseAndGetAddressOf()),
              D3D_OK);
}

TEST_F(D3dxTexture, RequestedDxt1FormatIsEncoded) {
    // The colour changes at x = 8, on a block border, so each 4 x 4 block holds a single colour
    // and DXT1 keeps it exactly. That allows the equality checks below.
    auto tex = Load(Bmp24(16, 8, [](int x, int) { return x < 8 ? 0xFF0000u : 0x00FF00u; }), D3DX_FILTER_NONE, 1,
                    D3DFMT_DXT1, nullptr);
    ASSERT_TRUE(tex);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_DXT1);
    UINT w = 0, h = 0;
    auto px = ReadLevel(tex.Get(), 0, &w, &h);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[15], 0xFF00FF00u);

    // Compressed textures hold whole blocks: a 2 x 2 picture gets a 4 x 4 texture.
    auto small = Load(Bmp24(2, 2, [](int, int) { return 0x0000FFu; }), D3DX_DEFAULT, 1, D3DFMT_DXT1, nullptr);
    ASSERT_TRUE(small);
    ASSERT_EQ(small->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 4u);
    // Index 5 is (1, 1) in a row of four.
    EXPECT_EQ(ReadLevel(small.Get(), 0, &w, &h)[5], 0xFF0000FFu);
}

TEST_F(D3dxTexture, FromFileOnDisk) {
    const std::string path = ::testing::TempDir() + "d3dx_from_file.bmp";
    const Bytes bmp = Bmp24(300, 200, Quad300);
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }
    ComPtr<IDirect3DTexture9> tex;
    D3DXIMAGE_INFO info;
    ASSERT_EQ(D3DXCreateTextureFromFileExW(device_.Get(), Utf8ToWide(path).c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                           D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_TRIANGLE, D3DX_FILTER_NONE, 0,
                                           &info, nullptr, tex.ReleaseAndGetAddressOf()),
              D3D_OK);
    EXPECT_EQ(info.Width, 300u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 512u);
    D3DXIMAGE_INFO fileInfo;
    // Reads the size from the file itself, so the height is the picture's 200 and not the
    // texture's 256.
    ASSERT_EQ(D3DXGetImageInfoFromFileW(Utf8ToWide(path).c_str(), &fileInfo), D3D_OK);
    EXPECT_EQ(fileInfo.Height, 200u);
    std::remove(path.c_str());
}

TEST_F(D3dxTexture, DamagedPicturesAreErrors) {
    // 54 bytes of header and 8 rows of 24 make 246 bytes. Cut at 100, the header is whole but 46
    // of the 192 pixel bytes remain.
    Bytes bmp = Bmp24(8, 8, Quad300);
    Bytes cut(bmp.begin(), bmp.begin() + 100);
    Bytes junk(64, 0x5A);
    for (const Bytes* b : {&cut, &junk}) {
        auto tex = Load(*b, D3DX_DEFAULT, 1, D3DFMT_UNKNOWN, nullptr, D3DXERR_INVALIDDATA);
        EXPECT_FALSE(tex);
    }
    D3DXIMAGE_INFO info;
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(junk.data(), UINT(junk.size()), &info), D3DXERR_INVALIDDATA);
    ComPtr<IDirect3DTexture9> tex;
    // A file that cannot be found gives the same error as damaged data.
    EXPECT_EQ(D3DXCreateTextureFromFileW(device_.Get(), u"/nonexistent/picture.png", tex.ReleaseAndGetAddressOf()),
              D3DXERR_INVALIDDATA);
    // A length of 0 is reported as a wrong call, not as a bad picture, although the pointer is
    // valid.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemory(device_.Get(), bmp.data(), 0, tex.ReleaseAndGetAddressOf()),
              D3DERR_INVALIDCALL);
}

TEST_F(D3dxTexture, CreateTextureAndSurfaceCopies) {
    ComPtr<IDirect3DTexture9> tex;
    ASSERT_EQ(D3DXCreateTexture(device_.Get(), 128, 128, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                tex.ReleaseAndGetAddressOf()),
              D3D_OK);
    // Asking for the default mip count gives the full chain: 128 down to 1 is seven halvings, so
    // eight levels.
    EXPECT_EQ(tex->GetLevelCount(), 8u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);

    // A 300 x 200 source scaled into the 128 x 128 level with the triangle filter.
    auto src = Load(Bmp24(300, 200, Quad300), D3DX_FILTER_NONE, 1, D3DFMT_UNKNOWN, nullptr);
    ASSERT_TRUE(src);
    ComPtr<IDirect3DSurface9> from, to;
    ASSERT_EQ(src->GetSurfaceLevel(0, from.ReleaseAndGetAddressOf()), D3D_OK);
    ASSERT_EQ(tex->GetSurfaceLevel(0, to.ReleaseAndGetAddressOf()), D3D_OK);
    // The source texture is 512 x 256 with the picture in its top left corner. Without this
    // rectangle the black area around it would be scaled in as well.
    RECT picture{0, 0, 300, 200};
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(to.Get(), nullptr, nullptr, from.Get(), nullptr, &picture,
                                         D3DX_FILTER_TRIANGLE, 0),
              D3D_OK);
    UINT w = 0, h = 0;
    auto px = ReadLevel(tex.Get(), 0, &w, &h);
    // The quadrant edges move to 64 in the 128 x 128 level, so 5 and 120 lie well inside their
    // quadrants. The source has no alpha and is copied as opaque.
    EXPECT_EQ(px[5 * 128 + 5], 0xFFFF0000u);
    EXPECT_EQ(px[120 * 128 + 120], 0xFFFFFFFFu);
    EXPECT_EQ(px[5 * 128 + 120], 0xFF00FF00u);

    // Into a render-target texture, which cannot be locked; the point filter.
    ComPtr<IDirect3DTexture9> target;
    ASSERT_EQ(device_->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                     target.ReleaseAndGetAddressOf(), nullptr),
              D3D_OK);
    ComPtr<IDirect3DSurface9> rt;
    ASSERT_EQ(target->GetSurfaceLevel(0, rt.ReleaseAndGetAddressOf()), D3D_OK);
    // Left, top, right, bottom: the right half of the target, 16 wide and 32 high. The whole 128 x
    // 128 level is squeezed into it, 8 to 1 across and 4 to 1 down.
    RECT right{16, 0, 32, 32};
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(rt.Get(), nullptr, &right, to.Get(), nullptr, nullptr, D3DX_FILTER_POINT, 0),
              D3D_OK);
    px = ReadLevel(target.Get(), 0, &w, &h);
    ASSERT_EQ(px.size(), 32u * 32u);
    // Column 17 is the second one inside the rectangle and maps back to about (8, 8) in the
    // source, red. Column 31, row 30 maps back to about (120, 120), white.
    EXPECT_EQ(px[2 * 32 + 17], 0xFFFF0000u);
    EXPECT_EQ(px[30 * 32 + 31], 0xFFFFFFFFu);
    // And back out of the render target into a managed texture.
    ComPtr<IDirect3DTexture9> copy;
    ASSERT_EQ(D3DXCreateTexture(device_.Get(), 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                copy.ReleaseAndGetAddressOf()),
              D3D_OK);
    ComPtr<IDirect3DSurface9> copyLevel;
    ASSERT_EQ(copy->GetSurfaceLevel(0, copyLevel.ReleaseAndGetAddressOf()), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(copyLevel.Get(), nullptr, nullptr, rt.Get(), nullptr, &right,
                                         D3DX_FILTER_NONE, 0),
              D3D_OK);
    px = ReadLevel(copy.Get(), 0, &w, &h);
    EXPECT_EQ(px[0], 0xFFFF0000u);
    EXPECT_EQ(px[15 * 16 + 15], 0xFF00FF00u);   // the none filter took the top 16 of the 32 rows
    // 64 x 64 reaches past the 32 x 32 target. It must be refused, not cut to fit.
    RECT outside{0, 0, 64, 64};
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(rt.Get(), nullptr, &outside, to.Get(), nullptr, nullptr, D3DX_DEFAULT, 0),
              D3DERR_INVALIDCALL);

    // The lower levels from level 0.
    ASSERT_EQ(D3DXFilterTexture(tex.Get(), nullptr, 0, D3DX_DEFAULT), D3D_OK);
    // Level 6 of 128 is 128 / 64 = 2 pixels wide, so pixels 0 and 3 are the red and the white
    // quadrant.
    px = ReadLevel(tex.Get(), 6, &w, &h);
    ASSERT_EQ(w, 2u);
    // Each pixel averages a quadrant of level 0 (its seam rows blend a little).
    for (int s : {0, 8, 16, 24}) {
        EXPECT_NEAR(int((px[0] >> s) & 0xFF), int((0xFFFF0000u >> s) & 0xFF), 2);
        EXPECT_NEAR(int((px[3] >> s) & 0xFF), 0xFF, 2);
    }
}

TEST_F(D3dxTexture, NormalMapFromRedChannel) {
    // Height rises to the right in the red channel only: normals lean towards -x, never in y.
    ComPtr<IDirect3DTexture9> heights, normals;
    ASSERT_EQ(D3DXCreateTexture(device_.Get(), 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                heights.ReleaseAndGetAddressOf()),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(heights->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // Red is x * 32, from 0 to 224, while blue is 255 throughout; reading blue by mistake would
    // give a flat surface. Pitch counts bytes, so it is divided by 4 to step in 32-bit texels.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            static_cast<std::uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF000000u | std::uint32_t(x * 32) << 16 | 0xFF;
    heights->UnlockRect(0);
    ASSERT_EQ(D3DXCreateTexture(device_.Get(), 8, 8, D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                normals.ReleaseAndGetAddressOf()),
              D3D_OK);
    // The amplitude scales the slope before the normal is normalised, so doubling it makes the
    // normals lean further.
    ASSERT_EQ(D3DXComputeNormalMap(normals.Get(), heights.Get(), nullptr, 0, D3DX_CHANNEL_RED, 2.0f), D3D_OK);
    UINT w = 0, h = 0;
    auto px = ReadLevel(normals.Get(), 0, &w, &h);
    // (3, 3) is inside the ramp with regular neighbours on both sides; at the left and right
    // borders the slope would depend on how edges are handled.
    std::uint32_t p = px[3 * 8 + 3];
    // slope 32/255 per pixel times amplitude 2: n = (-0.25, 0, 1) / |..|.
    EXPECT_NEAR(int((p >> 16) & 0xFF), 97, 1);
    EXPECT_NEAR(int((p >> 8) & 0xFF), 128, 1);
    EXPECT_NEAR(int(p & 0xFF), 251, 1);
    EXPECT_EQ(p >> 24, 0xFFu);

    // Copied on into a signed bump map: red becomes u, green v, with 128 as zero.
    ComPtr<IDirect3DTexture9> bump;
    ASSERT_EQ(D3DXCreateTexture(device_.Get(), 8, 8, D3DX_DEFAULT, 0, D3DFMT_V8U8, D3DPOOL_MANAGED,
                                bump.ReleaseAndGetAddressOf()),
              D3D_OK);
    ComPtr<IDirect3DSurface9> from, to;
    ASSERT_EQ(normals->GetSurfaceLevel(0, from.ReleaseAndGetAddressOf()), D3D_OK);
    ASSERT_EQ(bump->GetSurfaceLevel(0, to.ReleaseAndGetAddressOf()), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(to.Get(), nullptr, nullptr, from.Get(), nullptr, nullptr, D3DX_FILTER_TRIANGLE, 0),
              D3D_OK);
    ASSERT_EQ(bump->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Three rows down and three texels in, at 2 bytes a texel: the same place that was read from
    // the normal map. The signed type makes bytes from 0x80 up negative.
    const auto* uv = static_cast<const std::int8_t*>(lr.pBits) + 3 * lr.Pitch + 3 * 2;
    // Red 97 lies 31 below the zero point of 128, so u is about -31.
    EXPECT_NEAR(uv[0], 97 - 128, 1);
    EXPECT_EQ(uv[1], 0);
    bump->UnlockRect(0);
}

}  // namespace
