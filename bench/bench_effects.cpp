// Cost of each effect unit on 1024-frame stereo blocks at 44100 Hz, in settings that keep its
// work path busy (the filter sweeping, every equaliser band active, the compressor compressing).
// Reports nanoseconds per frame and the heap allocations per processed block, which must be 0.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "fx/FxRegistry.h"
#include "sound/QssContext.h"
#include "sound/QssFxP.h"

#include "bench/UnitBlocks.h"

namespace {

constexpr int kFrames = 1024;
constexpr QssBlockFormat kStereo{24, 44100, 2, kFrames, 2 * kFrames, 8 * kFrames};

// Made on a sound-system context, so the equaliser and the compressor take its lock as they do
// in a running mix.
void measureUnit(benchmark::State& state, const char* path, const char* text) {
    QssContext sound;
    measureUnitBlocks(state, makeConfiguredUnit(path, text, kStereo, &sound), kFrames, 2);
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
    measureUnit(state, "compressor", "1024=1;1025=.01;1026=.2;1027=4.;1028=-24.;1029=-1.;1030=12.;1031=12.");
}
BENCHMARK(BM_CompressorRms);

}  // namespace

BENCHMARK_MAIN();
