#include "shell/framework/saver_framework.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/registry/registry.h"
#include "shell/framework/error_box.h"
#include "shell/framework/error_text.h"

namespace {

CSaverFramework* g_framework = nullptr;

constexpr DWORD kDevCapsPureDevice = 0x00100000;
constexpr UINT kSdkVersion = D3D_SDK_VERSION;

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

struct DepthBits {
    D3DFORMAT format;
    UINT depth;
    UINT stencil;
};
constexpr DepthBits kDepthFormats[] = {
    {D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},  {D3DFMT_D24X8, 24, 0},
    {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0},
};

const char* DepthSuffix(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_D32: return " (D32)";
    case D3DFMT_D15S1: return " (D15S1)";
    case D3DFMT_D24S8: return " (D24S8)";
    case D3DFMT_D24X8: return " (D24X8)";
    case D3DFMT_D24X4S4: return " (D24X4S4)";
    case D3DFMT_D16: return " (D16)";
    default: return "";
    }
}

RECT UnionRect(const RECT& a, const RECT& b) {
    if (a.right <= a.left || a.bottom <= a.top) return b;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

}  // namespace

CSaverFramework::CSaverFramework(SaverHost* host) : host_(host), windowTitle_(W("Screen Saver")), clock_(host) {
    g_framework = this;
    host_->SetWindowProc([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // An exception must not unwind through the message loop.
        try {
            return g_framework ? g_framework->HandleMessage(w, m, wp, lp) : 0;
        } catch (...) {
            return 1;
        }
    });
}

CSaverFramework::~CSaverFramework() {
    // The devices go before the object that made them.
    device_ = nullptr;
    for (RenderUnit& unit : renderUnits_) unit.device = nullptr;
    d3d_ = nullptr;
    host_->SetWindowProc(nullptr);
    if (g_framework == this) g_framework = nullptr;
}

CSaverFramework* CSaverFramework::Instance() { return g_framework; }

// ---------------------------------------------------------------------------------------
// Start-up

HRESULT CSaverFramework::PrepareSaver(void* instance) {
    instance_ = instance;
    host_->SetThreadPriorityIdle();
    const SaverCommand command = ReadCommandLine(commandLine_);
    SetMode(command.mode);
    parentWindow_ = command.window;
    ListMonitors();

    if (mode_ == SaverMode_Preview || mode_ == SaverMode_Full || mode_ == SaverMode_Test) {
        const HRESULT hr = CreateWindows();
        if (FAILED(hr)) SetPendingError(hr);
    }

    if (mode_ == SaverMode_Preview && mainWindow_) {
        previewWaiting_ = true;
        host_->PostMessage(mainWindow_, WM_USER, 0, 0);
        MSG msg;
        while (previewWaiting_) {
            if (!host_->GetMessage(&msg)) {
                // The loop ended: leave WM_QUIT for the saver loop.
                host_->PostQuitMessage(0);
                break;
            }
            host_->DispatchMessage(msg);
        }
    }

    if (!d3d_) d3d_ = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(kSdkVersion));
    if (!d3d_) {
        SetPendingError(ORV_E_NODIRECT3D);
        return S_OK;
    }

    HRESULT hr = AddSoftwareRenderer();
    if (SUCCEEDED(hr)) hr = BuildAdapterList();
    if (FAILED(hr)) {
        SetPendingError(hr);
        return S_OK;
    }
    const bool usable = std::any_of(adapters_.begin(), adapters_.end(),
                                    [](const auto& a) { return a->halUsable || a->softwareUsable; });
    if (!usable) {
        SetPendingError(ORV_E_NOCOMPATIBLEDEVICES);
        return S_OK;
    }
    LoadSettings();
    return S_OK;
}

void CSaverFramework::ListMonitors() {
    monitorCount_ = 0;
    for (const DisplayDevice& d : host_->ListDisplayDevices()) {
        if (d.mirroring) continue;
        if (monitorCount_ == kMaxMonitors) break;
        MonitorRecord& m = monitors_[monitorCount_++];
        m = MonitorRecord{};
        m.adapterName = d.adapterName.substr(0, 127);
        m.monitorName = d.monitorName.substr(0, 127);
        if (d.attachedToDesktop) {
            m.screenRect = d.rect;
            m.monitor = d.monitor;
        }
    }
}

