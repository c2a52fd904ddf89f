// Device set-up: one render unit per monitor in full screen (with the mode fallback), one
// for the window otherwise; drawing every unit with its loss and reset; releasing them.
#include "shell/framework/saver_framework.h"

#include <algorithm>
#include <cstdio>

#include "platform/registry/registry.h"
#include "shell/framework/error_text.h"

namespace {

// Turns the monitor and adapter tables into Direct3D 9 devices, draws through them and releases
// them. CreateDevices passes adapters to the full-screen or windowed set-up, which appends to
// renderUnits_ on success; the units then get their resources created and made ready in turn, up
// to the first failure. The resource hooks and DrawFrame take no device argument, so
// ActivateRenderUnit has to point the shared current-unit members at a unit before they run.
// RenderAllUnits steps time once per pass, draws the units one by one and presents them together.
// The objectsCreated and objectsRestored flags record how far a unit got, so that release undoes
// just that much.
int FormatBits(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 32;
    case D3DFMT_R8G8B8:
        return 24;
    default:
        return 16;
    }
}

// An empty first rectangle yields the second unchanged, so a running union can start from zeros
// without pulling in the origin: {0,0,0,0} with {1920,0,3840,1080} gives the latter, not
// {0,0,3840,1080}. The second rectangle is not tested for being empty.
RECT UnionRect(const RECT& a, const RECT& b) {
    if (a.right <= a.left || a.bottom <= a.top) return b;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The device of an adapter by the order of preference: HAL unless the user disabled
// hardware, then software, then the reference rasteriser when allowed and no software
// device was met. Windowed units take only devices that render windowed.
int ChooseDevice(const AdapterRecord& a, bool allowReference, bool windowed) {
    // First index met of each type, or -1; the tests for a negative value keep later devices of
    // the same type from replacing it.
    int sw = -1, ref = -1, hal = -1;
    for (size_t i = 0; i < a.devices.size(); ++i) {
        const DeviceRecord& d = a.devices[i];
        if (windowed && !d.canRenderWindowed) continue;
        if (d.type == D3DDEVTYPE_HAL && hal < 0) hal = int(i);
        if (d.type == D3DDEVTYPE_SW && sw < 0) sw = int(i);
        if (d.type == D3DDEVTYPE_REF && ref < 0) ref = int(i);
    }
    if (hal >= 0 && !a.disableHardware) return hal;
    if (sw >= 0) return sw;
    if (allowReference && ref >= 0) return ref;
    return -1;
}

}  // namespace

// Returns S_OK on every path. Failures go to SetPendingError, so a caller learns of them from the
// pending error and not from the result.
HRESULT CSaverFramework::CreateDevices() {
    if (!windowed_) {
        if (oneScreenOnly_) {
            // Marking every adapter black and then clearing the best one makes the monitor loop
            // below skip all the others.
            for (auto& a : adapters_) a->leaveBlack = true;
            const int best = FindBestAdapter();
            if (best < 0) {
                SetPendingError(ORV_E_NOCOMPATIBLEDEVICES);
            } else {
                adapters_[best]->leaveBlack = false;
            }
        }
        if (!errorPending_) {
            for (int m = 0; m < monitorCount_; ++m) {
                const int ai = monitors_[m].adapterIndex;
                // A monitor without a valid adapter index gets no render unit, and that is not an
                // error.
                if (ai < 0 || ai >= int(adapters_.size())) continue;
                AdapterRecord& a = *adapters_[ai];
                // No kind of device is left for such an adapter, so it stays black; otherwise the
                // failed set-up would raise an error for the whole saver.
                if (a.disableHardware && !a.softwareUsable && !allowReference_) a.leaveBlack = true;
                // The set-up appends to renderUnits_ without checking the count, so the limit has
                // to be enforced here.
                if (a.leaveBlack || a.devices.empty() || renderUnitCount_ == kMaxRenderUnits) continue;
                // A failure does not stop the loop: the remaining monitors are still set up, but
                // the pending error then keeps resources from being created on any of them.
                if (FAILED(SetUpFullScreenUnit(ai, m))) SetPendingError(ORV_E_CREATEDEVICEFAILED);
            }
        }
    } else {
        mainClientRect_ = host_->GetClientRect(mainWindow_);
        const int best = FindBestAdapter();
        if (best < 0) {
            SetPendingError(ORV_E_CREATEDEVICEFAILED);
        } else {
            adapters_[best]->deviceWindow = mainWindow_;
            if (FAILED(SetUpWindowedUnit(best)))
                SetPendingError(mode_ == SaverMode_Preview ? ORV_E_NOPREVIEW : ORV_E_CREATEDEVICEFAILED);
        }
    }

    renderUnitsRect_ = RECT{};
    // Creating a full-screen device can change the display mode, so the monitor rectangles are
    // read again before the windows are placed and the union is built.
    for (int m = 0; m < monitorCount_; ++m) {
        MonitorRecord& mon = monitors_[m];
        if (mon.monitor) host_->GetMonitorRect(mon.monitor, &mon.screenRect);
        if (!windowed_ && mon.window) host_->PlaceTopMost(mon.window, mon.screenRect);
    }
    for (int u = 0; u < renderUnitCount_; ++u)
        renderUnitsRect_ = UnionRect(renderUnitsRect_, monitors_[renderUnits_[u].monitorIndex].screenRect);

    if (!errorPending_) {
        for (int u = 0; u < renderUnitCount_; ++u) {
            RenderUnit& unit = renderUnits_[u];
            ActivateRenderUnit(u);
            if (FAILED(CreateDeviceResources())) {
                SetPendingError(ORV_E_DEVICEOBJECTSFAILED);
                break;
            }
            // Each flag is set right after its own step. If AfterDeviceReady fails, the unit is
            // left created but not restored, and ReleaseRenderUnit then calls
            // ReleaseDeviceResources without BeforeDeviceReset.
            unit.objectsCreated = true;
            if (FAILED(AfterDeviceReady())) {
                SetPendingError(ORV_E_DEVICEOBJECTSFAILED);
                break;
            }
            unit.objectsRestored = true;
        }
        DescribeDevice();
    }
    return S_OK;
}

