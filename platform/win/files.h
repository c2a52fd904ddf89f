// File helpers: existence, the file-name part of a path, whole-file reads.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"
#include "platform/win/wide_string.h"

// True when the path names an existing file or directory (follows links).
bool PathFileExists(const std::string& path);
bool PathFileExists(WStringView path);
// True only for a regular file (follows links); never opens the path.
bool RegularFileExists(const std::string& path);

// The part of the path after its last separator, '\\' or '/', as the shell's
// path helper gives it; the whole path when it has none.
WString PathFindFileName(WStringView path);
std::string PathFindFileName(std::string_view path);

// The directory part of a path, without its trailing '/'; "." for a bare name.
std::string DirectoryOfPath(std::string_view path);

// Opens a regular file of at most maxBytes for reading, or gives -1. The open
// does not block (a FIFO or a device named in the file's place would block a
// plain open or the first read), and anything but a regular file is refused, so
// a path from scene data can never stall us. The descriptor is the caller's.
constexpr std::size_t kNoSizeLimit = ~std::size_t(0);
int OpenRegularFile(const std::string& path, std::size_t maxBytes = kNoSizeLimit);

// Reads a whole regular file. Anything else (a directory, a device, a pipe) and
// files longer than maxBytes give nothing, so a path from scene data can never
// make us read without end.
constexpr std::size_t kDefaultReadLimit = std::size_t(512) << 20;
std::optional<std::vector<BYTE>> ReadWholeFile(const std::string& path,
                                               std::size_t maxBytes = kDefaultReadLimit);

// Writes the bytes to path through a temporary file in the same folder and a
// rename, so a reader sees either the old or the new file, never a part.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size);

// The path of the running program (/proc/self/exe resolved), empty when unknown.
std::string ProgramPath();
