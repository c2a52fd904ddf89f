/*
 * Puts the saver's window, message, timer, clock and painting calls onto the window layer in
 * orv::ui. Messages come back from that layer through one class procedure, which passes them to
 * the handler the host installed last. Painting runs in pairs: BeginPaint hands out a surface that
 * records fills or draws pixels, and EndPaint puts the result in the window and drops the surface.
 * Pictures shown without a device are kept by window handle, so that EndPaint can show them again
 * until they are forgotten or their window is destroyed.
 */
#include "shell/framework/ui_host.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/d3d9/raster_threads.h"
#include "platform/ui/clock.h"
#include "platform/ui/end_signals.h"
#include "platform/ui/legacy_saver.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/monitors.h"
#include "platform/ui/text_painter.h"
#include "platform/ui/window.h"

namespace ui = orv::ui;

namespace {

constexpr const char16_t* kClassName = u"SaverWndClass";
// Points at the proc_ member of the host that called SetWindowProc last and owns nothing; that
// host's destructor clears it.
SaverHost::WindowProc* g_proc = nullptr;

// A window class takes a plain function, so the handler is reached through g_proc. With no host
// installed, or an empty handler, messages get the default handling.
LRESULT ClassProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (g_proc && *g_proc) return (*g_proc)(w, m, wp, lp);
    return ui::DefWindowProc(w, m, wp, lp);
}

