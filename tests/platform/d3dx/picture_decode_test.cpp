/*
 * Checks that picture files held in memory decode to the right 32-bit pixels, and that damaged or
 * oversized ones are refused without large allocations. The inputs are built byte by byte, encoded
 * with libjpeg or giflib, or read as fixtures, sometimes with header fields patched afterwards.
 * They go through the whole-picture decoder, the strip-by-strip row decoder, the GIF frame decoder
 * or the header reader. Pixels are compared as 0xAARRGGBB with x and y from the top left, exactly
 * for lossless formats and with a tolerance for JPEG.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "platform/d3dx/dds_reader.h"
#include "platform/d3dx/image_decode.h"
#include "support/colour.h"
#include "tests/platform/d3dx/jpeg_bytes.h"
#include "tests/platform/d3dx/largest_allocation.h"
#include "tests/platform/d3dx/picture_bytes.h"

namespace {

using namespace picture_bytes;
using test_support::Near;
namespace fc = format_code;

// Records a failure together with the decoder's own message but still returns the picture, since
// gtest's ASSERT macros work only in functions that return void.
DecodedPicture Decode(const Bytes& b) {
    DecodedPicture pic;
    std::string error;
    EXPECT_TRUE(DecodePicture(b.data(), b.size(), &pic, &error)) << error;
    return pic;
}

// The index adds 2 for the lower half and 1 for the right half: with half = 16, (24, 8) gives 1,
// green. Alpha is left at zero, so callers OR in the alpha they expect.
std::uint32_t Quadrant(int x, int y, int half) {
    static const std::uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    return colours[(y >= half ? 2 : 0) + (x >= half ? 1 : 0)];
}

TEST(PictureDecode, PngWithAlpha) {
    DecodedPicture pic = Decode(ReadFixture("quad8.png"));
    ASSERT_EQ(pic.levels.size(), 1u);
    EXPECT_EQ(pic.info.width, 8u);
    EXPECT_EQ(pic.info.height, 8u);
    EXPECT_EQ(pic.info.kind, PictureFileKind::Png);
    EXPECT_EQ(pic.info.format, fc::A8R8G8B8);
    const ImageBuffer& im = pic.levels[0];
    EXPECT_EQ(im.at(1, 1), 0xFFFF0000u);
    EXPECT_EQ(im.at(6, 1), 0xFF00FF00u);
    EXPECT_EQ(im.at(1, 6), 0xFF0000FFu);
    EXPECT_EQ(im.at(6, 6) & 0xFFFFFF, 0xFFFFFFu);
    // The lower right quadrant is white at half opacity; its alpha is checked apart from its
    // colour so that it may be off by one.
    EXPECT_NEAR(int(im.at(6, 6) >> 24), 128, 1);
}

TEST(PictureDecode, Jpeg) {
    DecodedPicture pic = Decode(ReadFixture("quad32.jpg"));
    EXPECT_EQ(pic.info.kind, PictureFileKind::Jpg);
    EXPECT_EQ(pic.info.format, fc::X8R8G8B8);
    ASSERT_EQ(pic.levels[0].width, 32u);
    for (int q = 0; q < 4; ++q) {
        // Samples the middle of each 16 x 16 quadrant, q = 1 giving (24, 8), well away from the
        // edges where lossy coding mixes neighbouring colours.
        int x = (q & 1) ? 24 : 8, y = (q & 2) ? 24 : 8;
        EXPECT_TRUE(Near(pic.levels[0].at(x, y), 0xFF000000u | Quadrant(x, y, 16), 6)) << x << "," << y;
    }
}

// A CMYK JPEG as Adobe writes it (255 is no ink), left half red, right half blue.
Bytes AdobeCmykJpeg() {
    // The colours meet at x = 8, on the border between two 8 x 8 JPEG blocks, so each half is a
    // flat block. The test samples x = 2 and x = 13, clear of that edge.
    return WriteJpeg(16, 8, 4, JCS_CMYK, [](JDIMENSION, std::vector<JSAMPLE>& row) {
        for (int x = 0; x < 16; ++x) {
            const bool red = x < 8;   // red: magenta and yellow; blue: cyan and magenta
            const JSAMPLE ink[4] = {JSAMPLE(red ? 255 : 0), 0, JSAMPLE(red ? 0 : 255), 255};
            std::copy(ink, ink + 4, &row[std::size_t(x) * 4]);
        }
    });
}

// A JPEG whose rows darken from top to bottom.
Bytes ShadedJpeg(JDIMENSION width, JDIMENSION height) {
    // Row 0 is 255 and the value falls with y; the division rounds down, so with height 1100 row
    // 700 is 255 - 162 = 93 and the last row is 1. The tall-JPEG test repeats this formula and
    // must change with it.
    return WriteJpeg(width, height, 3, JCS_RGB, [height](JDIMENSION y, std::vector<JSAMPLE>& row) {
        std::fill(row.begin(), row.end(), JSAMPLE(255 - y * 255 / height));
    });
}

// A small progressive JPEG, written with libjpeg.
Bytes ProgressiveJpeg() {
    // The final true asks for progressive coding, which spreads the picture over several scans.
    // Flat grey keeps each scan's data short, so a file with hundreds of repeats stays small.
    return WriteJpeg(
        16, 16, 3, JCS_RGB, [](JDIMENSION, std::vector<JSAMPLE>& row) { std::fill(row.begin(), row.end(), 0x80); },
        true);
}

TEST(PictureDecode, AJpegOfEndlessScansIsRefused) {
    // Each scan is another pass over the whole picture: the last one, repeated
    // past the limit, must end the decoding, while a few repeats are only odd.
    const Bytes jpeg = ProgressiveJpeg();
    // The unmodified file has to decode first; otherwise the refusal further down would say
    // nothing about the number of scans.
    ASSERT_TRUE([&] { DecodedPicture p; return DecodePicture(jpeg.data(), jpeg.size(), &p); }());
    std::size_t lastScan = 0;
    // FF DA starts a scan. Later matches overwrite earlier ones, so the loop ends with the offset
    // of the last scan; 0 can stand for "none" because a JPEG opens with FF D8.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) lastScan = i;
    ASSERT_GT(lastScan, 0u);
    const Bytes scan(jpeg.begin() + std::ptrdiff_t(lastScan), jpeg.end() - 2);   // up to the end marker
    // Puts the extra copies in front of a fresh end marker, FF D9, so the file stays well formed.
    // repeated(3) therefore holds the last scan four times in all.
    auto repeated = [&](int times) {
        Bytes b(jpeg.begin(), jpeg.end() - 2);
        for (int i = 0; i < times; ++i) b.insert(b.end(), scan.begin(), scan.end());
        b.insert(b.end(), {0xFF, 0xD9});
        return b;
    };
    const Bytes few = repeated(3), endless = repeated(600);
    DecodedPicture pic;
    EXPECT_TRUE(DecodePicture(few.data(), few.size(), &pic));
    std::string error;
    EXPECT_FALSE(DecodePicture(endless.data(), endless.size(), &pic, &error));
    // The message must name the scans, which tells this refusal apart from one for damaged data.
    EXPECT_NE(error.find("scans"), std::string::npos) << error;
}

TEST(PictureDecode, AdobeCmykJpeg) {
    DecodedPicture pic = Decode(AdobeCmykJpeg());
    EXPECT_EQ(pic.info.format, fc::X8R8G8B8);
    ASSERT_EQ(pic.levels[0].width, 16u);
    EXPECT_TRUE(Near(pic.levels[0].at(2, 4), 0xFFFF0000u, 8));
    EXPECT_TRUE(Near(pic.levels[0].at(13, 4), 0xFF0000FFu, 8));
}

// The rows grow as they decode; past a power of two (1100 rows after 1024) the buffer
// must still be the picture's size, not the next doubling.
TEST(PictureDecode, ATallJpegTakesOneBufferOfItsOwnSize) {
    const Bytes jpeg = ShadedJpeg(16, 1100);
    // Created after the JPEG has been written, so that the encoder's own buffers stay out of the
    // measurement.
    LargestAllocation largest;
    DecodedPicture pic = Decode(jpeg);
    ASSERT_EQ(pic.levels.size(), 1u);
    const ImageBuffer& im = pic.levels[0];
    ASSERT_EQ(im.height, 1100u);
    EXPECT_EQ(im.pixels.capacity(), std::size_t(16) * 1100);
    // 16 x 1100 pixels at 4 bytes are 70,400 bytes. A buffer doubled from 1024 to 2048 rows would
    // take 131,072 and fail here.
    EXPECT_LE(largest.Bytes(), std::size_t(16) * 1100 * 4);
    for (UINT y : {0u, 700u, 1099u}) {
        // Same formula as ShadedJpeg. The product with 0x010101 copies the value into red, green
        // and blue: 93 at row 700 becomes 0x5D5D5D.
        const std::uint32_t grey = 255 - y * 255 / 1100;
        EXPECT_TRUE(Near(im.at(8, y), 0xFF000000u | grey * 0x010101u, 4)) << y;
    }
}

// Rows handed on strip by strip: in order and as the whole decode gives them; nothing
// for a kind that decodes only whole or a header the sink turns down; a failure for
// data cut short or a sink that cannot store a strip.
TEST(PictureDecode, RowsGoToTheSinkStripByStrip) {
    // A sink that records what it is handed. The blocks below set accept to choose Prepare's
    // answer and stripsStored to choose how many strips Rows takes before it reports failure.
    class Collect final : public PictureRowSink {
    public:
        bool accept = true;
        // The largest value of size_t, so by default no strip is turned down.
        std::size_t stripsStored = ~std::size_t(0);
        bool prepared = false;
        PictureInfo seen;
        std::vector<std::pair<UINT, UINT>> strips;
        std::vector<DWORD> pixels;
        bool Prepare(const PictureInfo& info) override {
            prepared = true;
            // Rows needs the width kept here to know how many pixels a strip holds, so Prepare has
            // to run before the first strip.
            seen = info;
            return accept;
        }
        bool Rows(const DWORD* rows, UINT first, UINT count) override {
            strips.emplace_back(first, count);
            pixels.insert(pixels.end(), rows, rows + std::size_t(count) * seen.width);
            // The strip is recorded before it is judged, so a refused one counts too: with
            // stripsStored = 1 the second call leaves two entries and returns false.
            return strips.size() <= stripsStored;
        }
    };
    const Bytes jpeg = ReadFixture("shaded_40x200.jpg");
    const DecodedPicture whole = Decode(jpeg);
    ASSERT_EQ(whole.levels.size(), 1u);
    {
        Collect sink;
        PictureInfo info;
        ASSERT_EQ(DecodePictureRows(jpeg.data(), jpeg.size(), &sink, &info), RowDecodeResult::Decoded);
        EXPECT_EQ(info.width, 40u);
        EXPECT_EQ(info.height, 200u);
        EXPECT_EQ(info.format, fc::X8R8G8B8);
        // Pairs of first row and row count. 200 rows in strips of 64 leave 200 - 192 = 8 for the
        // last one.
        const std::vector<std::pair<UINT, UINT>> want = {{0, 64}, {64, 64}, {128, 64}, {192, 8}};
        EXPECT_EQ(sink.strips, want);
        // The strips laid end to end must equal the whole decode, 40 x 200 = 8000 pixels, which
        // also shows that they arrive in order and without gaps.
        EXPECT_TRUE(sink.pixels == whole.levels[0].pixels);
    }
    {
        Collect sink;
        sink.accept = false;
        PictureInfo info;
        EXPECT_EQ(DecodePictureRows(jpeg.data(), jpeg.size(), &sink, &info), RowDecodeResult::Declined);
        // A sink that says no in Prepare must not be given rows, and its refusal is reported as
        // Declined, not as a failure.
        EXPECT_TRUE(sink.strips.empty());
    }
    {
        Collect sink;
        PictureInfo info;
        const Bytes png = ReadFixture("quad8.png");
        EXPECT_EQ(DecodePictureRows(png.data(), png.size(), &sink, &info), RowDecodeResult::Declined);
        // For a PNG the sink is not even asked: Declined comes back before Prepare is called.
        EXPECT_FALSE(sink.prepared);
    }
    {
        Collect sink;
        PictureInfo info;
        std::string error;
        const Bytes cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() * 3 / 4));
        EXPECT_EQ(DecodePictureRows(cut.data(), cut.size(), &sink, &info, &error), RowDecodeResult::Failed);
        EXPECT_FALSE(error.empty());
    }
    {
        Collect sink;
        sink.stripsStored = 1;
        PictureInfo info;
        std::string error;
        EXPECT_EQ(DecodePictureRows(jpeg.data(), jpeg.size(), &sink, &info, &error), RowDecodeResult::Failed);
        // Decoding stops at the strip the sink could not store; without that stop the 200 rows
        // would give four entries.
        EXPECT_EQ(sink.strips.size(), 2u);
        EXPECT_FALSE(error.empty());
    }
}

TEST(PictureDecode, BmpRowsBottomUpWithPadding) {
    // Width 3 makes each row 9 bytes plus 3 of padding.
    auto pixel = [](int x, int y) { return std::uint32_t(0x102030 * (x + 1) + 0x010000 * y); };
    // The colours differ from pixel to pixel, so swapped rows, channels or padding read as pixels
    // would show. At (2, 1) the value is 0x306090 + 0x010000 = 0x316090.
    DecodedPicture pic = Decode(Bmp24(3, 2, pixel));
    EXPECT_EQ(pic.info.kind, PictureFileKind::Bmp);
    EXPECT_EQ(pic.info.format, fc::X8R8G8B8);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(pic.levels[0].at(x, y), 0xFF000000u | pixel(x, y)) << x << "," << y;
}

TEST(PictureDecode, TgaBothOrigins) {
    auto pixel = [](int x, int y) { return std::uint32_t(0x80000000u | Quadrant(x, y, 2)); };
    // The two files hold the same picture with their rows in opposite order and must decode alike.
    // Alpha 0x80 shows that the stored alpha is kept, not replaced by opaque.
    for (bool topDown : {false, true}) {
        DecodedPicture pic = Decode(Tga32(4, 4, topDown, pixel));
        EXPECT_EQ(pic.info.kind, PictureFileKind::Tga);
        EXPECT_EQ(pic.info.format, fc::A8R8G8B8);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(pic.levels[0].at(x, y), pixel(x, y)) << topDown << " " << x << "," << y;
    }
}

TEST(PictureDecode, PpmAndPgmAtEightAndSixteenBits) {
    // Joins a text header and binary samples. The samples are ints, each narrowed to one byte on
    // insertion, so a 16-bit sample is written as two entries, high byte first.
    auto bytes = [](const std::string& header, std::initializer_list<int> samples) {
        Bytes b(header.begin(), header.end());
        b.insert(b.end(), samples.begin(), samples.end());
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        DWORD first, second;
    };
    // Taking the high byte differs from scaling by 255/65535: the first 16-bit PPM sample, 0xFF00,
    // must give 0xFF, where scaling would give 0xFE. The first file also carries a comment line in
    // its header, which the reader has to skip.
    const Case cases[] = {
        {"PPM 8-bit", bytes("P6\n# two\n2 1\n255\n", {0xFF, 0x80, 0x00, 0x12, 0xAB, 0xFF}), 0xFFFF8000, 0xFF12ABFF},
        // Big-endian samples, kept by their high bytes.
        {"PPM 16-bit", bytes("P6 2 1 65535\n", {0xFF, 0x00, 0x80, 0x01, 0x00, 0x00, 0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}),
         0xFFFF8000, 0xFF12ABFF},
        {"PGM 8-bit", bytes("P5 2 1 255\n", {0x40, 0xC0}), 0xFF404040, 0xFFC0C0C0},
        {"PGM 16-bit", bytes("P5 2 1 65535\n", {0x40, 0x00, 0xC0, 0xFF}), 0xFF404040, 0xFFC0C0C0},
    };
    for (const Case& c : cases) {
        DecodedPicture pic = Decode(c.file);
        EXPECT_EQ(pic.info.kind, PictureFileKind::Ppm) << c.what;
        ASSERT_EQ(pic.levels.size(), 1u) << c.what;
        ASSERT_EQ(pic.levels[0].width, 2u) << c.what;
        EXPECT_EQ(pic.levels[0].at(0, 0), c.first) << c.what;
        EXPECT_EQ(pic.levels[0].at(1, 0), c.second) << c.what;
    }
}

TEST(PictureDecode, GifFirstFrameAndAllFrames) {
    Bytes gif = ReadFixture("two_frames.gif");
    DecodedPicture pic = Decode(gif);
    EXPECT_EQ(pic.info.kind, PictureFileKind::Gif);
    EXPECT_EQ(pic.levels[0].at(2, 2), 0xFFFF0000u);

    GifFrames frames;
    ASSERT_TRUE(DecodeGifFrames(gif.data(), gif.size(), &frames));
    ASSERT_EQ(frames.frames.size(), 2u);
    // GIF counts delays in hundredths of a second, so stored values of 10 and 50 become 100 and
    // 500 milliseconds.
    EXPECT_EQ(frames.delaysMs, (std::vector<int>{100, 500}));
    EXPECT_EQ(frames.frames[1].at(3, 3), 0xFF0000FFu);
}

// A GIF written with giflib's encoder: a 4 x 4 canvas over the palette black,
// red, green, blue with green as background colour.
struct GifFrameSpec {
    // Position and size of the frame in canvas pixels; a frame may cover less than the 4 x 4
    // canvas.
    int left, top, width, height;
    bool interlaced;
    // Disposal uses GIF's own numbers: 1 leaves the frame in place, 2 clears its rectangle before
    // the next one. WriteGif stores delayCs in a single byte, so it must stay below 256.
    int disposal, delayCs, transparent;   // transparent -1: none
    // Palette indices, not colours. WriteGif reads width entries from each of the first height
    // rows, so the vectors must be at least that large.
    std::vector<std::vector<GifPixelType>> rows;   // top to bottom
};

// giflib needs this order: the screen with its palette, then for each frame the control extension,
// the image descriptor and the lines, and the close at the end. The encoded bytes reach out
// through the put callback, which finds it in UserData.
Bytes WriteGif(const std::vector<GifFrameSpec>& frames) {
    Bytes out;
    auto put = [](GifFileType* gif, const GifByteType* p, int n) {
        auto* b = static_cast<Bytes*>(gif->UserData);
        b->insert(b->end(), p, p + n);
        // giflib compares the returned count with what it asked for, so anything but n would count
        // as a failed write.
        return n;
    };
    int err = 0;
    GifFileType* gif = EGifOpen(&out, put, &err);
    const GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // giflib makes a colour map only for a power-of-two number of colours; four satisfies that.
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifPutScreenDesc(gif, 4, 4, 8, 2, map);
    for (const GifFrameSpec& f : frames) {
        // The first byte packs disposal from bit 2 up and the transparency flag in bit 0: disposal
        // 2 without transparency gives 8, disposal 1 with it gives 5. The third byte is the
        // delay's high half.
        const GifByteType control[4] = {GifByteType(f.disposal << 2 | (f.transparent >= 0)), GifByteType(f.delayCs),
                                         0, GifByteType(f.transparent < 0 ? 0 : f.transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
        // Rows in the order the file stores them. Interlacing takes every 8th row from 0, every
        // 8th from 4, every 4th from 2, then every 2nd from 1; for four rows that is 0, 2, 1, 3.
        std::vector<int> order;
        if (f.interlaced) {
            for (int start : {0, 4, 2, 1})
                for (int y = start; y < f.height; y += (start == 0 || start == 4) ? 8 : start == 2 ? 4 : 2)
                    order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) EGifPutLine(gif, const_cast<GifPixelType*>(f.rows[y].data()), f.width);
    }
    EGifCloseFile(gif, &err);
    // giflib keeps a copy of the palette and frees that copy on closing, so this one remains ours
    // to free.
    GifFreeMapObject(map);
    return out;
}

TEST(PictureDecode, GifDisposalTransparencyAndInterlace) {
    constexpr DWORD green = 0xFF00FF00, red = 0xFFFF0000, blue = 0xFF0000FF;
    const Bytes gif = WriteGif({
        // Red square in the middle, cleared to what was under it before the next frame.
        {1, 1, 2, 2, false, 2, 7, -1, {{1, 1}, {1, 1}}},
        // Over the whole canvas, interlaced, black as transparent.
        {0, 0, 4, 4, true, 1, 0, 0, {{3, 0, 3, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 3}}},
    });
    GifFrames frames;
    std::string error;
    ASSERT_TRUE(DecodeGifFrames(gif.data(), gif.size(), &frames, &error)) << error;
    ASSERT_EQ(frames.frames.size(), 2u);
    // The frames were written with delays of 7 and 0 hundredths of a second.
    EXPECT_EQ(frames.delaysMs, (std::vector<int>{70, 0}));
    const ImageBuffer& first = frames.frames[0];
    EXPECT_EQ(first.at(0, 0), green);   // outside the first frame: the background colour
    EXPECT_EQ(first.at(1, 1), red);
    EXPECT_EQ(first.at(2, 2), red);
    const ImageBuffer& second = frames.frames[1];
    EXPECT_EQ(second.at(0, 0), blue);
    EXPECT_EQ(second.at(1, 0), green);    // transparent: what was there stays
    EXPECT_EQ(second.at(1, 1), 0u);       // the red square cleared to the canvas before it
    // Were the rows taken in file order, 0, 2, 1, 3, the red pixel of row 2 would land here in row
    // 1.
    EXPECT_EQ(second.at(2, 1), 0u);
    EXPECT_EQ(second.at(2, 2), red);      // rows arrive in interlaced order
    EXPECT_EQ(second.at(3, 3), blue);
    EXPECT_EQ(second.at(0, 3), green);

    DecodedPicture pic = Decode(gif);
    EXPECT_EQ(pic.info.format, fc::A8R8G8B8);
    // Decoding the file as a single picture gives the first frame composed on the full canvas, not
    // just its 2 x 2 rectangle.
    EXPECT_EQ(pic.levels[0].pixels, first.pixels);

    // A frame of no width draws nothing; the canvas around it takes the background.
    const Bytes empty = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 1, 0, 0, 0, 0, 0, 0xFF, 0,
                         0x2C, 4, 0, 0, 0, 0, 0, 4, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    // The file has a 4 x 4 canvas, green as background index 1, and one frame 0 wide and 4 high at
    // the right edge. The frames object still holds two frames from the call above, so a count of
    // 1 also shows that old results are replaced.
    ASSERT_TRUE(DecodeGifFrames(empty.data(), empty.size(), &frames, &error)) << error;
    ASSERT_EQ(frames.frames.size(), 1u);
    EXPECT_EQ(frames.frames[0].at(3, 3), green);
}

TEST(PictureDecode, DdsUncompressedWithMips) {
    Bytes b = DdsHeader(2, 2, 2, DdsArgb32());
    // Four pixels for the 2 x 2 level, row by row, then one for the 1 x 1 level.
    for (std::uint32_t p : {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u, 0x80402010u}) Put32(b, p);
    DecodedPicture pic = Decode(b);
    EXPECT_EQ(pic.info.kind, PictureFileKind::Dds);
    EXPECT_EQ(pic.info.format, fc::A8R8G8B8);
    EXPECT_EQ(pic.info.mipLevels, 2u);
    ASSERT_EQ(pic.levels.size(), 2u);
    EXPECT_EQ(pic.levels[0].at(1, 0), 0x55667788u);
    EXPECT_EQ(pic.levels[0].at(0, 1), 0x99AABBCCu);
    EXPECT_EQ(pic.levels[1].at(0, 0), 0x80402010u);
    EXPECT_TRUE(pic.dds.knownLayout);

    Bytes c = DdsHeader(2, 1, 1, DdsRgb565());
    // Full red in 5 bits and full green in 6 bits must widen to 0xFF, not to 0xF8 or 0xFC as a
    // plain shift would give.
    Put16(c, 0xF800);
    Put16(c, 0x07E0);
    pic = Decode(c);
    EXPECT_EQ(pic.info.format, fc::R5G6B5);
    EXPECT_EQ(pic.levels[0].at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(pic.levels[0].at(1, 0), 0xFF00FF00u);
}

TEST(PictureDecode, DdsDxtBlocks) {
    struct Case {
        const char* fourCC;
        Bytes block;
        std::vector<std::pair<int, DWORD>> expect;   // pixel index in the 4x4 block -> colour
    };
    // Colours are stored low byte first, and each index byte is one row of four 2-bit indices,
    // leftmost pixel in the lowest bits. In the first block 0xAA is index 2 throughout: two thirds
    // red and one third blue, 0xAA0055. In the DXT5 block the 3-bit alpha indices from bytes 88 0E
    // are 0, 1, 2, 7, 0; index 2 is 6 x 255 / 7 = 218, 0xDA, and index 7 is 255 / 7 = 36, 0x24.
    const Case cases[] = {
        // Four-colour mode: rows of index 0, 1, 2, 3 between red and blue.
        {"DXT1", {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF},
         {{0, 0xFFFF0000}, {5, 0xFF0000FF}, {10, 0xFFAA0055}, {15, 0xFF5500AA}}},
        // Three-colour mode (c0 <= c1): index 3 is transparent black.
        {"DXT1", {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xAA, 0x00, 0x00},
         {{0, 0x00000000}, {4, 0xFF7F007F}, {8, 0xFF0000FF}}},
        // Explicit 4-bit alpha over white.
        {"DXT3", {0x8F, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {{0, 0xFFFFFFFF}, {1, 0x88FFFFFF}, {2, 0x00FFFFFF}}},
        // Interpolated alpha, eight-value mode.
        {"DXT5", {0xFF, 0x00, 0x88, 0x0E, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         {{0, 0xFFFFFFFF}, {1, 0x00FFFFFF}, {2, 0xDAFFFFFF}, {3, 0x24FFFFFF}, {4, 0xFFFFFFFF}}},
    };
    for (const Case& c : cases) {
        Bytes b = DdsHeader(4, 4, 1, DdsFourCC(c.fourCC));
        b.insert(b.end(), c.block.begin(), c.block.end());
        DecodedPicture pic = Decode(b);
        // Direct3D's format codes for DXT textures are the four characters themselves, so no table
        // is needed.
        EXPECT_EQ(pic.info.format, FourCC(c.fourCC));
        for (auto [i, want] : c.expect) EXPECT_EQ(pic.levels[0].at(i % 4, i / 4), want) << c.fourCC << " pixel " << i;
    }
}

TEST(PictureDecode, DdsSmallMipsUseWholeBlocks) {
    // 8x4 DXT1 with 4 levels: 2 blocks, then 1 block each for 4x2, 2x1 and 1x1.
    Bytes b = DdsHeader(8, 4, 4, DdsFourCC("DXT1"));
    // Both end colours are the same red and the indices are 0, so each texel of a block is opaque
    // red.
    for (int i = 0; i < 5; ++i) b.insert(b.end(), {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
    DecodedPicture pic = Decode(b);
    ASSERT_EQ(pic.levels.size(), 4u);
    EXPECT_EQ(pic.levels[3].width, 1u);
    EXPECT_EQ(pic.levels[3].at(0, 0), 0xFFFF0000u);
    // With its last byte gone the final block is incomplete, and the file must fail even though
    // the 1 x 1 level shows a single texel of it.
    b.resize(b.size() - 1);
    EXPECT_FALSE(DecodePicture(b.data(), b.size(), &pic));
}

TEST(PictureDecode, DdsRejectsWhatItDoesNotRead) {
    auto cube = DdsHeader(4, 4, 1, DdsArgb32(), 0xFE00);
    // Six faces of 4 x 4 pixels at 4 bytes. With its data complete the cube map is refused for its
    // kind, not for being short.
    cube.resize(cube.size() + 6 * 64);
    auto dx10 = DdsHeader(4, 4, 1, DdsFourCC("DX10"));
    // Room for the 20-byte extended header and 64 bytes of pixels, again so that length is not the
    // reason for the refusal.
    dx10.resize(dx10.size() + 20 + 64);
    auto zero = DdsHeader(0, 4, 1, DdsArgb32());
    // 2^30 x 2^30 pixels: the product wraps to 0 in 32 bits, so a size check done in that width
    // would let it through.
    auto huge = DdsHeader(0x40000000, 0x40000000, 1, DdsArgb32());
    auto odd = DdsHeader(4, 4, 1, DdsFormat{0x40, 0, 12, {0xF00, 0xF0, 0xF, 0}});
    // The red mask, 0xFF0000, lies above the 16 bits a pixel has. The resize below supplies that
    // one pixel.
    auto maskOutside = DdsHeader(1, 1, 1, DdsFormat{0x40, 0, 16, {0xFF0000, 0xFF00, 0xFF, 0}});
    maskOutside.resize(maskOutside.size() + 2);
    for (const Bytes* b : {&cube, &dx10, &zero, &huge, &odd, &maskOutside}) {
        DecodedPicture pic;
        std::string error;
        EXPECT_FALSE(DecodePicture(b->data(), b->size(), &pic, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(PictureDecode, EveryTruncationFails) {
    Bytes dds = DdsHeader(8, 8, 4, DdsFourCC("DXT5"));
    // DXT5 blocks are 16 bytes: four for the 8 x 8 level and one each for 4 x 4, 2 x 2 and 1 x 1.
    dds.resize(dds.size() + 16 * 4 + 16 * 3, 0x5A);
    Bytes png = ReadFixture("quad8.png");
    png.resize(png.size() - 12);   // without the closing IEND chunk the pixels are still all there
    const Bytes inputs[] = {dds, png, ReadFixture("quad32.jpg"), Bmp24(5, 3, [](int, int) { return 0x123456u; }),
                            Tga32(3, 2, false, [](int, int) { return 0x80123456u; })};
    for (const Bytes& whole : inputs) {
        Bytes full = whole;
        // The PNG is the second input, recognised by its address, so its place in the array
        // matters. The whole fixture is used as data, while the lengths tried stay below the size
        // without IEND.
        if (&whole == &inputs[1]) full = ReadFixture("quad8.png");
        ASSERT_GT(full.size(), 16u);
        ASSERT_TRUE([&] { DecodedPicture p; return DecodePicture(full.data(), full.size(), &p); }());
        for (std::size_t n = 0; n < whole.size(); ++n) {
            DecodedPicture pic;
            EXPECT_FALSE(DecodePicture(full.data(), n, &pic)) << "length " << n << " of " << full.size();
        }
    }
}

// The fixture picture with its header's size replaced.
Bytes PngSized(std::uint32_t w, std::uint32_t h) {
    Bytes png = ReadFixture("quad8.png");
    for (int i = 0; i < 4; ++i) {
        // Width is at bytes 16 to 19 and height at 20 to 23, high byte first, after the 8-byte
        // signature and the chunk's length and type.
        png[16 + i] = std::uint8_t(w >> (24 - 8 * i));
        png[20 + i] = std::uint8_t(h >> (24 - 8 * i));
    }
    const uLong crc = crc32(0, &png[12], 17);   // IHDR's type and fields
    // Without a matching checksum the file could be refused for that, and its claimed size would
    // go untested.
    for (int i = 0; i < 4; ++i) png[29 + i] = std::uint8_t(crc >> (24 - 8 * i));
    return png;
}

Bytes JpegSized(std::uint16_t w, std::uint16_t h) {
    Bytes jpg = ReadFixture("quad32.jpg");
    // Looks for a baseline frame header, FF C0, starting after the opening FF D8. If there is
    // none, the bytes come back unchanged. The bound on i keeps the write at i + 8 inside the
    // vector.
    for (std::size_t i = 2; i + 8 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {   // start of frame: height, then width, at +5
            jpg[i + 5] = std::uint8_t(h >> 8);
            jpg[i + 6] = std::uint8_t(h);
            jpg[i + 7] = std::uint8_t(w >> 8);
            jpg[i + 8] = std::uint8_t(w);
            break;
        }
    return jpg;
}

// Each header claims more than its file holds or more than a picture may be;
// all fail, and none costs the memory its claim would.
TEST(PictureDecode, HostileHeadersFailCleanly) {
    // A 1 x 1 file of 54 + 4 = 58 bytes whose width and height, at offsets 18 and 22, are then
    // overwritten.
    auto bigBmp = Bmp24(1, 1, [](int, int) { return 0u; });
    std::memcpy(&bigBmp[18], "\x00\x20\x00\x00\x00\x20\x00\x00", 8);   // 8192 x 8192
    // The old OS/2 header: 12 bytes, 16-bit sizes.
    Bytes os2Bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 0x00, 0x20, 0x00, 0x20, 1, 0, 24, 0};
    os2Bmp.resize(os2Bmp.size() + 30);
    Bytes rleTga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x20, 0x00, 0x20, 32, 0};   // 8192 x 8192
    rleTga.insert(rleTga.end(), {0xFF, 1, 2, 3, 4});   // one run of 128 pixels
    const std::string ppmText = "P6\n# big\n12000 5000\n255\n";
    Bytes ppm(ppmText.begin(), ppmText.end());
    // 12000 x 5000 pixels at 3 bytes would need 180,000,000 bytes; 300 are there.
    ppm.resize(ppm.size() + 300);
    const std::string ppmHugeText = "P6 99999999999 1 255\n";
    const Bytes ppmHuge(ppmHugeText.begin(), ppmHugeText.end());
    const Bytes wideGif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B};
    // 8192 x 8192 canvas, two colours, one frame over all of it with six bytes of data.
    const Bytes bigGif = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x20, 0x00, 0x20, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                          0x2C, 0, 0, 0, 0, 0x00, 0x20, 0x00, 0x20, 0, 2, 4, 0x84, 0x8F, 0xA9, 0xCB, 0};
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        // A scan naming a Huffman table that no marker defined.
        {"undefined Huffman table", ReadFixture("scan_names_undefined_huffman_table.jpg")},
        // A 92-byte PNG whose data chunk announces 1.7 GB.
        {"huge data chunk", ReadFixture("idat_claims_1700mb.png")},
        {"JPEG 20000 x 20000", JpegSized(20000, 20000)},
        {"JPEG 8192 x 8192 over 333 bytes", JpegSized(8192, 8192)},
        {"PNG 20000 wide", PngSized(20000, 8)},
        {"PNG 8192 x 8192 over 319 bytes", PngSized(8192, 8192)},
        {"GIF 65535 x 65535", wideGif},
        {"GIF 8192 x 8192 over 36 bytes", bigGif},
        {"BMP 8192 x 8192 in 58 bytes", bigBmp},
        {"OS/2 BMP 8192 x 8192 in 56 bytes", os2Bmp},
        {"run-length TGA short of its pixels", rleTga},
        {"PPM short of its pixels", ppm},
        {"PPM width past any number", ppmHuge},
    };
    {
        LargestAllocation whole;   // the measure sees a picture's pixels
        Decode(ReadFixture("quad32.jpg"));
        // 32 x 32 x 4 = 4096 bytes. A measure that missed the pixel buffer would let each case
        // below pass its memory limit unnoticed.
        EXPECT_GE(whole.Bytes(), 32u * 32 * 4);
    }
    for (const Case& c : cases) {
        LargestAllocation largest;
        DecodedPicture pic;
        std::string error;
        EXPECT_FALSE(DecodePicture(c.bytes.data(), c.bytes.size(), &pic, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(pic.levels.empty()) << c.what;
        GifFrames frames;
        // The GIF frame decoder gets the same bytes and must refuse them as well, including those
        // that are not GIFs.
        EXPECT_FALSE(DecodeGifFrames(c.bytes.data(), c.bytes.size(), &frames)) << c.what;
        // The limit of 4 MiB holds over both decoders. An 8192 x 8192 picture at 4 bytes a pixel
        // would take 256 MiB.
        EXPECT_LT(largest.Bytes(), std::size_t(4) << 20) << c.what;
    }
}

TEST(PictureDecode, InfoWithoutDecoding) {
    PictureInfo info;
    Bytes png = ReadFixture("quad8.png");
    ASSERT_TRUE(ReadPictureInfo(png.data(), png.size(), &info));
    EXPECT_EQ(info.width, 8u);
    EXPECT_EQ(info.mipLevels, 1u);
    const Bytes junk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    EXPECT_FALSE(ReadPictureInfo(junk.data(), junk.size(), &info));
    // No data at all is an ordinary failure, not something the caller has to rule out first.
    EXPECT_FALSE(ReadPictureInfo(nullptr, 0, &info));
}

}  // namespace
