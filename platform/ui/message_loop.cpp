/*
 * Turns SDL, X11, sleep and end-signal events into window messages and delivers them in the order
 * Windows uses. GetMessage and PeekMessage go through Retrieve, which first runs PumpEvents to
 * fill the queue and then looks for a queued message, a quit request, an invalid window and a due
 * timer, in that order. WM_PAINT and WM_TIMER are made on demand from the state of windows and
 * timers instead of being queued by the pump. The state's lock covers the queue, timers and quit
 * flag, but the window list is walked without it.
 */
#include "platform/ui/message_loop.h"

#include <X11/Xlib.h>

#include <algorithm>

#include "platform/ui/clock.h"
#include "platform/ui/end_signals.h"
#include "platform/ui/event_mapping.h"
#include "platform/ui/sleep_watch.h"
#include "platform/ui/ui_state.h"

namespace orv::ui {

using detail::Live;
using detail::QueuedMessage;
using detail::State;

namespace {

// Both bounds zero means no filter; otherwise both ends are included.
bool InRange(UINT message, UINT minMessage, UINT maxMessage) {
    return (minMessage == 0 && maxMessage == 0) || (message >= minMessage && message <= maxMessage);
}

bool Matches(const MSG& msg, HWND window, UINT minMessage, UINT maxMessage) {
    if (window && msg.hwnd != window) return false;
    return InRange(msg.message, minMessage, maxMessage);
}

void Stamp(MSG* msg) {
    msg->time = timeGetTime();
    GetCursorPos(&msg->pt);
}

// For messages made by the pump. With send set, Retrieve passes the message straight to the window
// procedure and does not return it to the caller.
void Enqueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool send = false) {
    QueuedMessage q;
    q.msg.hwnd = window;
    q.msg.message = message;
    q.msg.wParam = wParam;
    q.msg.lParam = lParam;
    q.send = send;
    Stamp(&q.msg);
    std::lock_guard guard(State().lock);
    State().queue.push_back(q);
}

// Returns a list of its own, so callers can work through it without holding an iterator into the
// window list.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> result;
    for (const auto& w : State().windows)
        if (w->alive && !w->foreign && !w->child) result.push_back(w.get());
    return result;
}

// The first top-level window that is left: the one the window-system's quit closes.
HWND MainWindow() {
    const auto windows = TopLevelWindows();
    if (!windows.empty()) return windows.front();
    // With no top-level window left, a live child such as the preview is closed instead, so a quit
    // request still has a target.
    for (const auto& w : State().windows)
        if (w->alive && !w->foreign) return w.get();
    return nullptr;
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
    auto& s = State();
    HWND window = detail::FromSdlId(e.windowID);
    if (!window) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: Enqueue(window, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // A gain after a loss in the same batch cancels the loss, so moving between two of our
        // windows sends no WM_ACTIVATEAPP.
        s.focusLost = false;
        if (!s.appActive) {
            s.appActive = true;
            for (HWND w : TopLevelWindows()) Enqueue(w, WM_ACTIVATEAPP, TRUE, 0);
        }
        break;
    // Only noted here; PumpEvents decides once the whole batch has been read, when it is known
    // where the focus went.
    case SDL_WINDOWEVENT_FOCUS_LOST: s.focusLost = true; break;
    case SDL_WINDOWEVENT_EXPOSED: InvalidateRect(window, nullptr, TRUE); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Enqueue(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(e.data1, e.data2));
        InvalidateRect(window, nullptr, TRUE);
        break;
    case SDL_WINDOWEVENT_MINIMIZED: Enqueue(window, WM_SIZE, SIZE_MINIMIZED, 0); break;
    case SDL_WINDOWEVENT_MAXIMIZED: {
        // This event carries no size, unlike SIZE_CHANGED, so the size is taken from the window.
        RECT r = detail::ClientRectOf(window);
        Enqueue(window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(r.right, r.bottom));
        break;
    }
    default: break;
    }
}

void TranslateSdlEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        // The window system asks the program to end: close its main window. (Signals come
        // through end_signals.h; SDL installs no handlers of its own.)
        if (HWND main = MainWindow()) Enqueue(main, WM_CLOSE, 0, 0);
        return;
    case SDL_APP_WILLENTERBACKGROUND:
        for (HWND w : TopLevelWindows()) Enqueue(w, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
        return;
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION: {
        // SDL keeps the window id in a different union member for each kind of event, so the type
        // must select which one to read.
        const Uint32 id = e.type == SDL_MOUSEMOTION      ? e.motion.windowID
                          : e.type == SDL_KEYDOWN || e.type == SDL_KEYUP ? e.key.windowID
                                                                         : e.button.windowID;
        HWND window = detail::FromSdlId(id);
        if (!window) return;
        std::vector<MSG> messages;
        InputMessages(e, window, &messages);
        // One SDL event can give several messages, and their order is kept. WM_SETCURSOR alone is
        // marked as sent.
        for (const MSG& m : messages) Enqueue(m.hwnd, m.message, m.wParam, m.lParam, m.message == WM_SETCURSOR);
        return;
    }
    default: return;
    }
}

// Our own connection sees the preview's child and its foreign parent: a parent that goes
// away takes the child with it, and a resized parent resizes the child.
void PumpX() {
    auto& s = State();
    Display* display = s.x;
    if (!display) return;
    // XNextEvent blocks on an empty queue, so it is called only while XPending reports an event.
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify) {
            std::vector<HWND> gone;
            for (const auto& w : s.windows)
                if (w->alive && w->xid == event.xdestroywindow.window) gone.push_back(w.get());
            // WM_DESTROY may create windows; the list is walked before it is sent.
            for (HWND w : gone) {
                if (w->foreign) {
                    // The foreign window belongs to another program; its record is only marked
                    // dead, with no destroy call and no message.
                    w->alive = false;
                } else if (w->child) {
                    // By the time DestroyNotify arrives the X window no longer exists, and this is
                    // recorded before DestroyWindow runs.
                    w->xidGone = true;
                    DestroyWindow(w);
                }
            }
        } else if (event.type == ConfigureNotify) {
            for (const auto& w : s.windows)
                if (w->alive && w->child && w->owner && w->owner->foreign &&
                    w->owner->xid == event.xconfigure.window) {
                    const RECT now = detail::ClientRectOf(w.get());
                    const int width = event.xconfigure.width, height = event.xconfigure.height;
                    // ConfigureNotify also reports plain moves, so the child is resized and told
                    // only when the size really differs.
                    if (now.right != width || now.bottom != height) {
                        XResizeWindow(display, Window(w->xid), unsigned(width), unsigned(height));
                        Enqueue(w.get(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
                        InvalidateRect(w.get(), nullptr, TRUE);
                    }
                }
        }
    }
}

// logind announcing sleep reaches every top-level window as the suspend broadcast.
void PumpSleep() {
    static SleepWatch* watch = new SleepWatch();   // for the life of the process
    if (watch->TakeSleep())
        for (HWND w : TopLevelWindows()) Enqueue(w, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
}

// Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x00000010
// gives 32. Callers read the result as LONG, so a time not yet reached is negative; this holds for
// distances below 2^31 ms, about 24 days.
DWORD Elapsed(DWORD from, DWORD to) { return to - from; }

}  // namespace

namespace detail {

void PumpEvents() {
    auto& s = State();
    // An end signal closes the main window as the window manager's close would; with no
    // window yet the loop simply ends.
    const int signals = EndSignalCount();
    // The count is compared with the last one seen, so several signals between two pumps cause a
    // single close.
    if (signals != s.endSignalsSeen) {
        s.endSignalsSeen = signals;
        if (HWND main = MainWindow()) Enqueue(main, WM_CLOSE, 0, 0);
        else PostQuitMessage(0);
    }
    // Before SDL's video is up only end signals are handled; the X11 and sleep sources below are
    // skipped as well.
    if (!s.videoUp) return;
    SDL_PumpEvents();
    SDL_Event events[64];
    int n;
    // Reads until the queue is empty: 100 waiting events come as 64 and then 36.
    while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        for (int i = 0; i < n; ++i) TranslateSdlEvent(events[i]);
    // Focus moving between our own windows is no deactivation of the program.
    if (s.focusLost) {
        s.focusLost = false;
        // SDL is asked where the focus is now. The program counts as deactivated only when no
        // window of ours has it, and is told once, since appActive is cleared with it.
        SDL_Window* focus = SDL_GetKeyboardFocus();
        if (s.appActive && !(focus && FromSdlId(SDL_GetWindowID(focus)))) {
            s.appActive = false;
            for (HWND w : TopLevelWindows()) Enqueue(w, WM_ACTIVATEAPP, FALSE, 0);
        }
    }
    PumpX();
    PumpSleep();
}

// Drops everything that still refers to the window, so that neither a queued message nor a timer
// can later hand out its handle.
void ForgetWindow(HWND window) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    std::erase_if(s.queue, [window](const QueuedMessage& q) { return q.msg.hwnd == window; });
    std::erase_if(s.timers, [window](const Timer& t) { return t.window == window; });
}

}  // namespace detail

