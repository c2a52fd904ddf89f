#include <cstdio>   // jpeglib.h needs FILE

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/d3dx/picture_decoders.h"

static_assert(std::endian::native == std::endian::little, "pixels are written as B, G, R, A bytes");

namespace {

struct JpegErrors {
    jpeg_error_mgr base;   // first, so the library's pointer is ours
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

JpegErrors* ErrorsOf(j_common_ptr cinfo) { return reinterpret_cast<JpegErrors*>(cinfo->err); }

[[noreturn]] void OnError(j_common_ptr cinfo) {
    JpegErrors* e = ErrorsOf(cinfo);
    e->base.format_message(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings that mean pixels are missing end the decoding; the library would
// fill them with grey. Others (stray bytes between markers, odd version
// numbers) are left alone, as most readers do.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_MUST_RESYNC) OnError(cinfo);
}

void OnProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans) {
        JpegErrors* e = ErrorsOf(cinfo);
        std::strcpy(e->message, "JPEG has too many scans");
        std::longjmp(e->jump, 1);
    }
}

// CMYK as Adobe stores it (inverted: 255 is no ink) to B, G, R, A.
void CmykRowToBgra(const JSAMPLE* in, JDIMENSION w, BYTE* out) {
    for (JDIMENSION x = 0; x < w; ++x, in += 4, out += 4) {
        const unsigned k = in[3];
        out[0] = BYTE((in[2] * k + 127) / 255);
        out[1] = BYTE((in[1] * k + 127) / 255);
        out[2] = BYTE((in[0] * k + 127) / 255);
        out[3] = 0xFF;
    }
}

// The library calls, behind setjmp. Only plain values live in this frame,
// so the jump back skips no destructor; the caller owns everything else.
// Where the rows go: the whole picture, or strips handed to a sink.
struct RowTarget {
    ImageBuffer* pixels = nullptr;
    PictureRowSink* sink = nullptr;
    bool declined = false;   // the sink's preparation turned the picture down
};

bool Decode(jpeg_decompress_struct* cinfo, JpegErrors* errors, const BYTE* data, std::size_t size,
            PictureInfo* info, RowTarget* target, const char** why) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(cinfo);
    cinfo->progress = &errors->progress;
    cinfo->mem->max_memory_to_use = long(kMaxDecoderMemory);
    jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
        *why = "JPEG has no picture";
        return false;
    }
    if (!PictureSizeAllowed(cinfo->image_width, cinfo->image_height)) {
        *why = "picture size out of range";
        return false;
    }
    info->width = cinfo->image_width;
    info->height = cinfo->image_height;
    info->format = format_code::X8R8G8B8;
    info->kind = PictureFileKind::Jpg;
    if (!target->pixels && !target->sink) return true;
    if (target->sink && !target->sink->Prepare(*info)) {
        target->declined = true;
        return false;
    }

    const bool cmyk = cinfo->num_components == 4;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != info->width || cinfo->output_height != info->height) {
        *why = "picture size changed while decoding";
        return false;
    }
    JSAMPARRAY scratch =
        cmyk ? cinfo->mem->alloc_sarray(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, info->width * 4, 1)
             : nullptr;
    if (target->sink) {
        // One strip of rows, in the library's pool, handed on each time it fills.
        const UINT stripRows = std::min<UINT>(kRowStripHeight, info->height);
        auto* strip = static_cast<BYTE*>(cinfo->mem->alloc_large(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                                 std::size_t(info->width) * 4 * stripRows));
        UINT first = 0;
        while (cinfo->output_scanline < cinfo->output_height) {
            const UINT y = cinfo->output_scanline;
            BYTE* row = strip + std::size_t(y - first) * info->width * 4;
            JSAMPROW into = cmyk ? scratch[0] : row;
            if (jpeg_read_scanlines(cinfo, &into, 1) != 1) {
                *why = "JPEG cut short";
                return false;
            }
            if (cmyk) CmykRowToBgra(scratch[0], info->width, row);
            const UINT done = y + 1 - first;
            if (done == stripRows || y + 1 == info->height) {
                if (!target->sink->Rows(reinterpret_cast<const DWORD*>(strip), first, done)) {
                    *why = "the picture's rows could not be stored";
                    return false;
                }
                first = y + 1;
            }
        }
        jpeg_finish_decompress(cinfo);
        return true;
    }
    ImageBuffer* pixels = target->pixels;
    // The pixels grow with the rows decoded, so a header that claims a large
    // picture over a few bytes of data fails before it costs the whole size. Each step
    // reserves just the rows it wants (left to grow itself, the vector could end up
    // holding nearly twice the picture), and the step to the full height starts from
    // under half of it, so old and new rows together stay near one and a half pictures.
    *pixels = ImageBuffer();
    std::vector<DWORD>& store = pixels->pixels;
    while (cinfo->output_scanline < cinfo->output_height) {
        const std::size_t y = cinfo->output_scanline;
        if (store.size() < (y + 1) * info->width) {
            const std::size_t rows = 4 * y >= info->height ? info->height : std::max<std::size_t>(2 * y, 64);
            const std::size_t want = std::min<std::size_t>(rows, info->height) * info->width;
            store.reserve(want);
            store.resize(want);
        }
        BYTE* row = reinterpret_cast<BYTE*>(store.data() + y * info->width);
        JSAMPROW target = cmyk ? scratch[0] : row;
        if (jpeg_read_scanlines(cinfo, &target, 1) != 1) {
            *why = "JPEG cut short";
            return false;
        }
        if (cmyk) CmykRowToBgra(scratch[0], info->width, row);
    }
    // Reads on to the end marker, so a file cut short after its last pixels fails too.
    jpeg_finish_decompress(cinfo);
    pixels->width = info->width;
    pixels->height = info->height;
    return true;
}

// Decodes into `target` with the reader's error and progress handlers; on failure, `message`
// says why.
bool DecodeInto(const BYTE* data, std::size_t size, PictureInfo* info, RowTarget* target, std::string* message) {
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = OnMessage;
    errors.progress.progress_monitor = OnProgress;
    const char* why = nullptr;
    const bool ok = Decode(&cinfo, &errors, data, size, info, target, &why);
    // Safe after a failed creation too: it frees only what was made.
    jpeg_destroy_decompress(&cinfo);
    if (!ok) *message = why ? why : errors.message[0] ? errors.message : "JPEG does not decode";
    return ok;
}

}  // namespace

bool ReadJpeg(const BYTE* data, std::size_t size, PictureInfo* info, ImageBuffer* pixels, std::string* error) {
    RowTarget target;
    target.pixels = pixels;
    std::string why;
    if (DecodeInto(data, size, info, &target, &why)) return true;
    if (pixels) *pixels = ImageBuffer();
    return PictureFail(error, why);
}

RowDecodeResult ReadJpegRows(const BYTE* data, std::size_t size, PictureInfo* info, PictureRowSink& sink,
                             std::string* error) {
    RowTarget target;
    target.sink = &sink;
    std::string why;
    if (DecodeInto(data, size, info, &target, &why)) return RowDecodeResult::Decoded;
    if (target.declined) return RowDecodeResult::Declined;
    PictureFail(error, why);
    return RowDecodeResult::Failed;
}
