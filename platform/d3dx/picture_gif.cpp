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

// Frames composited as common players do it: the canvas starts transparent;
// pixels outside the first frame take the background colour; a frame whose
// disposal is 2 or 3 gives back what was under it before the next frame is
// drawn. The canvas is made only once the first frame's pixels have all been
// read, so a damaged file never costs a whole canvas.
class Compositor {
public:
    Compositor(UINT w, UINT h) : width_(w), height_(h) {}

    // indices: the frame's rows, top to bottom, each d.Width long.
    void Draw(const GifImageDesc& d, const std::vector<GifPixelType>& indices, const ColorMapObject* map,
              const Control& control) {
        if (canvas_.empty()) canvas_ = ImageBuffer(width_, height_, 0);
        Restore();
        if (d.Width == 0 || d.Height == 0) return;
        if (control.disposal == 2 || control.disposal == 3) {
            saved_ = {UINT(d.Left), UINT(d.Top), UINT(d.Width), UINT(d.Height), {}};
            saved_.pixels.reserve(std::size_t(d.Width) * d.Height);
            for (UINT y = 0; y < saved_.h; ++y) {
                const DWORD* row = &canvas_.pixels[std::size_t(saved_.top + y) * width_ + saved_.left];
                saved_.pixels.insert(saved_.pixels.end(), row, row + saved_.w);
            }
        }
        for (UINT y = 0; y < UINT(d.Height); ++y) {
            DWORD* row = &canvas_.pixels[std::size_t(d.Top + y) * width_ + d.Left];
            const GifPixelType* in = &indices[std::size_t(y) * d.Width];
            for (UINT x = 0; x < UINT(d.Width); ++x) {
                const int c = in[x];
                if (c == control.transparent || c >= map->ColorCount) continue;
                const GifColorType& rgb = map->Colors[c];
                row[x] = 0xFF000000u | DWORD(rgb.Red) << 16 | DWORD(rgb.Green) << 8 | rgb.Blue;
            }
        }
    }

    // The first frame only: what lies outside it takes the background colour.
    void FillOutside(const GifImageDesc& d, DWORD colour) {
        for (UINT y = 0; y < height_; ++y)
            for (UINT x = 0; x < width_; ++x)
                if (x < UINT(d.Left) || x >= UINT(d.Left + d.Width) || y < UINT(d.Top) || y >= UINT(d.Top + d.Height))
                    canvas_.at(x, y) = colour;
    }

    const ImageBuffer& Canvas() const { return canvas_; }

private:
    struct SavedRect {
        UINT left, top, w, h;
        std::vector<DWORD> pixels;
    };

    void Restore() {
        for (UINT y = 0; y < saved_.h && !saved_.pixels.empty(); ++y)
            std::copy_n(&saved_.pixels[std::size_t(y) * saved_.w], saved_.w,
                        &canvas_.pixels[std::size_t(saved_.top + y) * width_ + saved_.left]);
        saved_ = SavedRect{};
    }

    UINT width_, height_;
    ImageBuffer canvas_;
    SavedRect saved_{};   // what the latest frame covered, when its disposal gives it back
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

// Reads one frame's pixels, rows top to bottom; false when its data is damaged.
bool ReadFrame(GifFileType* gif, std::vector<GifPixelType>* indices, std::string* why) {
    const GifImageDesc& d = gif->Image;
    if (d.Left < 0 || d.Top < 0 || d.Width < 0 || d.Height < 0 || d.Left + d.Width > gif->SWidth ||
        d.Top + d.Height > gif->SHeight) {
        *why = "GIF frame outside its canvas";
        return false;
    }
    if (!d.ColorMap && !gif->SColorMap) {
        *why = "GIF frame without colours";
        return false;
    }
    indices->clear();
    if (d.Width == 0 || d.Height == 0) {
        if (SkipImageData(gif)) return true;
        *why = GifError(gif->Error);
        return false;
    }
    // Rows are added as they decode rather than made all at once, so a frame
    // that claims more than its data holds fails before it costs its size.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    std::vector<int> order;
    for (int pass = 0; pass < (d.Interlace ? 4 : 1); ++pass)
        for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1) order.push_back(y);
    std::vector<GifPixelType> line(std::size_t(d.Width));
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) {
            *why = GifError(gif->Error);
            return false;
        }
        const std::size_t y = std::size_t(order[i]);
        if (indices->size() < (y + 1) * line.size()) indices->resize((y + 1) * line.size());
        std::copy(line.begin(), line.end(), indices->begin() + std::ptrdiff_t(y * line.size()));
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
    std::vector<GifPixelType> indices;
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
        if (!ReadFrame(gif.get(), &indices, &why)) break;
        const GifImageDesc& d = gif->Image;
        canvas.Draw(d, indices, d.ColorMap ? d.ColorMap : gif->SColorMap, control);
        if (frames->frames.empty() && gif->SBackGroundColor > 0) {
            DWORD colour = 0xFF000000u;
            const ColorMapObject* global = gif->SColorMap;
            if (global && gif->SBackGroundColor < global->ColorCount) {
                const GifColorType& c = global->Colors[gif->SBackGroundColor];
                colour |= DWORD(c.Red) << 16 | DWORD(c.Green) << 8 | c.Blue;
            }
            canvas.FillOutside(d, colour);
        }
        frames->frames.push_back(canvas.Canvas());
        frames->delaysMs.push_back(control.delayMs);
    }
    if (frames->frames.empty()) return PictureFail(error, why.empty() ? "GIF has no frames" : why);
    frames->width = info->width;
    frames->height = info->height;
    return true;
}
