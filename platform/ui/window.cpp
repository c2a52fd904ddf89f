/*
 * Provides Windows-style window calls on top of SDL and X11, with records in State().windows
 * serving as the handles. CreateWindowEx looks up the class, brings the video up and lets
 * CreateChild or CreateTopLevel make the window, which AddWindow then registers. Handles are
 * checked with Live before use; foreign and child windows are then mostly handled through our own
 * X connection, the others through SDL. InvalidateRect gathers what needs painting, BeginPaint
 * hands it out, and FillWindowRect and BlitToWindow draw through the X server or, failing that, an
 * SDL surface. DestroyWindow takes one window down, and ShutdownVideo everything.
 */
#include "platform/ui/window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/gl_visual.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/monitors.h"
#include "platform/ui/ui_state.h"

namespace orv::ui {

// Cursors carry no data; the addresses of two static objects tell them apart.
struct HCURSOR__ {};

namespace detail {

// Built on first use, so it does not depend on the order in which static objects of other files
// are constructed.
UiState& State() {
    static UiState state;
    return state;
}

// Looks the pointer up in the list before reading through it, so a stale handle is compared but
// not dereferenced. DestroyWindow leaves the record in the list with alive cleared, and such a
// handle gives false here.
bool Live(HWND window) {
    if (!window) return false;
    for (const auto& w : State().windows)
        if (w.get() == window) return w->alive;
    return false;
}

// Foreign windows have no SDL window, so they are never found this way.
HWND FromSdlId(Uint32 id) {
    for (const auto& w : State().windows)
        if (w->alive && w->sdl && w->sdlId == id) return w.get();
    return nullptr;
}

void SetError(std::string text) { State().lastError = std::move(text); }

// A failed open leaves the pointer null, so the next call tries again; callers have to handle
// null.
Display* OwnX() {
    auto& s = State();
    if (!s.x) s.x = XOpenDisplay(nullptr);
    return s.x;
}

}  // namespace detail

using detail::Live;
using detail::OwnX;
using detail::SetError;
using detail::State;

namespace {

// Errors of X requests about windows that may be gone are answered, not fatal: Xlib's
// default handler would end the program.
int g_xError = 0;
// Keeps only the latest error code: of several failing requests in one trap, the last is reported.
int TrapXError(Display*, XErrorEvent* e) {
    g_xError = e->error_code;
    return 0;
}

// Any window can vanish under us (a preview's parent closed by its program), and SDL's
// requests about it then fail; that ends nothing. Installed before SDL's video, whose
// own handler passes errors on to it. Errors of other connections (GTK's) go to the
// handler that was there before, unless that is Xlib's, which would exit.
XErrorHandler g_outer = nullptr;
// Xlib's own handler, remembered so that KeepGoing can recognise it and not pass errors on to it.
XErrorHandler g_xlibDefault = nullptr;
// Errors on our connection or SDL's are noted and swallowed. Until AddWindow has learnt SDL's
// connection, an error on it counts as another connection's.
int KeepGoing(Display* display, XErrorEvent* e) {
    if (display != State().x && display != State().sdlX && g_outer && g_outer != g_xlibDefault)
        return g_outer(display, e);
    g_xError = e->error_code;
    return 0;
}

void InstallXErrorHandler() {
    static bool installed = false;
    // Must run only once: a second run would store KeepGoing as g_outer, and it would then call
    // itself without end.
    if (installed) return;
    installed = true;
    // Setting null puts Xlib's default handler in force and returns the one before it. The next
    // call then returns that default, which is how its address is learnt.
    const XErrorHandler before = XSetErrorHandler(nullptr);
    g_xlibDefault = XSetErrorHandler(KeepGoing);
    g_outer = before;
}

// Collects the X errors of the requests made while it exists. The handler and g_xError are shared
// by the whole process, so traps must end in the reverse of the order in which they began, and a
// newly set trap resets the code of one around it.
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : display_(display) {
        // Requests are buffered and their errors arrive later. Syncing first delivers the errors
        // of earlier requests to the previous handler, so they are not blamed on this trap.
        if (display_) XSync(display_, False);
        g_xError = 0;
        previous_ = XSetErrorHandler(TrapXError);
    }
    ~XErrorTrap() { End(); }
    // The error code of the requests since the trap was set (0: none).
    int End() {
        // Works once: the sync brings in outstanding errors before the old handler returns. A
        // later call, such as the destructor's, changes nothing and only gives the code again.
        if (previous_) {
            if (display_) XSync(display_, False);
            XSetErrorHandler(previous_);
            previous_ = nullptr;
        }
        return g_xError;
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

Display* SdlDisplayOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL compares this version with its own and refuses the query unless it is filled in first.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

// The list owns the record. Records are allocated one by one, so the returned handle stays valid
// when the vector grows. The first window with an SDL side also tells which X connection is SDL's,
// which KeepGoing needs.
HWND AddWindow(std::unique_ptr<HWND__> w) {
    std::lock_guard guard(State().lock);
    if (w->sdl && !State().sdlX) State().sdlX = SdlDisplayOf(w->sdl);
    State().windows.push_back(std::move(w));
    return State().windows.back().get();
}

HCURSOR ArrowCursor() {
    static HCURSOR__ arrow;
    return &arrow;
}

HCURSOR HandCursor() {
    static HCURSOR__ hand;
    return &hand;
}

void ApplyCursor() {
    auto& s = State();
    if (!s.videoUp) return;
    // SDL's system cursors live as long as the program; one of each is made.
    static SDL_Cursor* hand = nullptr;
    if (s.cursor == HandCursor() && !hand) hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    // If the hand cursor cannot be made, the default one stands in for it.
    SDL_SetCursor(s.cursor == HandCursor() && hand ? hand : SDL_GetDefaultCursor());
    // Two conditions make the cursor visible: a cursor is set and the count is not negative. From
    // a count of 0, one ShowCursor(FALSE) gives -1 and hides it.
    SDL_ShowCursor(s.cursor && s.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

// Destroys the SDL side of a window; a wrapped X window that the server has already
// destroyed must not make SDL's requests fatal.
void ReleaseSdlWindow(HWND__* w) {
    // Foreign windows leave here, as they have no SDL side, and so does a window that has been
    // released before.
    if (!w->sdl) return;
    if (w->child || w->wrapped) {
        Display* sdlDisplay = SdlDisplayOf(w->sdl);
        XErrorTrap trap(sdlDisplay);
        SDL_DestroyWindow(w->sdl);
        trap.End();
    } else {
        SDL_DestroyWindow(w->sdl);
    }
    w->sdl = nullptr;
}

// The device makes its own GLX context on an X11 window; SDL's GL set-up (which starts the
// driver a second time for a probe context) is needed only on other video drivers.
Uint32 GlWindowFlag() {
    // Callers also use the result as a test: 0 means the x11 driver is running, so X visuals can
    // be looked up.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcmp(driver, "x11") == 0 ? 0 : SDL_WINDOW_OPENGL;
}

unsigned long PixelOf(const Visual* visual, COLORREF color);

// The GL visual for a window we create on the screen, with a colormap of it; on no such
// visual the window takes its parent's visual as before.
struct PlainVisual {
    // The defaults ask X to copy visual and depth from the parent. A colormap of 0 marks that case
    // for WithVisual and for the clean-up code.
    Visual* visual = CopyFromParent;
    int depth = CopyFromParent;
    Colormap colormap = 0;
};

PlainVisual PlainVisualOn(Display* display, int screen) {
    PlainVisual result;
    // The colormap made below belongs to the caller, which frees it when creation fails or stores
    // it in the window's record for DestroyWindow to free.
    if (GlWindowFlag()) return result;
    XVisualInfo info;
    if (!detail::PlainGlVisual(display, screen, &info)) return result;
    result.visual = info.visual;
    result.depth = info.depth;
    result.colormap = XCreateColormap(display, RootWindow(display, screen), info.visual, AllocNone);
    return result;
}

// Sets the window attributes for a visual of the window's own: a colormap of it, and a
// border of its own, which otherwise comes from a parent of another visual.
unsigned long WithVisual(const PlainVisual& plain, XSetWindowAttributes* attributes, COLORREF background) {
    // Returns the extra bits for XCreateWindow's value mask; with 0 the attributes stay as the
    // caller filled them.
    if (!plain.colormap) return 0;
    attributes->colormap = plain.colormap;
    // X refuses with BadMatch a window whose visual differs from its parent's when neither a
    // border pixel nor a border pixmap of its own is given.
    attributes->border_pixel = 0;
    // Replaces the caller's black or white pixel, which was that of the screen's default visual;
    // the same colour can have another pixel value in this one.
    attributes->background_pixel = PixelOf(plain.visual, background);
    return CWColormap | CWBorderPixel;
}

// Makes the X window over our own connection first and confirms it with the server, then has SDL
// wrap it. Each step that fails undoes the ones before it and leaves the reason in LastUiError.
// The position is relative to the parent.
HWND CreateChild(HWND parent, WStringView title, DWORD style, int x, int y, int width, int height,
                 const WNDCLASS& cls) {
    if (!parent || !Live(parent)) {
        SetError("the parent window does not exist");
        return nullptr;
    }
    Display* display = OwnX();
    if (!display) {
        SetError("cannot open the X display");
        return nullptr;
    }
    if (width <= 0 || height <= 0) {
        SetError("the child window would be empty");
        return nullptr;
    }
    // Covers everything from here to End. XCreateWindow returns an id even when the server will
    // refuse the request, so only the synced error code tells whether the window exists.
    XErrorTrap trap(display);
    XWindowAttributes parentAttributes;
    const int screen = XGetWindowAttributes(display, Window(parent->xid), &parentAttributes)
                           ? XScreenNumberOfScreen(parentAttributes.screen)
                           : DefaultScreen(display);
    const PlainVisual plain = PlainVisualOn(display, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = cls.hbrBackground == Brush::Black ? BlackPixel(display, screen)
                                                                    : WhitePixel(display, screen);
    attributes.event_mask = StructureNotifyMask;
    const unsigned long visualMask =
        WithVisual(plain, &attributes, cls.hbrBackground == Brush::Black ? RGB(0, 0, 0) : RGB(255, 255, 255));
    const Window child = XCreateWindow(display, Window(parent->xid), x, y, unsigned(width), unsigned(height), 0,
                                       plain.depth, InputOutput, plain.visual, CWBackPixel | CWEventMask | visualMask,
                                       &attributes);
    if (style & WS_VISIBLE) XMapWindow(display, child);
    if (const int error = trap.End()) {
        SetError("cannot create the child window (X error " + std::to_string(error) + ")");
        if (plain.colormap) XFreeColormap(display, plain.colormap);
        return nullptr;
    }
    // SDL needs OpenGL on a window it did not create only when asked before wrapping it.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, GlWindowFlag() ? "1" : "0");
    // Wrapping happens after the sync in End, because SDL works over another connection and could
    // otherwise ask about a window the server has not made yet.
    SDL_Window* sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(child));
    if (!sdl) {
        SetError(std::string("SDL_CreateWindowFrom: ") + SDL_GetError());
        // The window is ours and not SDL's, so a failed wrap has to destroy it here. Its colormap
        // goes after it.
        XDestroyWindow(display, child);
        if (plain.colormap) XFreeColormap(display, plain.colormap);
        XSync(display, False);
        return nullptr;
    }
    SDL_SetWindowTitle(sdl, WideToUtf8(title).c_str());
    auto w = std::make_unique<HWND__>();
    w->colormap = plain.colormap;
    w->child = true;
    w->sdl = sdl;
    w->sdlId = SDL_GetWindowID(sdl);
    w->xid = child;
    // For a child the owner field holds the parent, so destroying the parent's record finds the
    // child and destroys it first.
    w->owner = parent;
    w->proc = cls.lpfnWndProc;
    w->cursor = cls.hCursor;
    w->brush = cls.hbrBackground;
    return AddWindow(std::move(w));
}

// SDL makes a window on the X screen of the first display that holds its place, and
// separate X screens all hold 0,0: a window for another screen is made here on that
// screen's root and handed to SDL, which then hears its input only when asked for it.
SDL_Window* CreateOnScreen(int screen, WStringView title, DWORD style, int x, int y, int width, int height,
                           const WNDCLASS& cls, unsigned long* xid, unsigned long* colormap) {
    // Here x and y are relative to the given screen, not to our side-by-side coordinates. The two
    // output values are written only on success, and with them the caller takes over the window
    // and its colormap.
    Display* display = OwnX();
    if (!display) {
        SetError("cannot open the X display");
        return nullptr;
    }
    XErrorTrap trap(display);
    const PlainVisual plain = PlainVisualOn(display, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = cls.hbrBackground == Brush::Black ? BlackPixel(display, screen)
                                                                    : WhitePixel(display, screen);
    // No window manager places or frames a borderless full-screen window.
    attributes.override_redirect = (style & WS_CAPTION) ? False : True;
    const unsigned long visualMask =
        WithVisual(plain, &attributes, cls.hbrBackground == Brush::Black ? RGB(0, 0, 0) : RGB(255, 255, 255));
    // X rejects a window of zero width or height, so both are raised to at least 1.
    const Window w = XCreateWindow(display, RootWindow(display, screen), x, y, unsigned(std::max(width, 1)),
                                   unsigned(std::max(height, 1)), 0, plain.depth, InputOutput, plain.visual,
                                   CWBackPixel | CWOverrideRedirect | visualMask, &attributes);
    if (style & WS_VISIBLE) XMapRaised(display, w);
    if (const int error = trap.End()) {
        SetError("cannot create a window on X screen " + std::to_string(screen) + " (X error " +
                 std::to_string(error) + ")");
        if (plain.colormap) XFreeColormap(display, plain.colormap);
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, GlWindowFlag() ? "1" : "0");
    SDL_Window* sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(w));
    if (!sdl) {
        SetError(std::string("SDL_CreateWindowFrom: ") + SDL_GetError());
        XDestroyWindow(display, w);
        if (plain.colormap) XFreeColormap(display, plain.colormap);
        XSync(display, False);
        return nullptr;
    }
    SDL_SetWindowTitle(sdl, WideToUtf8(title).c_str());
    *colormap = plain.colormap;
    if (Display* sdlDisplay = SdlDisplayOf(sdl)) {
        // Event masks are kept for each client, so the selection must go over SDL's connection;
        // made on ours, the events would come to us and SDL would see none of them.
        XSelectInput(sdlDisplay, w,
                     FocusChangeMask | EnterWindowMask | LeaveWindowMask | ExposureMask | ButtonPressMask |
                         ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask | PropertyChangeMask |
                         StructureNotifyMask | KeymapStateMask);
        XFlush(sdlDisplay);
    }
    *xid = w;
    return sdl;
}

// Works in two ways: a window on another X screen than the first display's goes through
// CreateOnScreen and is recorded as wrapped, while SDL creates and owns the rest itself. The
// monitor under the largest part of the window decides which.
HWND CreateTopLevel(DWORD exStyle, WStringView title, DWORD style, int x, int y, int width, int height, HWND owner,
                    const WNDCLASS& cls) {
    // A place off every monitor counts as the primary one. Empty sizes become 1 so that the
    // rectangle can overlap something.
    const HMONITOR monitor =
        MonitorFromRect(RECT{x, y, x + std::max(width, 1), y + std::max(height, 1)}, MONITOR_DEFAULTTOPRIMARY);
    const int index = monitor ? int(reinterpret_cast<std::intptr_t>(monitor)) - 1 : 0;
    const detail::DisplayPlace place = detail::PlaceOfDisplay(index);
    if (place.screen >= 0 && place.screen != detail::PlaceOfDisplay(0).screen) {
        unsigned long xid = 0, colormap = 0;
        // Turns our coordinates into the screen's own: with the origin 1920,0, the place 1930,10
        // becomes 10,10.
        SDL_Window* sdl = CreateOnScreen(place.screen, title, style, x - place.origin.x, y - place.origin.y, width,
                                         height, cls, &xid, &colormap);
        if (!sdl) return nullptr;
        if (exStyle & WS_EX_TOPMOST) SDL_SetWindowAlwaysOnTop(sdl, SDL_TRUE);
        auto w = std::make_unique<HWND__>();
        w->colormap = colormap;
        w->wrapped = true;
        // Kept so that ClientToScreen and SetWindowPos can convert between SDL's positions and
        // ours later.
        w->origin = place.origin;
        w->sdl = sdl;
        w->sdlId = SDL_GetWindowID(sdl);
        w->xid = xid;
        w->owner = owner;
        w->proc = cls.lpfnWndProc;
        w->cursor = cls.hCursor;
        w->brush = cls.hbrBackground;
        return AddWindow(std::move(w));
    }
    x -= place.origin.x;
    y -= place.origin.y;
    Uint32 flags = GlWindowFlag() | ((style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    // A window without a caption gets no frame, and below it is also kept off the taskbar, as a
    // tool window is.
    if (!(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
    if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (!(style & WS_CAPTION) || (exStyle & WS_EX_TOOLWINDOW)) flags |= SDL_WINDOW_SKIP_TASKBAR;
    // SDL makes the window in the GL visual, which our own connection looks up.
    Display* own = GlWindowFlag() ? nullptr : OwnX();
    XVisualInfo plain;
    const bool visual = own && detail::PlainGlVisual(own, DefaultScreen(own), &plain);
    // The hint applies to whatever window SDL makes next, so it is set for this one call only.
    if (visual) SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(plain.visualid).c_str());
    SDL_Window* sdl = SDL_CreateWindow(WideToUtf8(title).c_str(), x, y, std::max(width, 1), std::max(height, 1), flags);
    if (visual) SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, "");
    if (!sdl) {
        SetError(std::string("SDL_CreateWindow: ") + SDL_GetError());
        return nullptr;
    }
    auto w = std::make_unique<HWND__>();
    w->origin = place.origin;
    w->sdl = sdl;
    w->sdlId = SDL_GetWindowID(sdl);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // On a video driver other than x11 the id stays 0, and drawing then goes through a window
    // surface.
    if (SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11) w->xid = info.info.x11.window;
    w->owner = owner;
    w->proc = cls.lpfnWndProc;
    w->cursor = cls.hCursor;
    w->brush = cls.hbrBackground;
    return AddWindow(std::move(w));
}

}  // namespace

HCURSOR LoadArrowCursor() { return ArrowCursor(); }
HCURSOR LoadHandCursor() { return HandCursor(); }

bool RegisterClass(const WNDCLASS& windowClass) {
    auto& s = State();
    if (!windowClass.lpfnWndProc || windowClass.lpszClassName.empty()) return false;
    // An entry that exists is not replaced: registering the same name twice gives false and keeps
    // the first class.
    return s.classes.emplace(windowClass.lpszClassName, windowClass).second;
}

// Windows that exist are not affected, since each took its procedure, cursor and brush from the
// class when it was made.
bool UnregisterClass(WStringView className) { return State().classes.erase(std::u16string(className)) > 0; }

namespace {

// SDL opens an X input method for its windows, and libX11's own method first parses the
// locale's whole compose table, thousands of lines, in the time the splash waits for. The
// layer's windows take keys only as input, never text, so that one open reads an empty
// table; the variable is put back at once, and nothing started later sees it.
int InitSdlVideoWithoutComposeTable() {
    const char* set = std::getenv("XCOMPOSEFILE");
    // Copied, because the text getenv points to may change or go away once the variable is set
    // anew.
    const std::string saved = set ? set : "";
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    const int result = SDL_InitSubSystem(SDL_INIT_VIDEO);
    // A variable that was not set is removed again rather than left empty, so the environment ends
    // up as it was found.
    if (set) setenv("XCOMPOSEFILE", saved.c_str(), 1);
    else unsetenv("XCOMPOSEFILE");
    return result;
}

}  // namespace

// Can be called at any time: once the video is up it returns true at once. After a failure videoUp
// stays false, so the next call tries again. The error text is written only on failure.
bool InitVideo(std::string* error) {
    auto& s = State();
    if (!s.videoUp) {
        InstallXErrorHandler();
        // Preview parents and message-box owners are X11 windows: the layer is X11's.
        if (!SDL_getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        // SDL reads hints such as these while it starts or makes windows, so they are set before
        // the subsystem comes up.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // The end signals are the message loop's (end_signals.h), not SDL's.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (InitSdlVideoWithoutComposeTable() != 0) {
            const char* display = SDL_getenv("DISPLAY");
            SetError(display && *display ? "cannot open the display " + std::string(display) + ": " + SDL_GetError()
                                         : std::string("no display (DISPLAY is not set)"));
            if (error) *error = s.lastError;
            return false;
        }
        s.videoUp = true;
        // Each start begins with the arrow and a count of 0, whatever SetCursor or ShowCursor were
        // given before it.
        s.cursor = ArrowCursor();
        s.cursorCount = 0;
    }
    return true;
}

const std::string& LastUiError() { return State().lastError; }

// The order matters: windows are destroyed while both connections are still open, then the records
// and messages go, then our connection, and SDL's video last. Handles from before are dead
// afterwards.
void ShutdownVideo() {
    auto& s = State();
    for (auto& w : s.windows)
        if (w->alive && !w->foreign) DestroyWindow(w.get());
    {
        std::lock_guard guard(s.lock);
        s.windows.clear();
        s.queue.clear();
        s.timers.clear();
        s.quit = false;
    }
    if (s.x) {
        XCloseDisplay(s.x);
        s.x = nullptr;
    }
    // SDL's connection ends with its video; the next window of a later start supplies the new one.
    s.sdlX = nullptr;
    if (s.videoUp) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    s.videoUp = false;
    s.appActive = false;
}

// Gives a handle for an X window by its id, usually one of another program. The record is marked
// foreign, which makes the calls that would move, show or destroy it return FALSE.
HWND WindowFromX11Id(std::uintptr_t xid) {
    // X ids are 32 bits wide and 0 names no window, so other values are refused before the server
    // is asked.
    if (xid == 0 || xid > 0xFFFFFFFFu) {
        SetError("not an X11 window id");
        return nullptr;
    }
    if (!InitVideo()) return nullptr;
    // An id that is known already gives its existing record, so an X window has one handle even if
    // it is one of our own.
    for (const auto& w : State().windows)
        if (w->alive && w->xid == xid) return w.get();
    Display* display = OwnX();
    if (!display) {
        SetError("cannot open the X display");
        return nullptr;
    }
    XWindowAttributes attributes;
    XErrorTrap trap(display);
    // Both answers are needed: the status says whether attributes came back, and the trap catches
    // the BadWindow error of an id that does not exist.
    const Status ok = XGetWindowAttributes(display, Window(xid), &attributes);
    if (trap.End() != 0 || !ok) {
        SetError("there is no window " + std::to_string(xid));
        return nullptr;
    }
    auto w = std::make_unique<HWND__>();
    w->foreign = true;
    w->xid = xid;
    // A resized parent resizes its preview (ConfigureNotify in the loop).
    XSelectInput(display, Window(xid), StructureNotifyMask);
    XSync(display, False);
    return AddWindow(std::move(w));
}

// The class is looked up before the video is started, so an unknown name fails without touching
// the display. On failure the result is null and LastUiError holds the reason.
HWND CreateWindowEx(DWORD exStyle, WStringView className, WStringView title, DWORD style, int x, int y, int width,
                    int height, HWND parent) {
    auto& s = State();
    const auto cls = s.classes.find(std::u16string(className));
    if (cls == s.classes.end()) {
        SetError("the window class is not registered");
        return nullptr;
    }
    if (!InitVideo()) return nullptr;
    // The last handle has two meanings: with WS_CHILD it is the X parent and must be alive,
    // otherwise it is just recorded as the owner.
    HWND window = (style & WS_CHILD) ? CreateChild(parent, title, style, x, y, width, height, cls->second)
                                     : CreateTopLevel(exStyle, title, style, x, y, width, height, parent, cls->second);
    if (window && (style & WS_VISIBLE)) {
        // Only marks the whole client area as needing paint; the painting itself happens later.
        InvalidateRect(window, nullptr, TRUE);
        // A new visible top-level window is activated, as on Windows: keys go to it.
        if (!(style & WS_CHILD)) {
            SDL_RaiseWindow(window->sdl);
            SDL_SetWindowInputFocus(window->sdl);
        }
    }
    return window;
}

BOOL DestroyWindow(HWND window) {
    // The destroying flag stops a second entry, for example when the window procedure calls
    // DestroyWindow again while it handles WM_DESTROY.
    if (!Live(window) || window->foreign || window->destroying) return FALSE;
    window->destroying = true;
    // Owned and child windows go first, as on Windows.
    std::vector<HWND> owned;
    // The handles are gathered first and destroyed afterwards, because the window procedures run
    // by the recursive calls could change the list during the walk.
    for (const auto& w : State().windows)
        if (w->alive && w->owner == window) owned.push_back(w.get());
    for (HWND w : owned) DestroyWindow(w);
    // Sent while the window is still alive, so that the procedure can use the handle, its user
    // data and its SDL window for its own clean-up.
    SendMessage(window, WM_DESTROY, 0, 0);
    {
        // Other threads may post messages, so marking the window dead and dropping its queued
        // messages are one step under the lock; no message can be queued in between by a thread
        // that holds it too.
        std::lock_guard guard(State().lock);
        window->alive = false;
        detail::ForgetWindow(window);
    }
    ReleaseSdlWindow(window);
    // SDL destroys only windows it created. A child or wrapped window remains after SDL's side is
    // released and is destroyed over our connection, unless the server has done so already.
    if ((window->child || window->wrapped) && !window->xidGone && State().x) {
        XErrorTrap trap(State().x);
        XDestroyWindow(State().x, Window(window->xid));
        trap.End();
    }
    // Freed after the window that uses it.
    if (window->colormap && State().x) XFreeColormap(State().x, window->colormap);
    window->colormap = 0;
    return TRUE;
}

BOOL IsWindow(HWND window) {
    if (!Live(window)) return FALSE;
    // For our own windows the list decides. A foreign window can be closed by its program without
    // the record knowing, so the server is asked.
    if (!window->foreign) return TRUE;
    Display* display = State().x;
    if (!display) return FALSE;
    XWindowAttributes attributes;
    XErrorTrap trap(display);
    const Status ok = XGetWindowAttributes(display, Window(window->xid), &attributes);
    return trap.End() == 0 && ok ? TRUE : FALSE;
}

HWND GetParent(HWND window) { return Live(window) ? window->owner : nullptr; }

RECT detail::ClientRectOf(HWND window) {
    RECT rect;
    // The caller has to check the handle first. Child and foreign windows are measured by the
    // server, since they can be resized without SDL. The corner is 0,0, so right and bottom are
    // the width and height.
    if (window->foreign || window->child) {
        Display* display = State().x;
        XWindowAttributes attributes;
        if (display) {
            XErrorTrap trap(display);
            const Status ok = XGetWindowAttributes(display, Window(window->xid), &attributes);
            if (trap.End() == 0 && ok) {
                rect.right = attributes.width;
                rect.bottom = attributes.height;
            }
        }
        return rect;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    rect.right = w;
    rect.bottom = h;
    return rect;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!rect || !Live(window)) return FALSE;
    *rect = detail::ClientRectOf(window);
    return TRUE;
}

// Changes the point in place, and leaves it alone when it fails. Child and foreign windows are
// translated by the server, which follows the chain of X parents; for the others SDL's position is
// added.
BOOL ClientToScreen(HWND window, POINT* point) {
    if (!point || !Live(window)) return FALSE;
    if (window->foreign || window->child) {
        Display* display = State().x;
        if (!display) return FALSE;
        int x = 0, y = 0;
        Window childOut;
        XErrorTrap trap(display);
        const Bool ok = XTranslateCoordinates(display, Window(window->xid), DefaultRootWindow(display), point->x,
                                              point->y, &x, &y, &childOut);
        if (trap.End() != 0 || !ok) return FALSE;
        point->x = x;
        point->y = y;
        return TRUE;
    }
    int x = 0, y = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    // SDL's position counts from the window's own X screen, so the origin is added: the client
    // point 5,5 in a window at 10,20 with the origin 1920,0 becomes 1935,25.
    point->x += x + window->origin.x;
    point->y += y + window->origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
    if (!point) return FALSE;
    POINT origin;
    // Finds where the client area's corner lies on the screen and subtracts it, which undoes
    // ClientToScreen for windows of each kind.
    if (!ClientToScreen(window, &origin)) return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// The client area's size placed at its screen position. A window manager's frame is not included,
// which agrees with AdjustWindowRect.
BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!rect || !Live(window)) return FALSE;
    POINT origin;
    if (!ClientToScreen(window, &origin)) return FALSE;
    const RECT client = detail::ClientRectOf(window);
    *rect = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return TRUE;
}

// Leaves the rectangle unchanged, because sizes given to this layer are client sizes: SDL adds a
// frame outside them.
BOOL AdjustWindowRect(RECT* rect, DWORD, BOOL) { return rect ? TRUE : FALSE; }

// A child is moved and resized through X, relative to its parent; other windows go through SDL in
// our screen coordinates. A width or height that is not positive leaves the size as it is, even
// without SWP_NOSIZE.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    if (!Live(window) || window->foreign) return FALSE;
    if (window->child) {
        Display* display = State().x;
        if (!display) return FALSE;
        XErrorTrap trap(display);
        if (!(flags & SWP_NOMOVE)) XMoveWindow(display, Window(window->xid), x, y);
        if (!(flags & SWP_NOSIZE) && width > 0 && height > 0)
            XResizeWindow(display, Window(window->xid), unsigned(width), unsigned(height));
        if (flags & SWP_SHOWWINDOW) XMapWindow(display, Window(window->xid));
        // The requests succeed or fail at the server, so the result is known only after the trap
        // has synced.
        return trap.End() == 0 ? TRUE : FALSE;
    }
    // HWND_TOPMOST is the only insertAfter value that is acted on, and it only ever turns the
    // setting on.
    if (insertAfter == HWND_TOPMOST && !(flags & SWP_NOZORDER)) SDL_SetWindowAlwaysOnTop(window->sdl, SDL_TRUE);
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(window->sdl, x - window->origin.x, y - window->origin.y);
    if (!(flags & SWP_NOSIZE) && width > 0 && height > 0) SDL_SetWindowSize(window->sdl, width, height);
    if (flags & SWP_SHOWWINDOW) SDL_ShowWindow(window->sdl);
    // Either of the two flags is enough to stop the window from being raised.
    if (!(flags & (SWP_NOACTIVATE | SWP_NOZORDER))) SDL_RaiseWindow(window->sdl);
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    if (!Live(window) || window->foreign) return FALSE;
    if (window->child) {
        Display* display = State().x;
        if (!display) return FALSE;
        XErrorTrap trap(display);
        if (command == SW_HIDE)
            XUnmapWindow(display, Window(window->xid));
        else
            XMapWindow(display, Window(window->xid));
        trap.End();
        return TRUE;
    }
    // Read before the switch changes it, since the result for a top-level window is whether it was
    // visible until now.
    const BOOL wasVisible = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE: SDL_HideWindow(window->sdl); break;
    case SW_SHOWMAXIMIZED:
        SDL_ShowWindow(window->sdl);
        SDL_MaximizeWindow(window->sdl);
        break;
    case SW_MINIMIZE: SDL_MinimizeWindow(window->sdl); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        // Shown before it is restored, so that the command also brings back a window that was
        // hidden.
        SDL_ShowWindow(window->sdl);
        SDL_RestoreWindow(window->sdl);
        break;
    default: SDL_ShowWindow(window->sdl); break;
    }
    return wasVisible;
}

BOOL SetWindowText(HWND window, WStringView title) {
    // Foreign windows fail this test, having no SDL side, so another program's title is never
    // changed.
    if (!Live(window) || !window->sdl) return FALSE;
    SDL_SetWindowTitle(window->sdl, WideToUtf8(title).c_str());
    return TRUE;
}

HWND GetForegroundWindow() {
    if (!State().videoUp) return nullptr;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    // Null means that the focus is outside our windows or in an SDL window that has no live
    // record.
    return focus ? detail::FromSdlId(SDL_GetWindowID(focus)) : nullptr;
}

LONG_PTR SetWindowUserData(HWND window, LONG_PTR value) {
    // A dead handle gives 0, which cannot be told from a stored value of 0.
    if (!Live(window)) return 0;
    const LONG_PTR previous = window->userData;
    window->userData = value;
    return previous;
}

LONG_PTR GetWindowUserData(HWND window) { return Live(window) ? window->userData : 0; }

SDL_Window* SdlWindowOf(HWND window) { return Live(window) ? window->sdl : nullptr; }

std::uintptr_t X11IdOf(HWND window) { return Live(window) ? window->xid : 0; }

HCURSOR SetCursor(HCURSOR cursor) {
    auto& s = State();
    const HCURSOR previous = s.cursor;
    s.cursor = cursor;
    // SDL is only called when the cursor really changes, as this can be called with every mouse
    // move. A null cursor hides it.
    if (previous != cursor) ApplyCursor();
    return previous;
}

// Shows and hides are counted: after two hides it takes two shows to bring the cursor back.
int ShowCursor(BOOL show) {
    auto& s = State();
    s.cursorCount += show ? 1 : -1;
    ApplyCursor();
    return s.cursorCount;
}

BOOL GetCursorPos(POINT* point) {
    if (!point || !State().videoUp) return FALSE;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    point->x = x;
    point->y = y;
    return TRUE;
}

// Adds the part of the rectangle inside the client area to what has to be painted; a null
// rectangle means the whole area. Nothing is drawn or sent here.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
    if (!Live(window) || window->foreign) return FALSE;
    const RECT client = detail::ClientRectOf(window);
    RECT r = rect ? *rect : client;
    r.left = std::max(r.left, client.left);
    r.top = std::max(r.top, client.top);
    r.right = std::min(r.right, client.right);
    r.bottom = std::min(r.bottom, client.bottom);
    // A rectangle wholly outside leaves nothing to paint, which is not a failure.
    if (r.left >= r.right || r.top >= r.bottom) return TRUE;
    if (!window->invalid) {
        window->invalidRect = r;
        window->invalid = true;
    } else {
        RECT& u = window->invalidRect;
        // Only one rectangle is kept, the smallest that holds both: 0,0,10,10 and 20,20,30,30
        // become 0,0,30,30, so a painter may be asked for more than was invalidated.
        u = RECT{std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                 std::max(u.bottom, r.bottom)};
    }
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    if (!Live(window) || window->foreign) return FALSE;
    if (window->invalid) {
        // The area moves to paintRect and the mark is cleared before the message is sent.
        // BeginPaint then finds the area there, and an InvalidateRect made during painting starts
        // a new one instead of being lost.
        window->paintRect = window->invalidRect;
        window->invalid = false;
        SendMessage(window, WM_PAINT, 0, 0);
    }
    return TRUE;
}

BOOL BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!paint || !Live(window)) return FALSE;
    // A WM_PAINT taken from the queue has validated the window already; one sent by a
    // caller may find it still invalid.
    if (window->invalid) {
        window->paintRect = window->invalidRect;
        window->invalid = false;
    }
    paint->rcPaint = window->paintRect;
    // Tells the painter that no background erasing is left for it to do.
    paint->fErase = FALSE;
    return TRUE;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) {
    if (!Live(window)) return FALSE;
    // Emptied so that a later BeginPaint without a new invalidation does not report the old area
    // again.
    window->paintRect = RECT{};
    return TRUE;
}


