// The offline mix-down of the mix-down dialog on the end-to-end test mix (tests/mixer/test_mix_e2e.cpp): the
// built-in skin's grid at 240 bpm with track 0 going between a 1-bar and a 2-bar loop, a MIDI file on track 1,
// a composition on track 2 and an FX network on track 0's slot, rendered as audio at 44100 Hz stereo through the
// dialog's own loop into a 16-bit WAV recording. It prints the speed against real time (the goal: 10 times);
// it fails on no time. $RAVELOX_BENCH_BARS sets the bars rendered (default 32). Run it under a virtual display
// (xvfb-run -a).
#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/QvContext.h"
#include "bench/BenchContent.h"
#include "content/AudioGrid.h"
#include "dsp/MixerMath.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer_ui/RaveloxRecordDialogs.h"
#include "mixer_ui/RaveloxScreen.h"
#include "sound/QssContext.h"
#include "tests/midi/MidiFileBuilder.h"
#include "tests/mixer/EndToEndMix.h"
#include "ui/QvGuiJuce.h"
#include "ui/QvHostSurface.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 920;
constexpr int kRate = 44100;
constexpr int kBpm = 240;
constexpr int kBar = kRate;  // frames of a 4/4 bar at 240 bpm
constexpr double kGoal = 10.0;
const std::string kPak = "quorvane/ravelox/paks/QV_E2E/";

// A note on every beat of one bar at division 480.
std::string beatMidi() {
    MidiTrackBytes t;
    t.tempo(0, static_cast<uint32_t>(60000000 / kBpm));
    for (int beat = 0; beat < 4; ++beat) t.event(beat == 0 ? 0 : 240, {0x90, 64, 100}).event(beat == 3 ? 480 : 240, {0x80, 64, 0});
    t.end();
    const std::vector<uint8_t> bytes = midiFile(0, 480, {t});
    return std::string(bytes.begin(), bytes.end());
}

struct Screen {
    Screen() {
        char tmpl[] = "/tmp/ravelox_bench_mixdown_XXXXXX";
        if (mkdtemp(tmpl)) folder = tmpl;
        setenv("RAVELOX_DOCUMENTS", folder.c_str(), 1);
        setenv("RAVELOX_AUDIO", "null", 1);
        base = std::make_unique<QvContext>("Ravelox");
        sound = new QssContext;
        sound->init(base.get());
        write(folder + "/" + kPak + "pak.xml", "<pak displayname=\"E2E\" tempo=\"240\" root=\"C\"> </pak>");
        write(folder + "/" + kPak + "one.wav", loopWav(kRate, kBar, 440));
        write(folder + "/" + kPak + "two.wav", loopWav(kRate, 2 * kBar, 330));
        write(folder + "/" + kPak + "note.mid", beatMidi());
        write(folder + "/" + kPak + "piece.ombrile", pieceFile(base.get(), sound));
        adaptor = std::make_unique<QvGuiAdaptor_Juce>(base.get(), [] { return juce::Rectangle<int>(0, 0, kWidth, kHeight); });
        surface = std::make_unique<QvHostSurface>(base.get(), adaptor.get());
        holder = std::make_unique<RaveloxScreenHolder>(base.get());
        holder->attach(surface.get(), kWidth, kHeight);
        screen = dynamic_cast<RaveloxScreen*>(surface->getApplication());
        if (screen) setUpMix(*screen->getApp());
    }
    ~Screen() {
        surface.reset();
        holder.reset();
        adaptor.reset();
        sound->release();
        base.reset();
        std::filesystem::remove_all(folder);
    }
    // The end-to-end mix, cell by cell as that test sets it before saving it.
    void setUpMix(QssAppRavelox& a) {
        a.selectPak("QV_E2E", 1);
        a.mixes().resetMix();
        e2emix::layOutEndToEndMix(a, kPak, kBpm);
        a.reloadGridCells();
    }

    std::string folder;
    std::unique_ptr<QvContext> base;
    QssContext* sound = nullptr;
    std::unique_ptr<QvGuiAdaptor_Juce> adaptor;
    std::unique_ptr<QvHostSurface> surface;
    std::unique_ptr<RaveloxScreenHolder> holder;
    RaveloxScreen* screen = nullptr;
};

void BM_OfflineMixdownOfTheEndToEndMix(benchmark::State& state) {
    juce::ScopedJuceInitialiser_GUI gui;
    Screen s;
    if (!s.screen) {
        state.SkipWithError("the screen did not start");
        return;
    }
    QssAppRavelox& app = *s.screen->getApp();
    const char* barsText = std::getenv("RAVELOX_BENCH_BARS");
    const int bars = barsText && std::atoi(barsText) > 0 ? std::atoi(barsText) : 32;
    app.options.mixdown.numberbars = bars;
    app.options.mixdown.frequency = kRate;
    app.options.mixdown.channels = 2;
    app.options.mixrec.recmode = 0;
    RaveloxMixdownRecordDialog* dialog = createMixdownRecordDialog(*s.screen);
    if (!dialog) {
        state.SkipWithError("the mix-down dialog did not open");
        return;
    }
    const double audioSeconds =
        static_cast<double>(int64_t{bars} * samplesPerBar(kRate, kBpm, 4, 4)) / static_cast<double>(kRate);
    double wall = 0.0;
    int runs = 0, blocks = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        dialog->runOfflineMixdown(true);
        const auto t1 = std::chrono::steady_clock::now();
        wall += std::chrono::duration<double>(t1 - t0).count();
        blocks += dialog->renderedBlocks();
        ++runs;
    }
    // The mix as it was rendered: the cells that hold content the cache loaded.
    int loaded = 0;
    const AudioGrid* grid = app.getGrid();
    for (int r = 0; r < grid->rows; ++r)
        for (int c = 0; c < grid->columns; ++c)
            if (const mm_cellinfo* cell = app.cellAt(c, r))
                loaded += app.cellKind(c, r) == kCellContent && cell->data.contentPath.isNotEmpty() && !cell->data.missing;
    const double speed = wall > 0.0 ? audioSeconds * runs / wall : 0.0;
    state.counters["times_real_time"] = speed;
    std::printf("offline mix-down of the end-to-end mix: %d bars at %d bpm (%.1f s of 44100 Hz stereo) in %.2f s a "
                "run, %d blocks a run, %d content cells loaded: %.1f times real time (goal %.0f)\n",
                bars, kBpm, audioSeconds, runs ? wall / runs : 0.0, runs ? blocks / runs : 0, loaded, speed, kGoal);
}

BENCHMARK(BM_OfflineMixdownOfTheEndToEndMix)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
