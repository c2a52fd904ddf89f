// Picture decoding (stb_image behind our size checks, and the DDS reader).
#include <cstddef>
#include <cstdint>

#include "platform/d3dx/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodedPicture picture;
    DecodePicture(data, size, &picture);
    GifFrames frames;
    DecodeGifFrames(data, size, &frames);
    return 0;
}
