// The screensaver that plays the scene the program carries: one ScreenPlayer per
// render unit, the loading splash on the first frame, the scene loaded on the second,
// then the slide show.
#pragma once

#include <array>
#include <functional>

#include "shell/framework/saver_framework.h"
#include "shell/saver/screen_player.h"

constexpr const char* kSettingsKeyPath = "Software\\Ferrowyn\\Velloquin\\Screensaver\\";

class CSceneSaver : public CSaverFramework {
public:
    explicit CSceneSaver(SaverHost* host);
    ~CSceneSaver() override;

    void ShowConfigDialog() override;
    void LoadSettings() override;
    int HandleSoundDialog(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    void SelectRenderUnit(int unit) override;
    HRESULT AcceptDeviceCaps(const D3DCAPS9& caps, DWORD behavior, D3DFORMAT format) override;
    HRESULT AfterDeviceReady() override;
    HRESULT DrawFrame() override;
    HRESULT BeforeDeviceReset() override;
    HRESULT ReleaseDeviceResources() override;
    void OnMusicEvent(long eventCode) override;

    // The scene the players load; the scene in the program's resources unless a test
    // gives another.
    using SceneLoader = std::function<QS_SlideShow_Light*()>;
    void SetSceneLoader(SceneLoader loader) { loader_ = std::move(loader); }

    ScreenPlayer& player(int i) { return players_[i]; }
    ScreenPlayer* currentPlayer() { return current_; }

protected:
    // Seams of the sound and settings work: the sound device after a device is ready,
    // stopping sound and music before a reset, and the scene's music when it starts.
    virtual void InitDirectSound() {}
    virtual void StopSound() {}
    virtual void StartSceneSound(ScreenPlayer&) {}
    virtual void PlayNextTrack(ScreenPlayer&, long) {}

    void DrawSplash();
    void StartScene();

    std::array<ScreenPlayer, kScreenPlayerCount> players_;
    ScreenPlayer* current_ = nullptr;
    SceneLoader loader_;
    bool soundCreated_ = false;
};

// Makes a record and device current for drawing: the device pointer, the off-screen
// size and multiple, the render context and the record's document.
void SetCurrentScreen(ScreenPlayer& record, IDirect3DDevice9* device);
