// The composition engine under its heaviest load: compositions that share one clock and harmonise with each
// other, each of up to 16 voices playing chords of 8 on 15-tick rhythms. One benchmark iteration is one audio
// block of all units (44100 Hz). Printed for each run: the mean, the 99th percentile and the worst block time
// next to the block's time budget, the cost per voice, and the heap allocations per block.
//
// BM_StressPiece runs four units at 1024 and 256 frames and eight units at 1024 frames for
// RAVELOX_STRESS_SECONDS of document time (default 120); BM_StressVoices runs 4 to 128 voices in all
// (16 a unit) at 1024 frames, to show how the cost grows with the voices.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "base/QvContext.h"
#include "base/QvRandom.h"
#include "bench/AllocationCounter.h"
#include "bench/BlockTimes.h"
#include "bench/StressPiece.h"
#include "composer/FxPOmbrile.h"
#include "composer/SharedClock.h"
#include "composer/VoiceComposedNote.h"
#include "composer/VoiceHarmony.h"
#include "midi/QssMomR.h"
#include "piece/OmbrileFile.h"

namespace {

constexpr int kRate = 44100;
constexpr int kVoicesPerUnit = 16;

void runStress(benchmark::State& state, int frames, int voices) {
    StressEngine engine(frames, voices, kVoicesPerUnit, true);
    // Warm-up: two bars fill the voices' histories and the shared pool to their steady size.
    const int warmBlocks = static_cast<int>(4.0 * kRate / frames);
    for (int i = 0; i < warmBlocks; ++i) engine.block();
    std::vector<double> micros;
    std::vector<double> cpuMicros;
    micros.reserve(static_cast<size_t>(state.max_iterations));
    cpuMicros.reserve(static_cast<size_t>(state.max_iterations));
    long allocations = 0;
    const uint64_t droppedBefore = composedNotesDropped();
    for (auto _ : state) {
        const long before = gAllocations.load(std::memory_order_relaxed);
        const double c0 = threadMicros();
        const auto t0 = std::chrono::steady_clock::now();
        engine.block();
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = threadMicros();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        cpuMicros.push_back(c1 - c0);
    }
    if (micros.empty()) return;
    const size_t blocks = micros.size();
    const BlockTimes t = summariseBlockTimes(state, std::move(micros));
    std::sort(cpuMicros.begin(), cpuMicros.end());
    const double cpuP99 = cpuMicros[std::min(cpuMicros.size() - 1, cpuMicros.size() * 99 / 100)];
    const double cpuWorst = cpuMicros.back();
    state.counters["cpu_worst_us"] = cpuWorst;
    const double budget = 1e6 * frames / kRate;
    const double perBlock = static_cast<double>(allocations) / static_cast<double>(blocks);
    state.counters["budget_us"] = budget;
    state.counters["us_per_voice"] = t.mean / voices;
    state.counters["allocs_per_block"] = perBlock;
    const double dropped = static_cast<double>(composedNotesDropped() - droppedBefore);
    state.counters["notes_dropped"] = dropped;
    std::printf(
        "stress piece, %d voices in %zu units: %zu blocks of %d frames: mean %.1f us (%.2f us a voice), p99 %.1f us, "
        "worst %.1f us (processor time: p99 %.1f us, worst %.1f us); budget %.1f us a block (worst %.1f %%, processor "
        "time %.1f %%); %.3f allocations a block, %.0f notes dropped\n",
        voices, engine.units.size(), blocks, frames, t.mean, t.mean / voices, t.p99, t.worst, cpuP99, cpuWorst, budget,
        100.0 * t.worst / budget, 100.0 * cpuWorst / budget, perBlock, dropped);
}

void BM_StressPiece(benchmark::State& state) {
    runStress(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
void BM_StressVoices(benchmark::State& state) {
    runStress(state, 1024, static_cast<int>(state.range(0)));
}

int64_t stressBlocks(int frames) {
    const char* text = std::getenv("RAVELOX_STRESS_SECONDS");
    const long seconds = text && std::atol(text) > 0 ? std::atol(text) : 120;
    return static_cast<int64_t>(seconds) * kRate / frames;
}

BENCHMARK(BM_StressPiece)->Args({1024, 64})->Iterations(stressBlocks(1024))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StressPiece)->Args({256, 64})->Iterations(stressBlocks(256))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StressPiece)->Args({1024, 128})->Iterations(stressBlocks(1024))->Unit(benchmark::kMicrosecond);
// Twenty seconds of document time at each count.
BENCHMARK(BM_StressVoices)
    ->Arg(4)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Arg(128)
    ->Iterations(20 * kRate / 1024)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