namespace {

// The colour's pixel in a true-colour visual: each channel scaled into its mask.
unsigned long PixelOf(const Visual* visual, COLORREF color) {
    unsigned long pixel = 0;
    for (const auto& [mask, value] : {std::pair{visual->red_mask, GetRValue(color)},
                                      std::pair{visual->green_mask, GetGValue(color)},
                                      std::pair{visual->blue_mask, GetBValue(color)}}) {
        // A visual without this channel has nothing to add, and counting the trailing zeros of 0
        // is undefined.
        if (!mask) continue;
        const int shift = __builtin_ctzl(mask);
        const unsigned long top = mask >> shift;
        // Scales 0..255 to the channel's range, rounding to nearest. For the mask 0xF800, shift is
        // 11 and top is 31, so the value 128 gives (3968 + 127) / 255 = 16 and the bits 0x8000.
        // With 8-bit channels the value comes out unchanged.
        pixel |= ((value * top + 127) / 255) << shift;
    }
    return pixel;
}

// The window's own surface, for visuals the server takes no plain pixels for: a shared
// image of the whole window, written through by the CPU.
SDL_Surface* WindowSurfaceOf(HWND window) {
    SDL_Surface* target = SDL_GetWindowSurface(window->sdl);
    // The caller gets null together with a reason in LastUiError.
    if (!target) SetError(std::string("SDL_GetWindowSurface: ") + SDL_GetError());
    return target;
}

// The pixel the X server draws in the colour, where one is known without a look-up:
// a true-colour visual, or a direct-colour one whose colormap holds the colour where a
// true-colour visual would (SDL gives its direct-colour GL windows such a linear ramp).
bool ServerPixelOf(Display* display, const XWindowAttributes& attributes, COLORREF color, unsigned long* pixel) {
    const int visualClass = attributes.visual->c_class;
    // In visuals of other classes a pixel is an index into a palette or grey scale, so it cannot
    // be computed from masks.
    if (visualClass != TrueColor && visualClass != DirectColor) return false;
    *pixel = PixelOf(attributes.visual, color);
    if (visualClass == TrueColor) return true;
    if (!attributes.colormap) return false;
    // Asks the server which colour the computed pixel really shows. A failed query or another
    // colour means the colormap is not the expected ramp, and the caller falls back to a surface.
    XColor stored{};
    stored.pixel = *pixel;
    if (!XQueryColor(display, attributes.colormap, &stored)) return false;
    // The server stores 16 bits per channel; the upper 8 are compared with a tolerance of 1 for
    // ramps that round differently. A stored 0x8080 gives 128.
    const auto near = [](unsigned short stored16, int wanted) { return std::abs((stored16 >> 8) - wanted) <= 1; };
    return near(stored.red, GetRValue(color)) && near(stored.green, GetGValue(color)) && near(stored.blue, GetBValue(color));
}

}  // namespace