HRESULT CSaverFramework::CreateWindows() {
    switch (mode_) {
    case SaverMode_Preview:
        mainWindow_ = host_->CreatePreviewWindow(parentWindow_, windowTitle_);
        if (mainWindow_ && monitorCount_ > 0) monitors_[0].window = mainWindow_;
        break;
    case SaverMode_Full: {
        HWND first = nullptr;
        for (int i = 0; i < monitorCount_; ++i) {
            MonitorRecord& m = monitors_[i];
            if (!m.monitor) continue;
            HWND w = host_->CreateFullScreenWindow(m.monitor, m.screenRect, first, windowTitle_);
            if (!w) return E_FAIL;
            m.window = w;
            if (!first) first = w;
        }
        mainWindow_ = first;
        break;
    }
    case SaverMode_Test:
        mainWindow_ = host_->CreateTestWindow(RECT{50, 50, 650, 450}, windowTitle_);
        if (mainWindow_ && monitorCount_ > 0) monitors_[0].window = mainWindow_;
        break;
    default:
        break;
    }
    if (!mainWindow_) return E_FAIL;
    mainClientRect_ = host_->GetClientRect(mainWindow_);
    return S_OK;
}

HRESULT CSaverFramework::BuildAdapterList() {
    adapters_.clear();
    const UINT count = std::min<UINT>(d3d_->GetAdapterCount(), kMaxAdapters);
    for (UINT a = 0; a < count; ++a) {
        std::unique_ptr<AdapterRecord> rec(new (std::nothrow) AdapterRecord{});
        if (!rec) return E_OUTOFMEMORY;
        d3d_->GetAdapterIdentifier(a, 0, &rec->identifier);
        d3d_->GetAdapterDisplayMode(a, &rec->desktopMode);
        const MonitorHandle handle = host_->AdapterMonitor(a);
        for (int m = 0; m < monitorCount_; ++m) {
            if (handle && monitors_[m].monitor == handle) {
                monitors_[m].adapterIndex = int(adapters_.size());
                rec->monitorIndex = m;
                break;
            }
        }

        // Display modes of at least 640 x 400, without duplicates.
        std::vector<DisplayModeRecord> modes;
        std::vector<D3DFORMAT> formats{rec->desktopMode.Format};
        const UINT modeCount = d3d_->GetAdapterModeCount(a, D3DFMT_X8R8G8B8);
        for (UINT i = 0; i < modeCount; ++i) {
            D3DDISPLAYMODE dm;
            if (FAILED(d3d_->EnumAdapterModes(a, D3DFMT_X8R8G8B8, i, &dm))) continue;
            if (dm.Width < 640 || dm.Height < 400) continue;
            const bool dup = std::any_of(modes.begin(), modes.end(), [&](const DisplayModeRecord& o) {
                return o.width == dm.Width && o.height == dm.Height && o.format == dm.Format;
            });
            if (dup) continue;
            modes.push_back(DisplayModeRecord{dm.Width, dm.Height, dm.Format, 0, D3DFMT_UNKNOWN});
            if (std::find(formats.begin(), formats.end(), dm.Format) == formats.end()) formats.push_back(dm.Format);
        }
        std::sort(modes.begin(), modes.end(), [](const DisplayModeRecord& x, const DisplayModeRecord& y) {
            if (x.width != y.width) return x.width < y.width;
            if (x.height != y.height) return x.height < y.height;
            return x.format > y.format;
        });

        std::vector<D3DDEVTYPE> types{D3DDEVTYPE_HAL, D3DDEVTYPE_SW};
        if (allowReference_) types.push_back(D3DDEVTYPE_REF);
        for (D3DDEVTYPE type : types) {
            DeviceRecord dev;
            dev.type = type;
            if (FAILED(d3d_->GetDeviceCaps(a, type, &dev.caps))) continue;
            struct Accepted {
                D3DFORMAT format;
                DWORD behavior;
                D3DFORMAT depth;
            };
            std::vector<Accepted> accepted;
            bool anyFormatChecked = false;
            for (D3DFORMAT f : formats) {
                if (FAILED(d3d_->CheckDeviceType(a, type, f, f, FALSE))) continue;
                anyFormatChecked = true;
                std::vector<DWORD> offers;
                const bool hwtl = (dev.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
                if (hwtl && (dev.caps.DevCaps & kDevCapsPureDevice)) offers.push_back(kVertexProcessingHardware | kPureDevice);
                if (hwtl) {
                    offers.push_back(kVertexProcessingHardware);
                    offers.push_back(kVertexProcessingMixed);
                }
                offers.push_back(kVertexProcessingSoftware);
                DWORD behavior = 0;
                bool found = false;
                for (DWORD b : offers) {
                    if (SUCCEEDED(AcceptDeviceCaps(dev.caps, b, f))) {
                        behavior = b;
                        found = true;
                        break;
                    }
                }
                if (!found) continue;
                if (multithreaded_) behavior |= kMultithreaded;
                D3DFORMAT depth = D3DFMT_UNKNOWN;
                if (useDepthBuffer_ && !FindDepthFormat(a, type, f, &depth)) continue;
                accepted.push_back(Accepted{f, behavior, depth});
            }
            for (const DisplayModeRecord& m : modes) {
                auto it = std::find_if(accepted.begin(), accepted.end(),
                                       [&](const Accepted& x) { return x.format == m.format; });
                if (it == accepted.end()) continue;
                dev.modes.push_back(DisplayModeRecord{m.width, m.height, m.format, it->behavior, it->depth});
            }
            dev.canRenderWindowed = !accepted.empty() && accepted.front().format == formats.front();
            if (anyFormatChecked) {
                if (type == D3DDEVTYPE_HAL) rec->hasHal = true;
                else rec->hasSoftware = true;
            }
            if (!dev.modes.empty()) {
                if (type == D3DDEVTYPE_HAL) rec->halUsable = true;
                else rec->softwareUsable = true;
                rec->devices.push_back(std::move(dev));
            }
        }
        adapters_.push_back(std::move(rec));
    }
    return S_OK;
}

bool CSaverFramework::FindDepthFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, D3DFORMAT* depth) {
    for (const DepthBits& d : kDepthFormats) {
        if (d.depth < minDepthBits_ || d.stencil < minStencilBits_) continue;
        if (FAILED(d3d_->CheckDeviceFormat(adapter, type, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, d.format)))
            continue;
        // The device layer's depth-stencil match: every depth format goes with every colour
        // format it accepts, so the format check above stands for it.
        *depth = d.format;
        return true;
    }
    return false;
}

