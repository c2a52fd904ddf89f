// One frame of a generator with 20,000 live particles (each with an age, a fade and a
// motion process): the particle step and the quads written into its layers, against a
// plain loop doing the same arithmetic over the same data in flat arrays.
#include <benchmark/benchmark.h>

#include <vector>

#include "generators/particle_generator.h"
#include "generators/particles_obj.h"
#include "platform/d3d9/d3d9.h"
#include "scene/registry/current_device.h"

namespace {

// Deliberately more than one layer holds: 16,384 quads fill the first and 3,616 go to the second,
// so both loops cross the layer boundary.
constexpr unsigned kParticles = 20000;
constexpr float kFrame = 1.0f / 60.0f;

// Creates a device and makes it the current one for the lifetime of this object. If creation
// fails, device stays null and the benchmarks skip.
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
    // The destructor body runs before the members are released, so the current device is cleared
    // while the device still exists.
    ~Device() { SetCurrentDevice(nullptr); }
};

// Steps its particles and writes one quad per particle, 16384 to a layer.
class FrameGenerator : public QS_TexParticleGenerator {
public:
    void Write(IOF_WriteContext& context) override { WriteBlock(context); }
    void DrawParticles(QS_ABRender&, QS_ParticlesObj&) override {}
    QS_ABObj_Constructor* Clone() const override { return new FrameGenerator(*this); }
    void AttachRenderObj(QS_ParticlesObj& obj) override { obj.SetLayerCount(2); }
    // The base class steps the particles first, and the count is read only afterwards, so the
    // layers are sized for what is left after the step. For 20,000 particles first is 16,384 and
    // layer 1 gets 3,616; with 16,384 or fewer, layer 1 is resized to zero.
    void UpdateParticles(float t, QS_ParticlesObj& obj) override {
        QS_TexParticleGenerator::UpdateParticles(t, obj);
        const unsigned n = unsigned(particles.size());
        const unsigned first = std::min(n, kMaxQuadsPerBatch);
        obj.ResizeLayer(0, first);
        obj.ResizeLayer(1, n - first);
        if (!obj.LockLayer(0) || !obj.LockLayer(1)) return;
        unsigned i = 0;
        for (const GeneratorParticle& p : particles) {
            const size_t layer = i < first ? 0 : 1;
            // The quad index restarts in the second layer: particle 16,384 becomes quad 0 of layer
            // 1.
            obj.WriteParticleQuad(layer, layer ? i - first : i, p, 8.0f, 1.0f, primaryColor);
            ++i;
        }
        obj.UnlockLayer(0);
        obj.UnlockLayer(1);
    }
};

// A grid of 200 per row, 5 units apart, using integer division for the row: particle 201 lands at
// (5, 5, 0).
D3DXVECTOR3 Spot(unsigned i) { return D3DXVECTOR3(float(i % 200) * 5.0f, float(i / 200) * 5.0f, 0.0f); }
// Depends only on the index, with x from -3 to 3 and y from -2 to 2, so both benchmarks move
// identical data.
D3DXVECTOR3 Velocity(unsigned i) { return D3DXVECTOR3(float(i % 7) - 3.0f, float(i % 5) - 2.0f, 0.0f); }

void FillGenerator(FrameGenerator& g) {
    g.particles.clear();
    for (unsigned i = 0; i < kParticles; ++i) {
        GeneratorParticle p(Spot(i));
        p.AddProcess(new PAgeConst(1e9f));
        // The start 0, end 1e6 and change -1 reappear as fromAge, the divisor and remaining in
        // BM_PlainLoopFrame; change them together.
        p.AddProcess(new PFade(Alpha, 0.0f, 1e6f, -1.0f));
        p.AddProcess(new PKinetic(Velocity(i), D3DXVECTOR3(0, 0, 0)));
        g.particles.push_back(std::move(p));
    }
}

void BM_GeneratorFrame(benchmark::State& state) {
    Device device;
    if (!device.device) {
        state.SkipWithError("no headless device");
        return;
    }
    auto* clone = new FrameGenerator();
    QS_ParticlesObj obj(clone);
    // Fills the generator after it was handed to obj, which relies on obj working with this very
    // object and not with a copy.
    FillGenerator(*clone);
    float t = 0.0f;
    for (auto _ : state) {
        // Update takes the running time, not a step, so t accumulates.
        t += kFrame;
        obj.Update(t);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_GeneratorFrame)->Unit(benchmark::kMicrosecond);

// The same work without particles, processes or the layer object: flat arrays and one
// loop writing straight into two locked buffers.
void BM_PlainLoopFrame(benchmark::State& state) {
    Device device;
    if (!device.device) {
        state.SkipWithError("no headless device");
        return;
    }
    std::vector<D3DXVECTOR3> position(kParticles), velocity(kParticles);
    std::vector<float> age(kParticles, 0.0f), alpha(kParticles, 1.0f), fromAge(kParticles, 0.0f),
        remaining(kParticles, -1.0f);
    for (unsigned i = 0; i < kParticles; ++i) {
        position[i] = Spot(i);
        velocity[i] = Velocity(i);
    }
    QS_IndexedMesh<DX_V::PCT> layers[2];
    layers[0].CreateQuadBuffers(kMaxQuadsPerBatch);
    layers[1].CreateQuadBuffers(kParticles - kMaxQuadsPerBatch);
    const ColorWithAlpha colour;
    float last = 0.0f, t = 0.0f;
    for (auto _ : state) {
        t += kFrame;
        // The cap mirrors a limit on long frames; steps of 1/60 stay well below it.
        const float dt = std::min(t - last, 0.2f);
        last = t;
        DX_V::PCT* out[2] = {layers[0].LockVertices(), layers[1].LockVertices()};
        if (!out[0] || !out[1]) {
            state.SkipWithError("no vertex buffer");
            return;
        }
        for (unsigned i = 0; i < kParticles; ++i) {
            age[i] += dt;
            // Takes the part of the remaining change that this step covers of the remaining time,
            // which gives a linear fade. With an end of 10 instead of 1e6, age 2 gives 2/10 of -1
            // = -0.2, leaving -0.8, and age 4 gives 2/8 of -0.8 = -0.2 again. fromAge must be
            // updated last, since the share needs its old value.
            const float share = (age[i] - fromAge[i]) / (1e6f - fromAge[i]) * remaining[i];
            alpha[i] += share;
            remaining[i] -= share;
            fromAge[i] = age[i];
            position[i] += velocity[i] * dt;
            GeneratorQuad q = QuadCentered(position[i], 8.0f, 8.0f);
            SetQuadColor(q, PackColor(colour, alpha[i]));
            // Four vertices per quad: particle 16,385 is written at vertex 4 of the second buffer.
            DX_V::PCT* v = i < kMaxQuadsPerBatch ? out[0] + 4 * i : out[1] + 4 * (i - kMaxQuadsPerBatch);
            std::copy(q.v, q.v + 4, v);
        }
        layers[0].UnlockVertices();
        layers[1].UnlockVertices();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainLoopFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