// Fills the part of the rectangle inside the window, first choice by an X request, else through
// SDL's surface. A rectangle wholly outside the window counts as done.
BOOL FillWindowRect(HWND window, const RECT& rect, COLORREF color) {
    if (!Live(window) || !window->sdl || window->xidGone) return FALSE;
    // The X server fills: nothing crosses the connection but the request. A window surface
    // would be a shared image of the whole window, written through by the CPU.
    Display* display = SdlDisplayOf(window->sdl);
    XWindowAttributes attributes;
    unsigned long pixel = 0;
    if (display && window->xid && XGetWindowAttributes(display, window->xid, &attributes) &&
        ServerPixelOf(display, attributes, color, &pixel)) {
        const int x0 = std::max<int>(rect.left, 0), y0 = std::max<int>(rect.top, 0);
        const int x1 = std::min<int>(rect.right, attributes.width), y1 = std::min<int>(rect.bottom, attributes.height);
        if (x0 >= x1 || y0 >= y1) return TRUE;
        XGCValues values{};
        values.foreground = pixel;
        GC gc = XCreateGC(display, window->xid, GCForeground, &values);
        XFillRectangle(display, window->xid, gc, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0));
        XFreeGC(display, gc);
        // Xlib buffers requests, and nothing here waits for a reply, so without the flush the fill
        // could appear late.
        XFlush(display);
        return TRUE;
    }
    SDL_Surface* target = WindowSurfaceOf(window);
    if (!target) return FALSE;
    SDL_Rect r{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    SDL_Rect clip{0, 0, target->w, target->h};
    SDL_Rect cut;
    // Only the visible part is filled and sent, so the rest of the window keeps its contents.
    if (!SDL_IntersectRect(&r, &clip, &cut)) return TRUE;
    SDL_FillRect(target, &cut, SDL_MapRGB(target->format, GetRValue(color), GetGValue(color), GetBValue(color)));
    return SDL_UpdateWindowSurfaceRects(window->sdl, &cut, 1) == 0 ? TRUE : FALSE;
}

