#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3dx/picture_decoders.h"

namespace {

struct GifSource {
    const BYTE* data;
    std::size_t size;
    std::size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    const std::size_t n = std::min(std::size_t(length < 0 ? 0 : length), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
    return int(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

std::string GifError(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "GIF does not decode";
}

// The graphic control state, which lasts until the next control block.
struct Control {
    int disposal = 0;
    int transparent = -1;
    int delayMs = 0;
};

// Frames composited the way players of the format commonly do it: the canvas
// starts transparent; pixels outside the first frame take the background
// colour; a frame's disposal acts on the pixels it covered before the next
// frame is drawn (2: back to what was under them, 3: back to the frame
// before).
class Compositor {
public:
    Compositor(UINT w, UINT h) : canvas_(w, h, 0), under_(w, h, 0), covered_(std::size_t(w) * h, 0) {}

    void BeginFrame(std::size_t index, const std::vector<ImageBuffer>& done, int previousDisposal) {
        if (index > 0) {
            int disposal = previousDisposal;
            if (disposal == 3 && index < 2) disposal = 2;
            const ImageBuffer* restore = disposal == 3 ? &done[index - 2] : disposal == 2 ? &under_ : nullptr;
            if (restore)
                for (std::size_t i = 0; i < covered_.size(); ++i)
                    if (covered_[i]) canvas_.pixels[i] = restore->pixels[i];
            under_ = canvas_;
        }
        std::fill(covered_.begin(), covered_.end(), 0);
    }

    void PutRow(UINT x0, UINT y, const GifPixelType* indices, UINT count, const ColorMapObject* map, int transparent) {
        DWORD* row = &canvas_.pixels[std::size_t(y) * canvas_.width + x0];
        BYTE* covered = &covered_[std::size_t(y) * canvas_.width + x0];
        for (UINT i = 0; i < count; ++i) {
            covered[i] = 1;
            const int c = indices[i];
            if (c == transparent || c >= map->ColorCount) continue;
            const GifColorType& rgb = map->Colors[c];
            row[i] = 0xFF000000u | DWORD(rgb.Red) << 16 | DWORD(rgb.Green) << 8 | rgb.Blue;
        }
    }

    void FillUncovered(DWORD colour) {
        for (std::size_t i = 0; i < covered_.size(); ++i)
            if (!covered_[i]) canvas_.pixels[i] = colour;
    }

    const ImageBuffer& Canvas() const { return canvas_; }

private:
    ImageBuffer canvas_;
    ImageBuffer under_;   // the canvas before the latest frame was drawn
    std::vector<BYTE> covered_;
};

bool SkipImageData(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

bool ReadExtension(GifFileType* gif, Control* control) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4) {
        control->disposal = (block[1] >> 2) & 7;
        control->delayMs = 10 * (block[2] | block[3] << 8);
        control->transparent = (block[1] & 1) ? block[4] : -1;
    }
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    return true;
}

// Draws one frame onto the canvas; false when its data is damaged.
bool DrawFrame(GifFileType* gif, Compositor* out, const Control& control, std::vector<GifPixelType>* line,
               std::string* why) {
    const GifImageDesc& d = gif->Image;
    const long canvasW = gif->SWidth, canvasH = gif->SHeight;
    if (d.Left < 0 || d.Top < 0 || d.Width < 0 || d.Height < 0 || d.Left + d.Width > canvasW ||
        d.Top + d.Height > canvasH) {
        *why = "GIF frame outside its canvas";
        return false;
    }
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) {
        *why = "GIF frame without colours";
        return false;
    }
    if (d.Width == 0 || d.Height == 0) {
        if (SkipImageData(gif)) return true;
        *why = GifError(gif->Error);
        return false;
    }
    line->resize(std::size_t(d.Width));
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
        for (int y = start; y < d.Height; y += step) {
            if (DGifGetLine(gif, line->data(), d.Width) == GIF_ERROR) {
                *why = GifError(gif->Error);
                return false;
            }
            out->PutRow(UINT(d.Left), UINT(d.Top + y), line->data(), UINT(d.Width), map, control.transparent);
        }
    }
    return true;
}

}  // namespace

bool ReadGif(const BYTE* data, std::size_t size, std::size_t maxFrames, PictureInfo* info, GifFrames* frames,
             std::string* error) {
    GifSource src{data, size, 0};
    int code = 0;
    GifPtr gif(DGifOpen(&src, ReadFromMemory, &code));
    if (!gif) return PictureFail(error, GifError(code));
    if (!PictureSizeAllowed(std::size_t(std::max(gif->SWidth, 0)), std::size_t(std::max(gif->SHeight, 0))))
        return PictureFail(error, "picture size out of range");
    info->width = UINT(gif->SWidth);
    info->height = UINT(gif->SHeight);
    info->format = format_code::A8R8G8B8;
    info->kind = PictureFileKind::Gif;
    if (!frames) return true;

    *frames = GifFrames{};
    Compositor canvas(info->width, info->height);
    Control control;
    int previousDisposal = 0;
    std::vector<GifPixelType> line;
    std::string why;
    // After the first whole frame, damage or a missing trailer ends the list
    // with the frames read so far.
    while (frames->frames.size() < maxFrames) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
            why = GifError(gif->Error);
            break;
        }
        if (record == TERMINATE_RECORD_TYPE) break;
        if (record == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif.get(), &control)) {
                why = GifError(gif->Error);
                break;
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
            why = GifError(gif->Error);
            break;
        }
        const std::size_t index = frames->frames.size();
        canvas.BeginFrame(index, frames->frames, previousDisposal);
        if (!DrawFrame(gif.get(), &canvas, control, &line, &why)) break;
        if (index == 0 && gif->SBackGroundColor > 0) {
            DWORD colour = 0xFF000000u;
            const ColorMapObject* global = gif->SColorMap;
            if (global && gif->SBackGroundColor < global->ColorCount) {
                const GifColorType& c = global->Colors[gif->SBackGroundColor];
                colour |= DWORD(c.Red) << 16 | DWORD(c.Green) << 8 | c.Blue;
            }
            canvas.FillUncovered(colour);
        }
        previousDisposal = control.disposal;
        frames->frames.push_back(canvas.Canvas());
        frames->delaysMs.push_back(control.delayMs);
    }
    if (frames->frames.empty()) return PictureFail(error, why.empty() ? "GIF has no frames" : why);
    frames->width = info->width;
    frames->height = info->height;
    return true;
}
