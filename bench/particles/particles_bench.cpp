// One frame of 100,000 particles (and of 10,000, which stay in the cache) with a typical
// chain (life, motion, colour over life, one harmonic on the alpha): every particle
// steps and gets its quad, written into locked layers of 16,384 quads on the headless
// device. The baseline is a plain loop doing the same arithmetic over the same data in
// flat arrays, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "particles/particle_system_mech.h"
#include "particles/particle_system_ctrl.h"
#include "particles/routines.h"
#include "platform/win/crt_rand.h"
#include "scene/registry/current_device.h"
#include "scene/surfaces/surfaces.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

class BenchSystem : public KZI_ParticleSystemCtrl {
public:
    BenchSystem* Clone() const override { return new BenchSystem(*this); }
    ParticleList EmitParticles(float) override { return {}; }
    void Write(IOF_WriteContext&) override {}
    float PrerollSeconds() override { return 0.0f; }
};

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

// The appearance of both runs: colour over life between two colours, a harmonic on the
// alpha, a fade-in and fade-out of the size.
void Configure(ParticleAppearance& a) {
    a.color.colorMode.Load(1);
    a.oscillationA.mode.Load(1);
    a.sizeProfile.fadeInEnd.Set(20);
    a.sizeProfile.fadeOutStart.Set(80);
    a.baseSize.Load(16);
}

void BM_ParticleChain(benchmark::State& state) {
    const int kParticles = int(state.range(0));
    if (!TheDevice().device) {
        state.SkipWithError("no headless device");
        return;
    }
    auto* system = new BenchSystem();
    Configure(system->appearance);
    KZI_ParticleSystemMech mech(system);
    crt_srand(1);
    // Layers of at most one batch's reach, as a system with many particles keeps them.
    std::vector<ParticleList> layers((UINT(kParticles) + kMaxQuadsPerBatch - 1) / kMaxQuadsPerBatch);
    for (int i = 0; i < kParticles; ++i) {
        ParticleList& list = layers[size_t(i) / kMaxQuadsPerBatch];
        ParticleHandle p = SpawnParticle(list, {RandomFraction() * 640, RandomFraction() * 480, 0});
        p->AddRoutine(RoutineHandle(new IPR_Kinematic()), false);
        system->appearance.PrepareParticle(*p, RoutineHandle(new IPR_ConstantAge(1e6f)));
        p->velocity = {RandomFraction() * 20 - 10, RandomFraction() * 20 - 10, 0};
        p->constantAcceleration = {0, 9.8f, 0};
    }
    for (auto _ : state) {
        for (size_t l = 0; l < layers.size(); ++l) {
            StepParticles(layers[l], kDt);
            system->appearance.BuildQuads(layers[l], mech, 16, BYTE(l));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// The same work written out over flat arrays: no handles, no virtual calls, no lists.
void BM_PlainLoop(benchmark::State& state) {
    const int kParticles = int(state.range(0));
    if (!TheDevice().device) {
        state.SkipWithError("no headless device");
        return;
    }
    struct Flat {
        float px, py, vx, vy, ay, age, life, phase, f0;
    };
    crt_srand(1);
    std::vector<Flat> ps(kParticles);
    for (Flat& p : ps) {
        p = {RandomFraction() * 640, RandomFraction() * 480, RandomFraction() * 20 - 10, RandomFraction() * 20 - 10,
             9.8f, 0.0f, 1e6f, RandomFraction() * 6.2831853f, RandomFraction()};
    }
    QuadLayers layers;
    FrameSet frames;
    const UINT layerCount = (UINT(kParticles) + kMaxQuadsPerBatch - 1) / kMaxQuadsPerBatch;
    for (UINT l = 0; l < layerCount; ++l) layers.ResizeLayer(BYTE(l), kMaxQuadsPerBatch, frames, false, false);
    const COLORREF c0 = 0xFFFFFF, c1 = 0x000000;
    for (auto _ : state) {
        size_t i = 0;
        for (UINT l = 0; l < layerCount && i < ps.size(); ++l) {
            DX_V::PCT* v = layers.layers[l].LockVertices();
            for (UINT q = 0; q < kMaxQuadsPerBatch && i < ps.size(); ++q, ++i, v += 4) {
                Flat& p = ps[i];
                p.age += kDt;
                if (!(p.age <= p.life)) continue;
                p.px += p.vx * kDt;
                p.py += p.vy * kDt + p.ay * kDt * kDt * 0.5f;
                p.vy += p.ay * kDt;
                const float f = p.age / p.life;
                COLORREF c = 0;
                for (int s = 0; s < 24; s += 8) {
                    const float a = float((c0 >> s) & 0xFF), b = float((c1 >> s) & 0xFF);
                    c |= COLORREF(int(a + (b - a) * f) & 0xFF) << s;
                }
                const float alpha = std::cos(p.age * 5.0f + p.phase) * 0.5f + 0.5f;
                const float size = f < 0.2f ? f / 0.2f : (f > 0.8f ? (1 - f) / 0.2f : 1.0f);
                const float h = 8.0f * size;
                const float x[4] = {p.px - h, p.px - h, p.px + h, p.px + h};
                const float y[4] = {p.py + h, p.py - h, p.py + h, p.py - h};
                for (int k = 0; k < 4; ++k) {
                    v[k].x = x[k];
                    v[k].y = y[k];
                    v[k].z = 0;
                    v[k].u = v[k].u * 1.0f + 0.0f;
                    v[k].v = v[k].v * 1.0f + 0.0f;
                }
                SetQuadColor(v, c, 255.0f * alpha);
            }
            layers.layers[l].UnlockVertices();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

}  // namespace

BENCHMARK(BM_PlainLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParticleChain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
