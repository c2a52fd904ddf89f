// The screensaver command line: which mode to run and the window it names.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/wide_string.h"

enum SaverMode : int {
    SaverMode_Config = 0,
    SaverMode_Preview = 1,
    SaverMode_Full = 2,
    SaverMode_Test = 3,
    SaverMode_Password = 4,
    SaverMode_Nothing = 5,
};

struct SaverCommand {
    SaverMode mode = SaverMode_Config;
    // The preview parent (/p) or the owner of the settings and password dialogs
    // (/c, /a); on Linux an X11 window id, in decimal or 0x-hex. 0 when the line names
    // none or names it in a form that is no id.
    std::uintptr_t window = 0;
    // The id as the line gives it, for messages; empty when there is none.
    WString windowText;
    // The line gives something in the id's place that is no id (text, too large).
    bool badWindow = false;
};

// Parses a whole command line, program name first (quoted or not).
SaverCommand ReadCommandLine(WStringView line);

// The command line as Windows would hand it over: the program name in quotes,
// then the arguments separated by blanks.
WString JoinCommandLine(int argc, const char* const* argv);
