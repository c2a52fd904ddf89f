// Reading a whole scene stream and writing it back in current versions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/stream/io_context.h"

// A class that stands at a fixed place of the scene stream (the slide show, the
// document): its reader takes the context after the block header has been read,
// whatever class name the header holds.
struct FixedPlaceClass {
    const char* className;
    std::function<std::unique_ptr<QS_IOF_Item>(IOF_ReadContext&, DWORD version)> read;
};

// The fixed-place classes of the scene stream, in stream order. The scene runtime
// adds its slide show and document readers here.
const std::vector<FixedPlaceClass>& SceneStreamLayout();

struct RecodeResult {
    bool ok = false;
    std::string error;                  // why reading failed
    std::vector<std::string> blocks;    // "ClassName v<version>" of every block read, in order
    std::vector<BYTE> rewritten;        // the stream written back in current versions
};

RecodeResult RecodeScene(const std::vector<BYTE>& scene);
