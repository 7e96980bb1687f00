// The mixer server's block at 256 frames, 44.1 kHz stereo, against the block's 5.8 ms budget:
// - 16 tracks of a plain test grid, each playing a constant source through an amplifier in its FX slot;
// - the server's own work: the same 16 tracks with sources that leave their block as it is and no FX.
// Each prints mean, 99th percentile and worst block time, the share of the budget, and heap allocations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "bench/AllocationCounter.h"
#include "bench/BlockTimes.h"
#include "fx/FxObserver.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxSvr.h"
#include "sound/QssContext.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 256;
constexpr int kTracks = 16;
constexpr double kBudgetMicros = 1e6 * kFrames / kRate;

class ConstantSource : public QssFxP {
public:
    explicit ConstantSource(bool fills) : fills(fills) {}
    int process(int32_t* block, void*) override {
        if (fills)
            for (int i = 0; i < format.samples; ++i) block[i] = 0x100000;
        return 0;
    }
    bool fills;
};

struct Mix {
    explicit Mix(bool withWork) {
        char tmpl[] = "/tmp/ravelox_bench_server_XXXXXX";
        if (mkdtemp(tmpl)) folder = tmpl;
        setenv("RAVELOX_DOCUMENTS", folder.c_str(), 1);
        sound.init(&base);
        app = std::make_unique<QssAppRavelox>(&base, 640, 920);
        app->start(&sound);
        app->useGridLayout(kTracks, 4);
        app->sampleRate = kRate;
        app->channelCount = 2;
        app->offlineMixdown = 1;
        server = std::make_unique<RaveloxSvr>();
        server->initServer(app.get());
        format = QssBlockFormat{24, kRate, 2, kFrames, kFrames * 2, kFrames * 8};
        const AudioGrid* grid = app->getGrid();
        for (int t = 0; t < kTracks; ++t) {
            const int row = grid->firstTrackRow + t;
            for (int c = 0; c < grid->cellsPerTrack; ++c) {
                mm_cellinfo* cell = app->cellAt(grid->firstTrackColumn + c, row);
                if (c == 0) {
                    auto* source = new ConstantSource(withWork);
                    source->QssFxP::init(nullptr);
                    source->configure(&format);
                    cell->data.contentPath = "constant";
                    cell->data.contentUnit = source;
                } else {
                    cell->data.skipState = 1;
                }
                app->selectCell(grid->firstTrackColumn + c, row);
                server->command(IRaveloxMixerServer::kBindSelectedCell, 0);
            }
            app->trackVolume[static_cast<size_t>(t)] = 100;
            app->trackPan[static_cast<size_t>(t)] = 20 + 5 * t;
            if (withWork) {
                const int fxColumn = grid->firstTrackColumn + grid->cellsPerTrack;
                app->cellAt(fxColumn, row)->data.contentPath = "<fxm><unit t=\"amplifier\" p=\"1024=0.5;\"/></fxm>";
                app->loadFxNetwork(fxColumn, row, 1);
                server->command(IRaveloxMixerServer::kInstallFxSlot, t + 1);
            }
        }
        server->command(IRaveloxMixerServer::kStart, 0);
        server->observerUnit()->configure(&format);
        block.assign(static_cast<size_t>(format.samples), 0);
    }
    ~Mix() {
        server.reset();
        app.reset();
        std::filesystem::remove_all(folder);
    }
    void render() { server->observerUnit()->process(block.data(), nullptr); }

    std::string folder;
    QvContext base{"Ravelox"};
    QssContext sound;
    std::unique_ptr<QssAppRavelox> app;
    std::unique_ptr<RaveloxSvr> server;
    QssBlockFormat format{};
    std::vector<int32_t> block;
};

void runBlocks(benchmark::State& state, bool withWork) {
    Mix mix(withWork);
    for (int i = 0; i < 200; ++i) mix.render();
    std::vector<double> micros;
    micros.reserve(1 << 20);
    long allocations = 0;
    long blocks = 0;
    for (auto _ : state) {
        const long before = gAllocations.load(std::memory_order_relaxed);
        const auto t0 = std::chrono::steady_clock::now();
        mix.render();
        const auto t1 = std::chrono::steady_clock::now();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        if (micros.size() < micros.capacity())
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        ++blocks;
    }
    if (micros.empty()) return;
    const BlockTimes t = summariseBlockTimes(state, std::move(micros));
    state.counters["budget_pct"] = 100.0 * t.mean / kBudgetMicros;
    state.counters["allocs"] = static_cast<double>(allocations);
    std::printf(
        "%s: %ld blocks of %d frames, %d tracks: mean %.1f us, p99 %.1f us, worst %.1f us of %.0f us "
        "(mean %.2f %%, worst %.2f %% of the budget), %ld allocations\n",
        withWork ? "constant sources through amplifiers" : "the server's own work", blocks, kFrames, kTracks, t.mean,
        t.p99, t.worst, kBudgetMicros, 100.0 * t.mean / kBudgetMicros, 100.0 * t.worst / kBudgetMicros, allocations);
}

void BM_MixerServer16TracksWithAmplifiers(benchmark::State& state) {
    runBlocks(state, true);
}
void BM_MixerServerOwnWork(benchmark::State& state) {
    runBlocks(state, false);
}

BENCHMARK(BM_MixerServer16TracksWithAmplifiers)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixerServerOwnWork)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
