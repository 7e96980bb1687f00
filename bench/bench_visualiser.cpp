// A visualiser frame at 640 x 920 for each kind: the background (with the zooming feedback frames for
// Horizon and Vortex), the wave of a 1024-frame block and 30 rings over it, drawn with the toolkit's
// software renderer. The goal is 2 ms a frame and no allocation of the visualiser's own after the first
// frame; the allocations are printed both with the renderer's and, through a context that draws nothing, the
// visualiser's alone, with the time its own drawing takes. Run it under a virtual display (xvfb-run -a).
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/QvPlatform.h"
#include "bench/AllocationCounter.h"
#include "mixer/RaveloxOptions.h"
#include "mixer_ui/NoteParticles.h"
#include "mixer_ui/RaveloxVisualiserPicture.h"
#include "ui/QvGuiJuce.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 920;
constexpr int kFrames = 1024;
constexpr double kGoalMs = 2.0;

struct Frame {
    explicit Frame(VisualiserKind kind)
        : picture(kind, kWidth, kHeight, [](int w, int h) { return new QvDrawableBitmap_Juce(w, h, false); }) {
        options.wd = 0;
        setup.options = &options;
        setup.customWords = &none;
        setup.wordBank = &none;
        particles = std::make_unique<NoteParticles>(setup);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int32_t>(std::sin(static_cast<double>(i) * 0.05) * 0.4 * 16777216.0);
        for (int i = 0; i < NoteParticles::kMaxParticles; ++i) particles->onMusicNoteOn((40 + i) * 256 + 127, kWidth, kHeight);
    }
    void draw(QvGraphicsContext* g) {
        picture.drawBackground(g, samples.data(), kFrames, 0);
        particles->drawOverlay(g, nullptr, kWidth, kHeight);
    }
    RaveloxVisualOptions options;
    QvString none;
    NoteParticles::Setup setup;
    RaveloxVisualiserPicture picture;
    std::unique_ptr<NoteParticles> particles;
    std::vector<int32_t> samples = std::vector<int32_t>(kFrames * 2);
};

void frame(benchmark::State& state, VisualiserKind kind, const char* name) {
    juce::ScopedJuceInitialiser_GUI gui;
    // A clock that stands still: the rings neither age nor die while the frames are timed.
    qvSetTimeSource([] { return uint32_t{100000}; });
    Frame f(kind);
    juce::Image image(juce::Image::RGB, kWidth, kHeight, true, juce::SoftwareImageType());
    juce::Graphics graphics(image);
    QvGraphicsContext_Juce g(graphics);
    f.draw(&g);
    double total = 0.0, worst = 0.0;
    long allocations = 0, frames = 0;
    for (auto _ : state) {
        const long before = gAllocations.load(std::memory_order_relaxed);
        const auto t0 = std::chrono::steady_clock::now();
        f.draw(&g);
        const auto t1 = std::chrono::steady_clock::now();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        total += ms;
        worst = std::max(worst, ms);
        ++frames;
    }
    QvGraphicsContext_None nothing;
    const long beforeOwn = gAllocations.load(std::memory_order_relaxed);
    const auto o0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) f.draw(&nothing);
    const double ownMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - o0).count() / 100.0;
    const long own = gAllocations.load(std::memory_order_relaxed) - beforeOwn;
    const double mean = frames ? total / static_cast<double>(frames) : 0.0;
    state.counters["mean_ms"] = mean;
    std::printf("%s frame, %dx%d, %d particles, %d-frame block: mean %.3f ms, worst %.3f ms (goal %.0f ms); "
                "allocations %.1f a frame with the renderer; the visualiser's own drawing %.3f ms a frame and %ld "
                "allocations in 100 frames\n",
                name, kWidth, kHeight, f.particles->count(), kFrames, mean, worst, kGoalMs,
                frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0, ownMs, own);
    qvSetTimeSource(nullptr);
}

void BM_VisualiserBlack(benchmark::State& s) { frame(s, VisualiserKind::Black, "Black"); }
void BM_VisualiserShades(benchmark::State& s) { frame(s, VisualiserKind::Shades, "Shades"); }
void BM_VisualiserWave(benchmark::State& s) { frame(s, VisualiserKind::Wave, "Wave"); }
void BM_VisualiserHorizon(benchmark::State& s) { frame(s, VisualiserKind::Horizon, "Horizon"); }
void BM_VisualiserVortex(benchmark::State& s) { frame(s, VisualiserKind::Vortex, "Vortex"); }
BENCHMARK(BM_VisualiserBlack)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisualiserShades)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisualiserWave)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisualiserHorizon)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisualiserVortex)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
