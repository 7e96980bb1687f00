// The plug-in's host-driven device under host blocks of 32 to 4096 frames (441 and 1500 among them) at
// 44.1, 48 and 96 kHz over a 44.1 kHz engine, first with a client that renders and captures nothing, then
// with the mixer playing the starter mix through it. Each host block is timed against its deadline (its
// frames at the host rate): p99 and worst as a share of it, and the heap allocations made while processing
// (must be 0). With the null client every block should take at most 5 %; with the mixer a block that renders
// an engine block carries that block's whole cost, so small host blocks miss their deadline by design, and
// the last line names the smallest host block whose worst block still meets it at every rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "base/QvContext.h"
#include "bench/AllocationCounter.h"
#include "bench/BlockTimes.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixFiles.h"
#include "plugin/QvDeviceAudio_Juce_Plugin.h"
#include "sound/QssContext.h"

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

constexpr const char* kStarterMix = "quorvane/ravelox/paks/QV_GenMix1_DMaj/Example-GenMix1-A.ravelox";

// A mixer over a temporary Documents folder whose sound-system context plays through the host-driven device,
// with the starter mix open and playing.
struct MixWorld {
    explicit MixWorld(int hostRate) {
        char tmpl[] = "/tmp/ravelox_bench_plugin_XXXXXX";
        folder = mkdtemp(tmpl) ? tmpl : "/tmp/ravelox_bench_plugin";
        setenv("RAVELOX_DOCUMENTS", folder.c_str(), 1);
        context = new QvContext("Ravelox");
        sound = new QssContext;
        sound->init(context);
        sound->setSampleRate(44100);
        device = createPluginAudioDevice(context, 44100);
        sound->setAudioDevice(device);
        device->setHostRate(hostRate);
        app = new QssAppRavelox(context, 640, 920);
        app->start(sound);
        app->useGridLayout(12, 4);
        opened = app->mixes().openMix(kStarterMix) == 0;
        // As the processor's transport does: the device first, then the mixer.
        device->start();
        app->play();
    }
    ~MixWorld() {
        app->stop(1);
        device->stop();
        delete app;
        sound->release();
        delete context;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    QvContext* context = nullptr;
    QssContext* sound = nullptr;
    QvDeviceAudio_Juce_Plugin* device = nullptr;
    QssAppRavelox* app = nullptr;
    bool opened = false;
};

// Worst block as a share of its deadline, per host block length and rate, for the closing line.
std::map<int, std::map<int, double>> gMixWorst;

void BM_PluginBridgeMix(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    const int hostRate = static_cast<int>(state.range(1));
    MixWorld world(hostRate);
    if (!world.opened) {
        state.SkipWithError("the starter mix did not open");
        return;
    }
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* channels[] = {left.data(), right.data()};
    // Eight seconds of host audio: the mix's cells have all come in by then.
    const int blocks = std::max(64, 8 * hostRate / frames);
    std::vector<double> micros(static_cast<size_t>(blocks));
    bool sounded = false;
    const long allocationsBefore = gWatchedAllocations.load();
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            tWatchedThread = true;
            const auto t0 = std::chrono::steady_clock::now();
            world.device->processHostBlock(channels, frames, 2, 2);
            const auto t1 = std::chrono::steady_clock::now();
            tWatchedThread = false;
            micros[static_cast<size_t>(b)] = std::chrono::duration<double, std::micro>(t1 - t0).count();
            if (!sounded)
                for (int f = 0; f < frames && !sounded; ++f) sounded = left[static_cast<size_t>(f)] != 0.0f;
        }
    }
    const long allocations = gWatchedAllocations.load() - allocationsBefore;
    const BlockTimes t = summariseBlockTimes(state, micros);
    const double deadline = 1e6 * frames / hostRate;
    const double worstPct = 100.0 * t.worst / deadline;
    gMixWorst[frames][hostRate] = worstPct;
    state.counters["p99_pct"] = 100.0 * t.p99 / deadline;
    state.counters["worst_pct"] = worstPct;
    state.counters["allocations"] = static_cast<double>(allocations);
    std::printf("mix    %5d frames at %6d Hz: deadline %8.1f us, p99 %8.2f us (%6.2f %%), worst %8.2f us (%6.2f %%), "
                "allocations %ld%s%s\n",
                frames, hostRate, deadline, t.p99, 100.0 * t.p99 / deadline, t.worst, worstPct, allocations,
                worstPct <= 100.0 ? "" : "  (worst misses the deadline)", sounded ? "" : "  (silent)");
}

void hostBlocks(benchmark::internal::Benchmark* b) {
    for (int rate : {44100, 48000, 96000})
        for (int frames : {32, 64, 128, 256, 441, 512, 1024, 1500, 2048, 4096}) b->Args({frames, rate});
}
BENCHMARK(BM_PluginBridge)->Apply(hostBlocks)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluginBridgeMix)->Apply(hostBlocks)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The smallest host block whose worst block met its deadline at every rate it ran at.
    for (const auto& [frames, rates] : gMixWorst) {
        bool met = true;
        for (const auto& [rate, pct] : rates) met = met && pct <= 100.0;
        if (met) {
            std::printf("mix: the smallest host block whose worst block meets its deadline: %d frames\n", frames);
            std::fflush(stdout);
            return 0;
        }
    }
    if (!gMixWorst.empty()) std::printf("mix: no host block length met its deadline in every block\n");
    return 0;
}