// Copies a picture to x,y, which may be negative or reach past the window's edge. The pixels are
// rows of exactly width words with the top row first; they are read during the call and stay the
// caller's.
BOOL BlitToWindow(HWND window, int x, int y, int width, int height, const std::uint32_t* pixels) {
    if (!Live(window) || !window->sdl || window->xidGone || !pixels || width <= 0 || height <= 0) return FALSE;
    // Where the server takes the pixels as they are (8-bit channels in the usual places, a
    // direct-colour colormap that maps them to themselves), they go straight to it, as a
    // fill does; else through a window surface.
    Display* display = SdlDisplayOf(window->sdl);
    XWindowAttributes attributes;
    unsigned long probe = 0;
    if (display && window->xid && XGetWindowAttributes(display, window->xid, &attributes) &&
        attributes.depth == 24 && attributes.visual->red_mask == 0xFF0000 &&
        attributes.visual->green_mask == 0xFF00 && attributes.visual->blue_mask == 0xFF &&
        ServerPixelOf(display, attributes, RGB(255, 255, 255), &probe) &&
        ServerPixelOf(display, attributes, RGB(128, 64, 32), &probe)) {
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int x1 = std::min(x + width, attributes.width), y1 = std::min(y + height, attributes.height);
        if (x0 >= x1 || y0 >= y1) return TRUE;
        // The image borrows the caller's pixels without copying them, with width * 4 bytes a row.
        XImage* image = XCreateImage(display, attributes.visual, 24, ZPixmap, 0,
                                     const_cast<char*>(reinterpret_cast<const char*>(pixels)), unsigned(width),
                                     unsigned(height), 32, width * 4);
        if (image) {
            GC gc = XCreateGC(display, window->xid, 0, nullptr);
            // The part cut off at the left and top is skipped in the source as well: with x = -10,
            // copying starts at source column 10 and window column 0.
            XPutImage(display, window->xid, gc, image, x0 - x, y0 - y, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0));
            XFreeGC(display, gc);
            XFlush(display);
            // XDestroyImage frees the data its image points to, so the pointer has to be taken out
            // first.
            image->data = nullptr;   // the caller's
            XDestroyImage(image);
            return TRUE;
        }
    }
    SDL_Surface* target = WindowSurfaceOf(window);
    if (!target) return FALSE;
    // Clip to the surface.
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + width, target->w), y1 = std::min(y + height, target->h);
    if (x0 >= x1 || y0 >= y1) return TRUE;
    // Starts at the first visible pixel but keeps the full row length of width * 4, so that each
    // clipped row begins at the right place. The surface does not own the pixels, and freeing it
    // leaves them alone.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(pixels + std::size_t(y0 - y) * std::size_t(width) + std::size_t(x0 - x)),
        x1 - x0, y1 - y0, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!source) return FALSE;
    SDL_Rect dst{x0, y0, x1 - x0, y1 - y0};
    SDL_BlitSurface(source, nullptr, target, &dst);
    SDL_FreeSurface(source);
    return SDL_UpdateWindowSurfaceRects(window->sdl, &dst, 1) == 0 ? TRUE : FALSE;
}

