// The plug-in's host-driven device under host blocks of 32 to 4096 frames (441 and 1500 among them) at
// 44.1, 48 and 96 kHz over a 44.1 kHz engine, with a client that renders and captures nothing. Each host
// block is timed against its deadline (its frames at the host rate): p99 and worst as a share of it (the
// goal: every block at most 5 %), and the heap allocations made while processing (must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/AllocationCounter.h"
#include "bench/BlockTimes.h"
#include "plugin/QvDeviceAudio_Juce_Plugin.h"

namespace {

int render(void*, int32_t*, void*) { return 0; }
int capture(void*, const int32_t*, void*) { return 0; }

void BM_PluginBridge(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const int hostRate = static_cast<int>(state.range(1));
    QvDeviceAudio_Juce_Plugin device(nullptr, 44100);
    device.setOutputClient(nullptr, nullptr, render);
    device.setInputClient(nullptr, nullptr, capture);
    device.setHostRate(hostRate);
    device.start();
    std::vector<float> left(static_cast<size_t>(frames), 0.25f), right(static_cast<size_t>(frames), -0.25f);
    float* channels[] = {left.data(), right.data()};
    // About four seconds of host audio per run, at least 64 blocks.
    const int blocks = std::max(64, 4 * hostRate / frames);
    std::vector<double> micros(static_cast<size_t>(blocks));
    const long allocationsBefore = gWatchedAllocations.load();
    for (auto _ : state) {
        tWatchedThread = true;
        for (int b = 0; b < blocks; ++b) {
            const auto t0 = std::chrono::steady_clock::now();
            device.processHostBlock(channels, frames, 2, 2);
            const auto t1 = std::chrono::steady_clock::now();
            micros[static_cast<size_t>(b)] = std::chrono::duration<double, std::micro>(t1 - t0).count();
        }
        tWatchedThread = false;
    }
    const long allocations = gWatchedAllocations.load() - allocationsBefore;
    const BlockTimes t = summariseBlockTimes(state, micros);
    const double deadline = 1e6 * frames / hostRate;
    state.counters["p99_pct"] = 100.0 * t.p99 / deadline;
    state.counters["worst_pct"] = 100.0 * t.worst / deadline;
    state.counters["allocations"] = static_cast<double>(allocations);
    std::printf("bridge %5d frames at %6d Hz: deadline %8.1f us, p99 %6.2f us (%5.2f %%), worst %7.2f us (%5.2f %%), "
                "allocations %ld%s\n",
                frames, hostRate, deadline, t.p99, 100.0 * t.p99 / deadline, t.worst, 100.0 * t.worst / deadline,
                allocations, 100.0 * t.worst / deadline <= 5.0 ? "" : "  (worst over 5 %)");
}

void hostBlocks(benchmark::internal::Benchmark* b) {
    for (int rate : {44100, 48000, 96000})
        for (int frames : {32, 64, 128, 256, 441, 512, 1024, 1500, 2048, 4096}) b->Args({frames, rate});
}
BENCHMARK(BM_PluginBridge)->Apply(hostBlocks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