// COLORREF keeps red in the lowest byte, while the bitmap wants it in bits 16 to 23 under a full
// alpha: RGB(255, 128, 0) is 0x000080FF and becomes 0xFFFF8000.
std::uint32_t Argb(COLORREF c) {
    return 0xFF000000u | (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// The right and bottom edges are outside, as with the pixel loops below.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// A picture shown in a window without a device, stretched once to its rectangle.
struct ShownPicture {
    RECT rect{};
    // Row by row, already at the size of `rect`; Show passes no other size, so the two must change
    // together.
    std::vector<std::uint32_t> pixels;
    void Show(HWND window) const {
        ui::BlitToWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, pixels.data());
    }
};

// The parts of `all` outside `hole`: above, below, left and right of it.
std::vector<RECT> Around(const RECT& all, const RECT& hole) {
    // The hole is cut to `all` first, so that no part can reach outside it.
    const RECT h{std::max(hole.left, all.left), std::max(hole.top, all.top), std::min(hole.right, all.right),
                 std::min(hole.bottom, all.bottom)};
    // Without an overlap nothing is cut out, and the whole rectangle comes back as one part.
    if (h.left >= h.right || h.top >= h.bottom) return {all};
    std::vector<RECT> parts;
    // The strips above and below take the full width, those beside the hole only its height, so no
    // two overlap. For all = (0,0,100,80) and hole = (30,20,70,60) they are (0,0,100,20),
    // (0,60,100,80), (0,20,30,60) and (70,20,100,60).
    const RECT candidates[] = {{all.left, all.top, all.right, h.top},
                               {all.left, h.bottom, all.right, all.bottom},
                               {all.left, h.top, h.left, h.bottom},
                               {h.right, h.top, all.right, h.bottom}};
    // A hole that touches an edge makes an empty strip there, which is dropped; one that covers
    // `all` leaves no parts.
    for (const RECT& r : candidates)
        if (r.left < r.right && r.top < r.bottom) parts.push_back(r);
    return parts;
}

// GDI's part of painting the error box, into a bitmap the window layer shows. A painting
// of plain fills (all that a window without an error gets) keeps no bitmap: the window
// layer fills the window itself, and a full-screen window costs no frame-sized copies.
class BitmapSurface final : public PaintSurface {
public:
    BitmapSurface(int width, int height) : width_(width), height_(height) {}

    void FillRect(const RECT& r, COLORREF color) override {
        // An empty pixels_ means that only fills have been asked for so far; they are noted in
        // order and carried out by Show or Materialise.
        if (pixels_.empty()) {
            fills_.push_back({r, color});
            return;
        }
        const std::uint32_t c = Argb(color);
        ForEach(r, [&](int x, int y) { Put(x, y, c); });
    }
    void FrameRect(const RECT& r, COLORREF color) override {
        Materialise();
        const std::uint32_t c = Argb(color);
        ForEach(r, [&](int x, int y) {
            // The edges are those of `r` itself, not of its visible part: a frame reaching past
            // the bitmap loses its outer sides and gets none at the bitmap's border.
            if (x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1) Put(x, y, c);
        });
    }
    int MeasureText(WStringView text, int width) override {
        return ui::MeasureTextHeight(WideToUtf8(text), std::max(1, width), ui::TextBoxStyle{});
    }
    void DrawText(WStringView text, const RECT& r, COLORREF color) override {
        Materialise();
        ui::TextBoxStyle style;
        // `r` is already the text's own area, so neither a frame nor padding may take space from
        // it.
        style.frameWidth = 0;
        style.padding = 0;
        style.text = color;
        // The text is drawn on what is already there: the box's colour at its middle.
        const int mx = std::clamp(int((r.left + r.right) / 2), 0, std::max(0, width_ - 1));
        const int my = std::clamp(int((r.top + r.bottom) / 2), 0, std::max(0, height_ - 1));
        // The text comes as a filled box that is copied whole, so its background must match what
        // lies under it. The clamping above keeps the index valid when the middle of `r` is
        // outside the bitmap; white stands in when there is no bitmap at all.
        const std::uint32_t under = pixels_.empty() ? 0xFFFFFFFFu : pixels_[size_t(my) * width_ + mx];
        style.background = RGB(BYTE(under >> 16), BYTE(under >> 8), BYTE(under));
        ui::Bitmap text_;
        if (!ui::PaintTextBox(text, r.right - r.left, r.bottom - r.top, style, &text_)) return;
        // Text that reaches past the surface or into an excluded rectangle is cut pixel by pixel
        // in Put.
        for (int y = 0; y < text_.height; ++y)
            for (int x = 0; x < text_.width; ++x) Put(r.left + x, r.top + y, text_.At(x, y));
    }
    void ExcludeClipRect(const RECT& r) override {
        // The earlier fills must be in the bitmap before the rectangle is added, or Put would cut
        // them too. Exclusions add up and last as long as the surface.
        Materialise();
        excluded_.push_back(r);
    }

    // Shows the painting in the window; a picture the window keeps shown takes the place of
    // the black under it, so that it does not blink.
    void Show(HWND window, const ShownPicture* kept) {
        if (pixels_.empty()) {
            // With a kept picture each fill is split around it, so the picture's area is not
            // painted over even for a moment.
            const auto fill = [&](const RECT& r, COLORREF color) {
                if (!kept) {
                    ui::FillWindowRect(window, r, color);
                    return;
                }
                for (const RECT& part : Around(r, kept->rect)) ui::FillWindowRect(window, part, color);
            };
            // Black comes first, as in Materialise, so both ways of painting start from the same
            // ground; the fills follow in the order they were made.
            fill(RECT{0, 0, width_, height_}, RGB(0, 0, 0));
            for (const Fill& f : fills_) fill(f.rect, f.color);
            if (kept) kept->Show(window);
            return;
        }
        // The bitmap covers the whole window, so a kept picture is not shown over a painting that
        // needed one.
        ui::BlitToWindow(window, 0, 0, width_, height_, pixels_.data());
    }

private:
    struct Fill {
        RECT rect;
        COLORREF color;
    };

    // The bitmap, black, with the fills so far painted in.
    void Materialise() {
        // Only the first call does the work. A surface without area gets no bitmap and goes on
        // noting its fills.
        if (!pixels_.empty() || width_ <= 0 || height_ <= 0) return;
        // The bitmap must be filled before the loop: FillRect then draws into it, and does not
        // append to fills_ while that list is being walked.
        pixels_.assign(size_t(width_) * height_, 0xFF000000u);
        for (const Fill& f : fills_) FillRect(f.rect, f.color);
        fills_.clear();
    }
    template <class F>
    void ForEach(const RECT& r, F f) {
        // Cut to the bitmap, so a rectangle that is empty or wholly outside makes no calls.
        const int x0 = std::max<int>(r.left, 0), x1 = std::min<int>(r.right, width_);
        const int y0 = std::max<int>(r.top, 0), y1 = std::min<int>(r.bottom, height_);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) f(x, y);
    }
    void Put(int x, int y, std::uint32_t c) {
        // ForEach has already cut its pixels, but DrawText comes here directly and relies on this
        // test.
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        for (const RECT& e : excluded_)
            if (Inside(e, x, y)) return;
        pixels_[size_t(y) * width_ + x] = c;
    }

    int width_, height_;
    // Holds entries only while pixels_ is empty; Materialise moves them over.
    std::vector<Fill> fills_;
    std::vector<std::uint32_t> pixels_;
    std::vector<RECT> excluded_;
};

