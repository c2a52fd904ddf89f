// The start of a particle stream along a path: the pre-roll that fills the path before
// the first frame. A dense stream crawling along a long path stops at the budget of
// particle steps; the baseline, in the same run, pre-rolls the same stream for the whole
// bounded crossing time, as an unbudgeted pre-roll would. A typical stream (20 a second
// across 400 pixels at 100 a second) shows what ordinary scenes pay.
#include <benchmark/benchmark.h>

#include "particles/path_systems.h"

namespace {

// The same stream, pre-rolled for its whole crossing time.
class UnbudgetedStream : public KZI_ParticlePath {
public:
    void Reset() override { KZI_ParticleSystemCtrl::Reset(); }
};

template <class Stream>
void Configure(Stream& s, bool dense) {
    s.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(100, 300, 0)), nullptr);
    s.path.AddPoint(DX_SmartPnt(D3DXVECTOR3(500, 300, 0)), nullptr);
    s.path.RebuildCurve();
    s.pathSpeed.Set(dense ? 20 : 100);      // dense: 20 s across
    s.emitter.rate.Set(dense ? 5000 : 100);   // 1,000 or 20 a second
}

template <class Stream>
void BM_StreamStart(benchmark::State& state) {
    const bool dense = state.range(0) != 0;
    size_t live = 0;
    for (auto _ : state) {
        Stream s;
        Configure(s, dense);
        s.Reset();
        live = s.particles.size();
        benchmark::DoNotOptimize(live);
    }
    state.counters["particles"] = double(live);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_StreamStart, KZI_ParticlePath)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_StreamStart, UnbudgetedStream)->Arg(1)->Unit(benchmark::kMillisecond);
