// The frames of one player on a headless device: the splash, the scene's start, then
// the slide show, a failed load, and a device loss in the middle of playing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/win/result.h"
#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_loader.h"
#include "scene/slides/slide_show.h"
#include "shell/framework/error_text.h"
#include "shell/saver/scene_saver.h"
#include "tests/shell/saver/fake_host.h"

namespace {

HWND const kWindow = reinterpret_cast<HWND>(std::uintptr_t(0x51));

class TestSaver : public CSceneSaver {
public:
    using CSceneSaver::CSceneSaver;
    // One windowed unit on a headless device of the given size.
    bool UseHeadlessDevice(UINT width, UINT height) {
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        SetDirect3D(d3d);
        adapters_.push_back(std::make_unique<AdapterRecord>());
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.Windowed = TRUE;
        // As the framework does before a unit's device.
        ShowBeforeDevice(kWindow, width, height);
        ComPtr<IDirect3DDevice9> device;
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, kVertexProcessingHardware, &pp,
                                     device.ReleaseAndGetAddressOf())))
            return false;
        RenderUnit& unit = renderUnits_[renderUnitCount_++];
        unit.device = std::move(device);
        unit.presentParams = pp;
        mainWindow_ = kWindow;
        ActivateRenderUnit(0);
        CreateDeviceResources();
        unit.objectsCreated = true;
        AfterDeviceReady();
        unit.objectsRestored = true;
        return true;
    }
    int soundStarts = 0;
    bool soundFails = false;
    void InitDirectSound() override {
        ++soundStarts;
        if (soundFails) throw std::runtime_error("no sound device");
        CSceneSaver::InitDirectSound();
    }
    int beforeReset = 0;
    HRESULT BeforeDeviceReset() override {
        ++beforeReset;
        return CSceneSaver::BeforeDeviceReset();
    }
};

class ScreenPlayerFrames : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("EGL_PLATFORM", "surfaceless", 0);
        saver.SetMode(SaverMode_Test);
        ASSERT_TRUE(saver.UseHeadlessDevice(640, 480));
        saver.clock().Command(kClockStart);
    }
    void TearDown() override { saver.ReleaseDevices(); }

    // The back buffer's pixel, as ARGB.
    std::uint32_t Pixel(int x, int y) {
        ComPtr<IDirect3DSurface9> back;
        saver.renderUnit(0).device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf());
        std::vector<std::uint32_t> argb;
        UINT w = 0, h = 0;
        ReadSurfacePixels(back.Get(), &argb, &w, &h);
        return argb[size_t(y) * w + size_t(x)] & 0xFFFFFF;
    }
    static int Brightness(std::uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); }

    FakeSaverHost host;
    TestSaver saver{&host};
};

TEST_F(ScreenPlayerFrames, SplashThenStartThenTheFirstSlide) {
    int loads = 0;
    saver.SetSceneLoader([&] {
        ++loads;
        return LoadSceneFromResource();
    });
    ScreenPlayer& p = saver.player(0);

    // Before its device the window showed the loading picture on the device's square, once.
    ASSERT_EQ(host.shownPictures.size(), 1u);
    const FakeSaverHost::ShownPicture& shown = host.shownPictures[0];
    EXPECT_EQ(shown.window, kWindow);
    EXPECT_EQ(shown.rect, (RECT{160, 80, 480, 400}));
    EXPECT_GT(shown.width, 0);
    EXPECT_EQ(shown.width, shown.height);
    EXPECT_GT(Brightness(shown.centre & 0xFFFFFF), 60);
    // The sound device waits until the splash is on the screen.
    EXPECT_EQ(saver.soundStarts, 0);
    saver.RenderAllUnits();
    EXPECT_TRUE(host.forgottenPictures.empty());
    EXPECT_TRUE(p.splashShown);
    EXPECT_FALSE(p.sceneStarted);
    EXPECT_EQ(saver.soundStarts, 0);
    // The loading picture: a centred square of 320 px (two thirds of 480) on black.
    EXPECT_EQ(Pixel(5, 5), 0u);
    EXPECT_EQ(Pixel(150, 240), 0u);   // left of the square (160..480)
    EXPECT_GT(Brightness(Pixel(320, 240)), 60);
    EXPECT_EQ(loads, 0);

    saver.RenderAllUnits();
    EXPECT_TRUE(p.sceneStarted);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(saver.soundStarts, 1);
    ASSERT_NE(p.sceneRoot, nullptr);
    EXPECT_NE(p.document, nullptr);
    EXPECT_FALSE(saver.errorPending());

    saver.RenderAllUnits();
    saver.RenderAllUnits();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(host.shownPictures.size(), 1u);
    // The scene's start lets the window's own splash go.
    EXPECT_EQ(host.forgottenPictures, std::vector<HWND>{kWindow});
    // The demo scene's first picture fills the screen: no black corner is left.
    EXPECT_GT(Brightness(Pixel(5, 5)), 30);
    EXPECT_GT(Brightness(Pixel(150, 240)), 30);
}

