// Cost of the time-based effects on 1024-frame stereo blocks at 44100 Hz (nanoseconds per frame, heap
// allocations per block in steady state, which must be 0), and the real-time factor of fitting a 10 s stereo
// loop to another length and key offline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fx/FxRegistry.h"
#include "fx/FxTimeStretch.h"
#include "sound/QssFxP.h"

#include "bench/UnitBlocks.h"

namespace {

constexpr int kFrames = 1024;
constexpr int kRate = 44100;
constexpr QssBlockFormat kFormat{24, kRate, 2, kFrames, 2 * kFrames, 8 * kFrames};

void runUnit(benchmark::State& state, const char* path, const char* parameters) {
    measureUnitBlocks(state, makeConfiguredUnit(path, parameters, kFormat), kFrames, 2);
}

void BM_Delay(benchmark::State& state) {
    runUnit(state, "delay", "1024=3;1025=8;1026=1.14;1027=.33;1028=.18;1029=.7;0=.84;1=.95");
}
BENCHMARK(BM_Delay);

void BM_Chorus(benchmark::State& state) {
    runUnit(state, "chorus", "1024=32;1025=53;1026=2;1027=88;0=8388608;1=8388608");
}
BENCHMARK(BM_Chorus);

void BM_Reverb(benchmark::State& state) {
    runUnit(state, "reverb", "1024=32;0=1.;1=.2;1027=1.45;1028=.06;1029=1.;1033=6;1034=2;1031=12247367;1032=671088;1030=83886");
}
BENCHMARK(BM_Reverb);

void BM_FastReverb(benchmark::State& state) {
    runUnit(state, "fastreverb", "1024=3;1027=.6;0=1.;1=.4");
}
BENCHMARK(BM_FastReverb);

// A 10 s stereo loop fitted to 11 s (a tempo change) and raised by two semitones.
void BM_TimePitchBlock(benchmark::State& state) {
    const int a = 10 * kRate, c = 11 * kRate;
    std::vector<int32_t> input(static_cast<size_t>(a) * 2), output(static_cast<size_t>(c) * 2);
    for (int i = 0; i < a; ++i) {
        input[2 * i] = static_cast<int32_t>(std::sin(i * 0.031) * (1 << 22) + std::sin(i * 0.0071) * (1 << 21));
        input[2 * i + 1] = static_cast<int32_t>(std::sin(i * 0.017) * (1 << 22));
    }
    const int32_t pitch = static_cast<int32_t>(std::pow(2.0, 2.0 / 12.0) * (1 << 24));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(timePitchBlock(input.data(), a, 2, output.data(), c, kRate, pitch));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["realtime_factor"] = 10.0 * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_TimePitchBlock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
