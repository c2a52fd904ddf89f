// A failure the saver cannot play past: a message box before the loop, a box moving over
// black screens in it.
#include "shell/framework/saver_framework.h"

#include <algorithm>
#include <cstdio>

#include "shell/framework/error_box.h"
#include "shell/framework/error_text.h"

// Reports a fatal error in one of two ways: ShowErrorMessage opens a message box, while
// ShowErrorBox releases the devices and moves a box across each monitor's window. Both look up the
// text and log it through ReportError, which writes a single line per run. ShowErrorBox is called
// repeatedly, and each step only invalidates what changed; the drawing is done by PaintErrorBox
// from the stored box and errorText_.
bool CSaverFramework::LookupErrorText(HRESULT code, char16_t* buffer, int capacity) {
    return ::LookupErrorText(code, buffer, capacity);
}

void CSaverFramework::ReportError(HRESULT code, WStringView text) {
    if (errorReported_) return;
    errorReported_ = true;
    std::string line = "orvessa: " + WideToUtf8(text);
    char number[16];
    std::snprintf(number, sizeof(number), "0x%08X", unsigned(code));
    line += std::string(" (") + number + ")";
    if (!errorCause_.empty()) line += ": " + errorCause_;
    std::fprintf(stderr, "%s\n", line.c_str());
}

void CSaverFramework::ShowErrorMessage(HRESULT code) {
    char16_t text[512] = {};
    LookupErrorText(code, text, 512);
    ReportError(code, text);
    host_->MessageBox(mainWindow_, text, windowTitle_);
}

void CSaverFramework::ShowErrorBox() {
    // The devices go first, so that ordinary window painting can show the box.
    if (renderUnitCount_ > 0) ReleaseDevices();
    const DWORD now = host_->TimeGetTime();
    // The unsigned difference survives the timer's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms, or
    // 0.032 s.
    const float dt = lastBoxStep_ == 0 ? 0.0f : float(DWORD(now - lastBoxStep_)) / 1000.0f;
    // Zero marks the first step, so a real reading of zero is stored as 1.
    lastBoxStep_ = now == 0 ? 1 : now;
    if (errorText_.empty()) {
        char16_t text[400] = {};
        LookupErrorText(errorCode_, text, 400);
        errorText_ = text;
        ReportError(errorCode_, errorText_);
    }
    for (int m = 0; m < monitorCount_; ++m) {
        MonitorRecord& mon = monitors_[m];
        if (!mon.window) continue;
        RECT area;
        if (!windowed_) {
            const POINT o = host_->ClientOrigin(mon.window);
            // Moves the monitor's screen rectangle into the window's client coordinates.
            area = RECT{mon.screenRect.left - o.x, mon.screenRect.top - o.y, mon.screenRect.right - o.x,
                        mon.screenRect.bottom - o.y};
        } else {
            area = host_->GetClientRect(mainWindow_);
        }
        const RECT before = ErrorBoxRect(mon.box);
        // Has to be read before StepErrorBox, which places a box that has no width yet.
        const bool wasPlaced = mon.box.width != 0;
        StepErrorBox(&mon.box, area, mode_ == SaverMode_Preview, dt);
        const RECT after = ErrorBoxRect(mon.box);
        if (!wasPlaced && mode_ == SaverMode_Preview) {
            host_->InvalidateRect(mon.window, nullptr);
            host_->UpdateWindow(mon.window);
        } else if (!wasPlaced || !(before == after)) {
            // Both the old and the new place are repainted, or the box would leave a trail.
            if (wasPlaced) host_->InvalidateRect(mon.window, &before);
            host_->InvalidateRect(mon.window, &after);
            host_->UpdateWindow(mon.window);
        }
    }
}

void CSaverFramework::PaintErrorBox(HWND window, PaintSurface* surface) {
    const MonitorHandle handle = host_->MonitorFromWindow(window);
    MonitorRecord* mon = nullptr;
    for (int m = 0; m < monitorCount_; ++m)
        if (monitors_[m].window == window || (handle && monitors_[m].monitor == handle)) {
            mon = &monitors_[m];
            // An exact window match ends the search; a match by monitor alone is kept while later
            // records are checked.
            if (monitors_[m].window == window) break;
        }
    if (!mon) return;
    const RECT box = ErrorBoxRect(mon->box);
    RECT area;
    if (!windowed_) {
        const POINT o = host_->ClientOrigin(window);
        area = RECT{mon->screenRect.left - o.x, mon->screenRect.top - o.y, mon->screenRect.right - o.x,
                    mon->screenRect.bottom - o.y};
    } else {
        area = host_->GetClientRect(window);
    }
    if (box.right > box.left && box.bottom > box.top) {
        surface->FillRect(box, kErrorBoxColor);
        surface->FrameRect(box, RGB(0, 0, 0));
        const int width = box.right - box.left;
        const int textHeight = surface->MeasureText(errorText_, width);
        // Centres the text vertically: a box 100 high with text 40 high starts it 30 down. Text
        // taller than the box starts at its top edge.
        const int top = box.top + std::max(0, (box.bottom - box.top - textHeight) / 2);
        surface->DrawText(errorText_, RECT{box.left, top, box.right, top + textHeight}, RGB(0, 0, 0));
        // Clipping the box out lets the black fill cover the rest without painting over it, which
        // avoids flicker.
        surface->ExcludeClipRect(box);
    }
    surface->FillRect(area, RGB(0, 0, 0));
}
