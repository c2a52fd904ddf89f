// A 1920 x 1080 frame on a window of a virtual X display (an Xvfb of the bench's own): a clear,
// a full-screen textured quad and the present. A discarding device draws straight into the
// window; the baseline, a copying one, draws into its back buffer and copies it at present.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "bench/support/brief_run.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/xvfb.h"

namespace {

// Times a clear, a textured full-screen quad and a present on a real window, once per swap effect.
// The one benchmark function starts a virtual display, points SDL at it, and then creates the
// window, device and texture in that order. Only the three frame calls are inside the timed loop.
// Teardown runs the other way: the device goes before the window, and the window before SDL.
constexpr int kWidth = 1920, kHeight = 1080;

// The positions are already in screen pixels, so no transform applies to them.
struct Vertex {   // D3DFVF_XYZRHW | D3DFVF_TEX1
    float x, y, z, rhw, u, v;
};

void BM_WindowFrame1080p(benchmark::State& state) {
    // Static, so one server serves both arguments, while SDL and the window are set up afresh for
    // each run.
    static test_support::XvfbServer server({"-screen", "0", "1920x1080x24"});
    if (!server.ok()) return state.SkipWithError("no Xvfb");
    // SDL reads DISPLAY when its video part starts, so this has to come before SDL_Init.
    setenv("DISPLAY", server.display().c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return state.SkipWithError("no SDL video");
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
    if (!window) return state.SkipWithError("no window");
    {
        // The inner scope releases the texture and device before SDL_DestroyWindow takes away the
        // window they draw to.
        auto d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        // Argument 1 selects the discarding device, 0 the copying baseline.
        pp.SwapEffect = state.range(0) ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY;
        // Presents without waiting for a display refresh, which would otherwise hide the cost of
        // the frame.
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ComPtr<IDirect3DDevice9> dev;
        ComPtr<IDirect3DTexture9> texture;
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &pp, dev.ReleaseAndGetAddressOf())) ||
            FAILED(dev->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                      texture.ReleaseAndGetAddressOf(), nullptr))) {
            state.SkipWithError("no device");
        } else {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
                // Rows are stepped by Pitch, which may exceed 4096 bytes. Red grows with x and
                // green with y: texel (1020, 512) becomes 0xFFFF8040.
                auto* rows = static_cast<unsigned char*>(locked.pBits);
                for (int y = 0; y < 1024; ++y)
                    for (int x = 0; x < 1024; ++x)
                        reinterpret_cast<std::uint32_t*>(rows + y * locked.Pitch)[x] =
                            0xFF000000u | std::uint32_t(x / 4) << 16 | std::uint32_t(y / 4) << 8 | 0x40;
                texture->UnlockRect(0);
            }
            // Pixel centres lie on whole coordinates, so edges at -0.5 and 1919.5 cover pixels 0
            // to 1919 exactly.
            const float w = float(kWidth) - 0.5f, h = float(kHeight) - 0.5f;
            // A strip wound clockwise on screen, which the default culling mode keeps.
            const Vertex quad[4] = {{-0.5f, h, 0, 1, 0, 1}, {-0.5f, -0.5f, 0, 1, 0, 0}, {w, h, 0, 1, 1, 1},
                                    {w, -0.5f, 0, 1, 1, 0}};
            dev->SetRenderState(D3DRS_LIGHTING, FALSE);
            dev->SetRenderState(D3DRS_ZENABLE, FALSE);
            dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            dev->SetTexture(0, texture.Get());
            dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
            for (auto _ : state) {
                dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
                dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
                dev->Present(nullptr, nullptr, nullptr, nullptr);
            }
            // Drops the device's hold on the texture before both are released.
            dev->SetTexture(0, nullptr);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(BM_WindowFrame1080p)
    ->ArgName("straight")
    ->Arg(0)
    ->Arg(1)
    ->MinTime(MinTimeUnlessBrief(2.0))
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
