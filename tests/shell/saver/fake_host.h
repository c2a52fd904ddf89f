// A saver host without a windowing system: scripted messages, recorded effects.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "shell/framework/saver_host.h"

// Made-up handles, different for each index and not null. They serve for comparison only and must
// not be dereferenced.
inline HWND FakeWindow(int i) { return reinterpret_cast<HWND>(std::uintptr_t(0x1000 + i)); }

// color and text keep their defaults for the kinds of call that have none.
struct PaintCall {
    std::string what;   // fill, frame, text, exclude
    RECT rect;
    COLORREF color = 0;
    WString text;
};

class FakePaintSurface : public PaintSurface {
public:
    void FillRect(const RECT& r, COLORREF c) override { calls.push_back({"fill", r, c, {}}); }
    void FrameRect(const RECT& r, COLORREF c) override { calls.push_back({"frame", r, c, {}}); }
    // The same height for any text and width, so that tests can work out a centred position in
    // advance.
    int MeasureText(WStringView, int) override { return 30; }
    void DrawText(WStringView t, const RECT& r, COLORREF c) override { calls.push_back({"text", r, c, WString(t)}); }
    // Only recorded: later fills are listed with their full rectangle, not a clipped one.
    void ExcludeClipRect(const RECT& r) override { calls.push_back({"exclude", r, 0, {}}); }
    std::vector<PaintCall> calls;
};

