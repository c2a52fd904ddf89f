// The explosion's reseed, once a second of item time, after the item has run for n
// seconds: its cost must not grow with n. The baseline draws one pair of the runtime
// generator, which is the least a reseed can cost.
#include <benchmark/benchmark.h>

#include "platform/win/crt_rand.h"
#include "sprites/explosion.h"

namespace {

void BM_DrawOnePair(benchmark::State& state) {
    crt_srand(7);
    for (auto _ : state) {
        const int x = crt_rand();
        benchmark::DoNotOptimize(x + crt_rand());
    }
}
BENCHMARK(BM_DrawOnePair);

void BM_ExplosionReseedAfterSeconds(benchmark::State& state) {
    QS_ExplosionConstructor e;
    e.Seed.Load(7);
    for (int64_t i = 0; i < state.range(0); ++i) e.Reseed();
    for (auto _ : state) {
        e.Reseed();
        benchmark::DoNotOptimize(e.NextNoiseOffset.x);
    }
}
// One second, an hour and a day of a continuous timeline.
BENCHMARK(BM_ExplosionReseedAfterSeconds)->Arg(1)->Arg(3600)->Arg(86400);

}  // namespace
