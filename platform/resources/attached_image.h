// A resource image appended to the executable: the image's bytes, then a
// 16-byte trailer (the magic "ORVRSRC1" and the image's length, 64-bit little
// endian). A copy of the program with such an image carries its own scene.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/types.h"

constexpr std::size_t kAttachedTrailerSize = 16;
constexpr char kAttachedMagic[8] = {'O', 'R', 'V', 'R', 'S', 'R', 'C', '1'};
// An attached image larger than this is taken for damage.
constexpr std::uint64_t kAttachedImageLimit = std::uint64_t(1) << 30;

std::array<BYTE, kAttachedTrailerSize> MakeAttachedTrailer(std::uint64_t imageSize);

// The image attached to the file at path; nothing when the file has none or its
// trailer does not fit the file.
std::optional<std::vector<BYTE>> ReadAttachedImage(const std::string& path);

// The length of the file without its attached image (the whole length when it
// has none); nothing when the file cannot be read.
std::optional<std::uint64_t> LengthWithoutAttachedImage(const std::string& path);
