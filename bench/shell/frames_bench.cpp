// The saver's frames on a headless device: from start to the first presented frame
// (the splash) and to the first frame of the demo scene, and the cost of one frame
// of each slide of the running demo scene at 1920 x 1080. The baselines are the same
// device presenting frames that only clear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "bench/support/brief_run.h"
#include "scene/loader/scene_loader.h"
#include "scene/slides/slide_show.h"
#include "shell/saver/scene_saver.h"
#include "tests/shell/saver/fake_host.h"

namespace {

class BenchSaver : public CSceneSaver {
public:
    using CSceneSaver::CSceneSaver;
    bool UseHeadlessDevice(UINT width, UINT height) {
        SetDirect3D(Direct3DCreate9(D3D_SDK_VERSION));
        adapters_.push_back(std::make_unique<AdapterRecord>());
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = width;
        pp.BackBufferHeight = height;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        ComPtr<IDirect3DDevice9> device;
        if (FAILED(direct3D()->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, kVertexProcessingHardware, &pp,
                                            device.ReleaseAndGetAddressOf())))
            return false;
        RenderUnit& unit = renderUnits_[renderUnitCount_++];
        unit.device = std::move(device);
        unit.presentParams = pp;
        unit.objectsCreated = unit.objectsRestored = true;
        SetMode(SaverMode_Test);
        clock().Command(kClockStart);
        return true;
    }
};

// Waits for the device's work so that a frame's time includes its drawing.
void Finish(CSaverFramework& saver) {
    ComPtr<IDirect3DSurface9> back;
    saver.renderUnit(0).device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, back.ReleaseAndGetAddressOf());
    std::vector<std::uint32_t> pixels;
    UINT w = 0, h = 0;
    ReadSurfacePixels(back.Get(), &pixels, &w, &h);
}

void Setup() { setenv("EGL_PLATFORM", "surfaceless", 0); }

// From the saver's construction (with its device) to the splash presented, then to the
// first presented frame of the scene (load, start, first slide drawn).
void BM_StartToSplashAndScene(benchmark::State& state) {
    Setup();
    double splash = 0, scene = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        FakeSaverHost host;
        BenchSaver saver(&host);
        if (!saver.UseHeadlessDevice(1920, 1080)) {
            state.SkipWithError("no headless device");
            return;
        }
        saver.RenderAllUnits();
        Finish(saver);
        const auto t1 = std::chrono::steady_clock::now();
        saver.RenderAllUnits();   // loads and starts the scene
        saver.RenderAllUnits();   // its first frame
        Finish(saver);
        const auto t2 = std::chrono::steady_clock::now();
        splash += std::chrono::duration<double, std::milli>(t1 - t0).count();
        scene += std::chrono::duration<double, std::milli>(t2 - t0).count();
        saver.ReleaseDevices();
    }
    state.counters["splash_ms"] = splash / double(state.iterations());
    state.counters["scene_ms"] = scene / double(state.iterations());
}
BENCHMARK(BM_StartToSplashAndScene)->Unit(benchmark::kMillisecond)->Iterations(IterationsUnlessBrief(5));

// Baseline: the same device made and one cleared frame presented.
void BM_StartToClearedFrame(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        FakeSaverHost host;
        BenchSaver saver(&host);
        if (!saver.UseHeadlessDevice(1920, 1080)) {
            state.SkipWithError("no headless device");
            return;
        }
        IDirect3DDevice9* d = saver.renderUnit(0).device.Get();
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        d->Present(nullptr, nullptr, nullptr, nullptr);
        Finish(saver);
        saver.ReleaseDevices();
    }
}
BENCHMARK(BM_StartToClearedFrame)->Unit(benchmark::kMillisecond)->Iterations(IterationsUnlessBrief(5));

// The slides of the built-in demo scene; the frame bench measures each.
constexpr int kDemoSlides = 4;

// One frame of the playing demo scene at 1920 x 1080 (frame move, drawing, present),
// with the slide given by the argument playing: the scene is loaded with its slides
// turned so that this one comes first.
void BM_DemoSceneFrame1080p(benchmark::State& state) {
    Setup();
    FakeSaverHost host;
    BenchSaver saver(&host);
    if (!saver.UseHeadlessDevice(1920, 1080)) {
        state.SkipWithError("no headless device");
        return;
    }
    const int slide = int(state.range(0));
    size_t slides = 0;
    saver.SetSceneLoader([&] {
        QS_SlideShow_Light* show = LoadSceneFromResource();
        slides = show->slides.size();
        if (size_t(slide) < slides) std::rotate(show->slides.begin(), show->slides.begin() + slide, show->slides.end());
        return show;
    });
    for (int i = 0; i < 3; ++i) saver.RenderAllUnits();
    if (slides != kDemoSlides) {
        // A demo with other slides needs the registration below changed, so that each is measured.
        state.SkipWithError("the demo scene's slides are not the ones this bench measures");
        saver.ReleaseDevices();
        return;
    }
    for (auto _ : state) {
        saver.RenderAllUnits();
        Finish(saver);
    }
    saver.ReleaseDevices();
}
// Process CPU time: the software rasteriser draws on threads of its own.
BENCHMARK(BM_DemoSceneFrame1080p)
    ->ArgName("slide")
    ->DenseRange(0, kDemoSlides - 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(MinTimeUnlessBrief(2.0))
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Baseline: a frame that only clears and presents, on the same kind of device.
void BM_ClearedFrame1080p(benchmark::State& state) {
    Setup();
    FakeSaverHost host;
    BenchSaver saver(&host);
    if (!saver.UseHeadlessDevice(1920, 1080)) {
        state.SkipWithError("no headless device");
        return;
    }
    IDirect3DDevice9* d = saver.renderUnit(0).device.Get();
    for (auto _ : state) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        d->Present(nullptr, nullptr, nullptr, nullptr);
        Finish(saver);
    }
    saver.ReleaseDevices();
}
BENCHMARK(BM_ClearedFrame1080p)->Unit(benchmark::kMillisecond)->MinTime(MinTimeUnlessBrief(2.0))->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
