#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "platform/d3dx/picture_decoders.h"

static_assert(std::endian::native == std::endian::little, "pixels are written as B, G, R, A bytes");

namespace {

struct PngSource {
    const BYTE* data;
    std::size_t size;
    std::size_t pos;
    char message[200];
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > src->size - src->pos) png_error(png, "PNG cut short");
    std::memcpy(out, src->data + src->pos, length);
    src->pos += length;
}

void OnError(png_structp png, png_const_charp message) {
    auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
    std::strncpy(src->message, message ? message : "PNG does not decode", sizeof src->message - 1);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// The libpng calls, behind its setjmp. Only plain values live in this frame,
// so the jump back skips no destructor; the caller owns everything else.
bool Decode(png_structp png, png_infop pngInfo, const PngSource* src, PictureInfo* info, ImageBuffer* pixels,
            const char** why) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(png, kMaxDecoderMemory / 64);
    png_set_chunk_cache_max(png, 1000);
    png_read_info(png, pngInfo);
    const png_uint_32 w = png_get_image_width(png, pngInfo);
    const png_uint_32 h = png_get_image_height(png, pngInfo);
    if (!PictureSizeAllowed(w, h)) {
        *why = "picture size out of range";
        return false;
    }
    const int colour = png_get_color_type(png, pngInfo);
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, pngInfo, PNG_INFO_tRNS);
    info->width = w;
    info->height = h;
    info->format = alpha ? format_code::A8R8G8B8 : format_code::X8R8G8B8;
    info->kind = PictureFileKind::Png;
    if (!pixels) return true;
    // Deflate packs at most about 1032 bytes into one, so data shorter than the
    // rows' bytes over that cannot hold them; checked before the pixels are made.
    const std::uint64_t rowBytes =
        (std::uint64_t(w) * png_get_channels(png, pngInfo) * png_get_bit_depth(png, pngInfo) + 7) / 8 + 1;
    if (std::uint64_t(src->size) * 1100 < rowBytes * h) {
        *why = "PNG cut short";
        return false;
    }

    png_set_expand(png);   // palette and small grey to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, pngInfo);
    if (png_get_rowbytes(png, pngInfo) != std::size_t(w) * 4) {
        *why = "PNG layout not supported";
        return false;
    }
    *pixels = ImageBuffer(w, h);
    auto* bytes = reinterpret_cast<png_bytep>(pixels->pixels.data());
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, bytes + std::size_t(y) * w * 4, nullptr);
    // On to the end chunk, so that a file cut short after its pixels fails too.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool ReadPng(const BYTE* data, std::size_t size, PictureInfo* info, ImageBuffer* pixels, std::string* error) {
    PngSource src{data, size, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, OnError, OnWarning);
    if (!png) return PictureFail(error, "out of memory");
    png_infop pngInfo = png_create_info_struct(png);
    if (!pngInfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PictureFail(error, "out of memory");
    }
    png_set_read_fn(png, &src, ReadFromMemory);
    const char* why = nullptr;
    const bool ok = Decode(png, pngInfo, &src, info, pixels, &why);
    png_destroy_read_struct(&png, &pngInfo, nullptr);
    if (ok) return true;
    if (pixels) *pixels = ImageBuffer();
    return PictureFail(error, why ? why : src.message[0] ? src.message : "PNG does not decode");
}
