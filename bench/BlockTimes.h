// Mean, 99th percentile and worst of a run of per-block times, as the audio benchmarks print them next to
// the block's time budget.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <vector>

struct BlockTimes {
    double mean = 0;
    double p99 = 0;
    double worst = 0;
};

// Also records the three as the benchmark's counters (mean_us, p99_us, worst_us). Zeros for no blocks.
inline BlockTimes summariseBlockTimes(benchmark::State& state, std::vector<double> micros) {
    BlockTimes t;
    if (micros.empty()) return t;
    std::sort(micros.begin(), micros.end());
    t.mean = std::accumulate(micros.begin(), micros.end(), 0.0) / static_cast<double>(micros.size());
    t.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    t.worst = micros.back();
    state.counters["mean_us"] = t.mean;
    state.counters["p99_us"] = t.p99;
    state.counters["worst_us"] = t.worst;
    return t;
}
