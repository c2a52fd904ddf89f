// DDS reader: any bytes give a clean failure or levels that decode.
#include <cstddef>
#include <cstdint>

#include "platform/d3dx/dds_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DdsImage image;
    if (!ReadDds(data, size, &image)) return 0;
    ImageBuffer level;
    for (std::size_t i = 0; i < image.levels.size(); ++i) DecodeDdsLevel(image, i, &level);
    return 0;
}
