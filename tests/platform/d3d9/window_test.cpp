// The device on an SDL window (run under an X server): the back buffer reaches the window upright,
// drawn straight into the window or copied there, and a resize loses the device until Reset.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <initializer_list>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace {

// On an SDL GL window SDL makes the context; on a plain X11 window the device makes it with GLX.
TEST(WindowDevice, PresentShowsTheBackBufferUprightAndResizeLosesTheDevice) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  for (const Uint32 glFlag : {Uint32(SDL_WINDOW_OPENGL), Uint32(0)}) {
    SCOPED_TRACE(glFlag ? "SDL's context" : "GLX context");
    if (!glFlag && SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) continue;   // GLX needs an X server
    SDL_Window* window = SDL_CreateWindow("device", 0, 0, 64, 48, glFlag | SDL_WINDOW_RESIZABLE);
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
  }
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

namespace {

struct WindowVertex {   // D3DFVF_XYZRHW | D3DFVF_DIFFUSE
    float x, y, z, rhw;
    D3DCOLOR color;
};

void DrawStrip(IDirect3DDevice9* d, std::initializer_list<WindowVertex> v, UINT triangles) {
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, triangles, v.begin(), sizeof(WindowVertex)), D3D_OK);
}

// Clears, a cleared rectangle, culling, a partial viewport, the scissor test and blending, and
// at the end, when asked, a depth-tested draw.
void DrawFrame(IDirect3DDevice9* d, bool depthTested) {
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    const D3DRECT rect{4, 4, 20, 12};
    ASSERT_EQ(d->Clear(1, &rect, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    DrawStrip(d, {{2, 40, 0, 1, 0xFF00FF00}, {2, 20, 0, 1, 0xFF00FF00}, {30, 40, 0, 1, 0xFF00FF00}}, 1);   // kept
    DrawStrip(d, {{40, 4, 0, 1, 0xFF0000FF}, {40, 30, 0, 1, 0xFF0000FF}, {60, 4, 0, 1, 0xFF0000FF}}, 1);   // culled
    DrawStrip(d, {{58, 4, 0, 1, 0xFF8080FF}, {62, 28, 0, 1, 0xFF8080FF}, {34, 28, 0, 1, 0xFF8080FF}}, 1);   // kept
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const D3DVIEWPORT9 part{32, 8, 24, 30, 0, 1};
    ASSERT_EQ(d->SetViewport(&part), D3D_OK);
    DrawStrip(d, {{0, 48, 0, 1, 0xFFFFFF00}, {0, 0, 0, 1, 0xFFFFFF00}, {64, 48, 0, 1, 0xFFFFFF00},
                  {64, 0, 0, 1, 0xFFFFFF00}}, 2);
    const D3DVIEWPORT9 whole{0, 0, 64, 48, 0, 1};
    ASSERT_EQ(d->SetViewport(&whole), D3D_OK);
    const RECT scissor{40, 30, 60, 45};
    d->SetScissorRect(&scissor);
    d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawStrip(d, {{0, 48, 0, 1, 0x80FF00FF}, {0, 0, 0, 1, 0x80FF00FF}, {64, 48, 0, 1, 0x80FF00FF},
                  {64, 0, 0, 1, 0x80FF00FF}}, 2);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    if (depthTested) {
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        DrawStrip(d, {{8, 46, 0.5f, 1, 0xFF00FFFF}, {8, 30, 0.5f, 1, 0xFF00FFFF}, {24, 46, 0.5f, 1, 0xFF00FFFF},
                      {24, 30, 0.5f, 1, 0xFF00FFFF}}, 2);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
    }
}

// The window's pixels after a present, rows from the top, as 0xRRGGBB.
std::vector<std::uint32_t> WindowPixels(IDirect3DDevice9* d, int w, int h) {
    d->MakeCurrent();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    std::vector<unsigned char> rgba(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<std::uint32_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgba[(size_t(h - 1 - y) * w + x) * 4];
            out[size_t(y) * w + x] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        }
    return out;
}

// Empty when the pictures agree; else the first differing pixel and how many differ.
std::string Differences(const std::vector<std::uint32_t>& got, const std::vector<std::uint32_t>& want, int w) {
    if (got.size() != want.size()) return "sizes differ";
    size_t count = 0, first = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && count++ == 0) first = i;
    if (count == 0) return {};
    char text[160];
    std::snprintf(text, sizeof text, "%zu pixels differ, first at (%zu, %zu): %06x, not %06x", count, first % w,
                  first / w, unsigned(got[first]), unsigned(want[first]));
    return text;
}

std::vector<std::uint32_t> BackBufferPixels(IDirect3DDevice9* d) {
    ComPtr<IDirect3DSurface9> back;
    EXPECT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf()), D3D_OK);
    std::vector<std::uint32_t> pixels;
    EXPECT_EQ(ReadSurfacePixels(back.Get(), &pixels, nullptr, nullptr), D3D_OK);
    for (auto& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

// A discarding device of the window's size draws straight into the window; a copying one draws
// into its back buffer texture and copies it at present. Both give the same pixels, in the window
// and when the back buffer is read, also when a depth-tested draw moves a frame off the window.
TEST(WindowDevice, DrawingStraightIntoTheWindowGivesTheBackBuffersPixels) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("device", 0, 0, 64, 48, SDL_WINDOW_OPENGL);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        auto d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        auto make = [&](D3DSWAPEFFECT swap) {
            D3DPRESENT_PARAMETERS pp{};
            pp.Windowed = TRUE;
            pp.SwapEffect = swap;
            pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
            pp.EnableAutoDepthStencil = TRUE;
            pp.AutoDepthStencilFormat = D3DFMT_D24S8;
            ComPtr<IDirect3DDevice9> dev;
            EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &pp, dev.ReleaseAndGetAddressOf()), D3D_OK);
            return dev;
        };
        std::vector<std::uint32_t> expected[2];
        {
            ComPtr<IDirect3DDevice9> copying = make(D3DSWAPEFFECT_COPY);
            ASSERT_TRUE(copying);
            for (int depth = 0; depth < 2; ++depth) {
                DrawFrame(copying.Get(), depth != 0);
                expected[depth] = BackBufferPixels(copying.Get());
                ASSERT_EQ(copying->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
                EXPECT_EQ(Differences(WindowPixels(copying.Get(), 64, 48), expected[depth], 64), "");
            }
            EXPECT_EQ(expected[0][size_t(8) * 64 + 10], 0xFF0000u);    // the cleared rectangle
            EXPECT_EQ(expected[0][size_t(35) * 64 + 6], 0x00FF00u);    // the kept triangle
            EXPECT_EQ(expected[0][size_t(6) * 64 + 42], 0x102030u);    // the culled one
            EXPECT_EQ(expected[0][size_t(20) * 64 + 40], 0xFFFF00u);   // inside the viewport
            EXPECT_EQ(expected[1][size_t(40) * 64 + 12], 0x00FFFFu);   // depth-tested
        }
        ComPtr<IDirect3DDevice9> discarding = make(D3DSWAPEFFECT_DISCARD);
        ASSERT_TRUE(discarding);
        DrawFrame(discarding.Get(), false);
        ASSERT_EQ(discarding->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(Differences(WindowPixels(discarding.Get(), 64, 48), expected[0], 64), "");
        DrawFrame(discarding.Get(), true);
        ASSERT_EQ(discarding->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(Differences(WindowPixels(discarding.Get(), 64, 48), expected[1], 64), "");
        // After frames off the window, it holds the back buffer again.
        for (int i = 0; i < 70; ++i) ASSERT_EQ(discarding->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        DrawFrame(discarding.Get(), false);
        EXPECT_EQ(Differences(BackBufferPixels(discarding.Get()), expected[0], 64), "");
        ASSERT_EQ(discarding->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(Differences(WindowPixels(discarding.Get(), 64, 48), expected[0], 64), "");
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace
