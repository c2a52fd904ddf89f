// One frame of a growing line's ribbon over a path of `segments` spline segments (100
// quads each, up to 16,000), written into its locked layer on the headless device:
// the window located on the fine samples, a quad per sample crossed with the miter and
// the width and alpha profiles asked at every point. The baseline writes the same quads
// from the same samples in a plain loop (no cursor, no profile calls, no miter), in the
// same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "particles/lines/growing_lines.h"
#include "particles/particle_system_mech.h"
#include "scene/registry/current_device.h"

namespace {

struct Device {
    Device() {
        d3d = ComPtr<IDirect3D9>::Attach(Direct3DCreate9(D3D_SDK_VERSION));
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 640;
        pp.BackBufferHeight = 480;
        pp.BackBufferFormat = D3DFMT_A8R8G8B8;
        if (d3d)
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                              device.ReleaseAndGetAddressOf());
        SetCurrentDevice(device.Get());
    }
    ~Device() { SetCurrentDevice(nullptr); }
    ComPtr<IDirect3D9> d3d;
    ComPtr<IDirect3DDevice9> device;
};

Device& TheDevice() {
    static Device d;
    return d;
}

// A zig-zag path of the segments, its profiles fading both ends.
KZI_GrovingLine* MakeLine(int segments) {
    auto* line = new KZI_GrovingLine();
    for (int i = 0; i <= segments; ++i)
        line->path.AddPoint(DX_SmartPnt(D3DXVECTOR3(float(i) * 40.0f, i % 2 ? 300.0f : 100.0f, 0)), nullptr);
    line->width.width.Set(24);
    line->width.profile.fadeInEnd.Set(10);
    line->alphaProfile.fadeOutStart.Set(80);
    line->tailWidthProfile.fadeInEnd.Set(20);
    return line;
}

void BM_GrowingRibbon(benchmark::State& state) {
    if (!TheDevice().device) {
        state.SkipWithError("no headless device");
        return;
    }
    KZI_GrovingLine* line = MakeLine(int(state.range(0)));
    KZI_ParticleSystemMech mech(line);
    const float length = line->PathLength();
    for (auto _ : state) {
        line->grownLength = length;
        line->BuildRibbon(0.0f, length);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mech.layers.counts[0]));
}

// The same quads straight from the samples: edges across each sample's direction.
void BM_PlainRibbon(benchmark::State& state) {
    if (!TheDevice().device) {
        state.SkipWithError("no headless device");
        return;
    }
    KZI_GrovingLine* line = MakeLine(int(state.range(0)));
    KZI_ParticleSystemMech mech(line);
    const std::vector<PathSample>& s = line->samples;
    const UINT quads = UINT(s.size() - 1);
    mech.ReserveLayer(0, quads);
    for (auto _ : state) {
        DX_V::PCT* v = mech.LockLayer(0);
        if (!v) break;
        float along = 0.0f;
        for (UINT q = 0; q < quads; ++q, v += 4) {
            const PathSample& a = s[q];
            const PathSample& b = s[q + 1];
            const float h = 12.0f;
            const float ax = -a.direction.y * h, ay = a.direction.x * h;
            const float bx = -b.direction.y * h, by = b.direction.x * h;
            const float v0 = along / 24.0f, v1 = (along + a.length) / 24.0f;
            along += a.length;
            v[0] = {b.position.x + bx, b.position.y + by, 0, 0xFFFFFFFFu, 1, v1};
            v[1] = {a.position.x + ax, a.position.y + ay, 0, 0xFFFFFFFFu, 1, v0};
            v[2] = {b.position.x - bx, b.position.y - by, 0, 0xFFFFFFFFu, 0, v1};
            v[3] = {a.position.x - ax, a.position.y - ay, 0, 0xFFFFFFFFu, 0, v0};
        }
        mech.UnlockLayer(0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(quads));
}

}  // namespace

BENCHMARK(BM_PlainRibbon)->Arg(10)->Arg(160)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrowingRibbon)->Arg(10)->Arg(160)->Unit(benchmark::kMicrosecond);
