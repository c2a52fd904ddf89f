/*
 * Recognises a picture by its first bytes and sends it to the matching decoder. Callers can ask
 * for the header alone, the whole picture, strips of rows, or all frames of a GIF. DDS takes its
 * own path because it can bring several stored levels; the other kinds share ReadPicture, where a
 * null pixel pointer asks for the header only. The GIF path bounds the total of all frames before
 * it decodes them.
 */
#include "platform/d3dx/image_decode.h"

#include <climits>
#include <cstring>

#include "platform/d3dx/picture_decoders.h"

namespace {

// Each test checks the length first, so a short buffer is never read past its end. Whatever
// matches nothing counts as TGA, including a text PPM such as "P3", so that answer is a last
// resort and not a recognition.
PictureFileKind KindFromSignature(const BYTE* p, std::size_t n) {
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return PictureFileKind::Png;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return PictureFileKind::Jpg;
    if (n >= 2 && p[0] == 'B' && p[1] == 'M') return PictureFileKind::Bmp;
    if (n >= 4 && std::memcmp(p, "GIF8", 4) == 0) return PictureFileKind::Gif;
    if (n >= 2 && p[0] == 'P' && (p[1] == '5' || p[1] == '6')) return PictureFileKind::Ppm;
    if (n >= 4 && std::memcmp(p, "DDS ", 4) == 0) return PictureFileKind::Dds;
    return PictureFileKind::Tga;   // TGA has no signature
}

// Counts the image descriptors of a GIF, so that the decoder is not asked
// for more canvases than memory allows. Returns -1 on damage.
long CountGifFrames(const BYTE* p, std::size_t n) {
    // A GIF opens with a 6-byte signature and a 7-byte screen descriptor, whose flags are byte 10.
    if (n < 13) return -1;
    std::size_t pos = 13;
    // The low three bits give the colour table's size: 7 means 2 << 7 = 256 entries of 3 bytes,
    // 768 in all. A table reaching past the end skips the loop below and yields 0 frames, which
    // DecodeGifFrames refuses too.
    if (p[10] & 0x80) pos += 3u * (2u << (p[10] & 7));
    long frames = 0;
    // Walks a chain of blocks, each a length byte and its data, up to a zero length. A length that
    // jumps past the end stops the loop and returns false.
    auto skipSubBlocks = [&]() {
        while (pos < n) {
            BYTE len = p[pos++];
            if (len == 0) return true;
            pos += len;
        }
        return false;
    };
    while (pos < n) {
        BYTE tag = p[pos++];
        if (tag == 0x3B) return frames;
        if (tag == 0x21) {
            if (pos >= n) return -1;
            ++pos;   // label
            if (!skipSubBlocks()) return -1;
        } else if (tag == 0x2C) {
            // Nine descriptor bytes follow the tag, the last holding the flags of an optional
            // local colour table.
            if (n - pos < 9) return -1;
            BYTE flags = p[pos + 8];
            pos += 9;
            if (flags & 0x80) pos += 3u * (2u << (flags & 7));
            // The local table may have moved pos past the end, so this comes before anything more
            // is read.
            if (pos >= n) return -1;
            ++pos;   // LZW minimum code size
            if (!skipSubBlocks()) return -1;
            ++frames;
        } else {
            return -1;
        }
    }
    return frames;   // no trailer: the decoder takes what is there
}

}  // namespace

// The sides are bounded before they are multiplied, so the product stays within 2^28 and cannot
// overflow. 16384 x 4096 is exactly the pixel limit and passes; one more row fails.
bool PictureSizeAllowed(std::size_t w, std::size_t h) {
    return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide && w * h <= kMaxPicturePixels;
}

// The result is always false, so a caller can report and leave in one return statement.
bool PictureFail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

