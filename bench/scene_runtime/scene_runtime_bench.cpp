// Loading the demo scene against copying its bytes, and one frame's update and draw
// of a slide with 200 items against an empty frame, on the headless device.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "scene/document/doc_res_manager.h"
#include "scene/loader/scene_loader.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"
#include "scene/slides/slide_show.h"
#include "tests/scene/test_item.h"

namespace {

const std::vector<BYTE>& DemoScene() {
    static const std::vector<BYTE> bytes = [] {
        std::ifstream in(DEMO_SCENE_FILE, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// The headless device, made once and kept current.
IDirect3DDevice9* Device() {
    static ComPtr<IDirect3D9> d3d;
    static ComPtr<IDirect3DDevice9> device;
    if (!device) {
        d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = 640;
        params.BackBufferHeight = 360;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        if (d3d)
            d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                              device.ReleaseAndGetAddressOf());
    }
    SetCurrentDevice(device.Get());
    return device.Get();
}

void BM_CopySceneBytes(benchmark::State& state) {
    const auto& scene = DemoScene();
    std::vector<BYTE> copy(scene.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), scene.data(), scene.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(scene.size()));
}
BENCHMARK(BM_CopySceneBytes);

// Parsing and copying only: without a device no picture is decoded.
void BM_LoadDemoSceneWithoutDevice(benchmark::State& state) {
    SetCurrentDevice(nullptr);
    const auto& scene = DemoScene();
    for (auto _ : state) {
        std::unique_ptr<QS_DocResManager> document;
        std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(scene.data(), scene.size(), &document));
        benchmark::DoNotOptimize(show.get());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(scene.size()));
}
BENCHMARK(BM_LoadDemoSceneWithoutDevice);

// The whole load on the device: the three pictures decoded into textures.
void BM_LoadDemoSceneOnDevice(benchmark::State& state) {
    if (!Device()) {
        state.SkipWithError("no headless device");
        return;
    }
    const auto& scene = DemoScene();
    for (auto _ : state) {
        std::unique_ptr<QS_DocResManager> document;
        std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(scene.data(), scene.size(), &document));
        benchmark::DoNotOptimize(show.get());
    }
    SetCurrentDevice(nullptr);
}
BENCHMARK(BM_LoadDemoSceneOnDevice)->Unit(benchmark::kMillisecond);

// One slide of the demo's first picture with `items` quads; FrameMove and Render per
// iteration, finished on the device.
void Frames(benchmark::State& state, int items) {
    IDirect3DDevice9* device = Device();
    if (!device) {
        state.SkipWithError("no headless device");
        return;
    }
    RenderContext context;
    ScreenView view;
    context.screenView = &view;
    RenderContextSlot::Set(&context);
    OffscreenScreen::Set(640, 360, 1);
    {
        const auto& scene = DemoScene();
        std::unique_ptr<QS_DocResManager> document;
        std::unique_ptr<QS_SlideShow_Light> show(LoadSceneFromMemory(scene.data(), scene.size(), &document));
        show->slides.resize(1);
        QS_SlideContainer& slide = *show->slides[0];
        for (int i = 0; i < items; ++i) {
            auto* item = new TestQuadItem();
            item->x = float(i % 20) * 80.0f;
            item->y = float(i / 20) * 90.0f;
            item->size = 60.0f;
            item->depth.Assign(50 + unsigned(i % 100));
            slide.settingsA.emplace_back(item);
        }
        show->PrepareSlides();
        float t = 0.0f;
        std::vector<std::uint32_t> pixels;
        ComPtr<IDirect3DSurface9> target;
        device->GetRenderTarget(0, target.ReleaseAndGetAddressOf());
        for (auto _ : state) {
            t += 1.0f / 60.0f;
            show->FrameMove(t);
            show->Render(false);
            // Reading the frame back waits until the device has drawn it.
            UINT w = 0, h = 0;
            ReadSurfacePixels(target.Get(), &pixels, &w, &h);
        }
    }
    OffscreenScreen::Clear();
    RenderContextSlot::Set(nullptr);
}

void BM_EmptyFrame(benchmark::State& state) { Frames(state, 0); }
void BM_FrameWith200Items(benchmark::State& state) { Frames(state, 200); }
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWith200Items)->Unit(benchmark::kMicrosecond);

}  // namespace
