// An Xvfb server of our own (support/xvfb.h), the program run on it, screenshots of
// its screens and a few X requests (windows, close requests).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "support/xvfb.h"

struct Screenshot {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool ok() const { return width > 0; }
    std::uint32_t At(int x, int y) const;   // 0xRRGGBB
    void Save(const std::string& path) const;
};

int Brightness(std::uint32_t rgb);

class XSession {
public:
    // screens: "WxH" of each X screen.
    explicit XSession(std::vector<std::string> screens);
    ~XSession();
    bool ok() const { return display_ != nullptr; }
    const std::string& name() const { return server_.display(); }
    Display* display() const { return display_; }

    Screenshot Shoot(int screen = 0) const;
    // Runs a command with this display (and private settings and temporary folders); 0
    // when it fails. stderrPath: where its standard error goes (empty: inherited).
    // withDisplay false: DISPLAY is left unset, as on a machine without X.
    // workingFolder: where it runs (empty: the test's own).
    pid_t Start(const std::vector<std::string>& argv, const std::string& stderrPath = "",
                bool withDisplay = true, const std::string& workingFolder = "") const;
    // The private folders the programs started here use: settings.ini under
    // configFolder()/orvessa, temporary files in tempFolder().
    std::string configFolder() const { return home_; }
    std::string tempFolder() const { return home_ + "/tmp"; }
    // Waits up to seconds for the process to end; its exit code, or -1 when it still runs.
    static int WaitExit(pid_t pid, double seconds);
    static void Kill(pid_t pid);
    // The first top-level window whose name is exactly name (xdotool), or 0.
    Window FindWindow(const std::string& name, double seconds) const;
    // What a window manager sends when the user closes a window.
    void RequestClose(Window window) const;
    // xdotool with this display.
    int Xdotool(const std::string& args) const;

private:
    test_support::XvfbServer server_;
    Display* display_ = nullptr;
    std::string home_;
};
