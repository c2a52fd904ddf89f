// One step of the water-ring surface at the default 128 x 96 and at the largest grid
// (170 x 384): four simulation passes, the lit and refracted vertices and their upload,
// against the four passes alone over the same data in a flat array.
#include <benchmark/benchmark.h>

#include <vector>

#include "backgrounds/ripple_grid.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win/crt_rand.h"
#include "scene/registry/current_device.h"

namespace {

struct Device {
    ComPtr<IDirect3D9> d3d;
    ComPtr<IDirect3DDevice9> device;
    Device() {
        d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        if (d3d)
            d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                              device.ReleaseAndGetAddressOf());
        SetCurrentDevice(device.Get());
    }
    ~Device() { SetCurrentDevice(nullptr); }
};

// density, width: 128 x 96 and 170 x 384.
void Sizes(benchmark::internal::Benchmark* b) { b->Args({100, 40})->Args({300, 30}); }

void BM_RippleStep(benchmark::State& state) {
    Device device;
    if (!device.device) {
        state.SkipWithError("no headless device");
        return;
    }
    RippleGrid grid;
    grid.Resize(float(state.range(0)) / 100.0f, float(state.range(1)), 30.0f, 1.0f);
    crt_srand(1);
    for (int i = 0; i < 20; ++i) grid.AddDrop();
    const float eye[3] = {0.0f, 120.0f, 0.0f};
    for (auto _ : state) {
        if (FAILED(grid.Step(eye))) {
            state.SkipWithError("the vertex buffer could not be written");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * grid.VertexCount());
}
BENCHMARK(BM_RippleStep)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// The baseline: the four passes of the same stencil over a flat array, no vertices.
void BM_FlatPasses(benchmark::State& state) {
    RippleGrid sizes;
    sizes.Resize(float(state.range(0)) / 100.0f, float(state.range(1)), 30.0f, 1.0f);
    const unsigned C = sizes.Columns(), R = sizes.Rows();
    std::vector<float> h(size_t(C) * R, 0.0f), v(size_t(C) * R, 0.0f);
    for (size_t i = 0; i < v.size(); i += 97) v[i] = -0.1f;
    for (auto _ : state) {
        for (int pass = 0; pass < 4; ++pass) {
            float sum = 0.0f;
            for (unsigned r = 1; r + 1 < R; ++r)
                for (unsigned c = 1; c + 1 < C; ++c) {
                    const size_t i = size_t(r) * C + c;
                    const float avg = (h[i - C - 1] + h[i - C + 1] + h[i + C - 1] + h[i + C + 1]) / 12.0f +
                                      (h[i - C] + h[i + C] + h[i - 1] + h[i + 1]) / 6.0f;
                    v[i] = (avg - h[i]) * 0.25f + 0.99f * v[i];
                    sum += h[i] + v[i];
                }
            const float mean = sum / float(C * R);
            for (size_t i = 0; i < h.size(); ++i) h[i] += v[i] - mean;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * C * R);
}
BENCHMARK(BM_FlatPasses)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
