/*
 * Implements the saver's windowing interface on SDL 2, with a second X11 connection of its own,
 * cairo and Pango for painting and GTK for message boxes. SDL and X events, expired timers and
 * invalid windows are turned into Windows-style messages, which PeekMessage hands out one at a
 * time and DispatchMessage passes to the installed window procedure. The display is opened by the
 * first call that lists devices or creates a window, and much of the rest does nothing before
 * that. Painting goes into a cairo image held per window, which EndPaint copies to the screen over
 * the X connection. Window records stay in the list after destruction, because their addresses
 * serve as the handles.
 */
#include "shell/framework/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <vector>

namespace {

// One window of the host. A record is marked destroyed but not erased while the host lives, so its
// address is not reused and an old handle cannot come to mean a newer window.
struct HostWindow {
    SDL_Window* sdl = nullptr;
    Uint32 id = 0;
    // Starts true so that a new window gets its first WM_PAINT without anyone calling
    // InvalidateRect.
    bool invalid = true;
    bool destroyed = false;
    Window child = 0;        // our own X window (the preview's, or a monitor's on another X screen)
    Window parent = 0;       // the preview's foreign parent
    bool ownInput = false;   // input read on our own X connection: SDL does not listen to foreign windows
    struct Timer {
        UINT_PTR id;
        UINT interval;
        // Time on the NowMs clock from which the timer may fire.
        Uint64 due;
    };
    std::vector<Timer> timers;
    // Pixels of the last painting, kept between paintings so that a handler redrawing only a part
    // leaves the rest as it was. BeginPaint replaces it when the window's size changes.
    cairo_surface_t* paint = nullptr;
};

HWND ToHandle(HostWindow* w) { return reinterpret_cast<HWND>(w); }

// Milliseconds on the monotonic clock, so changing the time of day neither fires nor delays a
// timer. 12 s and 345678901 ns give 12345.
Uint64 NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Uint64(ts.tv_sec) * 1000 + Uint64(ts.tv_nsec) / 1000000;
}

// Errors on windows that went away (a preview parent closed under us) must not end
// the process, as Xlib's default handler would.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }


void SetSource(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Drawing context for a single BeginPaint/EndPaint pair. The clip lives in the cairo context and
// not in the image, so exclusions end with the painting while the pixels stay.
class CairoSurface final : public PaintSurface {
public:
    CairoSurface(cairo_surface_t* surface, int width, int height)
        : cr_(cairo_create(surface)), width_(width), height_(height) {
        layout_ = pango_cairo_create_layout(cr_);
        PangoFontDescription* font = pango_font_description_from_string("Sans 10");
        pango_layout_set_font_description(layout_, font);
        pango_font_description_free(font);
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD);
        pango_layout_set_alignment(layout_, PANGO_ALIGN_CENTER);
    }
    ~CairoSurface() override {
        g_object_unref(layout_);
        cairo_destroy(cr_);
    }

    void FillRect(const RECT& r, COLORREF color) override {
        SetSource(cr_, color);
        // The right and bottom edges are exclusive, as in Windows: left 10 and right 20 fill
        // columns 10 to 19.
        cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_fill(cr_);
    }
    void FrameRect(const RECT& r, COLORREF color) override {
        SetSource(cr_, color);
        cairo_set_line_width(cr_, 1.0);
        // Cairo centres a stroke on its path, so the path runs through pixel centres to give a
        // sharp one-pixel line inside the rectangle. With left 10 and right 20 it goes from 10.5
        // to 19.5 and covers columns 10 and 19; whole coordinates would smear the line over two
        // columns.
        cairo_rectangle(cr_, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
        cairo_stroke(cr_);
    }
    int MeasureText(WStringView text, int width) override {
        // Uses the same layout set-up as DrawText, so the height measured for a width is the
        // height drawn in a rectangle of that width.
        SetText(text, width);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout_, &w, &h);
        return h;
    }
    void DrawText(WStringView text, const RECT& r, COLORREF color) override {
        SetText(text, r.right - r.left);
        SetSource(cr_, color);
        cairo_move_to(cr_, r.left, r.top);
        pango_cairo_show_layout(cr_, layout_);
    }
    // Clips to the whole surface with a hole in it. Under the even-odd rule a point inside both
    // rectangles is counted twice and falls outside the clip, while a point only in the outer one
    // stays in. cairo_clip intersects with the clip already set, so several calls add up their
    // holes, and nothing here undoes them before the painting ends.
    void ExcludeClipRect(const RECT& r) override {
        cairo_new_path(cr_);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr_, 0, 0, width_, height_);
        cairo_rectangle(cr_, r.left, r.top, r.right - r.left, r.bottom - r.top);
        cairo_clip(cr_);
    }