int CSaverFramework::FindBestAdapter() {
    int software = -1;
    for (int m = 0; m < monitorCount_; ++m) {
        const int a = monitors_[m].adapterIndex;
        if (a < 0 || a >= int(adapters_.size())) continue;
        if (adapters_[a]->halUsable) return a;
        if (adapters_[a]->softwareUsable) software = a;
    }
    return software;
}

// ---------------------------------------------------------------------------------------
// Running the mode

bool CSaverFramework::LookupErrorText(HRESULT code, char16_t* buffer, int capacity) {
    return ::LookupErrorText(code, buffer, capacity);
}

void CSaverFramework::ShowErrorMessage(HRESULT code) {
    char16_t text[512] = {};
    LookupErrorText(code, text, 512);
    host_->MessageBox(mainWindow_, text, windowTitle_);
}

int CSaverFramework::RunMode() {
    switch (mode_) {
    case SaverMode_Config:
        if (errorPending_) ShowErrorMessage(errorCode_);
        else ShowConfigDialog();
        break;
    case SaverMode_Preview:
    case SaverMode_Full:
    case SaverMode_Test: {
        const HRESULT hr = RunSaver();
        if (FAILED(hr)) ShowErrorMessage(hr);
        break;
    }
    case SaverMode_Password:
        ChangePassword();
        break;
    default:
        break;
    }
    adapters_.clear();
    d3d_ = nullptr;
    return 0;
}

