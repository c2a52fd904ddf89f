/*
 * Checks resizing and pixel format conversion on small in-memory pictures whose right answers can
 * be worked out by hand, so no device is needed. The ImageFilter tests fill an ImageBuffer with
 * 0xAARRGGBB values, filter it into another and look at chosen pixels. The PixelConvert tests
 * encode a picture to raw bytes in a given format and decode it again, expecting either the same
 * values or the nearest the format can hold. Each test builds its own pictures, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include "platform/d3dx/image_filter.h"
#include "platform/d3dx/pixel_convert.h"

namespace {

namespace fc = format_code;

// Left half red, right half blue.
ImageBuffer Halves(UINT w, UINT h) {
    ImageBuffer im(w, h);
    // The seam is at w / 2: with w = 6, columns 0 to 2 are red and 3 to 5 blue.
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) im.at(x, y) = x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu;
    return im;
}

TEST(ImageFilter, NonePlacesTopLeftAndClearsTheRest) {
    // The non-zero fill proves that the filter itself clears what the 6 x 4 source does not cover.
    // Pixel (5, 3) is the last one copied; column 6 and row 4 are the first ones outside.
    ImageBuffer src = Halves(6, 4), dst(8, 8, 0x12345678);
    FilterImage(src, &dst, D3DX_FILTER_NONE);
    EXPECT_EQ(dst.at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(dst.at(5, 3), 0xFF0000FFu);
    EXPECT_EQ(dst.at(6, 0), 0u);
    EXPECT_EQ(dst.at(0, 4), 0u);
}

TEST(ImageFilter, ScalingFiltersStretchOverTheWhole) {
    for (DWORD filter : {D3DX_FILTER_POINT, D3DX_FILTER_LINEAR, D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX, D3DX_DEFAULT}) {
        // From 6 to 16 columns the seam moves from 3 to 8, so columns 7 and 8 lie on either side
        // of it. The centre of column 7 falls at 7.5 * 6 / 16 = 2.81 in the source, where linear
        // weighting still gives about 69% red.
        ImageBuffer src = Halves(6, 4), dst(16, 8);
        FilterImage(src, &dst, filter);
        EXPECT_EQ(dst.at(1, 1), 0xFFFF0000u) << filter;
        EXPECT_EQ(dst.at(14, 6), 0xFF0000FFu) << filter;
        EXPECT_EQ(dst.at(15, 7), 0xFF0000FFu) << filter;
        // Left of the seam stays mostly red, right mostly blue.
        EXPECT_GT(dst.at(7, 4) >> 16 & 0xFF, 0x7Fu) << filter;
        EXPECT_GT(dst.at(8, 4) & 0xFF, 0x7Fu) << filter;
    }
}

TEST(ImageFilter, EnlargingInterpolatesBetweenPixelCentres) {
    // Two pixels, black and red, spread over four: the centres fall at -1/4, 1/4, 3/4 and 5/4 of a source pixel.
    ImageBuffer src(2, 1);
    src.pixels = {0xFF000000, 0xFFFF0000};
    for (DWORD filter : {D3DX_FILTER_TRIANGLE, D3DX_FILTER_LINEAR}) {
        ImageBuffer dst(4, 2);
        FilterImage(src, &dst, filter);
        for (UINT y = 0; y < 2; ++y) {
            // The outer centres lie beyond the source's pixel centres and take the edge colour.
            // The inner ones mix: 255 / 4 = 63.75 gives 0x40 and 255 * 3 / 4 = 191.25 gives 0xBF.
            // Both rows must agree, as the source has only one.
            EXPECT_EQ(dst.at(0, y), 0xFF000000u);
            EXPECT_EQ(dst.at(1, y), 0xFF400000u);
            EXPECT_EQ(dst.at(2, y), 0xFFBF0000u);
            EXPECT_EQ(dst.at(3, y), 0xFFFF0000u);
        }
    }
}

TEST(ImageFilter, ReducingKeepsFlatColoursAtAnyRatio) {
    // Odd ratios (195 to 129 once tripped an assertion in a resampling library) keep a flat colour exactly.
    const std::pair<UINT, UINT> sizes[] = {{195, 129}, {7, 3}, {1000, 1}, {3, 2}, {129, 128}};
    for (auto [from, to] : sizes)
        for (DWORD filter : {D3DX_FILTER_BOX, D3DX_FILTER_TRIANGLE}) {
            // The height shrinks by an odd ratio too, 3 to 2. Exact equality holds only if the
            // weights for each output pixel add up to one, so that no channel, alpha included,
            // drifts by a rounding step.
            ImageBuffer src(from, 3, 0x80FF4020), dst(to, 2);
            FilterImage(src, &dst, filter);
            for (DWORD p : dst.pixels) EXPECT_EQ(p, 0x80FF4020u) << from << " -> " << to << " filter " << filter;
        }
}

TEST(ImageFilter, MipLevelAveragesBlocks) {
    ImageBuffer src(2, 2);
    // Alpha and red are each 255 in two of the four pixels, mean 127.5; green and blue in one,
    // mean 63.75. The transparent pixels count in full: colour is not weighted by alpha.
    src.pixels = {0xFF000000, 0xFF0000FF, 0x00FF0000, 0x00FFFF00};
    ImageBuffer mip = NextMipLevel(src, D3DX_DEFAULT);
    ASSERT_EQ(mip.width, 1u);
    EXPECT_NEAR(int(mip.at(0, 0) >> 24), 0x80, 1);
    EXPECT_NEAR(int(mip.at(0, 0) >> 16 & 0xFF), 0x80, 1);
    EXPECT_NEAR(int(mip.at(0, 0) >> 8 & 0xFF), 0x40, 1);
    EXPECT_NEAR(int(mip.at(0, 0) & 0xFF), 0x40, 1);
    // A side of one pixel cannot be halved, but the other side still must be.
    EXPECT_EQ(NextMipLevel(ImageBuffer(1, 8), D3DX_DEFAULT).height, 4u);
}

TEST(ImageFilter, MipLevelRoundsEachBlocksMeanHalfUp) {
    // Each channel of the two 2 x 2 blocks has a mean with a different remainder
    // (.0, .25, .5, .75) and the largest sums; the box filter rounds the mean half up.
    ImageBuffer src(4, 2);
    // Left block: red sums to 3 (0.75, up to 1), green to 2 (0.5, up to 1), blue to 1 (0.25, down
    // to 0). Right block: alpha sums to 2 (0.5, up to 1), red to 10 (2.5, up to 3), green to 1018
    // (254.5, up to 255), blue to 1019 (254.75, up to 255).
    src.pixels = {0xFF000000, 0xFF010000, 0x0001FEFF, 0x0002FFFF,
                  0xFF010100, 0xFF010101, 0x0003FFFF, 0x0204FEFE};
    for (DWORD filter : {DWORD(D3DX_DEFAULT), DWORD(D3DX_FILTER_BOX)}) {
        ImageBuffer mip = NextMipLevel(src, filter);
        ASSERT_EQ(mip.width, 2u);
        ASSERT_EQ(mip.height, 1u);
        EXPECT_EQ(mip.at(0, 0), 0xFF010100u) << filter;
        EXPECT_EQ(mip.at(1, 0), 0x0103FFFFu) << filter;
    }
}

TEST(ImageFilter, RectsAndColorKey) {
    ImageBuffer src = Halves(4, 4), dst(4, 4, 0xFFFFFFFF);
    // Right and bottom edges are exclusive: the 2 x 2 blue corner of the source lands on pixels
    // (1, 1) to (2, 2), and the white around it must survive.
    FilterRect(src, RECT{2, 0, 4, 2}, &dst, RECT{1, 1, 3, 3}, D3DX_FILTER_POINT);
    EXPECT_EQ(dst.at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(dst.at(1, 1), 0xFF0000FFu);
    EXPECT_EQ(dst.at(3, 3), 0xFFFFFFFFu);
    // The key is compared with the whole value, alpha included; matching pixels become transparent
    // black.
    ApplyColorKey(&dst, 0xFF0000FF);
    EXPECT_EQ(dst.at(2, 2), 0u);
    EXPECT_EQ(dst.at(0, 0), 0xFFFFFFFFu);
    EXPECT_FALSE(IsValidFilter(0));
    EXPECT_FALSE(IsValidFilter(9));
    // A flag such as dither may be combined with a filter, so validity cannot be a plain range
    // check on the whole value.
    EXPECT_TRUE(IsValidFilter(D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER));
}

TEST(PixelConvert, FormatsRoundTripAtChosenValues) {
    // `back` differs from `in` where the format loses something: X8R8G8B8 returns opaque alpha,
    // A1R5G5B5 widens its single alpha bit to 0xFF. In A4R4G4B4 0x11 is stored as 1 and comes back
    // as 0x11, the digit repeated.
    struct Case { DWORD format; DWORD in; std::uint32_t stored; DWORD back; };
    const Case cases[] = {
        {fc::A8R8G8B8, 0x80FF4020, 0x80FF4020, 0x80FF4020},
        {fc::X8R8G8B8, 0x00FF4020, 0xFFFF4020, 0xFFFF4020},
        {fc::R5G6B5, 0xFFFF0000, 0xF800, 0xFFFF0000},
        {fc::A1R5G5B5, 0x80FFFFFF, 0xFFFF, 0xFFFFFFFF},
        {fc::A4R4G4B4, 0x11223344, 0x1234, 0x11223344},
        {fc::A8, 0x7F000000, 0x7F, 0x7F000000},
        {fc::L8, 0xFFFFFFFF, 0xFF, 0xFFFFFFFF},
        {fc::V8U8, 0xFF80C000, 0x4000, 0xFF80C0FF},   // red is u, green is v, 0x80 is zero
    };
    for (const Case& c : cases) {
        ImageBuffer im(1, 1, c.in);
        // Starts at zero because the 8 and 16 bit formats write only the low bytes, while the
        // comparison takes in all four.
        std::uint32_t bits = 0;
        ASSERT_TRUE(EncodePixels(im, c.format, &bits, 4)) << c.format;
        EXPECT_EQ(bits, c.stored) << c.format;
        ImageBuffer back;
        ASSERT_TRUE(DecodePixels(&bits, 4, c.format, 1, 1, &back));
        EXPECT_EQ(back.at(0, 0), c.back) << c.format;
    }
}

TEST(PixelConvert, DxtEncodesFlatColoursExactly) {
    // 6 x 5 covers partial blocks at the right and bottom.
    ImageBuffer im(6, 5);
    // The colours meet at x = 4, a block edge, so each 4 x 4 block holds one colour. Pure red and
    // green also fit 5:6:5 endpoints without loss, which is why exact equality can be asked.
    for (UINT y = 0; y < 5; ++y)
        for (UINT x = 0; x < 6; ++x) im.at(x, y) = x < 4 ? 0xFFFF0000u : 0xFF00FF00u;
    for (DWORD f : {fc::DXT1, fc::DXT3, fc::DXT5}) {
        // For block formats a row is a row of blocks: 6 x 5 pixels take two rows of two blocks, 16
        // bytes a row in DXT1 and 32 in the others.
        std::size_t pitch = FormatRowBytes(f, 6);
        std::vector<BYTE> bits(pitch * FormatRowCount(f, 5));
        ASSERT_TRUE(EncodePixels(im, f, bits.data(), pitch));
        ImageBuffer back;
        ASSERT_TRUE(DecodePixels(bits.data(), pitch, f, 6, 5, &back));
        EXPECT_EQ(back.pixels, im.pixels) << f;
    }
    // DXT1 keeps transparent texels (GIF frames): the block turns to its three-colour mode.
    ImageBuffer holes(4, 4, 0xFF00FF00);
    holes.at(1, 1) = 0x00000000;
    holes.at(2, 3) = 0x00FFFFFF;
    holes.at(3, 0) = 0xFFFF0000;
    BYTE block[8];
    ASSERT_TRUE(EncodePixels(holes, fc::DXT1, block, 8));
    // The endpoints are little-endian 16 bit values, and first <= second selects the three-colour
    // mode. Green is 0x07E0 and red 0xF800, so green has to come first. The mode's fourth code is
    // transparent black, so the hidden white of (2, 3) comes back as 0.
    EXPECT_LE(block[0] | block[1] << 8, block[2] | block[3] << 8);
    ImageBuffer back;
    ASSERT_TRUE(DecodePixels(block, 8, fc::DXT1, 4, 4, &back));
    EXPECT_EQ(back.at(1, 1), 0u);
    EXPECT_EQ(back.at(2, 3), 0u);
    EXPECT_EQ(back.at(0, 0), 0xFF00FF00u);
    EXPECT_EQ(back.at(3, 0), 0xFFFF0000u);

    std::uint32_t small = 0;
    // A row of six pixels needs 24 bytes. The call must refuse before writing, since `small` has
    // room for one pixel.
    EXPECT_FALSE(EncodePixels(im, fc::A8R8G8B8, &small, 4));   // pitch too small
    EXPECT_FALSE(IsConvertibleFormat(12345));
}

}  // namespace
