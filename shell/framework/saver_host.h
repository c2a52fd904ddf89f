// What the saver framework asks of the windowing system: display devices, the windows
// of each mode, the message queue with Windows message numbers, timers, painting, the
// cursor, clocks, message boxes and the legacy hooks. The program runs on the window
// layer's host (ui_host.h); tests drive the framework through a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9_types.h"
#include "platform/ui/messages.h"
#include "platform/win/handles.h"
#include "platform/win/types.h"
#include "platform/win/wide_string.h"

// Window messages the framework handles: the window layer's numbers (Windows' own),
// one definition for the shell, the window layer and the tests' fake host.
using orv::ui::WM_DESTROY;
using orv::ui::WM_SIZE;
using orv::ui::WM_PAINT;
using orv::ui::WM_CLOSE;
using orv::ui::WM_QUIT;
using orv::ui::WM_ERASEBKGND;
using orv::ui::WM_ACTIVATEAPP;
using orv::ui::WM_SETCURSOR;
using orv::ui::WM_KEYDOWN;
using orv::ui::WM_SYSCOMMAND;
using orv::ui::WM_TIMER;
using orv::ui::WM_MOUSEMOVE;
using orv::ui::WM_LBUTTONDOWN;
using orv::ui::WM_RBUTTONDOWN;
using orv::ui::WM_MBUTTONDOWN;
using orv::ui::WM_POWERBROADCAST;
using orv::ui::WM_USER;
// Posted by the music player when a track has ended.
constexpr UINT WM_MUSIC_NOTIFY = orv::ui::WM_APP;

using orv::ui::PBT_APMSUSPEND;
using orv::ui::SC_CLOSE;
using orv::ui::SC_NEXTWINDOW;
using orv::ui::SC_PREVWINDOW;
using orv::ui::SC_SCREENSAVE;

using orv::ui::GET_X_LPARAM;
using orv::ui::GET_Y_LPARAM;
using orv::ui::MAKELPARAM;
using orv::ui::MSG;

// A monitor; 0 is none. The host hands them out.
using MonitorHandle = std::uintptr_t;

// One display device in the order the system lists them.
struct DisplayDevice {
    WString adapterName;
    WString monitorName;
    bool mirroring = false;
    bool attachedToDesktop = false;
    RECT rect;   // screen coordinates; the primary device at 0,0
    MonitorHandle monitor = 0;
};

// What painting draws on: a window's client area, in client coordinates.
class PaintSurface {
public:
    virtual ~PaintSurface() = default;
    virtual void FillRect(const RECT& rect, COLORREF color) = 0;
    virtual void FrameRect(const RECT& rect, COLORREF color) = 0;
    // The height the text takes when broken into lines of the rectangle's width.
    virtual int MeasureText(WStringView text, int width) = 0;
    // Lines broken at words, each centred horizontally, from the top of the rectangle.
    virtual void DrawText(WStringView text, const RECT& rect, COLORREF color) = 0;
    // Later fills leave this rectangle alone.
    virtual void ExcludeClipRect(const RECT& rect) = 0;
};

class SaverHost {
public:
    using WindowProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
    virtual ~SaverHost() = default;

    // Every window the host creates sends its messages here.
    virtual void SetWindowProc(WindowProc proc) = 0;

    virtual std::vector<DisplayDevice> ListDisplayDevices() = 0;
    // The monitor's current rectangle; false when the monitor is gone.
    virtual bool GetMonitorRect(MonitorHandle monitor, RECT* rect) = 0;
    // The monitor an adapter of the device layer drives (0 when none).
    virtual MonitorHandle AdapterMonitor(UINT adapter) = 0;
    virtual MonitorHandle MonitorFromWindow(HWND window) = 0;

    // The windows of the modes; null when the system refuses.
    virtual HWND CreatePreviewWindow(std::uintptr_t parent, WStringView title) = 0;
    virtual HWND CreateFullScreenWindow(MonitorHandle monitor, const RECT& rect, HWND owner, WStringView title) = 0;
    virtual HWND CreateTestWindow(const RECT& client, WStringView title) = 0;
    // Why the last window could not be made, in words; empty when the host cannot say.
    virtual std::string LastWindowError() { return {}; }
    // Sends WM_DESTROY first.
    virtual void DestroyWindow(HWND window) = 0;
    virtual RECT GetClientRect(HWND window) = 0;
    // The client area's top-left corner in screen coordinates.
    virtual POINT ClientOrigin(HWND window) = 0;
    virtual void PlaceTopMost(HWND window, const RECT& rect) = 0;
    // Shows the window restored and maximised (after the password dialog's release).
    virtual void ShowMaximized(HWND window) = 0;
    // The window a device is created on.
    virtual D3DWINDOW DeviceWindow(HWND window) = 0;

    // The message queue: PeekMessage removes a waiting message; GetMessage waits and
    // is false on WM_QUIT.
    virtual bool PeekMessage(MSG* msg) = 0;
    virtual bool GetMessage(MSG* msg) = 0;
    virtual LRESULT DispatchMessage(const MSG& msg) = 0;
    virtual void PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual void PostQuitMessage(int code) = 0;
    virtual LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;

    virtual void SetTimer(HWND window, UINT_PTR id, UINT milliseconds) = 0;
    virtual void KillTimer(HWND window, UINT_PTR id) = 0;

    // Null rect: the whole client area.
    virtual void InvalidateRect(HWND window, const RECT* rect) = 0;
    // Sends WM_PAINT at once when part of the window is invalid.
    virtual void UpdateWindow(HWND window) = 0;
    // Within WM_PAINT: the surface of the window being painted, shown at EndPaint.
    virtual PaintSurface* BeginPaint(HWND window) = 0;
    virtual void EndPaint(HWND window) = 0;
    // Shows a picture (0xAARRGGBB pixels, row 0 on top) stretched over part of the window
    // at once, without a device, and keeps it there: later paintings draw it in place of
    // their black until it is forgotten. False where the window system cannot.
    virtual bool ShowPicture(HWND, const RECT&, const std::uint32_t*, int, int) { return false; }
    virtual void ForgetPicture(HWND) {}

    virtual void HideCursor() = 0;
    virtual void ShowCursor() = 0;

    virtual void MessageBox(HWND owner, WStringView text, WStringView caption) = 0;

    // The high-resolution counter (false when there is none) and the millisecond clock.
    virtual bool QueryPerformanceFrequency(std::int64_t* frequency) = 0;
    virtual bool QueryPerformanceCounter(std::int64_t* counter) = 0;
    virtual DWORD TimeGetTime() = 0;

    virtual void SetThreadPriorityIdle() = 0;

    // The legacy screensaver hooks of the Windows 9x family and the system's
    // screensaver-running flag; on this platform none of them exist.
    virtual bool IsWin9xFamily() = 0;
    using VerifyPasswordFn = std::function<bool(HWND)>;
    // The password control panel's verification entry; empty when it cannot be loaded.
    virtual VerifyPasswordFn LoadPasswordVerifier() = 0;
    virtual void FreePasswordVerifier() = 0;
    // The network provider's change-password entry; false when it is missing.
    virtual bool ChangePassword(HWND parent) = 0;
    virtual void SetScreenSaverRunning(bool running) = 0;
};