void CSaverFramework::ChangePassword() { host_->ChangePassword(HWND(parentWindow_)); }

HRESULT CSaverFramework::RunSaver() {
    win9x_ = host_->IsWin9xFamily();
    if (mode_ == SaverMode_Full && win9x_) {
        DWORD use = 0;
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, W("Control Panel\\Desktop"), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            // The value is text ("1") as the control panel stores it, or a number.
            BYTE data[32] = {};
            DWORD size = sizeof(data) - 2, type = 0;
            if (RegQueryValueEx(key, W("ScreenSaveUsePassword"), nullptr, &type, data, &size) == ERROR_SUCCESS) {
                if (type == REG_DWORD && size >= 4) std::memcpy(&use, data, 4);
                else if (type == REG_SZ) use = data[0] >= '1' && data[0] <= '9';
            }
            RegCloseKey(key);
        }
        if (use) verifyPassword_ = host_->LoadPasswordVerifier();
    }

    clock_.Command(kClockStart);

    if (!errorPending_) {
        HRESULT hr = PrepareBeforeDevices();
        if (FAILED(hr)) return hr;
        hr = CreateDevices();
        if (FAILED(hr)) return hr;
    }

    if (mode_ == SaverMode_Full) host_->SetScreenSaverRunning(true);

    MSG msg;
    for (;;) {
        if (host_->PeekMessage(&msg)) {
            if (msg.message == WM_QUIT) break;
            host_->DispatchMessage(msg);
        } else if (errorPending_) {
            ShowErrorBox();
        } else {
            RenderAllUnits();
        }
    }
    return S_OK;
}

