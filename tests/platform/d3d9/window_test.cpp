// The device on an SDL window (run under an X server): the back buffer reaches the window upright,
// and a resize loses the device until Reset.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>

#include "platform/d3d9/d3d9.h"

namespace {

TEST(WindowDevice, PresentShowsTheBackBufferUprightAndResizeLosesTheDevice) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("device", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        auto d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        EXPECT_GE(d3d->GetAdapterCount(), 1u);
        EXPECT_GT(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 0u);
        D3DPRESENT_PARAMETERS pp;   // size 0: the window's
        ComPtr<IDirect3DDevice9> dev;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &pp, dev.ReleaseAndGetAddressOf()), D3D_OK);
        EXPECT_EQ(pp.BackBufferWidth, 64u);
        EXPECT_EQ(pp.BackBufferHeight, 48u);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
        const D3DRECT top{0, 0, 64, 8};
        ASSERT_EQ(dev->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // The window's default framebuffer counts rows from the bottom. Mesa's swap copies, so the
        // back buffer still holds the presented picture.
        dev->MakeCurrent();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        unsigned char pixel[4];
        glReadPixels(10, 47, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 255);
        EXPECT_EQ(pixel[2], 0);
        glReadPixels(10, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 0);
        EXPECT_EQ(pixel[2], 255);

        SDL_SetWindowSize(window, 80, 60);
        SDL_PumpEvents();
        EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
        EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        D3DPRESENT_PARAMETERS again;
        ASSERT_EQ(dev->Reset(&again), D3D_OK);
        EXPECT_EQ(again.BackBufferWidth, 80u);
        EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
        EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

// A window's device presents no faster than the display refreshes, with the default interval
// and with interval one, although the virtual display's driver swaps at once.
TEST(WindowDevice, PresentsAreHeldToTheRefreshRate) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("device", 0, 0, 64, 48, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_DisplayMode mode{};
    SDL_GetCurrentDisplayMode(0, &mode);
    const double period = 1.0 / (mode.refresh_rate > 0 ? mode.refresh_rate : 60);
    {
        auto d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        for (UINT interval : {D3DPRESENT_INTERVAL_DEFAULT, D3DPRESENT_INTERVAL_ONE}) {
            D3DPRESENT_PARAMETERS pp{};
            pp.Windowed = TRUE;
            pp.PresentationInterval = interval;
            ComPtr<IDirect3DDevice9> dev;
            ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &pp, dev.ReleaseAndGetAddressOf()), D3D_OK);
            ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 12; ++i) ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_GE(seconds, 11.5 * period) << "interval " << interval;
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace
