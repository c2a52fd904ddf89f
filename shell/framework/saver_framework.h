// The screensaver application framework: the mode from the command line, monitors,
// windows, the device object with its adapters, devices and display modes, one device
// per render unit, the message and frame loop, device loss, input that ends the saver,
// the moving error box and the order of shut-down. The concrete saver fills the
// virtual operations.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win/result.h"
#include "platform/win/wide_string.h"
#include "shell/framework/app_clock.h"
#include "shell/framework/command_line.h"
#include "shell/framework/saver_host.h"

constexpr int kMaxMonitors = 9;
constexpr int kMaxAdapters = 9;
constexpr int kMaxRenderUnits = 9;
constexpr int kMouseMovesToEnd = 5;

// Behaviour flags of device creation.
constexpr DWORD kVertexProcessingSoftware = 0x20;
constexpr DWORD kVertexProcessingHardware = 0x40;
constexpr DWORD kVertexProcessingMixed = 0x80;
constexpr DWORD kPureDevice = 0x10;
constexpr DWORD kMultithreaded = 0x4;

// Where the error box is on one monitor and how fast it moves (pixels, pixels per second).
struct ErrorBoxPlacement {
    float left = 0, top = 0, width = 0, height = 0;   // width 0: not placed yet
    float speedX = 0, speedY = 0;
};

struct MonitorRecord {
    WString adapterName;
    WString monitorName;
    MonitorHandle monitor = 0;   // 0 when the device is not attached to the desktop
    RECT screenRect;
    int adapterIndex = -1;
    HWND window = nullptr;
    ErrorBoxPlacement box;
};

struct DisplayModeRecord {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD behavior = 0;
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
};

struct DeviceRecord {
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    D3DCAPS9 caps{};
    std::vector<DisplayModeRecord> modes;
    bool canRenderWindowed = false;
    int chosenMode = 0;
};

struct AdapterRecord {
    D3DADAPTER_IDENTIFIER9 identifier{};
    D3DDISPLAYMODE desktopMode{};
    int monitorIndex = -1;
    std::vector<DeviceRecord> devices;
    bool hasHal = false;
    bool halUsable = false;
    bool hasSoftware = false;
    bool softwareUsable = false;
    bool leaveBlack = false;
    bool disableHardware = false;
    UINT preferredWidth = 0, preferredHeight = 0;
    D3DFORMAT preferredFormat = D3DFMT_UNKNOWN;
    int chosenDevice = 0;
    HWND deviceWindow = nullptr;
};

struct RenderUnit {
    int adapterIndex = 0;
    int monitorIndex = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    DWORD behavior = 0;
    D3DPRESENT_PARAMETERS presentParams{};
    ComPtr<IDirect3DDevice9> device;
    bool objectsCreated = false;
    bool objectsRestored = false;
    std::string deviceDescription;
    std::string statsText;
};

class CSaverFramework {
public:
    explicit CSaverFramework(SaverHost* host);
    virtual ~CSaverFramework();
    CSaverFramework(const CSaverFramework&) = delete;
    CSaverFramework& operator=(const CSaverFramework&) = delete;

    // The one framework object that the window procedure reaches.
    static CSaverFramework* Instance();

    virtual HRESULT PrepareSaver(void* instance);
    virtual int RunMode();
    virtual void ShowConfigDialog() {}
    virtual void LoadSettings() {}
    virtual void PaintErrorBox(HWND window, PaintSurface* surface);
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual int HandleSoundDialog(HWND, UINT, WPARAM, LPARAM) { return 0; }
    virtual void DescribeDevice();
    virtual void UpdateStatsText();
    virtual bool LookupErrorText(HRESULT code, char16_t* buffer, int capacity);
    virtual void SelectRenderUnit(int) {}
    virtual HRESULT AddSoftwareRenderer() { return S_OK; }
    virtual HRESULT AcceptDeviceCaps(const D3DCAPS9&, DWORD, D3DFORMAT) { return S_OK; }
    virtual HRESULT AcceptDisplayMode(IDirect3DDevice9*) { return S_OK; }
    virtual HRESULT PrepareBeforeDevices() { return S_OK; }
    // A unit's window, about to get its device of the back buffer size: what it shows until
    // the device first presents is the saver's to show by other means.
    virtual void ShowBeforeDevice(HWND, UINT, UINT) {}
    virtual HRESULT CreateDeviceResources() { return S_OK; }
    virtual HRESULT AfterDeviceReady() { return S_OK; }
    virtual HRESULT StepFrame() { return S_OK; }
    virtual HRESULT DrawFrame() { return S_OK; }
    virtual HRESULT BeforeDeviceReset() { return S_OK; }
    virtual HRESULT ReleaseDeviceResources() { return S_OK; }
    virtual HRESULT CleanUpAfterDevices() { return S_OK; }
    virtual void OnMusicEvent(long) {}
    // The next event of the music player, for WM_MUSIC_NOTIFY; false when none is waiting.
    virtual bool NextMusicEvent(long*) { return false; }

