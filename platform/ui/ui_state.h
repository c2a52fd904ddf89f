// What the window, message-loop and monitor files share: the windows, the queue, the
// timers and the X11 connection of our own (preview children and foreign parents).
#pragma once

#include <SDL.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/window.h"

typedef struct _XDisplay Display;

struct HWND__ {
    bool alive = true;
    bool destroying = false;
    bool foreign = false;   // another program's window: only looked at, never changed
    bool child = false;     // our X11 child of a foreign window, wrapped by SDL
    bool wrapped = false;   // a top-level X11 window of ours on another X screen, wrapped by SDL
    POINT origin;           // where the window's X screen starts in our screen coordinates
    SDL_Window* sdl = nullptr;
    Uint32 sdlId = 0;
    unsigned long xid = 0;
    bool xidGone = false;   // the X server destroyed it (its parent went away)
    unsigned long colormap = 0;   // of the GL visual of a window we created with XCreateWindow
    HWND owner = nullptr;   // the parent of a child, the owner of a top-level window
    orv::ui::WNDPROC proc = nullptr;
    orv::ui::HCURSOR cursor = nullptr;
    orv::ui::Brush brush = orv::ui::Brush::Black;
    LONG_PTR userData = 0;
    bool invalid = false;
    RECT invalidRect;
    RECT paintRect;
};

namespace orv::ui::detail {

struct QueuedMessage {
    MSG msg;
    bool send = false;   // made by input but delivered as a sent message (WM_SETCURSOR)
};

struct Timer {
    HWND window = nullptr;
    UINT_PTR id = 0;
    UINT period = 0;
    DWORD due = 0;
};

struct UiState {
    std::recursive_mutex lock;   // the queue and the window list; PostMessage may come from any thread
    bool videoUp = false;
    std::string lastError;
    Display* x = nullptr;
    Display* sdlX = nullptr;   // SDL's own connection, known once it made a window
    std::vector<std::unique_ptr<HWND__>> windows;
    std::map<std::u16string, WNDCLASS> classes;
    std::deque<QueuedMessage> queue;
    bool quit = false;
    int quitCode = 0;
    int endSignalsSeen = 0;   // end signals already turned into messages
    std::vector<Timer> timers;
    HCURSOR cursor = nullptr;
    int cursorCount = 0;
    bool appActive = false;
    bool focusLost = false;
};

UiState& State();
// Our own X connection, opened on first use.
Display* OwnX();
// An SDL display's X screen and its origin in our screen coordinates. Separate X screens
// each start at 0,0 on their own; we lay them side by side, left to right, so that a
// place names one monitor. screen is -1 when SDL's displays share one X screen.
struct DisplayPlace {
    int screen = -1;
    POINT origin;
};
DisplayPlace PlaceOfDisplay(int index);
bool Live(HWND window);
HWND FromSdlId(Uint32 id);
void SetError(std::string text);
// Reads SDL's and our X11 events into the queue.
void PumpEvents();
// Drops what the queue and the timers hold for a window that is gone.
void ForgetWindow(HWND window);
RECT ClientRectOf(HWND window);

}  // namespace orv::ui::detail