private:
    void SetText(WStringView text, int width) {
        const std::string utf8 = WideToUtf8(text);
        pango_layout_set_text(layout_, utf8.c_str(), int(utf8.size()));
        // Pango measures in units of 1/PANGO_SCALE pixel, and a width of -1 would switch wrapping
        // off. The floor of 1 therefore keeps wrapping on for an empty or reversed rectangle.
        pango_layout_set_width(layout_, std::max(1, width) * PANGO_SCALE);
    }

    cairo_t* cr_;
    PangoLayout* layout_;
    int width_, height_;
};

// The SaverHost of the running program. ShowPicture, ForgetPicture and LastWindowError are not
// overridden, so callers get the base class's answers: false, nothing and an empty string.
class SdlSaverHost final : public SaverHost {
public:
    // Windows go first, since Release needs both SDL and the X connection. The window procedure
    // gets no WM_DESTROY here, so its owner may already be gone.
    ~SdlSaverHost() override {
        for (auto& w : windows_)
            if (!w->destroyed) Release(*w);
        if (display_) XCloseDisplay(display_);
        if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void SetWindowProc(WindowProc proc) override { proc_ = std::move(proc); }

    std::vector<DisplayDevice> ListDisplayDevices() override {
        std::vector<DisplayDevice> list;
        if (!Video()) return list;
        const int n = SDL_GetNumVideoDisplays();
        for (int i = 0; i < n; ++i) {
            DisplayDevice d;
            const char* name = SDL_GetDisplayName(i);
            d.adapterName = Utf8ToWide(name ? name : "Display");
            d.monitorName = d.adapterName;
            SDL_Rect r;
            // A display whose bounds cannot be read still gets its entry, detached and with
            // monitor 0, so list positions keep matching SDL's display indices.
            if (SDL_GetDisplayBounds(i, &r) == 0) {
                d.attachedToDesktop = true;
                d.rect = RECT{r.x, r.y, r.x + r.w, r.y + r.h};
                // Handles are the SDL index plus one because 0 means no monitor. A second display
                // of 1920x1080 to the right of an equal first one gets handle 2 and the rectangle
                // 1920,0 to 3840,1080.
                d.monitor = MonitorHandle(i + 1);
            }
            list.push_back(d);
        }
        return list;
    }

    bool GetMonitorRect(MonitorHandle monitor, RECT* rect) override {
        SDL_Rect r;
        // The index is looked up afresh on each call, so a display that has been unplugged gives
        // false and leaves the caller's rectangle untouched.
        if (!videoUp_ || monitor == 0 || SDL_GetDisplayBounds(int(monitor) - 1, &r) != 0) return false;
        *rect = RECT{r.x, r.y, r.x + r.w, r.y + r.h};
        return true;
    }
    MonitorHandle AdapterMonitor(UINT adapter) override {
        // Takes adapter n of the device layer to be SDL's display n, the same order
        // ListDisplayDevices uses.
        return videoUp_ && int(adapter) < SDL_GetNumVideoDisplays() ? MonitorHandle(adapter + 1) : 0;
    }
    MonitorHandle MonitorFromWindow(HWND window) override {
        HostWindow* w = Find(window);
        if (!w) return 0;
        const int i = SDL_GetWindowDisplayIndex(w->sdl);
        // When SDL cannot tell the display, the first monitor is assumed; 0 is returned only for
        // an unknown or destroyed window.
        return i < 0 ? 1 : MonitorHandle(i + 1);
    }

    HWND CreatePreviewWindow(std::uintptr_t parent, WStringView title) override {
        if (!Video() || parent == 0) return nullptr;
        if (!display_) return nullptr;
        XWindowAttributes attrs;
        // Also the test that the foreign parent exists: with errors ignored, the call returns 0
        // for a dead window instead of ending the process.
        if (!XGetWindowAttributes(display_, Window(parent), &attrs)) return nullptr;
        const Window child = XCreateSimpleWindow(display_, Window(parent), 0, 0, unsigned(std::max(1, attrs.width)),
                                                 unsigned(std::max(1, attrs.height)), 0, 0, 0);
        XMapWindow(display_, child);
        // SDL works over a different connection, so the server must have processed the creation
        // before SDL is given the window's id.
        XSync(display_, False);
        SDL_Window* sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(child));
        if (!sdl) {
            std::fprintf(stderr, "orvessa: preview window: %s\n", SDL_GetError());
            // SDL refused the window, so it is still ours alone to remove.
            XDestroyWindow(display_, child);
            XSync(display_, False);
            return nullptr;
        }
        SDL_SetWindowTitle(sdl, WideToUtf8(title).c_str());
        HostWindow* w = Add(sdl);
        // The child id makes Release destroy the X window and EndPaint draw on it; the parent id
        // makes CheckPreviewParents watch the foreign window.
        w->child = child;
        w->parent = Window(parent);
        return ToHandle(w);
    }

