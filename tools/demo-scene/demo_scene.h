// The built-in demo scene, made from the demo content through the scene classes'
// own writers. Shared by the builder and the tests that check what it holds.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

enum class DemoVariant {
    kMain,   // three slides that change by time
    kHeld,   // the second slide holds the show
};

// The scene stream (header string, slide show, document) from the files in contentDir.
// Throws std::runtime_error when a content file cannot be read.
std::vector<BYTE> BuildDemoScene(const std::string& contentDir, DemoVariant variant);
