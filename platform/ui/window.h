// Windows on SDL2: a window class with its procedure, top-level windows (full screen on
// a monitor, or the captioned test window), the preview child inside a window of another
// program given by its X11 id, and the window calls the saver makes. HWND is our own
// handle; the device layer takes the SDL_Window* behind it (SdlWindowOf).
//
// Coordinates: a top-level window is placed by its client area (the window manager adds
// its frame outside), so AdjustWindowRect leaves rectangles as they are.
#pragma once

#include <cstdint>
#include <vector>
#include <string>

#include "platform/ui/messages.h"
#include "platform/win/wide_string.h"

struct SDL_Window;

namespace orv::ui {

// Styles (the Windows bits): WS_CHILD makes the preview child of a foreign parent,
// WS_POPUP a borderless window, WS_CAPTION a decorated one.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

// Cursors: the arrow, the hand (IDC_HAND, over links), or none (SetCursor(nullptr)
// hides the pointer over our windows).
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
HCURSOR LoadArrowCursor();
HCURSOR LoadHandCursor();

// Stock brushes: only black and the system window colour are used.
enum class Brush { Black, Window };

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    HCURSOR hCursor = nullptr;
    Brush hbrBackground = Brush::Black;
    int iconResource = 0;   // icon of the executable; kept for the record, SDL shows none
    std::u16string lpszClassName;
};

// False when the name is taken or the procedure missing.
bool RegisterClass(const WNDCLASS& windowClass);
bool UnregisterClass(WStringView className);

// Starts SDL's video (once); false with the reason when there is no display. Every
// window and monitor call starts it on first use.
bool InitVideo(std::string* error = nullptr);
// The reason the last window or video call failed ("no display", "BadWindow" ...).
const std::string& LastUiError();
// Destroys the windows that are left and stops SDL's video.
void ShutdownVideo();

// The window of another program by its X11 id (the preview's parent given on the
// command line). Null when no such window exists. It is never destroyed by us.
HWND WindowFromX11Id(std::uintptr_t xid);

// WS_CHILD: a child of `parent` (a WindowFromX11Id handle) at (x, y) of size w x h in
// the parent's client area, made as an X11 window and wrapped by SDL for OpenGL.
// WS_POPUP / WS_CAPTION: a top-level window whose client area is (x, y, w, h) in screen
// coordinates; WS_EX_TOPMOST keeps it above others. `parent` of a top-level window is
// its owner. Null on failure (LastUiError tells why); a failure never leaves a window.
HWND CreateWindowEx(DWORD exStyle, WStringView className, WStringView title, DWORD style, int x, int y,
                    int width, int height, HWND parent);
// Sends WM_DESTROY, then destroys the window and the windows it owns. False for a
// foreign or dead window.
BOOL DestroyWindow(HWND window);
// A window that was created here and not destroyed, or a foreign window that exists.
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);

// The window's client area: (0, 0, width, height).
BOOL GetClientRect(HWND window, RECT* rect);
// The client area in screen coordinates.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);

inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(std::intptr_t(-1));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
// insertAfter: HWND_TOPMOST or null (leave the order).
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;
BOOL ShowWindow(HWND window, int command);
BOOL SetWindowText(HWND window, WStringView title);

// The window our program's input goes to; null when none of ours has the focus.
HWND GetForegroundWindow();

// GWLP_USERDATA: one pointer-sized value the program keeps with the window.
LONG_PTR SetWindowUserData(HWND window, LONG_PTR value);
LONG_PTR GetWindowUserData(HWND window);

// The SDL window the device layer renders into; null for foreign or dead windows.
SDL_Window* SdlWindowOf(HWND window);
// The X11 id of a window (ours or foreign); 0 when it has none.
std::uintptr_t X11IdOf(HWND window);

// The cursor over our windows: the arrow or the hand (shown) or null (hidden). Returns
// the previous.
HCURSOR SetCursor(HCURSOR cursor);
// Windows' display counter: the pointer shows while it is 0 or more. Returns the count.
int ShowCursor(BOOL show);
BOOL GetCursorPos(POINT* point);

// Painting: an invalid part makes WM_PAINT when no other message waits; UpdateWindow
// sends it at once. BeginPaint gives the invalid rectangle and validates the window.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND window);
struct PAINTSTRUCT {
    RECT rcPaint;
    BOOL fErase = FALSE;
};
BOOL BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// Copies a BGRA bitmap (0xAARRGGBB pixels, row 0 on top, alpha ignored) into the client
// area at (x, y), clipped to it, and shows it: the X server takes the pixels where the
// window's visual shows them as they are, else they go through the window's surface.
// False when neither can be had.
BOOL BlitToWindow(HWND window, int x, int y, int width, int height, const std::uint32_t* pixels);
// Fills a client rectangle with an RGB colour and shows it.
BOOL FillWindowRect(HWND window, const RECT& rect, COLORREF color);
// The bitmap stretched to outWidth x outHeight with bilinear samples at the new pixels'
// centres, edges clamped, as a GPU samples a linearly filtered texture stretched over a
// rectangle. Empty for an empty bitmap or size.
std::vector<std::uint32_t> StretchPicture(const std::uint32_t* pixels, int width, int height, int outWidth,
                                          int outHeight);

}  // namespace orv::ui
