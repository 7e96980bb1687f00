// Building a text piece by piece must cost linear time in its final size.
#include <benchmark/benchmark.h>

#include "base/QvString.h"

namespace {

void appendSmallPieces(benchmark::State& state) {
    const int64_t total = state.range(0);
    for (auto _ : state) {
        QvString s;
        for (int64_t n = 0; n < total; n += 8) {
            s.append("piece: ");
            s.appendByte('\n');
        }
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetComplexityN(total);
    state.SetBytesProcessed(state.iterations() * total);
    state.counters["s_per_byte"] = benchmark::Counter(
        static_cast<double>(total), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(appendSmallPieces)
    ->Arg(256 << 10)
    ->Arg(512 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

void appendFormatted(benchmark::State& state) {
    const int64_t total = state.range(0);
    for (auto _ : state) {
        QvString s;
        int i = 0;
        while (s.length() < total) s.appendFormat("%d;", i++ & 0xFFFF);
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetComplexityN(total);
    state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(appendFormatted)
    ->Arg(256 << 10)
    ->Arg(512 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