TEST_F(ScreenPlayerFrames, ADamagedSceneBecomesThePendingMediaError) {
    saver.SetSceneLoader([]() -> QS_SlideShow_Light* {
        static const BYTE junk[] = {0xFF, 0xFE, 0xFF, 0x40, 'Z', 0};
        std::unique_ptr<QS_DocResManager> doc;
        return LoadSceneFromMemory(junk, sizeof(junk), &doc);
    });
    saver.RenderAllUnits();
    saver.RenderAllUnits();
    EXPECT_TRUE(saver.errorPending());
    EXPECT_EQ(saver.errorCode(), ORV_E_MEDIANOTFOUND);
    EXPECT_EQ(saver.player(0).sceneRoot, nullptr);
    // Later frames draw nothing more and do not load again.
    saver.RenderAllUnits();
    EXPECT_TRUE(saver.player(0).sceneStarted);
}

TEST_F(ScreenPlayerFrames, ASoundDeviceThatFailsAfterTheSplashIsTheMediaErrorAndNoSceneLoads) {
    int loads = 0;
    saver.SetSceneLoader([&] {
        ++loads;
        return LoadSceneFromResource();
    });
    saver.soundFails = true;
    saver.RenderAllUnits();
    EXPECT_TRUE(saver.player(0).splashShown);
    EXPECT_FALSE(saver.errorPending());
    saver.RenderAllUnits();
    EXPECT_TRUE(saver.errorPending());
    EXPECT_EQ(saver.errorCode(), ORV_E_MEDIANOTFOUND);
    EXPECT_EQ(loads, 0);
}

TEST_F(ScreenPlayerFrames, ALostDeviceIsResetAndTheSceneGoesOn) {
    for (int i = 0; i < 4; ++i) saver.RenderAllUnits();
    ASSERT_NE(saver.player(0).sceneRoot, nullptr);
    const int before = Brightness(Pixel(320, 240));
    ASSERT_GT(before, 30);

    // Lost as a resized window is: the reset brings a larger back buffer.
    saver.renderUnit(0).presentParams.BackBufferWidth = 800;
    saver.renderUnit(0).presentParams.BackBufferHeight = 600;
    saver.renderUnit(0).device->SimulateDeviceLoss();
    saver.RenderAllUnits();   // lost: nothing drawn
    saver.RenderAllUnits();   // not reset: reset, then drawn
    EXPECT_EQ(saver.beforeReset, 1);
    EXPECT_EQ(saver.soundStarts, 2);   // resumed with the reset device
    EXPECT_FALSE(saver.errorPending()) << std::hex << saver.errorCode();
    EXPECT_TRUE(saver.renderUnit(0).objectsRestored);
    EXPECT_EQ(saver.renderUnit(0).device->TestCooperativeLevel(), D3D_OK);
    saver.RenderAllUnits();
    // The same picture as before the loss (the camera moves it only slowly), not the
    // black of a device left at its default states.
    EXPECT_NEAR(Brightness(Pixel(400, 300)), before, 60);
    EXPECT_GT(Brightness(Pixel(790, 590)), 30);   // the whole new back buffer
}

}  // namespace

// The unit's device and the device object are released once each at shut-down, after
// the scene that used them: a reference kept by the test is the only one left.
TEST_F(ScreenPlayerFrames, ReleasingTheDevicesLetsGoOfTheSceneAndEveryReference) {
    for (int i = 0; i < 3; ++i) saver.RenderAllUnits();
    ASSERT_NE(saver.player(0).sceneRoot, nullptr);
    ComPtr<IDirect3DDevice9> device = saver.renderUnit(0).device;
    ComPtr<IDirect3D9> d3d = saver.direct3D();
    saver.ReleaseDevices();
    EXPECT_EQ(saver.player(0).sceneRoot, nullptr);
    EXPECT_EQ(saver.player(0).document, nullptr);
    EXPECT_EQ(saver.direct3D(), nullptr);
    EXPECT_EQ(saver.currentDevice(), nullptr);
    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
    device = nullptr;   // a device keeps the object that made it
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
}
