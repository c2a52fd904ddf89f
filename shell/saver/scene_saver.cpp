#include "shell/saver/scene_saver.h"

#include <cmath>
#include <cstring>

#include "platform/d3dx/image_decode.h"
#include "platform/resources/resources.h"
#include "scene/document/doc_res_manager.h"
#include "scene/light/light_2d.h"
#include "scene/loader/scene_loader.h"
#include "scene/registry/current_device.h"
#include "scene/render/screen_quads.h"
#include "scene/resources/loaders.h"
#include "scene/slides/slide_show.h"
#include "shell/settings/saver_settings.h"
#include "shell/settings/screen_settings.h"
#include "shell/sound/sound_system.h"

namespace {

constexpr int kOffscreenMultiple = 3;

}  // namespace

void SetCurrentScreen(ScreenPlayer& record, IDirect3DDevice9* device) {
    SetCurrentDevice(device);
    D3DSURFACE_DESC desc{};
    if (device) {
        ComPtr<IDirect3DSurface9> back;
        if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf())) && back)
            back->GetDesc(&desc);
    }
    OffscreenScreen::Set(desc.Width, desc.Height, kOffscreenMultiple);
    RenderContextSlot::Set(&record.renderContext);
    if (record.document) DocResManagerSlot::Set(record.document.get());
}

CSceneSaver::CSceneSaver(SaverHost* host) : CSaverFramework(host) {
    registryPath_ = kSettingsKeyPath;
    WCHAR title[256] = {};
    if (LoadString(nullptr, 1000, title, 256) > 0) windowTitle_ = title;
    useDepthBuffer_ = true;
    loader_ = [] { return LoadSceneFromResource(); };
}

CSceneSaver::~CSceneSaver() {
    // Each unit's scene goes with its device current, before the framework lets the
    // devices go (a no-op when the saver has closed already).
    ReleaseDevices();
    if (current_) {
        SetCurrentDevice(nullptr);
        OffscreenScreen::Clear();
    }
}

void CSceneSaver::ShowConfigDialog() { ShowSettingsDialog(parentWindow_, *this); }

void CSceneSaver::LoadSettings() { LoadScreenSettings(*this); }

void CSceneSaver::SelectRenderUnit(int unit) {
    current_ = &players_[unit];
    SetCurrentScreen(*current_, currentDevice());
}

HRESULT CSceneSaver::AcceptDeviceCaps(const D3DCAPS9& caps, DWORD, D3DFORMAT format) {
    if (!(caps.TextureOpCaps & D3DTEXOPCAPS_BUMPENVMAP)) return E_FAIL;
    if (FAILED(direct3D()->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, format, 0, D3DRTYPE_TEXTURE,
                                             D3DFMT_V8U8)))
        return E_FAIL;
    return S_OK;
}

HRESULT CSceneSaver::AfterDeviceReady() {
    // After a reset the device is back at its default states: the scene sets its own
    // again at once instead of drawing black until the next slide.
    if (current_ && current_->sceneRoot) current_->sceneRoot->RestoreDeviceObjects();
    // The sound device first starts with the scene, once the splash is on the screen;
    // after a reset it resumes at once.
    if (soundStarted_) StartSound();
    return S_OK;
}

void CSceneSaver::StartSound() {
    soundStarted_ = true;
    try {
        InitDirectSound();
    } catch (const std::exception& e) {
        SetPendingError(ORV_E_MEDIANOTFOUND, std::string("the sound could not start: ") + e.what());
    } catch (...) {
        SetPendingError(ORV_E_MEDIANOTFOUND, "the sound could not start");
    }
}

HRESULT CSceneSaver::StepFrame() {
    // The music and MP3 items are fed from the frame loop: no threads of our own.
    UpdateAudio();
    return S_OK;
}

void CSceneSaver::InitDirectSound() {
    // Full screen and test mode have background music; its track ends come back to
    // the main window as the music message.
    if (!musicGraphBuilt_ && (mode() == SaverMode_Full || mode() == SaverMode_Test)) {
        musicGraphBuilt_ = true;
        SaverHost* host = host_;
        SetMediaEventPoster([host](HWND window, UINT message, WPARAM w, LPARAM l) {
            host->PostMessage(window, message, w, l);
        });
        BuildMusicGraph(mainWindow());
    }
    // The first call creates the sound device; later ones resume after a reset.
    SoundAfterDeviceReady(mainWindow());
}

void CSceneSaver::StopSound() { SoundBeforeDeviceReset(); }

void CSceneSaver::StartSceneSound(ScreenPlayer& player) {
    ::StartSceneSound(player.sceneRoot.get(), player.playlistCursor);
}

void CSceneSaver::PlayNextTrack(ScreenPlayer& player, long eventCode) {
    ::PlayNextTrack(player.sceneRoot.get(), player.playlistCursor, eventCode);
}

bool CSceneSaver::NextMusicEvent(long* eventCode) {
    const long code = ::NextMusicEvent();
    if (code == -1) return false;
    *eventCode = code;
    return true;
}

HRESULT CSceneSaver::BeforeDeviceReset() {
    StopSound();
    if (current_ && current_->sceneRoot) current_->sceneRoot->InvalidateDeviceObjects();
    return S_OK;
}