    // Start-up steps, public for tests.
    void ListMonitors();
    HRESULT CreateWindows();
    HRESULT BuildAdapterList();
    bool FindDepthFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, D3DFORMAT* depth);
    int FindBestAdapter();

    // The running half.
    HRESULT RunSaver();
    HRESULT CreateDevices();
    void ActivateRenderUnit(int unit);
    void RenderAllUnits();
    void ReleaseDevices();
    // Before-reset and release hooks of one unit (as far as they ran), then its device.
    void ReleaseRenderUnit(int unit);
    void CloseSaver();
    void EndOnInput();
    void ShowErrorBox();
    void ChangePassword();

    // The process's command line, program name first; read by PrepareSaver.
    void SetCommandLine(WString line) { commandLine_ = std::move(line); }

    // State the tests look at.
    SaverMode mode() const { return mode_; }
    void SetMode(SaverMode mode) { mode_ = mode; windowed_ = mode == SaverMode_Preview || mode == SaverMode_Test; }
    bool errorPending() const { return errorPending_; }
    HRESULT errorCode() const { return errorCode_; }
    void SetPendingError(HRESULT code) {
        errorPending_ = true;
        errorCode_ = code;
    }
    // The same with what caused it, for the line on stderr (the first cause is kept).
    void SetPendingError(HRESULT code, const std::string& cause) {
        SetPendingError(code);
        if (errorCause_.empty()) errorCause_ = cause;
    }
    HWND mainWindow() const { return mainWindow_; }
    int monitorCount() const { return monitorCount_; }
    MonitorRecord& monitor(int i) { return monitors_[i]; }
    int adapterCount() const { return int(adapters_.size()); }
    AdapterRecord& adapter(int i) { return *adapters_[i]; }
    int renderUnitCount() const { return renderUnitCount_; }
    RenderUnit& renderUnit(int i) { return renderUnits_[i]; }
    int mouseMoveCount() const { return mouseMoves_; }
    const WString& windowTitle() const { return windowTitle_; }
    const WString& errorText() const { return errorText_; }
    float framesPerSecond() const { return fps_; }
    // Test access to the device object: SetDirect3D takes over the caller's reference.
    void SetDirect3D(IDirect3D9* d3d) { d3d_ = ComPtr<IDirect3D9>::Attach(d3d); }
    IDirect3D9* direct3D() const { return d3d_.Get(); }
    IDirect3DDevice9* currentDevice() const { return device_; }
    // The window the current unit's device presents into.
    HWND currentWindow() const { return currentWindow_; }
    const D3DSURFACE_DESC& backBufferDesc() const { return backBufferDesc_; }
    ApplicationClock& clock() { return clock_; }

protected:
    HRESULT SetUpFullScreenUnit(int adapterIndex, int monitorIndex);
    HRESULT SetUpWindowedUnit(int adapterIndex);
    void ShowErrorMessage(HRESULT code);
    // Says on stderr, once, what the error box or message box shows, and why when known.
    void ReportError(HRESULT code, WStringView text);
    void StoreChosenMode(int adapterIndex, int monitorIndex, const DisplayModeRecord& mode);
    void ReadBackBufferDesc();
    // The line RunMode prints when the mode's windows could not be made.
    std::string StartFailureText() const;

    SaverHost* host_;
    WString commandLine_;
    SaverMode mode_ = SaverMode_Config;
    std::uintptr_t parentWindow_ = 0;
    WString windowText_;        // the window id as the command line gives it
    bool badWindow_ = false;    // ... and it is no id
    std::string windowError_;   // why the mode's windows could not be made
    bool closing_ = false;      // CloseSaver ran: WM_QUIT is on its way
    HWND mainWindow_ = nullptr;
    void* instance_ = nullptr;

    bool errorPending_ = false;
    HRESULT errorCode_ = S_OK;
    WString errorText_;
    std::string errorCause_;
    bool errorReported_ = false;

    int monitorCount_ = 0;
    std::array<MonitorRecord, kMaxMonitors> monitors_;
    std::vector<std::unique_ptr<AdapterRecord>> adapters_;

    ComPtr<IDirect3D9> d3d_;
    // The active unit's device, borrowed from its RenderUnit (no reference of its own).
    IDirect3DDevice9* device_ = nullptr;
    HWND currentWindow_ = nullptr;
    D3DSURFACE_DESC backBufferDesc_{};

    int renderUnitCount_ = 0;
    std::array<RenderUnit, kMaxRenderUnits> renderUnits_;

    RECT mainClientRect_;
    RECT renderUnitsRect_;
    RECT currentArea_;
    bool windowed_ = false;

    bool win9x_ = false;
    SaverHost::VerifyPasswordFn verifyPassword_;
    bool passwordDialogRunning_ = false;
    int mouseMoves_ = 0;
    POINT lastMouse_{-1, -1};
    bool previewWaiting_ = false;

    // Options.
    bool oneScreenOnly_ = true;
    bool allowReference_ = false;
    bool useDepthBuffer_ = false;
    bool multithreaded_ = false;
    UINT minDepthBits_ = 16;
    UINT minStencilBits_ = 0;
    D3DSWAPEFFECT fullScreenSwapEffect_ = D3DSWAPEFFECT_DISCARD;
    D3DSWAPEFFECT windowedSwapEffect_ = D3DSWAPEFFECT_COPY;

    WString windowTitle_;
    std::string registryPath_;

    float fps_ = 0.0f;
    DWORD frames_ = 0;
    float lastStatsTime_ = 0.0f;
    const std::string* currentStats_ = nullptr;
    const std::string* currentDescription_ = nullptr;
    DWORD lastBoxStep_ = 0;
    ApplicationClock clock_;
    float appTime_ = 0.0f;
    float elapsedTime_ = 0.0f;
};
