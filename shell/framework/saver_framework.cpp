// The framework's life: the mode from the command line, monitors and windows, the frame
// loop and the order of shut-down. Adapters, devices, messages, the error box and the
// statistics texts have files of their own (saver_framework_*.cpp).
#include "shell/framework/saver_framework.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/registry/registry.h"
#include "shell/framework/error_text.h"

namespace {

// The window procedure is a lambda without captures and finds its object here. The framework
// constructed last is the one reached.
CSaverFramework* g_framework = nullptr;

constexpr UINT kSdkVersion = D3D_SDK_VERSION;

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
    // A framework constructed later may have taken the pointer over; it keeps it.
    if (g_framework == this) g_framework = nullptr;
}

CSaverFramework* CSaverFramework::Instance() { return g_framework; }

// ---------------------------------------------------------------------------------------
// Start-up

HRESULT CSaverFramework::PrepareSaver(void* instance) {
    instance_ = instance;
    host_->SetThreadPriorityIdle();
    const SaverCommand command = ReadCommandLine(commandLine_);
    // Also sets windowed_, which is true for the preview and test modes.
    SetMode(command.mode);
    parentWindow_ = command.window;
    windowText_ = command.windowText;
    badWindow_ = command.badWindow;
    // Must come before CreateWindows, which makes its full-screen windows from the monitor records
    // and stores the handles in them.
    ListMonitors();

    // The other modes open no window here but still get the adapter list and settings below.
    if (mode_ == SaverMode_Preview || mode_ == SaverMode_Full || mode_ == SaverMode_Test) {
        const HRESULT hr = CreateWindows();
        if (FAILED(hr)) {
            // Without its windows the saver has nothing to show an error in: RunMode says
            // why on stderr and ends.
            SetPendingError(hr);
            windowError_ = host_->LastWindowError();
            return hr;
        }
    }

    if (mode_ == SaverMode_Preview && mainWindow_) {
        previewWaiting_ = true;
        host_->PostMessage(mainWindow_, WM_USER, 0, 0);
        MSG msg;
        // Dispatches messages until a handler clears previewWaiting_, so the device object is not
        // created before that.
        while (previewWaiting_) {
            if (!host_->GetMessage(&msg)) {
                // The loop ended: leave WM_QUIT for the saver loop.
                host_->PostQuitMessage(0);
                break;
            }
            host_->DispatchMessage(msg);
        }
    }

    // An object handed in through SetDirect3D is kept. Attach takes over the reference that the
    // create call returns.
    if (!d3d_) d3d_ = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(kSdkVersion));
    if (!d3d_) {
        SetPendingError(ORV_E_NODIRECT3D);
        // From here on failures are left pending and reported as success: the windows exist, so
        // RunMode can still run and show the error in the box or a message.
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
    // Reached only with a usable adapter, so an override can rely on a filled adapters_.
    LoadSettings();
    return S_OK;
}

void CSaverFramework::ListMonitors() {
    monitorCount_ = 0;
    for (const DisplayDevice& d : host_->ListDisplayDevices()) {
        // Skipped before the limit is tested, so mirroring devices use up none of the kMaxMonitors
        // records.
        if (d.mirroring) continue;
        if (monitorCount_ == kMaxMonitors) break;
        MonitorRecord& m = monitors_[monitorCount_++];
        m = MonitorRecord{};
        m.adapterName = d.adapterName.substr(0, 127);
        m.monitorName = d.monitorName.substr(0, 127);
        // A detached device still takes a record, but its monitor stays 0 and CreateWindows passes
        // it over.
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
            // mainWindow_ is set only after the loop, so it is still null here and RunMode treats
            // the start as failed.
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
    // Also met in full-screen mode when no listed monitor is attached to the desktop.
    if (!mainWindow_) return E_FAIL;
    mainClientRect_ = host_->GetClientRect(mainWindow_);
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Running the mode

std::string CSaverFramework::StartFailureText() const {
    if (mode_ == SaverMode_Preview) {
        const std::string id = WideToUtf8(windowText_);
        // A bad id is named before a missing one is considered; the host's own reason is added
        // only where the id could be read.
        if (badWindow_) return "orvessa: /p \"" + id + "\": not a window id (give it in decimal or as 0x-hex)";
        if (id.empty()) return "orvessa: /p: no window id given";
        return "orvessa: /p " + id + ": cannot draw into that window" + (windowError_.empty() ? "" : ": " + windowError_);
    }
    return "orvessa: cannot open the saver's window" + (windowError_.empty() ? "" : ": " + windowError_);
}

int CSaverFramework::RunMode() {
    const bool saverMode = mode_ == SaverMode_Preview || mode_ == SaverMode_Full || mode_ == SaverMode_Test;
    // The one path that returns 1. An error after the windows exist is shown to the user, and the
    // result is still 0.
    if (saverMode && !mainWindow_) {
        std::fprintf(stderr, "%s\n", StartFailureText().c_str());
        adapters_.clear();
        d3d_ = nullptr;
        return 1;
    }
    switch (mode_) {
    case SaverMode_Config:
        // A pending error replaces the settings dialog, as there may be no adapters to choose
        // from.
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
    // The saver asks for the password itself only in full-screen mode on the Windows 9x family.
    if (mode_ == SaverMode_Full && win9x_) {
        DWORD use = 0;
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, W("Control Panel\\Desktop"), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            // The value is text ("1") as the control panel stores it, or a number.
            BYTE data[32] = {};
            // Two bytes are held back, so the zeroed buffer keeps a terminator after the longest
            // text.
            DWORD size = sizeof(data) - 2, type = 0;
            if (RegQueryValueEx(key, W("ScreenSaveUsePassword"), nullptr, &type, data, &size) == ERROR_SUCCESS) {
                // Only the first byte of a text counts: "1" turns the password on, "0" or an empty
                // text leaves it off.
                if (type == REG_DWORD && size >= 4) std::memcpy(&use, data, 4);
                else if (type == REG_SZ) use = data[0] >= '1' && data[0] <= '9';
            }
            RegCloseKey(key);
        }
        if (use) verifyPassword_ = host_->LoadPasswordVerifier();
    }

    // Started before the devices are made, so application time includes their creation.
    clock_.Command(kClockStart);

    // An end request met while the preview waited: no devices are made for it.
    if (!errorPending_ && !closing_) {
        HRESULT hr = PrepareBeforeDevices();
        // Leaves before the system is told that a saver runs; RunMode then shows the code in a
        // message.
        if (FAILED(hr)) return hr;
        hr = CreateDevices();
        if (FAILED(hr)) return hr;
    }

    if (mode_ == SaverMode_Full) host_->SetScreenSaverRunning(true);

    MSG msg;
    for (;;) {
        // Waiting messages go first, and a frame is drawn only when the queue is empty. An error
        // that becomes pending during a frame switches later passes to the error box without
        // leaving the loop.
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

void CSaverFramework::CloseSaver() {
    // Set first, so that RunSaver makes no devices when the end came during the preview's wait.
    closing_ = true;
    if (mode_ == SaverMode_Full) host_->SetScreenSaverRunning(false);
    // Devices go before the saver's final clean-up, and WM_QUIT is posted last, so the loop in
    // RunSaver ends with this work done.
    ReleaseDevices();
    CleanUpAfterDevices();
    if (verifyPassword_) {
        host_->FreePasswordVerifier();
        // The function belongs to the verifier just freed and must not be called again.
        verifyPassword_ = nullptr;
    }
    host_->PostQuitMessage(0);
}

// ---------------------------------------------------------------------------------------
// The error box

// ---------------------------------------------------------------------------------------
// Texts
