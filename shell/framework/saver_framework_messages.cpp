// The window procedure's part of the framework, and the input that ends the saver.
#include "shell/framework/saver_framework.h"

#include "shell/framework/error_text.h"

// Maps window messages to the end of the saver, painting and a few timers. Keys, mouse buttons,
// enough mouse movement, loss of activation and suspend lead to EndOnInput, which may first ask
// for a password and rebuilds the devices if it is refused. HandleMessage returns early for
// messages it answers itself and passes the others on to DefWindowProc.
void CSaverFramework::EndOnInput() {
    // Preview mode meets neither condition, so input there has no effect. An open password dialog
    // blocks a second entry in full screen.
    const bool ends = (mode_ == SaverMode_Full && !passwordDialogRunning_) || mode_ == SaverMode_Test;
    if (!ends) return;
    if (mode_ == SaverMode_Full && win9x_ && verifyPassword_) {
        // Full-screen devices would cover the dialog. The unit count stays, as the loop below
        // needs the slots to create the devices again.
        for (int u = 0; u < renderUnitCount_; ++u) ReleaseRenderUnit(u);
        for (auto& a : adapters_)
            if (a->deviceWindow) host_->ShowMaximized(a->deviceWindow);
        passwordDialogRunning_ = true;
        const bool accepted = verifyPassword_(mainWindow_);
        passwordDialogRunning_ = false;
        if (!accepted) {
            host_->HideCursor();
            // Movement made before or during the dialog must not count towards ending the saver
            // again.
            mouseMoves_ = 0;
            for (int u = 0; u < renderUnitCount_; ++u) {
                RenderUnit& unit = renderUnits_[u];
                D3DPRESENT_PARAMETERS pp = unit.presentParams;
                if (FAILED(d3d_->CreateDevice(UINT(unit.adapterIndex), unit.deviceType, pp.hDeviceWindow,
                                              unit.behavior, &pp, unit.device.ReleaseAndGetAddressOf()))) {
                    SetPendingError(ORV_E_CREATEDEVICEFAILED);
                    return;
                }
                // The same order as at start-up: device, activation, resources, readiness, with
                // each flag set after its step so that a later release matches a partial rebuild.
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
        // The devices are already released, so later loops over the units must find none.
        renderUnitCount_ = 0;
    }
    CloseSaver();
}

LRESULT CSaverFramework::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // The window manager's close, or an end signal. In full screen it ends the saver
        // as input does, while the windows (and with them the devices' contexts) are still
        // there; in the other modes the window goes and WM_DESTROY ends the saver.
        if (mode_ == SaverMode_Full) {
            CloseSaver();
            return 0;
        }
        break;
    case WM_DESTROY:
        if (mode_ == SaverMode_Preview || mode_ == SaverMode_Test) CloseSaver();
        break;
    case WM_PAINT: {
        PaintSurface* surface = host_->BeginPaint(window);
        if (surface) {
            if (errorPending_ || mode_ != SaverMode_Preview) {
                // Without an error the box is empty and the window is just filled black.
                PaintErrorBox(window, surface);
            } else {
                surface->FillRect(host_->GetClientRect(window), RGB(0, 0, 0));
            }
        }
        host_->EndPaint(window);
        return 0;
    }
    case WM_ACTIVATEAPP:
        // A nonzero wParam means the application is gaining activation; losing it counts as input.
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
            // Stops DefWindowProc from putting the class cursor back.
            return 1;
        }
        break;
    case WM_ERASEBKGND:
        // Claims the background is erased, since WM_PAINT fills the window and a separate erase
        // would flicker.
        return 1;
    case WM_SYSCOMMAND:
        if (mode_ == SaverMode_Full) {
            // Swallowed so that full screen is not left by task switching and no second saver is
            // started.
            if (wParam == SC_NEXTWINDOW || wParam == SC_PREVWINDOW || wParam == SC_CLOSE || wParam == SC_SCREENSAVE)
                return 0;
        }
        break;
    case WM_TIMER:
        previewWaiting_ = false;
        // Makes the 500 ms timer set under WM_USER fire once.
        host_->KillTimer(window, 1);
        break;
    case WM_MOUSEMOVE:
        if (mode_ != SaverMode_Test) {
            const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            // Windows also sends this message when the pointer has not moved, so only a changed
            // position is counted.
            if (x != lastMouse_.x || y != lastMouse_.y) {
                ++mouseMoves_;
                lastMouse_ = POINT{x, y};
            }
            if (mouseMoves_ > kMouseMovesToEnd) EndOnInput();
        }
        break;
    case WM_POWERBROADCAST:
        // With a password check installed, suspending leaves the saver running.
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