// Picks a starting mode, then walks down the mode list until one both creates a device and passes
// AcceptDisplayMode. The unit count grows only on success; otherwise the code of the last attempt
// is returned.
HRESULT CSaverFramework::SetUpFullScreenUnit(int adapterIndex, int monitorIndex) {
    AdapterRecord& a = *adapters_[adapterIndex];
    const int di = ChooseDevice(a, allowReference_, false);
    if (di < 0) return ORV_E_NOHARDWAREDEVICES;
    a.chosenDevice = di;
    DeviceRecord& dev = a.devices[di];
    std::vector<DisplayModeRecord>& modes = dev.modes;

    int chosen = -1;
    // A width or height of zero means no preference. D3DFMT_UNKNOWN matches any format, so the
    // first mode of the right size is taken.
    if (a.preferredWidth && a.preferredHeight) {
        for (size_t i = 0; i < modes.size(); ++i)
            if (modes[i].width == a.preferredWidth && modes[i].height == a.preferredHeight &&
                (a.preferredFormat == D3DFMT_UNKNOWN || modes[i].format == a.preferredFormat)) {
                chosen = int(i);
                break;
            }
    }
    // Software rendering starts from the lowest height, and 16 bits win a tie. From 640x480x32,
    // 640x480x16 and 800x600x16 the second is chosen: it equals the first in height and is 16-bit,
    // and the third is taller.
    if (chosen < 0 && dev.type == D3DDEVTYPE_SW) {
        for (size_t i = 0; i < modes.size(); ++i) {
            // If every mode is 400 lines high, nothing is chosen here and the last-mode rule below
            // applies.
            if (modes[i].height == 400) continue;
            if (chosen < 0 || modes[i].height < modes[chosen].height ||
                (modes[i].height == modes[chosen].height && FormatBits(modes[i].format) == 16 &&
                 FormatBits(modes[chosen].format) != 16))
                chosen = int(i);
        }
    }
    if (chosen < 0 && dev.type != D3DDEVTYPE_SW) {
        for (size_t i = 0; i < modes.size(); ++i) {
            if (modes[i].width != a.desktopMode.Width || modes[i].height != a.desktopMode.Height) continue;
            // The first mode of desktop size is held as a fallback while the search goes on for a
            // 32-bit one, which replaces it and ends the loop.
            if (chosen < 0 || modes[i].format == D3DFMT_A8R8G8B8 || modes[i].format == D3DFMT_X8R8G8B8) {
                chosen = int(i);
                if (modes[i].format == D3DFMT_A8R8G8B8 || modes[i].format == D3DFMT_X8R8G8B8) break;
            }
        }
    }
    if (chosen < 0 && !modes.empty()) chosen = int(modes.size()) - 1;   // sorted: the last is the largest
    if (chosen < 0) return ORV_E_NOHARDWAREDEVICES;

    // No mode is attempted twice, which bounds the loop by the length of the list.
    std::vector<bool> tried(modes.size(), false);
    HRESULT last = E_FAIL;
    HWND window = monitors_[monitorIndex].window;
    ShowBeforeDevice(window, modes[chosen].width, modes[chosen].height);
    while (chosen >= 0) {
        tried[chosen] = true;
        const DisplayModeRecord& m = modes[chosen];
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = m.width;
        pp.BackBufferHeight = m.height;
        pp.BackBufferFormat = m.format;
        pp.BackBufferCount = 1;
        pp.MultiSampleType = D3DMULTISAMPLE_NONE;
        pp.SwapEffect = fullScreenSwapEffect_;
        pp.hDeviceWindow = host_->DeviceWindow(window);
        pp.Windowed = FALSE;
        pp.EnableAutoDepthStencil = useDepthBuffer_ ? TRUE : FALSE;
        pp.AutoDepthStencilFormat = m.depthFormat;
        // Zero leaves the refresh rate to the driver's default.
        pp.FullScreen_RefreshRateInHz = 0;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        // Scoped to one pass of the loop, so a device whose mode was not accepted is released
        // before the next mode is tried.
        ComPtr<IDirect3DDevice9> device;
        last = d3d_->CreateDevice(UINT(adapterIndex), dev.type, pp.hDeviceWindow, m.behavior, &pp,
                                  device.ReleaseAndGetAddressOf());
        if (SUCCEEDED(last)) {
            last = AcceptDisplayMode(device.Get());
            if (SUCCEEDED(last)) {
                RenderUnit& unit = renderUnits_[renderUnitCount_++];
                // Clears what an earlier use of this slot left behind, above all the two resource
                // flags.
                unit = RenderUnit{};
                unit.adapterIndex = adapterIndex;
                unit.monitorIndex = monitorIndex;
                unit.deviceType = dev.type;
                unit.behavior = m.behavior;
                unit.presentParams = pp;
                unit.device = std::move(device);
                dev.chosenMode = chosen;
                a.deviceWindow = window;
                StoreChosenMode(adapterIndex, monitorIndex, m);
                return S_OK;
            }
        }
        // The next mode to try: a smaller colour depth of the same size, else the
        // largest area below the failed one.
        const DisplayModeRecord failed = m;
        // After 1024x768x32 fails, an untried 1024x768x16 comes next. If that fails too, the
        // largest area under 786432 is taken, so 800x600 (480000) goes before 640x480 (307200).
        int next = -1;
        if (FormatBits(failed.format) == 32) {
            for (size_t i = 0; i < modes.size(); ++i)
                if (!tried[i] && modes[i].width == failed.width && modes[i].height == failed.height &&
                    FormatBits(modes[i].format) != 32) {
                    next = int(i);
                    break;
                }
        }
        if (next < 0) {
            const UINT failedArea = failed.width * failed.height;
            for (size_t i = 0; i < modes.size(); ++i) {
                if (tried[i]) continue;
                const UINT area = modes[i].width * modes[i].height;
                // Strictly smaller, so the area search cannot return to another mode of the size
                // that just failed.
                if (area >= failedArea) continue;
                if (next < 0) {
                    next = int(i);
                    continue;
                }
                const UINT best = modes[next].width * modes[next].height;
                if (area > best || (area == best && FormatBits(modes[i].format) == 32 &&
                                    FormatBits(modes[next].format) != 32))
                    next = int(i);
            }
        }
        // Stays -1 when nothing smaller is left, which ends the loop with the last error.
        chosen = next;
    }
    return last;
}

