// Picture decoding (libpng, libjpeg-turbo, giflib and stb_image behind our
// size checks, and the DDS reader), then what texture loading does with a small picture: stretching or placing
// it on a power-of-two texture, a mip level, and DXT compression. Rows decoded strip by strip must
// be the whole decode's rows, and fail where it fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/image_decode.h"
#include "platform/d3dx/image_filter.h"
#include "platform/d3dx/pixel_convert.h"

namespace {
// Gathers the strips of a picture of at most 65536 pixels into one picture.
class Gather final : public PictureRowSink {
public:
    ImageBuffer picture;
    UINT next = 0;
    bool Prepare(const PictureInfo& info) override {
        if (std::size_t(info.width) * info.height > 65536) return false;
        picture = ImageBuffer(info.width, info.height);
        return true;
    }
    bool Rows(const DWORD* rows, UINT first, UINT count) override {
        if (first != next || count == 0 || count > picture.height - first) __builtin_trap();
        std::copy(rows, rows + std::size_t(count) * picture.width, &picture.at(0, first));
        next = first + count;
        return true;
    }
};

UINT NextPow2(UINT v) {
    UINT p = 1;
    while (p < v) p <<= 1;
    return p;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodedPicture picture;
    if (DecodePicture(data, size, &picture) && picture.levels[0].width * picture.levels[0].height <= 65536) {
        const ImageBuffer& im = picture.levels[0];
        for (DWORD filter : {D3DX_FILTER_NONE, D3DX_FILTER_TRIANGLE, D3DX_FILTER_BOX}) {
            ImageBuffer texture(NextPow2(im.width), NextPow2(im.height) / 2 + 1);
            FilterImage(im, &texture, filter);
            ImageBuffer mip = NextMipLevel(texture, filter);
            for (DWORD format : {format_code::DXT1, format_code::DXT5}) {
                const std::size_t pitch = FormatRowBytes(format, mip.width);
                std::vector<BYTE> bits(pitch * FormatRowCount(format, mip.height));
                EncodePixels(mip, format, bits.data(), pitch);
                ImageBuffer back;
                DecodePixels(bits.data(), pitch, format, mip.width, mip.height, &back);
            }
        }
    }
    Gather strips;
    PictureInfo info;
    const RowDecodeResult rows = DecodePictureRows(data, size, &strips, &info);
    if (rows == RowDecodeResult::Decoded &&
        (strips.next != strips.picture.height || picture.levels.empty() || picture.levels[0].pixels != strips.picture.pixels))
        __builtin_trap();
    if (rows == RowDecodeResult::Failed && !picture.levels.empty()) __builtin_trap();
    GifFrames frames;
    DecodeGifFrames(data, size, &frames);
    return 0;
}
