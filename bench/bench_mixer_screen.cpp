// The mixer screen's paint at 640 x 920 on the built-in skin, 48 cells filled (every content cell of the twelve
// tracks, with generative and repeat counts, a missing cell, locked and muted tracks), a cell selected:
// - a paint as the screen does it while nothing changed in the grid: the grid's picture and the live marks
//   over it; the goal is 8 ms a paint and no allocation after the first;
// - a paint after every change, the grid drawn anew each time.
// Each prints the mean and worst paint and the heap allocations: those of a paint on the toolkit's software
// renderer, which allocates edge tables for every picture it draws, and the screen's own, counted through a
// context that draws nothing. Run it under a virtual display (xvfb-run -a).
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/QvContext.h"
#include "bench/AllocationCounter.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"
#include "sound/QssContext.h"
#include "ui/QvGuiJuce.h"
#include "ui/QvHostSurface.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 920;
constexpr double kGoalMs = 8.0;

struct Screen {
    Screen() {
        char tmpl[] = "/tmp/ravelox_bench_screen_XXXXXX";
        if (mkdtemp(tmpl)) folder = tmpl;
        setenv("RAVELOX_DOCUMENTS", folder.c_str(), 1);
        base = std::make_unique<QvContext>("Ravelox");
        sound = new QssContext;
        sound->init(base.get());
        adaptor = std::make_unique<QvGuiAdaptor_Juce>(base.get(), [] { return juce::Rectangle<int>(0, 0, kWidth, kHeight); });
        surface = std::make_unique<QvHostSurface>(base.get(), adaptor.get());
        holder = std::make_unique<RaveloxScreenHolder>(base.get());
        holder->attach(surface.get(), kWidth, kHeight);
        screen = dynamic_cast<RaveloxScreen*>(surface->getApplication());
        if (!screen) return;
        QssAppRavelox* app = screen->getApp();
        const AudioGrid* grid = app->getGrid();
        int filled = 0;
        for (int t = 0; t < grid->trackCount; ++t) {
            for (int c = 0; c < grid->cellsPerTrack; ++c) {
                CellVariableData& d = app->cellAt(grid->firstTrackColumn + c, grid->firstTrackRow + t)->data;
                const std::string name = "quorvane/ravelox/paks/QV_Bench/" + std::string(c % 2 ? "l_" : "c_") +
                                         "Loop " + std::to_string(t * 4 + c) + "-as.wembric";
                d.contentPath = name.c_str();
                d.generativeLength = (t + c) % 3 == 0 ? 4 + c : 0;
                d.repeatCount = c == 3 ? 2 + t % 4 : 1;
                d.missing = t == 5 && c == 2;
                ++filled;
            }
            app->trackLocked[static_cast<size_t>(t)] = t % 3 == 0 ? t % 4 : -1;
            app->trackMuteSolo[static_cast<size_t>(t)] = t == 2 ? 3 : t == 7 ? 2 : 0;
        }
        cells = filled;
        app->selectCell(grid->firstTrackColumn + 1, grid->firstTrackRow + 3);
        screen->repaint();
    }
    ~Screen() {
        surface.reset();
        holder.reset();
        adaptor.reset();
        sound->release();
        base.reset();
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    std::unique_ptr<QvContext> base;
    QssContext* sound = nullptr;
    std::unique_ptr<QvGuiAdaptor_Juce> adaptor;
    std::unique_ptr<QvHostSurface> surface;
    std::unique_ptr<RaveloxScreenHolder> holder;
    RaveloxScreen* screen = nullptr;
    int cells = 0;
};

// Heap allocations of `paints` paints through the context.
long allocationsOf(RaveloxScreen* screen, QvGraphicsContext* g, int paints, bool redrawn) {
    const long before = gAllocations.load(std::memory_order_relaxed);
    for (int i = 0; i < paints; ++i) {
        if (redrawn) screen->repaint();
        screen->paint(g);
    }
    return gAllocations.load(std::memory_order_relaxed) - before;
}

void paintScreen(benchmark::State& state, bool redrawn) {
    juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    if (!s.screen) {
        state.SkipWithError("the screen did not start");
        return;
    }
    juce::Image image(juce::Image::RGB, kWidth, kHeight, true, juce::SoftwareImageType());
    juce::Graphics graphics(image);
    QvGraphicsContext_Juce g(graphics);
    const long beforeFirst = gAllocations.load(std::memory_order_relaxed);
    s.screen->paint(&g);
    const long first = gAllocations.load(std::memory_order_relaxed) - beforeFirst;
    double total = 0.0, worst = 0.0;
    long allocations = 0, paints = 0;
    for (auto _ : state) {
        if (redrawn) s.screen->repaint();
        const long before = gAllocations.load(std::memory_order_relaxed);
        const auto t0 = std::chrono::steady_clock::now();
        s.screen->paint(&g);
        const auto t1 = std::chrono::steady_clock::now();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        total += ms;
        worst = std::max(worst, ms);
        ++paints;
    }
    // A grid drawn anew goes into the screen's own picture through the toolkit: only the other paint shows the
    // screen's share alone.
    QvGraphicsContext_None nothing;
    const long own = redrawn ? -1 : allocationsOf(s.screen, &nothing, 100, false);
    const double mean = paints ? total / static_cast<double>(paints) : 0.0;
    state.counters["mean_ms"] = mean;
    state.counters["allocs_per_paint"] = paints ? static_cast<double>(allocations) / static_cast<double>(paints) : 0.0;
    std::printf("%s, %dx%d, %d filled cells: mean %.3f ms, worst %.3f ms (goal %.0f ms); allocations: %ld in the "
                "first paint, %ld in the %ld after it (%.1f a paint, the toolkit's renderer included)",
                redrawn ? "paint with the grid drawn anew" : "paint", kWidth, kHeight, s.cells, mean, worst, kGoalMs,
                first, allocations, paints, paints ? static_cast<double>(allocations) / static_cast<double>(paints) : 0.0);
    if (own >= 0) {
        state.counters["own_allocs_per_paint"] = static_cast<double>(own) / 100.0;
        std::printf(", the screen's own %ld in 100 paints through a context that draws nothing", own);
    }
    std::printf("\n");
}

void BM_MixerScreenPaint(benchmark::State& state) { paintScreen(state, false); }
void BM_MixerScreenPaintRedrawn(benchmark::State& state) { paintScreen(state, true); }

BENCHMARK(BM_MixerScreenPaint)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerScreenPaintRedrawn)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