// Tests script it through the public fields and read its effects from them. A window is an index
// shared by windows, clients and origins, and that index also picks its display. Nothing waits or
// runs by itself: time, messages and timers advance only through calls.
class FakeSaverHost : public SaverHost {
public:
    void SetWindowProc(WindowProc p) override { proc = std::move(p); }
    std::vector<DisplayDevice> ListDisplayDevices() override { return displays; }
    // An unknown monitor leaves *r untouched.
    bool GetMonitorRect(MonitorHandle m, RECT* r) override {
        for (auto& d : displays)
            if (d.monitor == m) {
                *r = d.rect;
                return true;
            }
        return false;
    }
    MonitorHandle AdapterMonitor(UINT a) override { return a < displays.size() ? displays[a].monitor : 0; }
    // The window's number decides, not its position: the second window created is on the second
    // display. A window beyond the last display has monitor 0.
    MonitorHandle MonitorFromWindow(HWND w) override {
        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i] == w) return i < displays.size() ? displays[i].monitor : 0;
        return 0;
    }
    HWND CreatePreviewWindow(std::uintptr_t, WStringView) override { return NewWindow(clientSize); }
    // The client area starts at 0, 0 and the screen position is kept apart. A rectangle from 1024,
    // 0 to 2048, 768 gives a 1024 x 768 client with its origin at 1024, 0.
    HWND CreateFullScreenWindow(MonitorHandle, const RECT& r, HWND, WStringView) override {
        return NewWindow(RECT{0, 0, r.right - r.left, r.bottom - r.top}, POINT{r.left, r.top});
    }
    HWND CreateTestWindow(const RECT& c, WStringView) override {
        return NewWindow(RECT{0, 0, c.right - c.left, c.bottom - c.top}, POINT{c.left, c.top});
    }
    // WM_DESTROY is handled before this returns. The window stays in the lists, so the indices of
    // the others do not shift.
    void DestroyWindow(HWND w) override { Send(w, WM_DESTROY, 0, 0); }
    RECT GetClientRect(HWND w) override {
        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i] == w) return clients[i];
        return RECT{};
    }
    POINT ClientOrigin(HWND w) override {
        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i] == w) return origins[i];
        return POINT{};
    }
    void PlaceTopMost(HWND, const RECT&) override {}
    void ShowMaximized(HWND w) override { maximized.push_back(w); }
    D3DWINDOW DeviceWindow(HWND) override { return nullptr; }

    bool PeekMessage(MSG* m) override {
        if (queue.empty()) {
            // With idleLimit 3, three calls on an empty queue return false and the fourth yields
            // WM_QUIT. idleSteps is not reset when messages arrive, so idle calls add up over the
            // whole run.
            if (quitWhenIdle && ++idleSteps > idleLimit) queue.push_back(MSG{nullptr, WM_QUIT, 0, 0});
            else return false;
        }
        *m = queue.front();
        queue.pop_front();
        return true;
    }
    bool GetMessage(MSG* m) override {
        // Instead of waiting, an empty queue makes the first timer fire at once; later timers get
        // no turn while it exists. With no timer left the next line ends the loop with WM_QUIT, so
        // a test cannot hang here.
        if (queue.empty() && !timers.empty()) queue.push_back(MSG{timers.front().first, WM_TIMER, timers.front().second, 0});
        if (queue.empty()) queue.push_back(MSG{nullptr, WM_QUIT, 0, 0});
        PeekMessage(m);
        return m->message != WM_QUIT;
    }
    LRESULT DispatchMessage(const MSG& m) override { return Send(m.hwnd, m.message, m.wParam, m.lParam); }
    void PostMessage(HWND w, UINT m, WPARAM wp, LPARAM lp) override { queue.push_back(MSG{w, m, wp, lp}); }
    void PostQuitMessage(int) override {
        ++quits;
        // Queued at the end, so messages posted earlier are still delivered first.
        queue.push_back(MSG{nullptr, WM_QUIT, 0, 0});
    }
    LRESULT DefWindowProc(HWND, UINT m, WPARAM, LPARAM) override {
        defaults.push_back(m);
        return 0;
    }
    void SetTimer(HWND w, UINT_PTR id, UINT ms) override {
        // Setting the same id twice adds a second entry, and timerMs holds just the latest
        // interval.
        timers.push_back({w, id});
        timerMs = ms;
    }
    void KillTimer(HWND, UINT_PTR id) override {
        // The window is ignored: timers with this id go for all windows, and the call is counted
        // even if none matched.
        std::erase_if(timers, [&](auto& t) { return t.second == id; });
        ++killedTimers;
    }
    // A null rectangle, meaning the whole window, is recorded as four times -1 to tell it from a
    // real one.
    void InvalidateRect(HWND, const RECT* r) override { invalidated.push_back(r ? *r : RECT{-1, -1, -1, -1}); }
    void UpdateWindow(HWND w) override {
        ++updates;
        // Paints at once, whether or not anything was invalidated.
        Send(w, WM_PAINT, 0, 0);
    }
    PaintSurface* BeginPaint(HWND) override {
        // One surface serves all windows and keeps the latest painting only.
        surface.calls.clear();
        return &surface;
    }
    void EndPaint(HWND) override {}
    struct ShownPicture {
        HWND window;
        RECT rect;
        int width, height;
        std::uint32_t centre;
    };
    bool ShowPicture(HWND window, const RECT& rect, const std::uint32_t* pixels, int width, int height) override {
        // Only the middle pixel is kept: for 2 x 2 it is index 1 * 2 + 1 = 3, the last one. Width
        // and height must be at least 1.
        shownPictures.push_back({window, rect, width, height, pixels[std::size_t(height / 2) * width + width / 2]});
        return true;
    }
    void ForgetPicture(HWND window) override { forgottenPictures.push_back(window); }
    void HideCursor() override { ++cursorHidden; }
    void ShowCursor() override {}
    void MessageBox(HWND, WStringView text, WStringView caption) override {
        boxes.push_back({WString(text), WString(caption)});
    }
    bool QueryPerformanceFrequency(std::int64_t* f) override {
        *f = 1000;
        // With a frequency of 1000, counter is in milliseconds. Clearing hasCounter makes both
        // counter calls fail, for tests of a system without one.
        return hasCounter;
    }
    bool QueryPerformanceCounter(std::int64_t* c) override {
        *c = counter;
        return hasCounter;
    }
    DWORD TimeGetTime() override { return milliseconds; }
    void SetThreadPriorityIdle() override {}
    bool IsWin9xFamily() override { return win9x; }
    VerifyPasswordFn LoadPasswordVerifier() override { return verifier; }
    void FreePasswordVerifier() override { ++verifierFreed; }
    bool ChangePassword(HWND) override { return false; }
    void SetScreenSaverRunning(bool r) override { runningFlag.push_back(r); }

    // Before SetWindowProc there is no procedure to call, and the answer is 0.
    LRESULT Send(HWND w, UINT m, WPARAM wp, LPARAM lp) { return proc ? proc(w, m, wp, lp) : 0; }
    // The three lists must grow together, since the lookups use one index for all of them. The
    // handle is numbered before the push, so the first window is 0x1000.
    HWND NewWindow(RECT client, POINT origin = {}) {
        windows.push_back(FakeWindow(int(windows.size())));
        clients.push_back(client);
        origins.push_back(origin);
        return windows.back();
    }

    WindowProc proc;
    std::vector<DisplayDevice> displays;
    RECT clientSize{0, 0, 152, 112};
    std::vector<HWND> windows;
    std::vector<RECT> clients;
    std::vector<POINT> origins;
    std::deque<MSG> queue;
    bool quitWhenIdle = false;
    int idleSteps = 0, idleLimit = 3;
    int quits = 0;
    std::vector<UINT> defaults;
    std::vector<std::pair<HWND, UINT_PTR>> timers;
    UINT timerMs = 0;
    int killedTimers = 0;
    std::vector<RECT> invalidated;
    std::vector<ShownPicture> shownPictures;
    std::vector<HWND> forgottenPictures;
    int updates = 0;
    FakePaintSurface surface;
    int cursorHidden = 0;
    std::vector<std::pair<WString, WString>> boxes;
    bool hasCounter = true;
    std::int64_t counter = 0;
    // Stands still until a test changes it, independently of counter.
    DWORD milliseconds = 0;
    bool win9x = false;
    VerifyPasswordFn verifier;
    int verifierFreed = 0;
    std::vector<bool> runningFlag;
    std::vector<HWND> maximized;
};