// The preferred mode is updated in memory even without a registry path, so another set-up in this
// run starts from the mode that worked. Saving is best effort: if the key cannot be opened, the
// method returns without an error.
void CSaverFramework::StoreChosenMode(int adapterIndex, int monitorIndex, const DisplayModeRecord& m) {
    AdapterRecord& a = *adapters_[adapterIndex];
    a.preferredWidth = m.width;
    a.preferredHeight = m.height;
    a.preferredFormat = m.format;
    if (registryPath_.empty()) return;
    char sub[32];
    // Names count from one, so monitor 0 is stored under "Screen 1". The name is joined to
    // registryPath_ with no separator, so the path has to end in a backslash for it to become a
    // subkey.
    std::snprintf(sub, sizeof(sub), "Screen %d", monitorIndex + 1);
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, Utf8ToWide(registryPath_ + sub), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return;
    const DWORD values[3] = {m.width, m.height, DWORD(m.format)};
    RegSetValueEx(key, W("Width"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[0]), 4);
    RegSetValueEx(key, W("Height"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[1]), 4);
    RegSetValueEx(key, W("Format"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[2]), 4);
    RegSetValueEx(key, W("Adapter ID"), 0, REG_BINARY, reinterpret_cast<const BYTE*>(&a.identifier.DeviceIdentifier),
                  sizeof(GUID));
    RegCloseKey(key);
}

