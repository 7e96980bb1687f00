// Cost of each effect unit on 1024-frame stereo blocks at 44100 Hz, in settings that keep its
// work path busy (the filter sweeping, every equaliser band active, the compressor compressing).
// Reports nanoseconds per frame and the heap allocations per processed block, which must be 0.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fx/FxRegistry.h"
#include "sound/QssContext.h"

#include "bench/AllocationCounter.h"

namespace {

constexpr int kFrames = 1024;
constexpr QssBlockFormat kStereo{24, 44100, 2, kFrames, 2 * kFrames, 8 * kFrames};

void measureUnit(benchmark::State& state, const char* path, const char* text) {
    QssContext sound;
    QssFxPOpenRecord record;
    record.userData = &sound;
    const intptr_t made = createFxUnit(path, &record);
    if (!made || qvIsErrorResult(made)) {
        state.SkipWithError("the unit could not be made");
        return;
    }
    auto* unit = reinterpret_cast<QssFxP*>(made);
    unit->setParameters(text);
    unit->configure(&kStereo);
    // Noise at half scale: loud enough for the compressor and the shapers to act.
    std::vector<int32_t> source(2 * kFrames);
    uint32_t seed = 2024;
    for (auto& s : source) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int32_t>(seed) >> 8;
    }
    std::vector<int32_t> block(source);
    for (int i = 0; i < 4; ++i) unit->process(block.data(), nullptr);
    // Each block starts from the same input (an 8 KB copy, included in the time), so the units
    // never work on their own output.
    const long before = gAllocations.load();
    for (auto _ : state) {
        block = source;
        unit->process(block.data(), nullptr);
        benchmark::DoNotOptimize(block.data());
    }
    const long allocations = gAllocations.load() - before;
    state.counters["ns_per_frame"] =
        benchmark::Counter(kFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    if (allocations != 0) state.SkipWithError("heap allocation in process");
    unit->release();
}

void BM_FilterSweep(benchmark::State& state) {
    measureUnit(state, "filter", "1031=1;1052=1;");
}
BENCHMARK(BM_FilterSweep);

void BM_FilterThreeSections(benchmark::State& state) {
    measureUnit(state, "filter", "1031=1;1052=3;0=.2;1=1.");
}
BENCHMARK(BM_FilterThreeSections);

void BM_EqualiserTenBands(benchmark::State& state) {
    measureUnit(state, "equaliser",
                "1024=1;1028=1;1026=.03125;1027=-3.;1050=-14.;1051=-14.;1052=-12.5;1053=-7.;1054=2.;1055=3.;"
                "1056=4.;1057=1.;1058=-2.;1059=6.;");
}
BENCHMARK(BM_EqualiserTenBands);

void BM_Distortion(benchmark::State& state) {
    measureUnit(state, "distortion", "1024=.04;1025=.92;1026=.56;0=.09;1=.57");
}
BENCHMARK(BM_Distortion);

void BM_Overdrive(benchmark::State& state) {
    measureUnit(state, "overdrive", "1024=98.;0=0.;1=1.");
}
BENCHMARK(BM_Overdrive);

void BM_CompressorPeak(benchmark::State& state) {
    measureUnit(state, "compressor", "1024=0;1025=.022;1026=.344;1027=2.6;1028=-20.;1029=-2.;1030=6.4;1031=6.4");
}
BENCHMARK(BM_CompressorPeak);

void BM_CompressorRms(benchmark::State& state) {
    measureUnit(state, "compressor", "1024=1;1025=.01;1026=.2;1027=4.;1028=-24.;1029=-1.;");
}
BENCHMARK(BM_CompressorRms);

}  // namespace

BENCHMARK_MAIN();