HRESULT CSceneSaver::ReleaseDeviceResources() {
    // At shut-down, with the unit's device still current: the scene goes with its device.
    if (current_) current_->DestroyScene();
    return S_OK;
}

void CSceneSaver::OnMusicEvent(long eventCode) {
    if (current_) PlayNextTrack(*current_, eventCode);
}

HRESULT CSceneSaver::DrawFrame() {
    if (!current_) return S_OK;
    ScreenPlayer& p = *current_;
    if (p.sceneStarted) {
        if (!p.sceneRoot) return S_OK;
        IDirect3DDevice9* device = currentDevice();
        try {
            p.sceneRoot->FrameMove(clock().Command(kClockAppTime));
            if (SUCCEEDED(device->BeginScene())) p.sceneRoot->Render(false);
        } catch (const std::exception& e) {
            // Scene data that fails while playing ends in the media error, not a crash
            // of the frame loop (which no window procedure guards).
            SetPendingError(ORV_E_MEDIANOTFOUND, std::string("the scene failed while playing: ") + e.what());
        } catch (...) {
            SetPendingError(ORV_E_MEDIANOTFOUND, "the scene failed while playing");
        }
        device->EndScene();
    } else if (p.splashShown) {
        if (!soundStarted_) {
            StartSound();
            if (errorPending()) return S_OK;   // the error box, as when the sound failed with the device
        }
        StartScene();
    } else {
        DrawSplash();
    }
    return S_OK;
}

// A new device's first draw and present wait for the GL driver to start and compile its
// shaders: the same picture on the same square, stretched by the CPU and put by the X
// server, is on the screen long before. The device's splash then takes its place.
void CSceneSaver::ShowBeforeDevice(HWND window, UINT width, UINT height) {
    DWORD size = 0;
    const BYTE* bytes = FindResourceBytes(nullptr, kSplashPictureId, "DDS", &size);
    DecodedPicture picture;
    if (!bytes || !window || width == 0 || height == 0 || !DecodePicture(bytes, size, &picture) ||
        picture.info.kind == PictureFileKind::Dds || picture.levels.empty() || picture.levels[0].empty())
        return;
    const SplashSquare square = SplashSquareOn(int(width), int(height));
    const RECT rect{LONG(std::lround(square.left)), LONG(std::lround(square.top)),
                    LONG(std::lround(square.left + square.side)), LONG(std::lround(square.top + square.side))};
    const ImageBuffer& level = picture.levels[0];
    host_->ShowPicture(window, rect, level.pixels.data(), int(level.width), int(level.height));
}

void CSceneSaver::DrawSplash() {
    ScreenPlayer& p = *current_;
    IDirect3DDevice9* device = currentDevice();
    p.splash.SetupSplash();
    p.splash.SetAlpha(1.0f);
    if (FAILED(device->BeginScene())) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetTexture(0, p.splash.texture.Get());
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->SetStreamSource(0, p.splash.vertexBuffer.Get(), 0, 28);
    // The quad lies at depth 0, which passes the default depth test wherever it is drawn:
    // without the test the same pixels go straight into the window, and the first frame
    // needs neither a copy of the window nor the blit that presents it.
    DWORD zEnable = D3DZB_TRUE;
    device->GetRenderState(D3DRS_ZENABLE, &zEnable);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    device->SetRenderState(D3DRS_ZENABLE, zEnable);
    device->EndScene();
    p.splashShown = true;
}

void CSceneSaver::StartScene() {
    ScreenPlayer& p = *current_;
    p.sceneStarted = true;
    // The window's own splash goes with the device's.
    host_->ForgetPicture(currentWindow());
    // The splash is never drawn again: its picture need not stay beside the scene's.
    p.splash.texture = nullptr;
    p.splash.vertexBuffer = nullptr;
    try {
        p.sceneRoot.reset(loader_());
    } catch (const HResultError& e) {
        SetPendingError(e.code(), std::string("the scene could not be read: ") + e.what());
        return;
    } catch (const std::exception& e) {
        SetPendingError(ORV_E_MEDIANOTFOUND, std::string("the scene could not be read: ") + e.what());
        return;
    } catch (...) {
        SetPendingError(ORV_E_MEDIANOTFOUND, "the scene could not be read");
        return;
    }
    if (!p.sceneRoot) {
        SetPendingError(ORV_E_MEDIANOTFOUND, "the scene data holds no slide show");
        return;
    }
    // The loader leaves the scene's new document current and hands it over.
    p.document.reset(GetCurrentDocument());
    try {
        p.sceneRoot->PrepareSlides();
    } catch (const std::exception& e) {
        // Damaged data met while the slides make their run-time objects.
        p.DestroyScene();
        SetPendingError(ORV_E_MEDIANOTFOUND, std::string("the scene's slides could not be prepared: ") + e.what());
        return;
    } catch (...) {
        p.DestroyScene();
        SetPendingError(ORV_E_MEDIANOTFOUND, "the scene's slides could not be prepared");
        return;
    }
    const int position = PicturePosition();
    for (auto& slide : p.sceneRoot->slides)
        if (slide) slide->SetPicturePosition(position);
    p.playlistCursor = 0;
    StartSceneSound(p);
}