HRESULT CSaverFramework::SetUpWindowedUnit(int adapterIndex) {
    AdapterRecord& a = *adapters_[adapterIndex];
    const int di = ChooseDevice(a, allowReference_, true);
    if (di < 0) return ORV_E_NOHARDWAREDEVICES;
    a.chosenDevice = di;
    DeviceRecord& dev = a.devices[di];

    // In order of preference: the desktop's own format, then the 32-bit formats, then the 16-bit
    // ones.
    const D3DFORMAT candidates[] = {a.desktopMode.Format, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5,
                                    D3DFMT_R5G6B5};
    D3DFORMAT format = D3DFMT_UNKNOWN, depth = D3DFMT_UNKNOWN;
    DWORD behavior = 0;
    for (D3DFORMAT f : candidates) {
        if (FAILED(d3d_->CheckDeviceType(UINT(adapterIndex), dev.type, a.desktopMode.Format, f, TRUE))) continue;
        // The mode record is needed for its behavior flags; one in the desktop format serves as
        // well as one in the candidate format. A candidate with neither is skipped.
        auto it = std::find_if(dev.modes.begin(), dev.modes.end(), [&](const DisplayModeRecord& m) {
            return m.format == f || m.format == a.desktopMode.Format;
        });
        if (it == dev.modes.end()) continue;
        // The depth format must suit this very candidate. Without a depth buffer the search is
        // skipped and the unknown format stays, which Direct3D ignores as the automatic depth
        // buffer is off.
        if (useDepthBuffer_ && !FindDepthFormat(UINT(adapterIndex), dev.type, f, &depth)) continue;
        behavior = it->behavior;
        format = f;
        break;
    }
    if (format == D3DFMT_UNKNOWN) return E_FAIL;

    D3DPRESENT_PARAMETERS pp{};
    // In windowed mode a size of zero makes Direct3D take the client area of the device window.
    pp.BackBufferWidth = 0;
    pp.BackBufferHeight = 0;
    pp.BackBufferFormat = format;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.SwapEffect = windowedSwapEffect_;
    pp.hDeviceWindow = host_->DeviceWindow(mainWindow_);
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = useDepthBuffer_ ? TRUE : FALSE;
    pp.AutoDepthStencilFormat = depth;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    const RECT client = host_->GetClientRect(mainWindow_);
    // A negative extent would turn into a huge unsigned number, -1 into 4294967295, so it is
    // raised to zero first.
    ShowBeforeDevice(mainWindow_, UINT(std::max<LONG>(client.right - client.left, 0)),
                     UINT(std::max<LONG>(client.bottom - client.top, 0)));
    // The parameters keep the client-sized request; a reset sizes to the window again.
    D3DPRESENT_PARAMETERS created = pp;
    ComPtr<IDirect3DDevice9> device;
    const HRESULT hr = d3d_->CreateDevice(UINT(adapterIndex), dev.type, pp.hDeviceWindow, behavior, &created,
                                          device.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    RenderUnit& unit = renderUnits_[renderUnitCount_++];
    unit = RenderUnit{};
    unit.adapterIndex = adapterIndex;
    // The index is used on monitors_ without further checks, so a negative one becomes 0.
    unit.monitorIndex = std::max(0, a.monitorIndex);
    unit.deviceType = dev.type;
    unit.behavior = behavior;
    unit.presentParams = pp;
    unit.device = std::move(device);
    return S_OK;
}

void CSaverFramework::ReadBackBufferDesc() {
    // Zeroed first, so a missing device or a failed call does not leave the previous unit's
    // description in place.
    backBufferDesc_ = D3DSURFACE_DESC{};
    if (!device_) return;
    // GetBackBuffer adds a reference, and Direct3D refuses a Reset while one is held; the local
    // pointer drops it on return.
    ComPtr<IDirect3DSurface9> back;
    if (SUCCEEDED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf())) && back)
        back->GetDesc(&backBufferDesc_);
}

