// Shows the settings dialog as configuration mode does, over one adapter with two
// modes, owned by the X11 window given as the first argument; prints the result.
#include <cstdio>
#include <cstdlib>

#include "platform/d3d9/d3d9_types.h"
#include "shell/settings/gtk_dialogs.h"

int main(int argc, char** argv) {
    const std::uintptr_t owner = argc > 1 ? std::strtoull(argv[1], nullptr, 0) : 0;
    ScreenSettings s;
    ScreenAdapter a;
    a.description = "Driver adapter";
    a.monitorIndex = 0;
    a.hasHal = a.halUsable = true;
    a.modes = {{800, 600, D3DFMT_X8R8G8B8}, {1024, 768, D3DFMT_X8R8G8B8}};
    s.adapters.push_back(a);
    s.monitorAdapters = {0};
    s.bestAdapter = 0;
    LoadScreenSettings(s);
    const int result = RunSettingsDialogs(owner, s);
    std::printf("result %d\n", result);
    return result < 0 ? 1 : 0;
}
