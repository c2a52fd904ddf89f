/*
 * Maps SDL's displays to monitor handles and to one shared system of screen coordinates. Bounds
 * takes SDL's rectangle for a display and shifts it by the origin that PlaceOfDisplay works out,
 * so that separate X screens do not lie on top of each other. Lookups by point or window lead to
 * MonitorFromRect, which picks the largest overlap and leaves a miss to Fallback. Nothing is
 * cached: SDL is asked again on each call, so a handle is only a position in SDL's current list.
 */
#include "platform/ui/monitors.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <climits>

#include "platform/ui/ui_state.h"

namespace orv::ui {

using detail::State;

namespace {

// A monitor handle is the SDL display index + 1.
HMONITOR ToHandle(int index) { return reinterpret_cast<HMONITOR>(std::intptr_t(index) + 1); }
// A null handle becomes -1, which GetMonitorInfo turns away with its range check.
int ToIndex(HMONITOR monitor) { return int(reinterpret_cast<std::intptr_t>(monitor)) - 1; }

// Brings the video up on demand. A failed start and SDL's negative error code both count as no
// displays, so the loops over displays simply do not run.
int DisplayCount() { return InitVideo() ? std::max(SDL_GetNumVideoDisplays(), 0) : 0; }

// Right and bottom are exclusive: 1920x1080 at 0,0 with the origin 1920,0 gives 1920,0,3840,1080.
RECT Shifted(const SDL_Rect& r, POINT origin) {
    return RECT{r.x + origin.x, r.y + origin.y, r.x + r.w + origin.x, r.y + r.h + origin.y};
}

bool Bounds(int index, RECT* rect) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(index, &r) != 0) return false;
    *rect = Shifted(r, detail::PlaceOfDisplay(index).origin);
    return true;
}

// Both sides must be tested before multiplying, since two negative sides of rectangles that lie
// apart would give a positive area.
long long Overlap(const RECT& a, const RECT& b) {
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Measures to the nearest pixel inside the rectangle. The right edge is exclusive, hence the + 1:
// with right = 1920, a point at x = 1920 is 1 away, not 0.
long long DistanceSquared(const RECT& r, POINT p) {
    const long long dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
    const long long dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}

// The distance function is called only for MONITOR_DEFAULTTONEAREST, so with other flags it may be
// empty. Equal distances keep the lower index.
HMONITOR Fallback(DWORD flags, const std::function<long long(const RECT&)>& distance) {
    if (flags == MONITOR_DEFAULTTOPRIMARY) return DisplayCount() > 0 ? ToHandle(0) : nullptr;
    if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
    int best = -1;
    long long bestDistance = LLONG_MAX;
    for (int i = 0, n = DisplayCount(); i < n; ++i) {
        RECT r;
        if (!Bounds(i, &r)) continue;
        const long long d = distance(r);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best >= 0 ? ToHandle(best) : nullptr;
}

}  // namespace

detail::DisplayPlace detail::PlaceOfDisplay(int index) {
    DisplayPlace place;
    // Reads videoUp instead of calling InitVideo, so that asking for a place never starts the
    // video.
    const int n = State().videoUp ? SDL_GetNumVideoDisplays() : 0;
    Display* x = n > 1 ? OwnX() : nullptr;
    if (!x || ScreenCount(x) != n || index < 0 || index >= n) return place;
    // SDL lists one display per X screen in an order of its own: each display takes the
    // first free screen of its size, else the first free one.
    std::vector<bool> taken(std::size_t(n), false);
    int left = 0;
    // The displays before this one are gone through again, because each takes a screen and moves
    // left on by its width. Two 1920x1080 displays both at 0,0 get the origins 0,0 and 1920,0.
    for (int i = 0; i <= index; ++i) {
        SDL_Rect r{0, 0, 0, 0};
        SDL_GetDisplayBounds(i, &r);
        int screen = -1;
        for (int s = 0; s < n && screen < 0; ++s)
            if (!taken[s] && WidthOfScreen(ScreenOfDisplay(x, s)) == r.w &&
                HeightOfScreen(ScreenOfDisplay(x, s)) == r.h)
                screen = s;
        // There are as many screens as displays, so one is still free here and screen is never -1
        // below.
        for (int s = 0; s < n && screen < 0; ++s)
            if (!taken[s]) screen = s;
        taken[std::size_t(screen)] = true;
        if (i == index) {
            place.screen = screen;
            place.origin = POINT{left - r.x, -r.y};
        }
        left += r.w;
    }
    return place;
}

std::vector<DisplayDevice> ListDisplayDevices() {
    std::vector<DisplayDevice> devices;
    for (int i = 0, n = DisplayCount(); i < n; ++i) {
        DisplayDevice d;
        d.deviceName = Utf8ToWide("\\\\.\\DISPLAY" + std::to_string(i + 1));
        const char* name = SDL_GetDisplayName(i);
        d.deviceString = Utf8ToWide(name ? name : "Display");
        d.monitorString = Utf8ToWide("Monitor " + std::to_string(i + 1));
        // A display whose bounds cannot be read stays in the list without this flag, which keeps
        // the numbering in step with SDL's indexes.
        if (Bounds(i, &d.rect)) d.stateFlags |= DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
        if (i == 0) d.stateFlags |= DISPLAY_DEVICE_PRIMARY_DEVICE;
        devices.push_back(std::move(d));
    }
    return devices;
}

HMONITOR MonitorFromRect(const RECT& rect, DWORD flags) {
    int best = -1;
    long long bestArea = 0;
    for (int i = 0, n = DisplayCount(); i < n; ++i) {
        RECT r;
        if (!Bounds(i, &r)) continue;
        const long long area = Overlap(r, rect);
        // Starting from 0 with a strict comparison, a rectangle that only touches a monitor does
        // not match it, and a tie goes to the first.
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best >= 0) return ToHandle(best);
    const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    return Fallback(flags, [centre](const RECT& r) { return DistanceSquared(r, centre); });
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    // One pixel wide and high, since an empty rectangle would overlap nothing.
    return MonitorFromRect(RECT{point.x, point.y, point.x + 1, point.y + 1}, flags);
}

HMONITOR MonitorFromWindow(HWND window, DWORD flags) {
    RECT rect;
    // Without a rectangle there is nothing to measure from, so nearest becomes primary; this also
    // keeps Fallback from calling the empty function.
    if (!GetWindowRect(window, &rect)) return Fallback(flags == MONITOR_DEFAULTTONEAREST ? MONITOR_DEFAULTTOPRIMARY : flags, {});
    return MonitorFromRect(rect, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info) {
    const int index = ToIndex(monitor);
    if (!info || index < 0 || index >= DisplayCount()) return FALSE;
    if (!Bounds(index, &info->rcMonitor)) return FALSE;
    SDL_Rect usable;
    info->rcWork = SDL_GetDisplayUsableBounds(index, &usable) == 0
                       ? Shifted(usable, detail::PlaceOfDisplay(index).origin)
                       : info->rcMonitor;
    info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL EnumDisplayMonitors(const std::function<BOOL(HMONITOR, const RECT&)>& callback) {
    const int n = DisplayCount();
    if (n == 0) return FALSE;
    for (int i = 0; i < n; ++i) {
        RECT r;
        if (Bounds(i, &r) && !callback(ToHandle(i), r)) break;
    }
    // A callback that stops the walk still gives TRUE; FALSE means there was no display.
    return TRUE;
}

}  // namespace orv::ui
