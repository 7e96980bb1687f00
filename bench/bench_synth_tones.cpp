// Cost of the synthesised tone generators while they sound: the drum synth's one voice (both
// oscillators and the filtered noise, retriggered before it ends) and the particle texture at its
// full 20 grains with a glide, each on a stereo block of 512 frames. Reports nanoseconds per output
// frame and the heap allocations per block (notes included), which must be 0.
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/NoteRecords.h"
#include "fx/FxRegistry.h"

#include "bench/UnitBlocks.h"

namespace {

constexpr int kFrames = 512;

QssFxP* sounding(const char* path, const char* params) {
    const QssBlockFormat format{24, 44100, 2, kFrames, 2 * kFrames, 8 * kFrames};
    QssFxPOpenRecord record;
    const intptr_t made = createFxUnit(path, &record);
    if (!made || qvIsErrorResult(made)) return nullptr;
    auto* unit = reinterpret_cast<QssFxP*>(made);
    unit->configure(&format);
    unit->setParameters(params);
    QSS_FXSYNTH_NOTEINFO note;
    note.key = 48;
    note.velocity = 110;
    unit->setParameter(512, reinterpret_cast<intptr_t>(&note));
    return unit;
}

void BM_DrumSynthVoice(benchmark::State& state) {
    // Retriggered every 64 blocks (0.74 s), before its parts end, so every block renders the voice.
    QssFxP* drum = sounding("tg/dsynth", "1291=.5;1292=.01;1293=.6;1285=1.;");
    if (!drum) {
        state.SkipWithError("the unit could not be made");
        return;
    }
    std::vector<int32_t> block(2 * kFrames);
    QSS_FXSYNTH_NOTEINFO note;
    note.key = 48;
    note.velocity = 110;
    const long before = gAllocations.load();
    int n = 0;
    for (auto _ : state) {
        if ((++n & 63) == 0) drum->setParameter(512, reinterpret_cast<intptr_t>(&note));
        drum->process(block.data(), nullptr);
        benchmark::DoNotOptimize(block.data());
    }
    reportSteadyState(state, kFrames, gAllocations.load() - before);
    drum->release();
}
BENCHMARK(BM_DrumSynthVoice);

void BM_ParticleTexture20(benchmark::State& state) {
    measureUnitBlocks(state, sounding("tg/particle", "1291=20;1282=.1;"), kFrames, 2);
}
BENCHMARK(BM_ParticleTexture20);

}  // namespace
BENCHMARK_MAIN();
