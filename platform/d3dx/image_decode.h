// Pictures from memory: PNG (libpng), JPEG (libjpeg-turbo), GIF (giflib), BMP
// and TGA (stb_image behind our own checks), and PPM and DDS through our own
// readers. The bytes are untrusted; a damaged picture is
// an error, never a crash, and the size is checked before any pixels are
// allocated.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/d3dx/dds_reader.h"
#include "platform/d3dx/image_buffer.h"
#include "platform/win/types.h"

// File kinds, numbered as D3DX numbers them; GIF has no D3DX number and
// takes one of ours past the end.
enum class PictureFileKind : DWORD {
    Bmp = 0,
    Jpg = 1,
    Tga = 2,
    Png = 3,
    Dds = 4,
    Ppm = 5,
    Gif = 0x100,
};

struct PictureInfo {
    UINT width = 0;
    UINT height = 0;
    UINT mipLevels = 1;
    DWORD format = format_code::Unknown;   // the picture's own Direct3D format
    PictureFileKind kind = PictureFileKind::Bmp;
};

struct DecodedPicture {
    PictureInfo info;
    std::vector<ImageBuffer> levels;       // level 0, and for DDS every stored level
    DdsImage dds;                          // DDS only: the stored bits, for copying as they are
};

struct GifFrames {
    UINT width = 0;
    UINT height = 0;
    std::vector<ImageBuffer> frames;       // every frame as a full, composited canvas
    std::vector<int> delaysMs;
};

// Largest side and pixel count a picture may have.
constexpr UINT kMaxPictureSide = 16384;
constexpr std::size_t kMaxPicturePixels = std::size_t(8192) * 8192;

// A picture decoded a strip of rows at a time, for a consumer that keeps no whole copy:
// Prepare sees the header first and may turn the picture down; Rows then gets rows
// [first, first + count) as 32-bit pixels, the picture's width apart, and may fail.
class PictureRowSink {
public:
    virtual ~PictureRowSink() = default;
    virtual bool Prepare(const PictureInfo& info) = 0;
    virtual bool Rows(const DWORD* rows, UINT first, UINT count) = 0;
};

// Rows a strip holds: a small part of a picture, a large part of a cache.
constexpr UINT kRowStripHeight = 64;

enum class RowDecodeResult {
    Decoded,    // every row went to the sink
    Declined,   // a kind decoded only whole (all but JPEG), or Prepare said no: nothing was handed on
    Failed,     // damaged data, or the sink failed: error says why
};

bool ReadPictureInfo(const void* data, std::size_t size, PictureInfo* out, std::string* error = nullptr);
RowDecodeResult DecodePictureRows(const void* data, std::size_t size, PictureRowSink* sink, PictureInfo* info,
                                  std::string* error = nullptr);
bool DecodePicture(const void* data, std::size_t size, DecodedPicture* out, std::string* error = nullptr);
bool DecodeGifFrames(const void* data, std::size_t size, GifFrames* out, std::string* error = nullptr);