class UiSaverHost final : public SaverHost {
public:
    // The program's own host: its end signals reach the message loop and the dialogs.
    UiSaverHost() { ui::InstallEndSignals(); }
    ~UiSaverHost() override {
        // The handler is unhooked first, so that messages sent during the steps below do not reach
        // a host being destroyed. A handler installed since by another host stays.
        if (g_proc == &proc_) g_proc = nullptr;
        if (registered_) ui::UnregisterClass(kClassName);
        ui::ShutdownVideo();
    }

    void SetWindowProc(WindowProc proc) override {
        proc_ = std::move(proc);
        // The address of the member, not of a copy: a later call replaces the handler in place.
        g_proc = &proc_;
    }

    std::vector<DisplayDevice> ListDisplayDevices() override {
        std::vector<DisplayDevice> list;
        const std::vector<MonitorHandle> monitors = Monitors();
        // Counts attached devices only, so a detached one uses up no monitor: attached, detached,
        // attached with two monitors gives the first, none and the second.
        size_t attached = 0;
        for (const ui::DisplayDevice& d : ui::ListDisplayDevices()) {
            DisplayDevice out;
            out.adapterName = d.deviceString;
            out.monitorName = d.monitorString;
            out.mirroring = (d.stateFlags & ui::DISPLAY_DEVICE_MIRRORING_DRIVER) != 0;
            out.attachedToDesktop = (d.stateFlags & ui::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP) != 0;
            out.rect = d.rect;
            // The devices and the monitors come in the same order, one monitor each.
            if (out.attachedToDesktop && attached < monitors.size()) out.monitor = monitors[attached++];
            list.push_back(out);
        }
        return list;
    }

    bool GetMonitorRect(MonitorHandle monitor, RECT* rect) override {
        ui::MONITORINFO info;
        if (!ui::GetMonitorInfo(reinterpret_cast<ui::HMONITOR>(monitor), &info)) return false;
        *rect = info.rcMonitor;
        return true;
    }
    // The device layer's adapters are the displays, in the same order.
    MonitorHandle AdapterMonitor(UINT adapter) override {
        const std::vector<MonitorHandle> monitors = Monitors();
        // An adapter past the last monitor gives 0.
        return adapter < monitors.size() ? monitors[adapter] : 0;
    }
    MonitorHandle MonitorFromWindow(HWND window) override {
        return MonitorHandle(ui::MonitorFromWindow(window, ui::MONITOR_DEFAULTTONEAREST));
    }

