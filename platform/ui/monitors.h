// Display devices and monitors as SDL reports them: one display device per SDL display
// (SDL lists the primary first and reports no mirroring drivers), each attached to the
// desktop with one monitor.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/win/wide_string.h"

namespace orv::ui {

struct HMONITOR__;
using HMONITOR = HMONITOR__*;

constexpr DWORD DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001;
constexpr DWORD DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004;
constexpr DWORD DISPLAY_DEVICE_MIRRORING_DRIVER = 0x00000008;

struct DisplayDevice {
    std::u16string deviceName;     // "\\.\DISPLAY1" ...
    std::u16string deviceString;   // the adapter's description (SDL's display name)
    std::u16string monitorString;  // the description of its monitor
    DWORD stateFlags = 0;
    RECT rect;                     // the current settings' position and size
};

// The display devices in order; empty without a display.
std::vector<DisplayDevice> ListDisplayDevices();

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFO {
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags = 0;
};

HMONITOR MonitorFromRect(const RECT& rect, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
// FALSE for a monitor that is gone (displays can change while the program runs).
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);
// Calls back once per monitor with its rectangle; stops when the callback gives FALSE.
BOOL EnumDisplayMonitors(const std::function<BOOL(HMONITOR, const RECT&)>& callback);

}  // namespace orv::ui