    HWND CreateFullScreenWindow(MonitorHandle monitor, const RECT& rect, HWND, WStringView title) override {
        if (!Video() || monitor == 0) return nullptr;
        const int display = int(monitor) - 1;
        // Separate X screens (each at 0,0) are SDL's displays, but SDL makes every window
        // on the default one: a window on another screen is made here and handed to SDL.
        if (display_ && ScreenCount(display_) > 1 && ScreenCount(display_) == SDL_GetNumVideoDisplays() &&
            display != DefaultScreen(display_))
            return CreateOnScreen(display, rect, title);
        // Only the size is taken from the rectangle. The position macro carries the display
        // number, and a window as large as its display, centred there, covers it exactly.
        SDL_Window* sdl = SDL_CreateWindow(WideToUtf8(title).c_str(), int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                                           int(SDL_WINDOWPOS_CENTERED_DISPLAY(display)), rect.right - rect.left,
                                           rect.bottom - rect.top,
                                           SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS |
                                               SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR);
        if (!sdl) return nullptr;
        return Appeared(Add(sdl));
    }

    // Makes the window on the root of the given X screen, at that screen's own 0,0, and wraps it
    // for SDL. Relies on the caller having checked that the X connection is open.
    HWND CreateOnScreen(int screen, const RECT& rect, WStringView title) {
        const unsigned w = unsigned(std::max(1L, long(rect.right - rect.left)));
        const unsigned h = unsigned(std::max(1L, long(rect.bottom - rect.top)));
        const Window xw = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, w, h, 0,
                                              BlackPixel(display_, screen), BlackPixel(display_, screen));
        XSetWindowAttributes attrs;
        // Keeps the window manager from moving, framing or stacking the window. It has to be set
        // before mapping, which is when the manager would step in.
        attrs.override_redirect = True;
        XChangeWindowAttributes(display_, xw, CWOverrideRedirect, &attrs);
        // Selected before the window is mapped, so its first Expose is not missed. These events
        // arrive on our connection and are read by TranslateX.
        XSelectInput(display_, xw, KeyPressMask | ButtonPressMask | PointerMotionMask | ExposureMask);
        XMapRaised(display_, xw);
        XSync(display_, False);
        SDL_Window* sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(xw));
        if (!sdl) {
            XDestroyWindow(display_, xw);
            XSync(display_, False);
            return nullptr;
        }
        SDL_SetWindowTitle(sdl, WideToUtf8(title).c_str());
        HostWindow* hw = Add(sdl);
        // Both fields must be set before Appeared, which may call into HideCursor or ShowCursor;
        // those reach this window through ownInput and its X id.
        hw->child = xw;
        hw->ownInput = true;
        return Appeared(hw);
    }

    HWND CreateTestWindow(const RECT& client, WStringView title) override {
        if (!Video()) return nullptr;
        SDL_Window* sdl = SDL_CreateWindow(WideToUtf8(title).c_str(), client.left, client.top,
                                           client.right - client.left, client.bottom - client.top,
                                           SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (!sdl) return nullptr;
        return ToHandle(Add(sdl));
    }

    void DestroyWindow(HWND window) override {
        HostWindow* w = Find(window);
        if (!w) return;
        // Marked before the message goes out, so Find no longer knows the handle while WM_DESTROY
        // is handled: a nested DestroyWindow returns at once, and other calls on the handle do
        // nothing. The record itself stays valid for Release below.
        w->destroyed = true;
        Send(window, WM_DESTROY, 0, 0);
        Release(*w);
    }

    RECT GetClientRect(HWND window) override {
        HostWindow* w = Find(window);
        if (!w) return RECT{};
        int width = 0, height = 0;
        SDL_GetWindowSize(w->sdl, &width, &height);
        return RECT{0, 0, width, height};
    }
    POINT ClientOrigin(HWND window) override {
        HostWindow* w = Find(window);
        if (!w) return POINT{};
        int x = 0, y = 0;
        SDL_GetWindowPosition(w->sdl, &x, &y);
        return POINT{x, y};
    }
    void PlaceTopMost(HWND window, const RECT& rect) override {
        HostWindow* w = Find(window);
        // Windows we made through X, the preview and those on other X screens, keep their place
        // and size.
        if (!w || w->child) return;
        const int display = SDL_GetWindowDisplayIndex(w->sdl);
        SDL_Rect bounds;
        // Moved only when the rectangle starts at the corner of the display the window is already
        // on. For another corner just the size and the topmost state change.
        if (display >= 0 && SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.x == rect.left &&
            bounds.y == rect.top)
            SDL_SetWindowPosition(w->sdl, rect.left, rect.top);
        SDL_SetWindowSize(w->sdl, rect.right - rect.left, rect.bottom - rect.top);
        SDL_SetWindowAlwaysOnTop(w->sdl, SDL_TRUE);
    }
    void ShowMaximized(HWND window) override {
        HostWindow* w = Find(window);
        if (!w) return;
        SDL_RestoreWindow(w->sdl);
        SDL_MaximizeWindow(w->sdl);
    }
    D3DWINDOW DeviceWindow(HWND window) override {
        HostWindow* w = Find(window);
        return w ? w->sdl : nullptr;
    }

    // Sources are tried in a fixed order: posted messages, SDL events, our X events, the periodic
    // checks, painting, timers. As in Windows, painting and timers wait until input has run dry.
    // It can also call the window procedure directly, because a mouse move sends WM_SETCURSOR
    // while being translated.
    bool PeekMessage(MSG* msg) override {
        if (!posted_.empty()) {
            *msg = posted_.front();
            posted_.pop_front();
            return true;
        }
        if (videoUp_) {
            SDL_Event e;
            // Events that only change state, such as exposure or focus, yield no message, and the
            // loop goes on to the next one.
            while (SDL_PollEvent(&e))
                if (Translate(e, msg)) return true;
        }
        while (display_ && XPending(display_)) {
            XEvent e;
            XNextEvent(display_, &e);
            if (TranslateX(e, msg)) return true;
        }
        CheckPreviewParents();
        CheckDeactivation();
        // The two checks post their messages instead of returning them. The queue is known to be
        // non-empty here, so the nested call returns from its first branch.
        if (!posted_.empty()) return PeekMessage(msg);
        for (auto& w : windows_) {
            if (w->destroyed || !w->invalid) continue;
            // Cleared when the message is handed out, so an InvalidateRect made during the
            // painting asks for another one.
            w->invalid = false;
            *msg = MSG{ToHandle(w.get()), WM_PAINT, 0, 0};
            return true;
        }
        const Uint64 now = NowMs();
        for (auto& w : windows_) {
            if (w->destroyed) continue;
            for (auto& t : w->timers) {
                if (now < t.due) continue;
                // Counted from now and not from the missed time, so a late reader gets one tick
                // and no burst. With an interval of 50, due at 1000 and read at 1180, one WM_TIMER
                // comes out and the next is due at 1230.
                t.due = now + t.interval;
                *msg = MSG{ToHandle(w.get()), WM_TIMER, t.id, 0};
                return true;
            }
        }
        return false;
    }

    // Waits by polling, with 2 ms of sleep between tries, since there are two connections, timers
    // and checks to look after.
    bool GetMessage(MSG* msg) override {
        while (!PeekMessage(msg)) SDL_Delay(2);
        return msg->message != WM_QUIT;
    }

    LRESULT DispatchMessage(const MSG& msg) override {
        if (msg.message == WM_QUIT) return 0;
        return Send(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
    void PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        posted_.push_back(MSG{window, message, wParam, lParam});
    }
    // Queued behind the messages already posted, which are therefore still delivered before the
    // loop ends.
    void PostQuitMessage(int code) override { posted_.push_back(MSG{nullptr, WM_QUIT, WPARAM(code), 0}); }

    // Closing destroys the window; everything else returns 0. For WM_SETCURSOR that 0 means
    // unhandled, which makes the sender show the pointer.
    LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) override {
        if (message == WM_CLOSE) DestroyWindow(window);
        return 0;
    }

    void SetTimer(HWND window, UINT_PTR id, UINT ms) override {
        HostWindow* w = Find(window);
        if (!w) return;
        // Setting an id that is already running replaces the timer and restarts its full interval,
        // so a window has at most one timer per id.
        KillTimer(window, id);
        w->timers.push_back(HostWindow::Timer{id, ms, NowMs() + ms});
    }
    void KillTimer(HWND window, UINT_PTR id) override {
        HostWindow* w = Find(window);
        if (!w) return;
        w->timers.erase(std::remove_if(w->timers.begin(), w->timers.end(),
                                       [&](const HostWindow::Timer& t) { return t.id == id; }),
                        w->timers.end());
    }

    // The rectangle is ignored and the whole window is repainted. Being just a flag, it merges
    // repeated calls into one WM_PAINT.
    void InvalidateRect(HWND window, const RECT*) override {
        if (HostWindow* w = Find(window)) w->invalid = true;
    }
    void UpdateWindow(HWND window) override {
        HostWindow* w = Find(window);
        if (!w || !w->invalid) return;
        // Cleared before the direct call, or PeekMessage would deliver the same painting a second
        // time.
        w->invalid = false;
        Send(window, WM_PAINT, 0, 0);
    }

    // Null for an unknown window or one without area, so handlers must check. The surface belongs
    // to the host and ends at EndPaint or at the next BeginPaint of whichever window, as only one
    // painting is held.
    PaintSurface* BeginPaint(HWND window) override {
        HostWindow* w = Find(window);
        if (!w) return nullptr;
        int width = 0, height = 0;
        SDL_GetWindowSize(w->sdl, &width, &height);
        if (width <= 0 || height <= 0) return nullptr;
        // An image of another size cannot be reused. Its replacement starts out black, so after a
        // resize the handler has to draw everything again.
        if (w->paint && (cairo_image_surface_get_width(w->paint) != width ||
                         cairo_image_surface_get_height(w->paint) != height)) {
            cairo_surface_destroy(w->paint);
            w->paint = nullptr;
        }
        // RGB24 stores each pixel in 32 bits with the top byte unused, the layout EndPaint
        // describes to X.
        if (!w->paint) w->paint = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        painting_ = std::make_unique<CairoSurface>(w->paint, width, height);
        return painting_.get();
    }
    void EndPaint(HWND window) override {
        HostWindow* w = Find(window);
        if (!painting_ || !w || !w->paint) {
            painting_.reset();
            return;
        }
        // The drawing context goes first, and the flush then completes pending drawing before the
        // pixels are read directly.
        painting_.reset();
        cairo_surface_flush(w->paint);
        // Shown with a plain image put on our own connection: the window may also carry
        // a GL context, which an SDL window surface would fight with.
        Window xw = w->child;
        if (!xw) {
            SDL_SysWMinfo info;
            // SDL requires the version to be filled in before the query and refuses it otherwise.
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(w->sdl, &info) && info.subsystem == SDL_SYSWM_X11) xw = info.info.x11.window;
        }
        XWindowAttributes attrs;
        // The image has 32 bits per pixel, which fits visuals of depth 24 and 32; on shallower
        // ones nothing is shown.
        if (!display_ || !xw || !XGetWindowAttributes(display_, xw, &attrs) || attrs.depth < 24) return;
        const int width = cairo_image_surface_get_width(w->paint), height = cairo_image_surface_get_height(w->paint);
        XImage* image = XCreateImage(display_, attrs.visual, unsigned(attrs.depth), ZPixmap, 0,
                                     reinterpret_cast<char*>(cairo_image_surface_get_data(w->paint)), unsigned(width),
                                     unsigned(height), 32, cairo_image_surface_get_stride(w->paint));
        if (!image) return;
        GC gc = XCreateGC(display_, xw, 0, nullptr);
        XPutImage(display_, xw, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
        XFreeGC(display_, gc);
        image->data = nullptr;   // the pixels belong to cairo
        XDestroyImage(image);
        XFlush(display_);
    }

    void HideCursor() override {
        if (!videoUp_) return;
        SDL_ShowCursor(SDL_DISABLE);
        // SDL's cursor state does not reach the windows whose input we read ourselves, so they get
        // an invisible cursor through X.
        for (auto& w : windows_)
            if (!w->destroyed && w->ownInput) XDefineCursor(display_, w->child, BlankCursor());
        if (display_) XFlush(display_);
    }
    void ShowCursor() override {
        if (!videoUp_) return;
        SDL_ShowCursor(SDL_ENABLE);
        for (auto& w : windows_)
            if (!w->destroyed && w->ownInput) XUndefineCursor(display_, w->child);
        if (display_) XFlush(display_);
    }
    // X has no call to hide a pointer, so an 8x8 cursor with an empty mask, which draws no pixel,
    // stands in. It is made once and kept as long as the connection.
    Cursor BlankCursor() {
        if (blank_) return blank_;
        static char none[8] = {};
        const Pixmap p = XCreateBitmapFromData(display_, DefaultRootWindow(display_), none, 8, 8);
        XColor black{};
        blank_ = XCreatePixmapCursor(display_, p, p, &black, &black, 0, 0);
        XFreePixmap(display_, p);
        return blank_;
    }

    void MessageBox(HWND, WStringView text, WStringView caption) override {
        const std::string message = WideToUtf8(text), title = WideToUtf8(caption);
        // GTK is started by the first message box, and tried again at the next one if that failed.
        // Without it the text goes to stderr, so it is not lost.
        if (!gtkUp_) gtkUp_ = gtk_init_check(nullptr, nullptr);
        if (!gtkUp_) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
            return;
        }
        GtkWidget* dialog =
            gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        gtk_dialog_run(GTK_DIALOG(dialog));
        // Destroying only queues the work. The pending events are run afterwards because nothing
        // else here turns GTK's loop, and the dialog could otherwise stay on screen.
        gtk_widget_destroy(dialog);
        while (gtk_events_pending()) gtk_main_iteration();
    }

    bool QueryPerformanceFrequency(std::int64_t* frequency) override {
        *frequency = 1000000000;
        return true;
    }
    bool QueryPerformanceCounter(std::int64_t* counter) override {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        *counter = std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        return true;
    }
    // Keeps the low 32 bits, so the value wraps after about 49.7 days; differences taken in DWORD
    // arithmetic stay right across the wrap.
    DWORD TimeGetTime() override { return DWORD(NowMs()); }

    void SetThreadPriorityIdle() override {
        // The lowest share of the processor for this thread, not a real-time class.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);
    }

    // None of the Windows 9x hooks nor the system's running-saver flag exist here.
    bool IsWin9xFamily() override { return false; }
    VerifyPasswordFn LoadPasswordVerifier() override { return {}; }
    void FreePasswordVerifier() override {}
    bool ChangePassword(HWND) override { return false; }
    void SetScreenSaverRunning(bool) override {}