// Rows are stretched across first, each once, then mixed down.
std::vector<std::uint32_t> StretchPicture(const std::uint32_t* pixels, int width, int height, int outWidth,
                                          int outHeight) {
    // Bad sizes and results of more than 67,108,864 pixels give an empty picture; 8192 by 8192 is
    // just allowed. The product is taken in size_t so that two large ints do not overflow it.
    if (!pixels || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0 ||
        std::size_t(outWidth) * std::size_t(outHeight) > (std::size_t(1) << 26))
        return {};
    // How one output column or row is made: two neighbouring source positions and how much the
    // second one counts.
    struct Tap {
        int first, second;
        std::uint32_t weight;   // of the second, in 1/256
    };
    const auto taps = [](int in, int outSize) {
        std::vector<Tap> list(static_cast<std::size_t>(outSize));
        for (int i = 0; i < outSize; ++i) {
            // Maps pixel centres onto pixel centres and keeps them inside the source. Going from 2
            // to 4 pixels gives the positions 0, 0.25, 0.75 and 1, so the second source pixel
            // weighs 0, 64, 192 and, at the clamped end, 0.
            const double at = std::clamp((i + 0.5) * double(in) / double(outSize) - 0.5, 0.0, double(in - 1));
            const int first = int(at);
            // At the last pixel both positions are the same, so nothing past the end is read.
            list[std::size_t(i)] = Tap{first, std::min(first + 1, in - 1), std::uint32_t((at - first) * 256.0 + 0.5)};
        }
        return list;
    };
    // Red and blue in one word, green in another: two multiplies a mix.
    const auto mix = [](std::uint32_t a, std::uint32_t b, std::uint32_t w) {
        // The weights add up to 256, and w may be 256 itself after rounding. Each product then
        // still fits below the next channel, so red and blue do not disturb each other in 32 bits.
        // The added constants round to nearest: 0 and 255 with w = 64 give (16320 + 128) >> 8 =
        // 64. The top byte comes out as 0.
        const std::uint32_t v = 256 - w;
        const std::uint32_t redBlue = (((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8) & 0xFF00FF;
        const std::uint32_t green = (((a & 0xFF00) * v + (b & 0xFF00) * w + 0x8000) >> 8) & 0xFF00;
        return redBlue | green;
    };
    const std::vector<Tap> columns = taps(width, outWidth), rows = taps(height, outHeight);
    std::vector<std::uint32_t> across(std::size_t(height) * std::size_t(outWidth));
    std::vector<bool> needed(std::size_t(height), false);
    // Rows that no output row uses are skipped, which saves work when shrinking: from 1000 rows to
    // 100, at most 200 are stretched.
    for (const Tap& row : rows) needed[std::size_t(row.first)] = needed[std::size_t(row.second)] = true;
    for (int y = 0; y < height; ++y) {
        if (!needed[std::size_t(y)]) continue;
        const std::uint32_t* in = pixels + std::size_t(y) * std::size_t(width);
        std::uint32_t* line = across.data() + std::size_t(y) * std::size_t(outWidth);
        for (int x = 0; x < outWidth; ++x) {
            const Tap& column = columns[std::size_t(x)];
            line[x] = mix(in[column.first], in[column.second], column.weight);
        }
    }
    std::vector<std::uint32_t> out(std::size_t(outWidth) * std::size_t(outHeight));
    for (int y = 0; y < outHeight; ++y) {
        // Both rows named here were marked as needed above, so the second pass never reads a row
        // the first one skipped.
        const Tap& row = rows[std::size_t(y)];
        const std::uint32_t* upper = across.data() + std::size_t(row.first) * std::size_t(outWidth);
        const std::uint32_t* lower = across.data() + std::size_t(row.second) * std::size_t(outWidth);
        std::uint32_t* line = out.data() + std::size_t(y) * std::size_t(outWidth);
        for (int x = 0; x < outWidth; ++x) line[x] = mix(upper[x], lower[x], row.weight);
    }
    return out;
}

}  // namespace orv::ui