namespace {

// Returns at most one message and never waits. Without PM_REMOVE the message found stays pending,
// and the next call finds it again.
bool Retrieve(MSG* msg, HWND window, UINT minMessage, UINT maxMessage, UINT remove) {
    auto& s = State();
    detail::PumpEvents();
    for (;;) {
        QueuedMessage found;
        bool have = false;
        {
            std::lock_guard guard(s.lock);
            for (auto it = s.queue.begin(); it != s.queue.end(); ++it)
                if (Matches(it->msg, window, minMessage, maxMessage)) {
                    found = *it;
                    have = true;
                    // A sent message is erased even when the caller only peeks; otherwise the loop
                    // would find and send the same one forever.
                    if ((remove & PM_REMOVE) || it->send) s.queue.erase(it);
                    break;
                }
        }
        if (!have) break;
        // The lock has been released by now, so the procedure is free to post messages or set
        // timers.
        if (found.send) {
            // The cursor is asked for as the pointer moves; the procedure answers at once.
            const LRESULT handled = SendMessage(found.msg.hwnd, found.msg.message, found.msg.wParam, found.msg.lParam);
            // The procedure may have destroyed its window, so it is checked again before its
            // cursor is read.
            if (!handled && found.msg.message == WM_SETCURSOR && Live(found.msg.hwnd))
                SetCursor(found.msg.hwnd->cursor);
            // The search restarts from the front, because the procedure may have changed the
            // queue.
            continue;
        }
        *msg = found.msg;
        return true;
    }
    {
        std::lock_guard guard(s.lock);
        // Tested without regard to the window or range filter, so a filtered wait also ends on
        // quit. Taking the message clears the flag, so one request gives one WM_QUIT.
        if (s.quit) {
            *msg = MSG{};
            msg->message = WM_QUIT;
            msg->wParam = WPARAM(s.quitCode);
            Stamp(msg);
            if (remove & PM_REMOVE) s.quit = false;
            return true;
        }
    }
    if (InRange(WM_PAINT, minMessage, maxMessage)) {
        for (const auto& w : s.windows)
            if (w->alive && w->invalid && (!window || w.get() == window)) {
                *msg = MSG{};
                msg->hwnd = w.get();
                msg->message = WM_PAINT;
                Stamp(msg);
                if (remove & PM_REMOVE) {
                    // The dirty area is handed to paintRect as the message is taken. Clearing the
                    // flag stops the next call from producing the same WM_PAINT again.
                    w->paintRect = w->invalidRect;
                    w->invalid = false;
                }
                return true;
            }
    }
    if (InRange(WM_TIMER, minMessage, maxMessage)) {
        std::lock_guard guard(s.lock);
        const DWORD now = timeGetTime();
        // A timer due at 1000 gives 16 at time 1016 and fires; at 990 it gives -10 and is passed
        // over.
        for (auto& t : s.timers)
            if ((!window || t.window == window) && LONG(Elapsed(t.due, now)) >= 0) {
                *msg = MSG{};
                msg->hwnd = t.window;
                msg->message = WM_TIMER;
                msg->wParam = t.id;
                Stamp(msg);
                // The next time counts from now, not from the missed one. With a period of 10, a
                // timer due at 100 but taken at 135 fires once and is next due at 145, so a slow
                // program gets no backlog.
                if (remove & PM_REMOVE) t.due = now + t.period;
                return true;
            }
    }
    return false;
}

// Milliseconds until the next timer is due (at most `cap`).
DWORD NextTimerWait(HWND window, DWORD cap) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    const DWORD now = timeGetTime();
    DWORD wait = cap;
    for (const auto& t : s.timers) {
        if (window && t.window != window) continue;
        const LONG left = LONG(Elapsed(now, t.due));
        // With a cap of 10, a timer 3 ms away gives 3, and an overdue one gives 0.
        wait = std::min<DWORD>(wait, left > 0 ? DWORD(left) : 0);
    }
    return wait;
}

}  // namespace

