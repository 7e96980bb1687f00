// Cost of the tone generators: 64 wavetable voices adding into one mono slice as the synth's note
// pool renders them (with vibrato and a note retriggered every few blocks), and one oscillator
// voice on a stereo block. Reports nanoseconds per output frame and the heap allocations per
// block in steady state, notes included, which must be 0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/DlsWaveRecords.h"
#include "dsp/NoteRecords.h"
#include "fx/FxOscillator.h"
#include "fx/FxRegistry.h"
#include "fx/FxToneGenerator.h"

#include "bench/UnitBlocks.h"

namespace {

constexpr int kSliceFrames = 441;  // the synth renders 10 ms slices
constexpr int kVoices = 64;

// A two-second looped wave at 44.1 kHz, laid out as a bank holds it.
struct BankWave {
    DlsWaveFormat format{1, 1, 44100, 88200, 2, 16, 0};
    DlsSampleSettings settings;
    std::vector<int16_t> samples;
    DlsNoteData data;
    DlsNoteArticulationInfo articulation;

    BankWave() : samples(88200) {
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 220.0 * static_cast<double>(i) / 44100.0));
        settings.unityNote = 57;
        settings.loopCount = 1;
        settings.loopStart = 4410;
        settings.loopLength = 88200 - 4410;
        data.waveFormat = &format;
        data.sampleInfo = &settings;
        data.sampleData = samples.data();
        data.sampleFrames = static_cast<int32_t>(samples.size());
        articulation.gain = QssFxP::kUnity;
        for (int32_t* f : {&articulation.eg1Delay, &articulation.eg1Release, &articulation.eg1Sustain,
                           &articulation.vibratoDelay, &articulation.lfoDelay})
            *f = kDlsNotGiven;
        articulation.eg1Attack = 5;
        articulation.eg1Hold = 20;
        articulation.eg1Decay = 300;
        articulation.peakLevel = 100;
    }
};

QssFxP* make(const char* path, const QssBlockFormat& format) {
    QssFxPOpenRecord record;
    const intptr_t made = createFxUnit(path, &record);
    if (!made || qvIsErrorResult(made)) return nullptr;
    auto* unit = reinterpret_cast<QssFxP*>(made);
    unit->configure(&format);
    return unit;
}

void BM_WavetableVoices64(benchmark::State& state) {
    const QssBlockFormat format{24, 44100, 1, kSliceFrames, kSliceFrames, 4 * kSliceFrames};
    BankWave wave;
    std::vector<QssFxP*> voices;
    std::vector<QSS_FXSYNTH_NOTEINFO> notes(kVoices);
    for (int i = 0; i < kVoices; ++i) {
        QssFxP* v = make("tg", format);
        if (!v) {
            state.SkipWithError("the voice could not be made");
            for (QssFxP* u : voices) u->release();
            return;
        }
        v->setParameter(QssFxPTg::kParamAddMode, 1);
        notes[i].key = 36 + i;
        notes[i].previousKey = -1;
        notes[i].velocity = 40 + i;
        notes[i].noteData = &wave.data;
        notes[i].articulation = &wave.articulation;
        v->setParameter(QssFxPTg::kParamNoteOn, reinterpret_cast<intptr_t>(&notes[i]));
        voices.push_back(v);
    }
    std::vector<int32_t> slice(kSliceFrames);
    VoiceRenderContext context;
    context.vibratoOffset = 1 << 17;  // an eighth of a semitone
    context.expression = QssFxP::kUnity;
    for (int i = 0; i < 8; ++i)
        for (QssFxP* v : voices) v->process(slice.data(), &context);
    const long before = gAllocations.load();
    int block = 0;
    for (auto _ : state) {
        // One voice is retriggered every fourth slice: the cross-fade and the envelope restart.
        if ((block & 3) == 0) {
            const int which = (block >> 2) % kVoices;
            voices[which]->setParameter(QssFxPTg::kParamNoteOn, reinterpret_cast<intptr_t>(&notes[which]));
        }
        context.vibratoOffset = -context.vibratoOffset;
        std::fill(slice.begin(), slice.end(), 0);
        for (QssFxP* v : voices) v->process(slice.data(), &context);
        benchmark::DoNotOptimize(slice.data());
        ++block;
    }
    reportSteadyState(state, kSliceFrames, gAllocations.load() - before);
    for (QssFxP* v : voices) v->release();
}
BENCHMARK(BM_WavetableVoices64);

void BM_OscillatorVoice(benchmark::State& state) {
    constexpr int kFrames = 1024;
    const QssBlockFormat format{24, 44100, 2, kFrames, 2 * kFrames, 8 * kFrames};
    QssFxP* osc = make("tg/osc", format);
    if (!osc) {
        state.SkipWithError("the oscillator could not be made");
        return;
    }
    osc->setParameters("1280=5;1283=60.;1284=40.;1285=30.;");
    QSS_FXSYNTH_NOTEINFO note;
    note.key = 69;
    note.previousKey = -1;
    note.velocity = 100;
    osc->setParameter(QssFxPTg::kParamNoteOn, reinterpret_cast<intptr_t>(&note));
    std::vector<int32_t> block(2 * kFrames);
    for (int i = 0; i < 4; ++i) osc->process(block.data(), nullptr);
    const long before = gAllocations.load();
    for (auto _ : state) {
        osc->process(block.data(), nullptr);
        benchmark::DoNotOptimize(block.data());
    }
    reportSteadyState(state, kFrames, gAllocations.load() - before);
    osc->release();
}
BENCHMARK(BM_OscillatorVoice);

}  // namespace

BENCHMARK_MAIN();
