// The decoders behind image_decode.cpp, one per file kind. Each checks the
// picture's size against the limits before it allocates pixels, and turns
// every library error into a false return with a reason.
#pragma once

#include <cstddef>
#include <string>

#include "platform/d3dx/image_decode.h"

// Most memory a decoder may take for its own working state (JPEG
// coefficient buffers, PNG ancillary chunks), beside the pixels themselves.
constexpr std::size_t kMaxDecoderMemory = std::size_t(512) << 20;
// Most scans a progressive JPEG may have; each scan passes over the whole
// picture again.
constexpr int kMaxJpegScans = 500;

bool PictureSizeAllowed(std::size_t width, std::size_t height);
bool PictureFail(std::string* error, const std::string& why);

// PNG through libpng, JPEG through libjpeg-turbo, BMP and TGA through
// stb_image, PPM by our own reader. With pixels null only the header is read;
// otherwise pixels gets the whole picture at its own size.
bool ReadPng(const BYTE* data, std::size_t size, PictureInfo* info, ImageBuffer* pixels, std::string* error);
bool ReadJpeg(const BYTE* data, std::size_t size, PictureInfo* info, ImageBuffer* pixels, std::string* error);
// The JPEG's rows handed to the sink strip by strip (image_decode.h).
RowDecodeResult ReadJpegRows(const BYTE* data, std::size_t size, PictureInfo* info, PictureRowSink& sink,
                             std::string* error);
bool ReadPpm(const BYTE* data, std::size_t size, PictureInfo* info, ImageBuffer* pixels, std::string* error);
bool ReadStbPicture(const BYTE* data, std::size_t size, PictureFileKind kind, PictureInfo* info, ImageBuffer* pixels,
                    std::string* error);

// GIF through giflib: the canvas size in info, and with frames set up to
// maxFrames frames, each composited onto the canvas as the previous frame's
// disposal leaves it.
bool ReadGif(const BYTE* data, std::size_t size, std::size_t maxFrames, PictureInfo* info, GifFrames* frames,
             std::string* error);
