// Picture decoding (stb_image behind our size checks, and the DDS reader),
// then what texture loading does with a small picture: stretching or placing
// it on a power-of-two texture, a mip level, and DXT compression.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3dx/image_decode.h"
#include "platform/d3dx/image_filter.h"
#include "platform/d3dx/pixel_convert.h"

namespace {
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
            std::vector<BYTE> bits(FormatRowBytes(format_code::DXT5, mip.width) * FormatRowCount(format_code::DXT5, mip.height));
            EncodePixels(mip, format_code::DXT5, bits.data(), FormatRowBytes(format_code::DXT5, mip.width));
            DecodePixels(bits.data(), FormatRowBytes(format_code::DXT5, mip.width), format_code::DXT5, mip.width,
                         mip.height, &mip);
        }
    }
    GifFrames frames;
    DecodeGifFrames(data, size, &frames);
    return 0;
}
