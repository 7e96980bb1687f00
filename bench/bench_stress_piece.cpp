// The composition engine under its heaviest load: four compositions that share one clock and harmonise with
// each other, each of 16 voices playing chords of 8 on 15-tick rhythms. One benchmark iteration is one audio
// block of all four units, at 1024 and at 256 frames (44100 Hz); the mean, the 99th percentile and the worst
// block time are printed next to the block's time budget.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "base/QvContext.h"
#include "base/QvRandom.h"
#include "bench/BlockTimes.h"
#include "composer/FxPOmbrile.h"
#include "piece/OmbrileFile.h"
#include "composer/SharedClock.h"
#include "composer/VoiceHarmony.h"
#include "midi/QssMomR.h"

namespace {

constexpr int kRate = 44100;
constexpr int kUnits = 4;
constexpr int kVoices = 16;

void makeStress(Ombrile_File* doc) {
    Ombrile_File_Object* voices = doc->objectByType(kPieceTypeVoice);
    while (voices->instanceCount() < kVoices) doc->addNewInstance(voices, "Voice", nullptr);
    for (int i = 1; i <= voices->instanceCount(); ++i) {
        Ombrile_File_ObjectInstance* v = voices->instanceAt(i);
        v->parameterInstanceByName("Chord Depth")->setValue("8");
        v->parameterInstanceByName("Chord Depth Percent")->setValue("100");
    }
    Ombrile_File_Object* rhythms = doc->objectByType(kPieceTypeRhythmRule);
    for (int i = 1; i <= rhythms->instanceCount(); ++i)
        rhythms->instanceAt(i)->parameterInstanceById(8)->setValue("0 0 0 0 0 0 0 0 1");
    // Harmony that never silences a class, so that every note of every chord sounds.
    Ombrile_File_Object* harmonies = doc->objectByType(kPieceTypeHarmonyRule);
    for (int i = 1; i <= harmonies->instanceCount(); ++i)
        harmonies->instanceAt(i)->parameterInstanceById(5)->setValue("1 1 1 1 1 1 1 1 1 1 1 1 1");
}

struct Engine {
    explicit Engine(int frames) : frames(frames) {
        obSetGlobalHarmony(true);
        qvEngineRandom().setSeed(77);
        QssBlockFormat format{24, kRate, 2, frames, frames * 2, frames * 8};
        buffer.assign(static_cast<size_t>(frames) * 2, 0);
        for (FxPOmbrile*& unit : units) {
            unit = new FxPOmbrile(&context);
            QssFxPOpenRecord open;
            unit->init(&open);
            unit->open(nullptr, 0);
            for (auto [id, text] :
                 {std::pair{10, "120"}, {11, "0"}, {14, "4:4"}, {15, "100000"}, {16, "0"}, {324, "Seconds"}})
                unit->setPieceParameter(id, text);
            makeStress(unit->getFile());
            unit->configure(&format);
        }
        for (FxPOmbrile* unit : units) unit->setParameter(FxPOmbrile::kParamStart, 1);
    }
    ~Engine() {
        for (FxPOmbrile* unit : units) unit->release();
        obSetGlobalHarmony(false);
    }

    void block() {
        for (FxPOmbrile* unit : units) {
            OmbrileProcessRecord record;
            unit->process(buffer.data(), &record);
            if (record.outgoing) unit->getRenderer()->freeEvents(record.outgoing);
        }
    }

    QvContext context{"Ravelox"};
    SharedClock clock{&context};
    int frames;
    FxPOmbrile* units[kUnits] = {};
    std::vector<int32_t> buffer;
};

void BM_StressPiece(benchmark::State& state) {
    const int frames = static_cast<int>(state.range(0));
    Engine engine(frames);
    // Warm-up: two bars fill the voices' histories and the shared pool to their steady size.
    const int warmBlocks = static_cast<int>(4.0 * kRate / frames);
    for (int i = 0; i < warmBlocks; ++i) engine.block();
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine.block();
        const auto t1 = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    if (micros.empty()) return;
    const size_t blocks = micros.size();
    const BlockTimes t = summariseBlockTimes(state, std::move(micros));
    const double budget = 1e6 * frames / kRate;
    state.counters["budget_us"] = budget;
    std::printf(
        "stress piece, %d units: %zu blocks of %d frames: mean %.1f us, p99 %.1f us, worst %.1f us; "
        "budget %.1f us a block (mean %.1f %%)\n",
        kUnits, blocks, frames, t.mean, t.p99, t.worst, budget, 100.0 * t.mean / budget);
}

// Two minutes of document time at each block size.
BENCHMARK(BM_StressPiece)->Arg(1024)->Iterations(120 * kRate / 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StressPiece)->Arg(256)->Iterations(120 * kRate / 256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