private:
    // Opens the display on first use. Success and failure are both remembered, so a failed start
    // is reported once and not retried.
    bool Video() {
        if (videoUp_) return true;
        if (videoFailed_) return false;
        XSetErrorHandler(IgnoreXError);
        // The hints come before SDL starts. They allow OpenGL on windows made outside SDL, stop it
        // minimising full-screen windows that lose focus, and keep it from switching off the
        // system's screen saver.
        SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "orvessa: no display: %s\n", SDL_GetError());
            videoFailed_ = true;
            return false;
        }
        // Installed again so that our handler is in force whatever the initialisation has set.
        XSetErrorHandler(IgnoreXError);
        // May stay null while SDL itself runs, so code using this connection has to test it apart
        // from videoUp_.
        if (!display_) display_ = XOpenDisplay(nullptr);
        videoUp_ = true;
        return true;
    }

    // A window that appears under the pointer is asked for its cursor at once, as the
    // system does, so a full-screen saver hides it before the mouse moves.
    HWND Appeared(HostWindow* w) {
        // The window procedure runs here before the creating call has returned, so its owner does
        // not have the handle from that call yet. A result of 0 means the message was not handled,
        // and the pointer is shown.
        if (Send(ToHandle(w), WM_SETCURSOR, WPARAM(ToHandle(w)), 1) == 0) ShowCursor();
        return ToHandle(w);
    }

    HostWindow* Add(SDL_Window* sdl) {
        auto w = std::make_unique<HostWindow>();
        w->sdl = sdl;
        w->id = SDL_GetWindowID(sdl);
        // The list holds pointers, so a record keeps its address, and with it the handle, when the
        // vector grows.
        windows_.push_back(std::move(w));
        return windows_.back().get();
    }
    // Compares addresses without following the handle, so a null, stale or foreign one simply
    // gives null.
    HostWindow* Find(HWND window) {
        for (auto& w : windows_)
            if (ToHandle(w.get()) == window && !w->destroyed) return w.get();
        return nullptr;
    }
    HostWindow* FindById(Uint32 id) {
        for (auto& w : windows_)
            if (w->id == id && !w->destroyed) return w.get();
        return nullptr;
    }
    // Frees what the window holds and clears each field, so nothing is freed twice. SDL lets go of
    // its wrapper before the X window beneath is destroyed; if that went away with its parent, the
    // X error is ignored.
    void Release(HostWindow& w) {
        w.destroyed = true;
        if (w.paint) cairo_surface_destroy(w.paint);
        w.paint = nullptr;
        if (w.sdl) SDL_DestroyWindow(w.sdl);
        w.sdl = nullptr;
        if (w.child && display_) {
            XDestroyWindow(display_, w.child);
            XSync(display_, False);
        }
        w.child = 0;
    }

    // Calls the procedure at once, bypassing the queue. Until one is installed the default
    // handling applies.
    LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return proc_ ? proc_(window, message, wParam, lParam) : DefWindowProc(window, message, wParam, lParam);
    }

    // A preview whose parent has gone is destroyed with it, as a child window would be.
    void CheckPreviewParents() {
        if (!display_) return;
        const Uint64 now = NowMs();
        if (now < nextParentCheck_) return;
        // Each check is a round trip to the X server, so it is made at most four times a second
        // and not on each poll.
        nextParentCheck_ = now + 250;
        for (auto& w : windows_) {
            if (w->destroyed || !w->parent) continue;
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(display_, w->parent, &attrs)) {
                // Forgotten first, so WM_CLOSE is posted once and not again at each later check.
                w->parent = 0;
                PostMessage(ToHandle(w.get()), WM_CLOSE, 0, 0);
            }
        }
    }

    bool TranslateX(const XEvent& e, MSG* msg) {
        HostWindow* w = nullptr;
        for (auto& hw : windows_)
            if (!hw->destroyed && hw->ownInput && hw->child == e.xany.window) w = hw.get();
        if (!w) return false;
        switch (e.type) {
        case KeyPress:
            *msg = MSG{ToHandle(w), WM_KEYDOWN, WPARAM(e.xkey.keycode), 0};
            return true;
        case ButtonPress:
            // X numbers the buttons 1 left, 2 middle, 3 right, and reports the wheel as further
            // buttons.
            if (e.xbutton.button > 3) return false;   // wheel steps are no click
            *msg = MSG{ToHandle(w), e.xbutton.button == 3 ? WM_RBUTTONDOWN : e.xbutton.button == 2 ? WM_MBUTTONDOWN : WM_LBUTTONDOWN,
                       0, MAKELPARAM(e.xbutton.x, e.xbutton.y)};
            return true;
        case MotionNotify:
            if (Send(ToHandle(w), WM_SETCURSOR, WPARAM(ToHandle(w)), 1) == 0) ShowCursor();
            *msg = MSG{ToHandle(w), WM_MOUSEMOVE, 0, MAKELPARAM(e.xmotion.x, e.xmotion.y)};
            return true;
        case Expose:
            // Only marks the window; PeekMessage makes one WM_PAINT out of however many Expose
            // events came in.
            w->invalid = true;
            return false;
        default:
            return false;
        }
    }

    void CheckDeactivation() {
        // Acts once the loss is 100 ms old. Lost at 5000, it is judged from 5100 on, unless a gain
        // before that has reset the time to 0.
        if (focusLostAt_ == 0 || NowMs() < focusLostAt_ + 100) return;
        focusLostAt_ = 0;
        SDL_Window* focus = SDL_GetKeyboardFocus();
        for (auto& w : windows_)
            if (!w->destroyed && w->sdl == focus) return;
        // Focus is with none of our windows. The first living window alone is told, as the message
        // concerns the whole application; wParam 0 means deactivated.
        for (auto& w : windows_)
            if (!w->destroyed) {
                PostMessage(ToHandle(w.get()), WM_ACTIVATEAPP, 0, 0);
                return;
            }
    }

    // Fills the message and returns true, or returns false when the event changed only state or
    // belongs to no living window.
    bool Translate(const SDL_Event& e, MSG* msg) {
        switch (e.type) {
        case SDL_QUIT:
            *msg = MSG{nullptr, WM_QUIT, 0, 0};
            return true;
        case SDL_KEYDOWN:
            if (HostWindow* w = FindById(e.key.windowID)) {
                *msg = MSG{ToHandle(w), WM_KEYDOWN, WPARAM(e.key.keysym.sym), 0};
                return true;
            }
            return false;
        case SDL_MOUSEBUTTONDOWN:
            if (HostWindow* w = FindById(e.button.windowID)) {
                // Buttons other than right and middle count as left, so extra mouse buttons are
                // reported as clicks too.
                const UINT m = e.button.button == SDL_BUTTON_RIGHT    ? WM_RBUTTONDOWN
                               : e.button.button == SDL_BUTTON_MIDDLE ? WM_MBUTTONDOWN
                                                                      : WM_LBUTTONDOWN;
                *msg = MSG{ToHandle(w), m, 0, MAKELPARAM(e.button.x, e.button.y)};
                return true;
            }
            return false;
        case SDL_MOUSEMOTION:
            if (HostWindow* w = FindById(e.motion.windowID)) {
                // The cursor question goes out before the move is delivered, the order Windows
                // uses, so the pointer's state is settled first.
                if (Send(ToHandle(w), WM_SETCURSOR, WPARAM(ToHandle(w)), 1) == 0) ShowCursor();
                *msg = MSG{ToHandle(w), WM_MOUSEMOVE, 0, MAKELPARAM(e.motion.x, e.motion.y)};
                return true;
            }
            return false;
        case SDL_WINDOWEVENT: {
            HostWindow* w = FindById(e.window.windowID);
            if (!w) return false;
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                *msg = MSG{ToHandle(w), WM_CLOSE, 0, 0};
                return true;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                // Cancels a pending deactivation, whichever of our windows received the focus.
                focusLostAt_ = 0;
                return false;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                // Focus moving between our own windows is no deactivation: decide a
                // moment later, once the other window has had its turn.
                focusLostAt_ = NowMs();
                return false;
            case SDL_WINDOWEVENT_EXPOSED:
                w->invalid = true;
                return false;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                w->invalid = true;
                *msg = MSG{ToHandle(w), WM_SIZE, 0, MAKELPARAM(e.window.data1, e.window.data2)};
                return true;
            default:
                return false;
            }
        }
        default:
            return false;
        }
    }

    WindowProc proc_;
    std::vector<std::unique_ptr<HostWindow>> windows_;
    std::deque<MSG> posted_;
    // The painting in progress, null between EndPaint and the next BeginPaint.
    std::unique_ptr<CairoSurface> painting_;
    // Our own X connection, apart from SDL's. Requests on one are not ordered against the other,
    // hence the XSync calls wherever a window passes between them.
    Display* display_ = nullptr;
    Uint64 nextParentCheck_ = 0;
    // When focus was last lost, on the NowMs clock; 0 means no deactivation is pending.
    Uint64 focusLostAt_ = 0;
    Cursor blank_ = 0;
    bool videoUp_ = false;
    bool videoFailed_ = false;
    bool gtkUp_ = false;
};

}  // namespace

// The caller owns the host. Creating it opens nothing, so this succeeds without a display, and a
// missing one shows up later as an empty device list and null windows.
std::unique_ptr<SaverHost> CreateSdlSaverHost() { return std::make_unique<SdlSaverHost>(); }