HRESULT CSaverFramework::CreateDevices() {
    if (!windowed_) {
        if (oneScreenOnly_) {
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
                if (ai < 0 || ai >= int(adapters_.size())) continue;
                AdapterRecord& a = *adapters_[ai];
                if (a.disableHardware && !a.softwareUsable && !allowReference_) a.leaveBlack = true;
                if (a.leaveBlack || a.devices.empty() || renderUnitCount_ == kMaxRenderUnits) continue;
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

namespace {

// The device of an adapter by the order of preference: HAL unless the user disabled
// hardware, then software, then the reference rasteriser when allowed and no software
// device was met. Windowed units take only devices that render windowed.
int ChooseDevice(const AdapterRecord& a, bool allowReference, bool windowed) {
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

HRESULT CSaverFramework::SetUpFullScreenUnit(int adapterIndex, int monitorIndex) {
    AdapterRecord& a = *adapters_[adapterIndex];
    const int di = ChooseDevice(a, allowReference_, false);
    if (di < 0) return ORV_E_NOHARDWAREDEVICES;
    a.chosenDevice = di;
    DeviceRecord& dev = a.devices[di];
    std::vector<DisplayModeRecord>& modes = dev.modes;

    int chosen = -1;
    if (a.preferredWidth && a.preferredHeight) {
        for (size_t i = 0; i < modes.size(); ++i)
            if (modes[i].width == a.preferredWidth && modes[i].height == a.preferredHeight &&
                (a.preferredFormat == D3DFMT_UNKNOWN || modes[i].format == a.preferredFormat)) {
                chosen = int(i);
                break;
            }
    }
    if (chosen < 0 && dev.type == D3DDEVTYPE_SW) {
        for (size_t i = 0; i < modes.size(); ++i) {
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
            if (chosen < 0 || modes[i].format == D3DFMT_A8R8G8B8 || modes[i].format == D3DFMT_X8R8G8B8) {
                chosen = int(i);
                if (modes[i].format == D3DFMT_A8R8G8B8 || modes[i].format == D3DFMT_X8R8G8B8) break;
            }
        }
    }
    if (chosen < 0 && !modes.empty()) chosen = int(modes.size()) - 1;   // sorted: the last is the largest
    if (chosen < 0) return ORV_E_NOHARDWAREDEVICES;

    std::vector<bool> tried(modes.size(), false);
    HRESULT last = E_FAIL;
    HWND window = monitors_[monitorIndex].window;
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
        pp.FullScreen_RefreshRateInHz = 0;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        ComPtr<IDirect3DDevice9> device;
        last = d3d_->CreateDevice(UINT(adapterIndex), dev.type, pp.hDeviceWindow, m.behavior, &pp,
                                  device.ReleaseAndGetAddressOf());
        if (SUCCEEDED(last)) {
            last = AcceptDisplayMode(device.Get());
            if (SUCCEEDED(last)) {
                RenderUnit& unit = renderUnits_[renderUnitCount_++];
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
        chosen = next;
    }
    return last;
}

void CSaverFramework::StoreChosenMode(int adapterIndex, int monitorIndex, const DisplayModeRecord& m) {
    AdapterRecord& a = *adapters_[adapterIndex];
    a.preferredWidth = m.width;
    a.preferredHeight = m.height;
    a.preferredFormat = m.format;
    if (registryPath_.empty()) return;
    char sub[32];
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

    const D3DFORMAT candidates[] = {a.desktopMode.Format, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A1R5G5B5,
                                    D3DFMT_R5G6B5};
    D3DFORMAT format = D3DFMT_UNKNOWN, depth = D3DFMT_UNKNOWN;
    DWORD behavior = 0;
    for (D3DFORMAT f : candidates) {
        if (FAILED(d3d_->CheckDeviceType(UINT(adapterIndex), dev.type, a.desktopMode.Format, f, TRUE))) continue;
        auto it = std::find_if(dev.modes.begin(), dev.modes.end(), [&](const DisplayModeRecord& m) {
            return m.format == f || m.format == a.desktopMode.Format;
        });
        if (it == dev.modes.end()) continue;
        if (useDepthBuffer_ && !FindDepthFormat(UINT(adapterIndex), dev.type, f, &depth)) continue;
        behavior = it->behavior;
        format = f;
        break;
    }
    if (format == D3DFMT_UNKNOWN) return E_FAIL;

    D3DPRESENT_PARAMETERS pp{};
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
    // The parameters keep the client-sized request; a reset sizes to the window again.
    D3DPRESENT_PARAMETERS created = pp;
    ComPtr<IDirect3DDevice9> device;
    const HRESULT hr = d3d_->CreateDevice(UINT(adapterIndex), dev.type, pp.hDeviceWindow, behavior, &created,
                                          device.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    RenderUnit& unit = renderUnits_[renderUnitCount_++];
    unit = RenderUnit{};
    unit.adapterIndex = adapterIndex;
    unit.monitorIndex = std::max(0, a.monitorIndex);
    unit.deviceType = dev.type;
    unit.behavior = behavior;
    unit.presentParams = pp;
    unit.device = std::move(device);
    return S_OK;
}

void CSaverFramework::ReadBackBufferDesc() {
    backBufferDesc_ = D3DSURFACE_DESC{};
    if (!device_) return;
    ComPtr<IDirect3DSurface9> back;
    if (SUCCEEDED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf())) && back)
        back->GetDesc(&backBufferDesc_);
}

void CSaverFramework::ActivateRenderUnit(int i) {
    RenderUnit& unit = renderUnits_[i];
    device_ = unit.device.Get();
    if (!windowed_) currentArea_ = monitors_[unit.monitorIndex].screenRect;
    ReadBackBufferDesc();
    currentStats_ = &unit.statsText;
    currentDescription_ = &unit.deviceDescription;
    SelectRenderUnit(i);
}

void CSaverFramework::RenderAllUnits() {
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
            if (windowed_) d3d_->GetAdapterDisplayMode(UINT(unit.adapterIndex), &a.desktopMode);
            if (unit.objectsRestored) {
                unit.objectsRestored = false;
                BeforeDeviceReset();
            }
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
    for (int u = 0; u < renderUnitCount_; ++u) renderUnits_[u].device->Present(nullptr, nullptr, nullptr, nullptr);
}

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
    if (device_ == unit.device.Get()) device_ = nullptr;
    unit.device = nullptr;
}

void CSaverFramework::ReleaseDevices() {
    for (int u = 0; u < renderUnitCount_; ++u) ReleaseRenderUnit(u);
    renderUnitCount_ = 0;
    device_ = nullptr;
    d3d_ = nullptr;
}

void CSaverFramework::CloseSaver() {
    if (mode_ == SaverMode_Full) host_->SetScreenSaverRunning(false);
    ReleaseDevices();
    CleanUpAfterDevices();
    if (verifyPassword_) {
        host_->FreePasswordVerifier();
        verifyPassword_ = nullptr;
    }
    host_->PostQuitMessage(0);
}

void CSaverFramework::EndOnInput() {
    const bool ends = (mode_ == SaverMode_Full && !passwordDialogRunning_) || mode_ == SaverMode_Test;
    if (!ends) return;
    if (mode_ == SaverMode_Full && win9x_ && verifyPassword_) {
        for (int u = 0; u < renderUnitCount_; ++u) ReleaseRenderUnit(u);
        for (auto& a : adapters_)
            if (a->deviceWindow) host_->ShowMaximized(a->deviceWindow);
        passwordDialogRunning_ = true;
        const bool accepted = verifyPassword_(mainWindow_);
        passwordDialogRunning_ = false;
        if (!accepted) {
            host_->HideCursor();
            mouseMoves_ = 0;
            for (int u = 0; u < renderUnitCount_; ++u) {
                RenderUnit& unit = renderUnits_[u];
                D3DPRESENT_PARAMETERS pp = unit.presentParams;
                if (FAILED(d3d_->CreateDevice(UINT(unit.adapterIndex), unit.deviceType, pp.hDeviceWindow,
                                              unit.behavior, &pp, unit.device.ReleaseAndGetAddressOf()))) {
                    SetPendingError(ORV_E_CREATEDEVICEFAILED);
                    return;
                }
                ActivateRenderUnit(u);
                if (FAILED(CreateDeviceResources())) {
                    SetPendingError(ORV_E_DEVICEOBJECTSFAILED);
                    return;
                }
                unit.objectsCreated = true;
                if (FAILED(AfterDeviceReady())) {
                    SetPendingError(ORV_E_DEVICEOBJECTSFAILED);
                    return;
                }
                unit.objectsRestored = true;
            }
            return;
        }
        renderUnitCount_ = 0;
    }
    CloseSaver();
}

LRESULT CSaverFramework::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        if (mode_ == SaverMode_Preview || mode_ == SaverMode_Test) CloseSaver();
        break;
    case WM_PAINT: {
        PaintSurface* surface = host_->BeginPaint(window);
        if (surface) {
            if (errorPending_ || mode_ != SaverMode_Preview) {
                PaintErrorBox(window, surface);
            } else {
                surface->FillRect(host_->GetClientRect(window), RGB(0, 0, 0));
            }
        }
        host_->EndPaint(window);
        return 0;
    }
    case WM_ACTIVATEAPP:
        if (wParam) break;
        [[fallthrough]];
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        if (mode_ != SaverMode_Test) EndOnInput();
        break;
    case WM_SETCURSOR:
        if (mode_ == SaverMode_Full && !passwordDialogRunning_) {
            host_->HideCursor();
            return 1;
        }
        break;
    case WM_ERASEBKGND:
        return 1;
    case WM_SYSCOMMAND:
        if (mode_ == SaverMode_Full) {
            if (wParam == SC_NEXTWINDOW || wParam == SC_PREVWINDOW || wParam == SC_CLOSE || wParam == SC_SCREENSAVE)
                return 0;
        }
        break;
    case WM_TIMER:
        previewWaiting_ = false;
        host_->KillTimer(window, 1);
        break;
    case WM_MOUSEMOVE:
        if (mode_ != SaverMode_Test) {
            const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            if (x != lastMouse_.x || y != lastMouse_.y) {
                ++mouseMoves_;
                lastMouse_ = POINT{x, y};
            }
            if (mouseMoves_ > kMouseMovesToEnd) EndOnInput();
        }
        break;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMSUSPEND && !verifyPassword_) EndOnInput();
        break;
    case WM_USER:
        host_->SetTimer(window, 1, 500);
        break;
    case WM_MUSIC_NOTIFY: {
        long code = 0;
        if (NextMusicEvent(&code)) OnMusicEvent(code);
        break;
    }
    default:
        break;
    }
    return host_->DefWindowProc(window, message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------
// The error box

void CSaverFramework::ShowErrorBox() {
    if (renderUnitCount_ > 0) ReleaseDevices();
    const DWORD now = host_->TimeGetTime();
    const float dt = lastBoxStep_ == 0 ? 0.0f : float(DWORD(now - lastBoxStep_)) / 1000.0f;
    lastBoxStep_ = now == 0 ? 1 : now;
    if (errorText_.empty()) {
        char16_t text[400] = {};
        LookupErrorText(errorCode_, text, 400);
        errorText_ = text;
    }
    for (int m = 0; m < monitorCount_; ++m) {
        MonitorRecord& mon = monitors_[m];
        if (!mon.window) continue;
        RECT area;
        if (!windowed_) {
            const POINT o = host_->ClientOrigin(mon.window);
            area = RECT{mon.screenRect.left - o.x, mon.screenRect.top - o.y, mon.screenRect.right - o.x,
                        mon.screenRect.bottom - o.y};
        } else {
            area = host_->GetClientRect(mainWindow_);
        }
        const RECT before = ErrorBoxRect(mon.box);
        const bool wasPlaced = mon.box.width != 0;
        StepErrorBox(&mon.box, area, mode_ == SaverMode_Preview, dt);
        const RECT after = ErrorBoxRect(mon.box);
        if (!wasPlaced && mode_ == SaverMode_Preview) {
            host_->InvalidateRect(mon.window, nullptr);
            host_->UpdateWindow(mon.window);
        } else if (!wasPlaced || !(before == after)) {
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
        const int top = box.top + std::max(0, (box.bottom - box.top - textHeight) / 2);
        surface->DrawText(errorText_, RECT{box.left, top, box.right, top + textHeight}, RGB(0, 0, 0));
        surface->ExcludeClipRect(box);
    }
    surface->FillRect(area, RGB(0, 0, 0));
}

// ---------------------------------------------------------------------------------------
// Texts

void CSaverFramework::UpdateStatsText() {
    ++frames_;
    const float now = clock_.Command(kClockAbsoluteTime);
    if (lastStatsTime_ == 0.0f) lastStatsTime_ = now;
    if (now - lastStatsTime_ <= 1.0f) return;
    fps_ = float(frames_) / (now - lastStatsTime_);
    frames_ = 0;
    lastStatsTime_ = now;
    for (int u = 0; u < renderUnitCount_; ++u) {
        RenderUnit& unit = renderUnits_[u];
        const D3DDISPLAYMODE& dm = adapters_[unit.adapterIndex]->desktopMode;
        char text[41];
        std::snprintf(text, sizeof(text), "%.02f fps (%dx%dx%d)", double(fps_), int(dm.Width), int(dm.Height),
                      dm.Format == D3DFMT_X8R8G8B8 ? 32 : 16);
        unit.statsText = text;
        if (useDepthBuffer_) unit.statsText += DepthSuffix(unit.presentParams.AutoDepthStencilFormat);
    }
}

void CSaverFramework::DescribeDevice() {
    for (int u = 0; u < renderUnitCount_; ++u) {
        RenderUnit& unit = renderUnits_[u];
        const bool hal = unit.deviceType == D3DDEVTYPE_HAL;
        std::string d = hal ? "HAL" : unit.deviceType == D3DDEVTYPE_SW ? "SW" : "REF";
        const char* simulated = hal ? "" : "simulated ";
        if ((unit.behavior & kVertexProcessingHardware) && (unit.behavior & kPureDevice))
            d += std::string(" (") + simulated + "pure hw vp)";
        else if (unit.behavior & kVertexProcessingHardware)
            d += std::string(" (") + simulated + "hw vp)";
        else if (unit.behavior & kVertexProcessingMixed)
            d += std::string(" (") + simulated + "mixed vp)";
        else if (unit.behavior & kVertexProcessingSoftware)
            d += " (sw vp)";
        if (hal) {
            d += ": ";
            d += adapters_[unit.adapterIndex]->identifier.Description;
        }
        unit.deviceDescription = d.substr(0, 299);
    }
}
