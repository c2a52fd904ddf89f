// The test suite runs every bench once, briefly, so that a bench that no longer
// starts or aborts is noticed (ORVESSA_BENCH_BRIEF is set then). Benches that fix
// their own iteration count or minimum time take it through these, so that the
// brief run makes a single iteration of each.
#pragma once

#include <cstdlib>

inline bool BriefBenchRun() { return std::getenv("ORVESSA_BENCH_BRIEF") != nullptr; }
inline int IterationsUnlessBrief(int iterations) { return BriefBenchRun() ? 1 : iterations; }
// Google Benchmark wants a positive time: the brief run's is less than any iteration takes.
inline double MinTimeUnlessBrief(double seconds) { return BriefBenchRun() ? 1e-9 : seconds; }
