// The program's private temporary folder: a directory of its own made with
// mkdtemp on first use, removed with everything in it when the process exits.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/win/wide_string.h"

// The folder's path (no trailing '/'); empty when it cannot be made.
const std::string& TempFolder();

// Reserves a new file in the temporary folder named after a name that comes from
// scene data and returns its path. Only the name's last component is used; '..',
// NUL, control characters and separators cannot make it leave the folder, and a
// name already taken gets a number, so earlier files are never overwritten. The
// file is created empty (exclusively, never through a link). Nothing on failure.
std::optional<std::string> MakeTempFilePath(WStringView nameFromScene);

// MakeTempFilePath, then the bytes written into the new file.
std::optional<std::string> WriteTempFile(WStringView nameFromScene, const void* data, std::size_t size);

// Deletes a file, only when it lies directly inside the temporary folder.
bool DeleteTempFile(const std::string& path);

// The file-name part that MakeTempFilePath keeps of a name (before numbering).
std::string SanitizeTempFileName(WStringView nameFromScene);

// Removes the folder now (tests; also what the exit handler runs).
void RemoveTempFolder();