void CSaverFramework::ActivateRenderUnit(int i) {
    RenderUnit& unit = renderUnits_[i];
    device_ = unit.device.Get();
    currentWindow_ = windowed_ ? mainWindow_ : monitors_[unit.monitorIndex].window;
    if (!windowed_) currentArea_ = monitors_[unit.monitorIndex].screenRect;
    ReadBackBufferDesc();
    // These two point into the unit itself and stay meaningful only while its slot is in use.
    currentStats_ = &unit.statsText;
    currentDescription_ = &unit.deviceDescription;
    SelectRenderUnit(i);
}

void CSaverFramework::RenderAllUnits() {
    // Time is read and the frame stepped once per pass, so every monitor shows the same moment
    // however many units there are.
    appTime_ = clock_.Command(kClockAppTime);
    elapsedTime_ = clock_.Command(kClockElapsedTime);
    StepFrame();
    UpdateStatsText();

    for (int u = 0; u < renderUnitCount_; ++u) {
        RenderUnit& unit = renderUnits_[u];
        ActivateRenderUnit(u);
        const HRESULT level = unit.device->TestCooperativeLevel();
        if (level == D3DERR_DEVICELOST) return;   // nothing drawn or presented until it can be reset
        if (level == D3DERR_DEVICENOTRESET) {
            AdapterRecord& a = *adapters_[unit.adapterIndex];
            // UpdateStatsText shows the size and depth from desktopMode, which a change of the
            // desktop's mode would leave stale.
            if (windowed_) d3d_->GetAdapterDisplayMode(UINT(unit.adapterIndex), &a.desktopMode);
            if (unit.objectsRestored) {
                // Cleared before the hook runs, so if Reset fails, a later release does not call
                // BeforeDeviceReset again. The hook itself must precede Reset, which fails while
                // default-pool resources exist.
                unit.objectsRestored = false;
                BeforeDeviceReset();
            }
            // Reset writes the actual sizes into its argument. Working on a copy keeps the stored
            // zero size of a windowed unit, so the next reset follows the window again.
            D3DPRESENT_PARAMETERS pp = unit.presentParams;
            HRESULT hr = unit.device->Reset(&pp);
            if (SUCCEEDED(hr)) {
                ReadBackBufferDesc();
                SelectRenderUnit(u);
                hr = AfterDeviceReady();
            }
            if (FAILED(hr)) {
                // The code stays what it was: the error box says what went wrong.
                SetPendingError(hr);
                return;
            }
            unit.objectsRestored = true;
        }
        DrawFrame();
    }
    // Presenting waits until all units are drawn, which keeps the monitors in step. A device lost
    // here is noticed by TestCooperativeLevel in the next pass.
    for (int u = 0; u < renderUnitCount_; ++u) renderUnits_[u].device->Present(nullptr, nullptr, nullptr, nullptr);
}

// Undoes the set-up in reverse order. The flags are cleared as each step runs, so a second call
// repeats neither hook.
void CSaverFramework::ReleaseRenderUnit(int u) {
    RenderUnit& unit = renderUnits_[u];
    ActivateRenderUnit(u);
    if (unit.objectsRestored) {
        unit.objectsRestored = false;
        BeforeDeviceReset();
    }
    if (unit.objectsCreated) {
        unit.objectsCreated = false;
        ReleaseDeviceResources();
    }
    if (device_ == unit.device.Get()) {
        device_ = nullptr;
        currentWindow_ = nullptr;
    }
    // The slot keeps its parameters, device type and behavior, and the count is untouched;
    // EndOnInput relies on that to create the device again.
    unit.device = nullptr;
}

void CSaverFramework::ReleaseDevices() {
    for (int u = 0; u < renderUnitCount_; ++u) ReleaseRenderUnit(u);
    renderUnitCount_ = 0;
    device_ = nullptr;
    currentWindow_ = nullptr;
    // The Direct3D object goes after its devices and has to be obtained anew before CreateDevices
    // can run again.
    d3d_ = nullptr;
}
