// Per-sample cost of the hottest block helpers on 1024-frame stereo blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "dsp/GainMix.h"
#include "dsp/Kernels.h"

namespace {

constexpr int kFrames = 1024;
constexpr int kSamples = 2 * kFrames;

std::vector<int32_t> testSignal() {
    std::vector<int32_t> v(kSamples);
    uint32_t seed = 12345;
    for (auto& s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int32_t>(seed) >> 6;  // about +-16.0 full scale: plenty of clipping
    }
    return v;
}

void perSample(benchmark::State& state) {
    // Inverted rate: seconds per sample, printed with its prefix (n for nanoseconds).
    state.counters["per_sample"] =
        benchmark::Counter(kSamples, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SoftClip(benchmark::State& state) {
    const auto source = testSignal();
    std::vector<int32_t> block(kSamples);
    for (auto _ : state) {
        // A fresh copy each time keeps all three regions of the curve in play; the copy of
        // 8 KiB is small beside the clip itself.
        block = source;
        softClipBlock(block.data(), kSamples);
        benchmark::DoNotOptimize(block.data());
    }
    perSample(state);
}

void BM_MixAddScaled(benchmark::State& state) {
    const auto source = testSignal();
    std::vector<int32_t> block(kSamples, 0);
    for (auto _ : state) {
        mixAddScaled(kSamples, block.data(), source.data(), 0x0C00000);
        benchmark::DoNotOptimize(block.data());
    }
    perSample(state);
}

void BM_PanGainRamp(benchmark::State& state) {
    auto block = testSignal();
    int pan = 0;
    for (auto _ : state) {
        panGainRamp(kSamples, block.data(), (pan + 37) & 127, pan, 0x0E00000, 0x1000000);
        pan = (pan + 37) & 127;
        benchmark::DoNotOptimize(block.data());
    }
    perSample(state);
}

void BM_IirSecondOrder(benchmark::State& state) {
    const auto source = testSignal();
    std::vector<int32_t> in(kSamples + 2, 0), out(kSamples + 2, 0);
    std::copy(source.begin(), source.end(), in.begin() + 2);
    // A low-pass biquad in 8.24.
    const int32_t b[3] = {1061071, 2122142, 1061071};
    const int32_t a[3] = {16777216, -19863046, 7330114};
    IirJob job{in.data() + 2, out.data() + 2, a, b, 2, 2, kSamples};
    for (auto _ : state) {
        iirFilterBlock(&job);
        benchmark::DoNotOptimize(out.data());
    }
    perSample(state);
}

}  // namespace

BENCHMARK(BM_SoftClip);
BENCHMARK(BM_MixAddScaled);
BENCHMARK(BM_PanGainRamp);
BENCHMARK(BM_IirSecondOrder);
BENCHMARK_MAIN();