    HWND CreatePreviewWindow(std::uintptr_t parent, WStringView title) override {
        if (!Register()) return nullptr;
        HWND p = ui::WindowFromX11Id(parent);
        RECT r;
        // The preview fills its parent's client area, so without a parent or its size there is no
        // window to make.
        if (!p || !ui::GetClientRect(p, &r)) return nullptr;
        // Before the window loads the GL driver.
        orv::d3d9::PreferOneRasterThreadForSmallWindow(r.right - r.left, r.bottom - r.top);
        return ui::CreateWindowEx(0, kClassName, title, ui::WS_CHILD | ui::WS_VISIBLE, 0, 0, r.right - r.left,
                                  r.bottom - r.top, p);
    }
    // The monitor handle is not used; the rectangle alone places the window.
    HWND CreateFullScreenWindow(MonitorHandle, const RECT& rect, HWND owner, WStringView title) override {
        if (!Register()) return nullptr;
        return ui::CreateWindowEx(ui::WS_EX_TOPMOST, kClassName, title, ui::WS_POPUP | ui::WS_VISIBLE, rect.left,
                                  rect.top, rect.right - rect.left, rect.bottom - rect.top, owner);
    }
    HWND CreateTestWindow(const RECT& client, WStringView title) override {
        if (!Register()) return nullptr;
        const DWORD style = ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX | ui::WS_VISIBLE;
        // The caller gives the client area; the rectangle is grown by caption and borders, so the
        // window's corner moves outwards from it.
        RECT r = client;
        ui::AdjustWindowRect(&r, style, FALSE);
        return ui::CreateWindowEx(0, kClassName, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                  nullptr);
    }
    std::string LastWindowError() override { return ui::LastUiError(); }
    void DestroyWindow(HWND window) override {
        // Otherwise a later window with the same handle value would inherit the picture.
        shown_.erase(window);
        ui::DestroyWindow(window);
    }
    RECT GetClientRect(HWND window) override {
        RECT r;
        ui::GetClientRect(window, &r);
        return r;
    }
    POINT ClientOrigin(HWND window) override {
        POINT p{0, 0};
        ui::ClientToScreen(window, &p);
        return p;
    }
    void PlaceTopMost(HWND window, const RECT& rect) override {
        ui::SetWindowPos(window, ui::HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left,
                         rect.bottom - rect.top, ui::SWP_NOACTIVATE);
    }
    void ShowMaximized(HWND window) override {
        ui::ShowWindow(window, ui::SW_RESTORE);
        ui::ShowWindow(window, ui::SW_SHOWMAXIMIZED);
    }
    D3DWINDOW DeviceWindow(HWND window) override { return ui::SdlWindowOf(window); }

