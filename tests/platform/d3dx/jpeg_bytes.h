// JPEG files written with libjpeg's encoder, for the cases that need one of a given size.
#pragma once

#include <cstdio>   // jpeglib.h needs FILE
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "tests/platform/d3dx/picture_bytes.h"

namespace picture_bytes {

// A JPEG written with libjpeg, baseline or progressive, its rows filled by `fill(y, row)`.
template <typename Fill>
inline Bytes WriteJpeg(JDIMENSION width, JDIMENSION height, int components, J_COLOR_SPACE space, Fill fill,
                       bool progressive = false) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(components));
    for (JDIMENSION y = 0; y < height; ++y) {
        fill(y, row);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

}  // namespace picture_bytes
