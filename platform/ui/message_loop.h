// The thread's message queue. Input from SDL becomes messages of the window it belongs
// to; posted messages keep their order; WM_QUIT comes once the queue holding posted and
// input messages is empty, then WM_PAINT for invalid windows, then due WM_TIMERs, as on
// Windows. WM_SETCURSOR is sent (the procedure is called at once) before each WM_MOUSEMOVE.
//
// Where the messages come from: keys give WM_KEYDOWN/WM_KEYUP (WM_SYSKEYDOWN/UP with Alt
// or F10), buttons WM_L/R/MBUTTONDOWN and UP, moves WM_MOUSEMOVE (client coordinates,
// signed); the program gaining or losing the focus gives WM_ACTIVATEAPP to each top-level
// window; the window system's close button WM_CLOSE to that window; SIGTERM, SIGINT and
// SIGHUP (once end_signals.h has installed their handlers) WM_CLOSE to the first
// top-level window, or WM_QUIT when the program has no window; exposure and resizing WM_PAINT and WM_SIZE; a
// preview whose parent window is destroyed is destroyed (WM_DESTROY). WM_POWERBROADCAST
// PBT_APMSUSPEND goes to each top-level window when logind announces sleep on the system
// bus (or where SDL reports suspension); WM_SYSCOMMAND and WM_ERASEBKGND are never made here.
#pragma once

#include "platform/ui/messages.h"

namespace orv::ui {

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// window: null for every message, else only that window's (WM_QUIT always comes).
// minMessage = maxMessage = 0: every message number.
BOOL PeekMessage(MSG* msg, HWND window, UINT minMessage, UINT maxMessage, UINT remove);
// Waits for a message; FALSE for WM_QUIT, -1 (with no message) when the filter names a
// window that is gone.
BOOL GetMessage(MSG* msg, HWND window, UINT minMessage, UINT maxMessage);
// Characters are not made here: keys arrive as WM_KEYDOWN only. Returns FALSE.
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of the message's window; 0 for messages without a live window.
LRESULT DispatchMessage(const MSG* msg);

// May be called from any thread. FALSE for a window that is gone (the message is dropped).
// A null window posts a thread message (it arrives with hwnd null).
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Calls the window's procedure now; 0 for a window that is gone.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// WM_CLOSE destroys the window; WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE; WM_SETCURSOR sets
// the class cursor; WM_PAINT validates; others give 0. (WM_ERASEBKGND is never sent here:
// windows that a device renders into have no background to erase.)
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Timers of a window: WM_TIMER with wParam = id every `milliseconds` (at least 1) while
// the queue is otherwise empty. Setting an id again restarts it. Returns the id, 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds);
BOOL KillTimer(HWND window, UINT_PTR id);

}  // namespace orv::ui