    bool PeekMessage(MSG* msg) override { return ui::PeekMessage(msg, nullptr, 0, 0, ui::PM_REMOVE) != FALSE; }
    bool GetMessage(MSG* msg) override {
        const BOOL got = ui::GetMessage(msg, nullptr, 0, 0);
        // An error is passed on as a quit message, and both return false, so a caller's loop ends
        // either way.
        if (got == -1) msg->message = WM_QUIT;
        return got > 0;
    }
    LRESULT DispatchMessage(const MSG& msg) override {
        ui::TranslateMessage(&msg);
        return ui::DispatchMessage(&msg);
    }
    void PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        ui::PostMessage(window, message, wParam, lParam);
    }
    void PostQuitMessage(int code) override { ui::PostQuitMessage(code); }
    LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        return ui::DefWindowProc(window, message, wParam, lParam);
    }

    void SetTimer(HWND window, UINT_PTR id, UINT milliseconds) override { ui::SetTimer(window, id, milliseconds); }
    void KillTimer(HWND window, UINT_PTR id) override { ui::KillTimer(window, id); }
    void InvalidateRect(HWND window, const RECT* rect) override { ui::InvalidateRect(window, rect, FALSE); }
    void UpdateWindow(HWND window) override { ui::UpdateWindow(window); }

    PaintSurface* BeginPaint(HWND window) override {
        ui::PAINTSTRUCT ps;
        ui::BeginPaint(window, &ps);
        RECT r;
        // A window without area gets no surface, so callers must expect null; EndPaint then only
        // closes the painting.
        if (!ui::GetClientRect(window, &r) || r.right <= 0 || r.bottom <= 0) return nullptr;
        painting_ = std::make_unique<BitmapSurface>(r.right, r.bottom);
        return painting_.get();
    }
    void EndPaint(HWND window) override {
        // A window a device renders into may refuse the copy; the device shows it then.
        const auto kept = shown_.find(window);
        if (painting_) painting_->Show(window, kept == shown_.end() ? nullptr : &kept->second);
        painting_.reset();
        ui::PAINTSTRUCT ps;
        ui::EndPaint(window, &ps);
    }

    bool ShowPicture(HWND window, const RECT& rect, const std::uint32_t* pixels, int width, int height) override {
        // Stretched once here, so that each later repaint is a plain copy.
        ShownPicture picture{rect, ui::StretchPicture(pixels, width, height, rect.right - rect.left,
                                                       rect.bottom - rect.top)};
        if (picture.pixels.empty() || !ui::BlitToWindow(window, rect.left, rect.top, rect.right - rect.left,
                                                        rect.bottom - rect.top, picture.pixels.data())) {
            // An older picture goes too, or the next EndPaint would bring it back.
            shown_.erase(window);
            return false;
        }
        shown_[window] = std::move(picture);
        return true;
    }
    void ForgetPicture(HWND window) override { shown_.erase(window); }

    void HideCursor() override { ui::SetCursor(nullptr); }
    void ShowCursor() override { ui::SetCursor(ui::LoadArrowCursor()); }

    void MessageBox(HWND owner, WStringView text, WStringView caption) override {
        ui::MessageBox(owner, text, caption, ui::MB_OK | ui::MB_ICONERROR);
    }

    bool QueryPerformanceFrequency(std::int64_t* frequency) override {
        ui::LARGE_INTEGER f;
        const bool ok = ui::QueryPerformanceFrequency(&f);
        *frequency = f.QuadPart;
        return ok;
    }
    bool QueryPerformanceCounter(std::int64_t* counter) override {
        ui::LARGE_INTEGER c;
        const bool ok = ui::QueryPerformanceCounter(&c);
        *counter = c.QuadPart;
        return ok;
    }
    DWORD TimeGetTime() override { return ui::timeGetTime(); }
    void SetThreadPriorityIdle() override { ui::SetThreadPriority(ui::GetCurrentThread(), ui::THREAD_PRIORITY_IDLE); }

    bool IsWin9xFamily() override { return ui::CurrentLegacySaverHooks().IsWin9xFamily(); }
    VerifyPasswordFn LoadPasswordVerifier() override {
        ui::LegacySaverHooks::VerifyPassword v = ui::CurrentLegacySaverHooks().LoadPasswordVerifier();
        // An empty function tells the caller that there is no verifier.
        if (!v) return {};
        return [v](HWND w) { return v(w) != FALSE; };
    }
    void FreePasswordVerifier() override { ui::CurrentLegacySaverHooks().FreePasswordVerifier(); }
    bool ChangePassword(HWND parent) override { return ui::CurrentLegacySaverHooks().ChangePassword(parent); }
    void SetScreenSaverRunning(bool running) override { ui::CurrentLegacySaverHooks().SetScreenSaverRunning(running); }

private:
    bool Register() {
        // Each window creation comes through here, but the class is registered once; after a
        // failure the next creation tries again.
        if (registered_) return true;
        ui::WNDCLASS wc;
        wc.style = ui::CS_HREDRAW | ui::CS_VREDRAW;
        wc.lpfnWndProc = ClassProcedure;
        wc.hCursor = ui::LoadArrowCursor();
        wc.hbrBackground = ui::Brush::Black;
        wc.iconResource = 1;
        wc.lpszClassName = kClassName;
        registered_ = ui::RegisterClass(wc);
        return registered_;
    }
    static std::vector<MonitorHandle> Monitors() {
        std::vector<MonitorHandle> list;
        // TRUE keeps the enumeration going. The order of this list is what pairs monitors with
        // devices and adapters.
        ui::EnumDisplayMonitors([&](ui::HMONITOR m, const RECT&) {
            list.push_back(MonitorHandle(m));
            return TRUE;
        });
        return list;
    }

    WindowProc proc_;
    bool registered_ = false;
    // Set only between BeginPaint and EndPaint; the caller's pointer ends with it.
    std::unique_ptr<BitmapSurface> painting_;
    std::map<HWND, ShownPicture> shown_;
};

}  // namespace

std::unique_ptr<SaverHost> CreateUiSaverHost() { return std::make_unique<UiSaverHost>(); }
