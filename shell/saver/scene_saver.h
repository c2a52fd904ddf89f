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
    void ShowBeforeDevice(HWND window, UINT width, UINT height) override;
    HRESULT StepFrame() override;
    HRESULT DrawFrame() override;
    HRESULT BeforeDeviceReset() override;
    HRESULT ReleaseDeviceResources() override;
    void OnMusicEvent(long eventCode) override;
    bool NextMusicEvent(long* eventCode) override;

    // The scene the players load; the scene in the program's resources unless a test
    // gives another.
    using SceneLoader = std::function<QS_SlideShow_Light*()>;
    void SetSceneLoader(SceneLoader loader) { loader_ = std::move(loader); }

    ScreenPlayer& player(int i) { return players_[i]; }
    ScreenPlayer* currentPlayer() { return current_; }

protected:
    // The sound around the scene: the device and the music after a device is ready
    // (again after every reset), a pause before a reset, the scene's music when it
    // starts, and the next track when one ends. Tests replace them.
    virtual void InitDirectSound();
    virtual void StopSound();
    virtual void StartSceneSound(ScreenPlayer& player);
    virtual void PlayNextTrack(ScreenPlayer& player, long eventCode);

    void DrawSplash();
    void StartScene();
    void StartSound();

    std::array<ScreenPlayer, kScreenPlayerCount> players_;
    ScreenPlayer* current_ = nullptr;
    SceneLoader loader_;
    bool musicGraphBuilt_ = false;
    bool soundStarted_ = false;
};

// Makes a record and device current for drawing: the device pointer, the off-screen
// size and multiple, the render context and the record's document.
void SetCurrentScreen(ScreenPlayer& record, IDirect3DDevice9* device);