namespace {

// Reads the header, and with pixels set the whole picture, of any kind but DDS.
bool ReadPicture(const BYTE* p, std::size_t size, PictureFileKind kind, PictureInfo* info, ImageBuffer* pixels,
                 std::string* error) {
    switch (kind) {
        case PictureFileKind::Png: return ReadPng(p, size, info, pixels, error);
        case PictureFileKind::Jpg: return ReadJpeg(p, size, info, pixels, error);
        case PictureFileKind::Ppm: return ReadPpm(p, size, info, pixels, error);
        // A still picture needs only the first frame, so one is requested however long the
        // animation is.
        case PictureFileKind::Gif: {
            if (!pixels) return ReadGif(p, size, 0, info, nullptr, error);
            GifFrames first;
            if (!ReadGif(p, size, 1, info, &first, error)) return false;
            *pixels = std::move(first.frames[0]);
            return true;
        }
        // BMP and TGA end up here. So would DDS, which is why callers branch off before this
        // function.
        default: return ReadStbPicture(p, size, kind, info, pixels, error);
    }
}

}  // namespace

bool ReadPictureInfo(const void* data, std::size_t size, PictureInfo* out, std::string* error) {
    *out = PictureInfo{};
    if (!data || size == 0) return PictureFail(error, "no picture data");
    const BYTE* p = static_cast<const BYTE*>(data);
    const PictureFileKind kind = KindFromSignature(p, size);
    if (kind == PictureFileKind::Dds) {
        // The mip count is the number of levels the reader found, so DDS goes through ReadDds even
        // when only the information is wanted.
        DdsImage dds;
        if (!ReadDds(data, size, &dds, error)) return false;
        out->width = dds.width;
        out->height = dds.height;
        out->mipLevels = UINT(dds.levels.size());
        out->format = dds.format;
        out->kind = kind;
        return true;
    }
    return ReadPicture(p, size, kind, out, nullptr, error);
}

bool DecodePicture(const void* data, std::size_t size, DecodedPicture* out, std::string* error) {
    *out = DecodedPicture{};
    if (!data || size == 0) return PictureFail(error, "no picture data");
    const BYTE* p = static_cast<const BYTE*>(data);
    const PictureFileKind kind = KindFromSignature(p, size);
    if (kind == PictureFileKind::Dds) {
        // Going through ReadPictureInfo keeps the reported information the same for both entry
        // points.
        if (!ReadPictureInfo(data, size, &out->info, error)) return false;
        if (!ReadDds(data, size, &out->dds, error)) return false;
        out->levels.resize(out->dds.levels.size());
        for (std::size_t i = 0; i < out->levels.size(); ++i)
            if (!DecodeDdsLevel(out->dds, i, &out->levels[i])) return PictureFail(error, "DDS level does not decode");
        return true;
    }
    out->levels.resize(1);
    // On failure the whole output is reset, so no half-decoded pixels or header values remain.
    if (ReadPicture(p, size, kind, &out->info, &out->levels[0], error)) return true;
    *out = DecodedPicture{};
    return false;
}

RowDecodeResult DecodePictureRows(const void* data, std::size_t size, PictureRowSink* sink, PictureInfo* info,
                                  std::string* error) {
    *info = PictureInfo{};
    // Declined leaves the sink and error untouched, so the caller can still turn to DecodePicture.
    if (!data || size == 0 || !sink) return RowDecodeResult::Declined;
    const BYTE* p = static_cast<const BYTE*>(data);
    if (KindFromSignature(p, size) != PictureFileKind::Jpg) return RowDecodeResult::Declined;
    return ReadJpegRows(p, size, info, *sink, error);
}

bool DecodeGifFrames(const void* data, std::size_t size, GifFrames* out, std::string* error) {
    *out = GifFrames{};
    if (!data || size == 0) return PictureFail(error, "no picture data");
    const BYTE* p = static_cast<const BYTE*>(data);
    if (KindFromSignature(p, size) != PictureFileKind::Gif) return PictureFail(error, "not a GIF");
    PictureInfo canvas;
    // The header pass supplies the canvas size that the memory check needs.
    if (!ReadGif(p, size, 0, &canvas, nullptr, error)) return false;
    // Every frame is a whole canvas: their number bounds the memory before any is drawn.
    const long frames = CountGifFrames(p, size);
    if (frames <= 0) return PictureFail(error, "damaged GIF");
    // The limit covers all frames together: a 1000 x 1000 canvas may have 67 of them, since 68
    // million pixels would exceed 67,108,864.
    if (std::size_t(canvas.width) * canvas.height * std::size_t(frames) > kMaxPicturePixels)
        return PictureFail(error, "GIF too large");
    return ReadGif(p, size, std::size_t(frames), &canvas, out, error);
}