BOOL PeekMessage(MSG* msg, HWND window, UINT minMessage, UINT maxMessage, UINT remove) {
    if (!msg) return FALSE;
    return Retrieve(msg, window, minMessage, maxMessage, remove) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND window, UINT minMessage, UINT maxMessage) {
    if (!msg) return -1;
    for (;;) {
        if (Retrieve(msg, window, minMessage, maxMessage, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
        // A window that is gone gets no more messages: waiting for one would never end.
        if (window && !Live(window)) return -1;
        // Posts from other threads are seen within this wait.
        const DWORD wait = NextTimerWait(window, 10);
        // A timer is already due, so look again at once instead of sleeping.
        if (wait == 0) continue;
        // With a null event SDL only waits and leaves the event queued for the next pump. Without
        // video there is nothing to wake on, so the thread sleeps for at most 10 ms at a time.
        if (State().videoUp)
            SDL_WaitEventTimeout(nullptr, int(wait));
        else
            Sleep(wait);
    }
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
    // The window may have been destroyed between fetching the message and dispatching it.
    if (!msg || !Live(msg->hwnd) || !msg->hwnd->proc) return 0;
    return msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& s = State();
    // Held from the liveness check to the push, so ForgetWindow cannot clear the queue between the
    // two and leave this message behind.
    std::lock_guard guard(s.lock);
    if (window && !Live(window)) return FALSE;
    if (window && window->foreign) return FALSE;   // another program's window takes nothing from us
    QueuedMessage q;
    q.msg.hwnd = window;
    q.msg.message = message;
    q.msg.wParam = wParam;
    q.msg.lParam = lParam;
    q.msg.time = timeGetTime();
    s.queue.push_back(q);
    if (s.videoUp) {
        // Wakes a GetMessage waiting on another thread.
        SDL_Event wake{};
        // The event carries nothing; TranslateSdlEvent ignores it, and its only use is to end the
        // wait.
        wake.type = SDL_USEREVENT;
        SDL_PushEvent(&wake);
    }
    return TRUE;
}

// Sets a flag instead of queuing a message, so messages already waiting are delivered first. A
// second call before WM_QUIT is taken replaces the exit code.
void PostQuitMessage(int exitCode) {
    std::lock_guard guard(State().lock);
    State().quit = true;
    State().quitCode = exitCode;
}

// Runs the procedure on the calling thread, past the queue and without taking the lock here.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Live(window) || !window->proc) return 0;
    return window->proc(window, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are not part of its number: 0xF063 is compared as
        // 0xF060.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessage(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_SETCURSOR:
        if (Live(window)) SetCursor(window->cursor);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (BeginPaint(window, &ps)) EndPaint(window, &ps);
        return 0;
    }
    default: return 0;
    }
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    if (window && (!Live(window) || window->foreign)) return 0;
    // A period of 0 would leave the timer due again the moment it fired.
    const UINT period = std::max<UINT>(milliseconds, 1);
    const DWORD due = timeGetTime() + period;
    // Window and id together name a timer, so a match is given the new period and a fresh start
    // instead of a second entry.
    for (auto& t : s.timers)
        if (t.window == window && t.id == id) {
            t.period = period;
            t.due = due;
            return id;
        }
    s.timers.push_back(detail::Timer{window, id, period, due});
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    auto& s = State();
    std::lock_guard guard(s.lock);
    const auto before = s.timers.size();
    // Retrieve makes WM_TIMER from this list only when asked, so removing the entry leaves no
    // message of it waiting in the queue.
    std::erase_if(s.timers, [&](const detail::Timer& t) { return t.window == window && t.id == id; });
    return s.timers.size() != before ? TRUE : FALSE;
}

}  // namespace orv::ui
