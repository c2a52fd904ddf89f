// One frame of item timing for 100,000 items (and for 1,000, a large scene that stays
// in the cache): each item's timing block ticks its timeline (a third each continuous,
// random and manual) and the item's own speed clock advances with the local time. The
// baseline runs the same arithmetic on plain structs, without timelines or parameters.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/params/scaled_param.h"
#include "core/timing/smart_timing.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Item {
    KZI_SmartTiming timing;
    MediaSpeedParam speed{0.02f, 50};
};

void Setup(Item& item, int i) {
    item.timing.Set(i % 3);
    item.timing.timeMode.Assign(2);
    if (auto* manual = dynamic_cast<KZI_ManualTimeLine*>(item.timing.CurrentTimeline()))
        manual->intervals.insert(ManualInterval{1.0f, 6.0f, 2.0f, 5.0f});
}

void BM_TimelineAndParameterUpdate(benchmark::State& state) {
    const int kItems = static_cast<int>(state.range(0));
    std::unique_ptr<Item[]> items(new Item[kItems]);
    for (int i = 0; i < kItems; ++i) Setup(items[i], i);
    float t = 0.0f;
    for (auto _ : state) {
        t += kFrame;
        for (int i = 0; i < kItems; ++i) {
            Item& item = items[i];
            item.speed.Advance(item.timing.Tick(t));
        }
        benchmark::DoNotOptimize(items[kItems - 1].speed.Total());
    }
    state.counters["per_item"] =
        benchmark::Counter(kItems, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TimelineAndParameterUpdate)->Arg(100000)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same frame with the loop asking for the timeline of an item a few places ahead:
// at 100,000 items the timelines do not fit in the cache, and the tick waits on memory.
void BM_TimelineAndParameterUpdatePrefetched(benchmark::State& state) {
    const int kItems = static_cast<int>(state.range(0));
    constexpr int kAhead = 16;
    std::unique_ptr<Item[]> items(new Item[kItems]);
    for (int i = 0; i < kItems; ++i) Setup(items[i], i);
    float t = 0.0f;
    for (auto _ : state) {
        t += kFrame;
        for (int i = 0; i < kItems; ++i) {
            if (i + kAhead < kItems) items[i + kAhead].timing.PrefetchTimeline();
            Item& item = items[i];
            item.speed.Advance(item.timing.Tick(t));
        }
        benchmark::DoNotOptimize(items[kItems - 1].speed.Total());
    }
    state.counters["per_item"] =
        benchmark::Counter(kItems, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TimelineAndParameterUpdatePrefetched)->Arg(100000)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same steps on plain data: tick, random-style phase value, speed clock.
struct PlainItem {
    float lastTick = 0, local = 0;
    float clockLast = 0, clockTotal = 0, phaseEnd = 0.5f, rate = 2.0f, value = 0;
    int kind = 0;
    float speedLast = 0, speedTotal = 0, speedStep = 0, factor = 1.0f;
};

void BM_PlainStructBaseline(benchmark::State& state) {
    const int kItems = static_cast<int>(state.range(0));
    std::vector<PlainItem> items(kItems);
    for (int i = 0; i < kItems; ++i) items[i].kind = i % 3;
    float t = 0.0f;
    for (auto _ : state) {
        t += kFrame;
        for (PlainItem& p : items) {
            float dt = t - p.lastTick;
            p.lastTick = t;
            if (t < p.clockLast) p.clockLast = t;
            float step = t - p.clockLast;
            if (step > 0.2f) step = 0.2f;
            p.clockLast = t;
            p.clockTotal += step;
            if (p.kind != 0) {
                p.value = p.clockTotal > p.phaseEnd ? 1.0f : 1.0f - (p.phaseEnd - p.clockTotal) * p.rate;
                dt *= p.value;
            }
            p.local += dt;
            if (p.local < p.speedLast) p.speedLast = p.local;
            float s = p.local - p.speedLast;
            if (s > 0.2f) s = 0.2f;
            p.speedStep = s * p.factor;
            p.speedLast = p.local;
            p.speedTotal += p.speedStep;
        }
        benchmark::DoNotOptimize(items[kItems - 1].speedTotal);
    }
    state.counters["per_item"] =
        benchmark::Counter(kItems, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlainStructBaseline)->Arg(100000)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
