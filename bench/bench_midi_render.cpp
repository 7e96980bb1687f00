// A dense 16-channel General MIDI piece rendered to memory through the DLS renderer on the shipped bank:
// fifteen melodic channels, each on its own program and pan, play a three-note chord every eighth note
// (their releases overlap the next chords), and the drum channel plays a steady pattern. Reports the real-time factor (seconds of audio rendered per
// second of wall time) and the voices sounding at the piece's midpoint.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "base/QvContext.h"
#include "midi/QssMom.h"
#include "midi/QssMomMidifile.h"
#include "sound/QssBuiltinArchives.h"
#include "sound/QssContext.h"
#include "synth/QssMomRSoftDls1.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 1024;
constexpr int kSeconds = 20;
constexpr int kDivision = 480;  // at 120 bpm: a tick is a little over a millisecond

void putVlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t stack[5];
    int n = 0;
    stack[n++] = v & 0x7F;
    while (v >>= 7) stack[n++] = static_cast<uint8_t>((v & 0x7F) | 0x80);
    while (n) out.push_back(stack[--n]);
}

void putBe(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One track per channel; format 1.
std::vector<uint8_t> densePiece() {
    std::vector<std::vector<uint8_t>> tracks(16);
    const uint32_t beats = kSeconds * 2;
    for (int ch = 0; ch < 16; ++ch) {
        std::vector<uint8_t>& t = tracks[static_cast<size_t>(ch)];
        const uint8_t status = static_cast<uint8_t>(ch);
        putVlq(t, 0);
        t.insert(t.end(), {static_cast<uint8_t>(0xC0 | status), static_cast<uint8_t>((ch * 8 + 1) & 0x7F)});
        putVlq(t, 0);
        t.insert(t.end(), {static_cast<uint8_t>(0xB0 | status), 10, static_cast<uint8_t>(ch * 8)});
        const uint32_t step = kDivision / 2;  // eighth notes
        for (uint32_t beat = 0; beat < beats * 2; ++beat) {
            if (ch == 9) {
                const uint8_t drum = (beat & 1) ? 42 : ((beat & 2) ? 38 : 36);
                putVlq(t, 0);
                t.insert(t.end(), {0x99, drum, 110});
                putVlq(t, step);
                t.insert(t.end(), {0x89, drum, 0});
                continue;
            }
            const uint8_t root = static_cast<uint8_t>(36 + (ch * 5 + beat * 7) % 48);
            const uint8_t chord[3] = {root, static_cast<uint8_t>(root + 4), static_cast<uint8_t>(root + 7)};
            for (uint8_t key : chord) {
                putVlq(t, 0);
                t.insert(t.end(), {static_cast<uint8_t>(0x90 | status), key, 90});
            }
            for (int k = 0; k < 3; ++k) {
                putVlq(t, k == 0 ? step : 0);
                t.insert(t.end(), {static_cast<uint8_t>(0x80 | status), chord[k], 0});
            }
        }
        putVlq(t, 0);
        t.insert(t.end(), {0xFF, 0x2F, 0});
    }
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd'};
    putBe(file, 6, 4);
    putBe(file, 1, 2);
    putBe(file, 16, 2);
    putBe(file, kDivision, 2);
    for (const auto& t : tracks) {
        file.insert(file.end(), {'M', 'T', 'r', 'k'});
        putBe(file, static_cast<uint32_t>(t.size()), 4);
        file.insert(file.end(), t.begin(), t.end());
    }
    return file;
}

void BM_DenseGeneralMidiToMemory(benchmark::State& state) {
    QvContext base("Ravelox");
    QssContext sound;
    if (!sound.init(&base)) {
        state.SkipWithError("no sound context");
        return;
    }
    registerBuiltinArchives(&base);
    installGmRendererFactory();
    StreamOpenRecord record{};
    record.size = sizeof(record);
    record.mode = 1;
    record.format.size = sizeof(record.format);
    record.format.sampleRate = kRate;
    record.format.blockFrames = kBlockFrames;
    record.polyphony = 64;
    record.soundContext = &sound;
    QssMomP* proxy = createMomProxy(&sound, &record);
    if (!proxy) {
        state.SkipWithError("no General MIDI renderer");
        return;
    }
    const std::vector<uint8_t> piece = densePiece();
    QssMomMidifile* file = QssMomMidifile::create(proxy, piece.data(), static_cast<int32_t>(piece.size()), nullptr);
    if (!file) {
        proxy->release();
        state.SkipWithError("the piece did not load");
        return;
    }
    const int blocks = kSeconds * kRate / kBlockFrames;
    std::vector<int32_t> audio(static_cast<size_t>(blocks) * kBlockFrames * 2);
    double audioSeconds = 0, wallSeconds = 0;
    int64_t voicesAtMidpoint = 0;
    for (auto _ : state) {
        state.PauseTiming();
        proxy->reset();
        proxy->freeEventChain(proxy->takeEvents(-1, 0, 0));
        file->restart(proxy, 0);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b) {
            proxy->processBlock(audio.data() + static_cast<size_t>(b) * kBlockFrames * 2, nullptr);
            if (b == blocks / 2) voicesAtMidpoint = proxy->query(22);
        }
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        audioSeconds += static_cast<double>(blocks) * kBlockFrames / kRate;
        benchmark::DoNotOptimize(audio.data());
    }
    state.counters["realtime_factor"] = wallSeconds > 0 ? audioSeconds / wallSeconds : 0.0;
    state.counters["voices_midpoint"] = static_cast<double>(voicesAtMidpoint);
    file->release();
    proxy->release();
}

}  // namespace

BENCHMARK(BM_DenseGeneralMidiToMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
