// The synth's headline figures, on the General MIDI bank the program ships:
// - a dense 16-channel General MIDI piece (chords on fifteen melodic channels, a drum pattern on
//   channel 10, reverb and chorus sends; about 64 notes sounding) written into the synth's event
//   queue and rendered in 1024-frame stereo blocks at 44.1 kHz: real-time factor (seconds of
//   audio per second of one core), voices sounding, heap allocations per block;
// - held, looping voices at 1024- and 256-frame blocks: how many voices one core sustains in
//   real time (voices x real-time factor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/QvBuiltinArchives.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "fx/FxToneGenerator.h"
#include "midi/QssMomRSoft.h"
#include "sound/QssBuiltinArchives.h"
#include "sound/QssContext.h"
#include "synth/QssMomDls.h"
#include "synth/SynthEngine.h"

#include "bench/AllocationCounter.h"

namespace {

constexpr int kRate = 44100;

class EngineRenderer : public QssMomRSoft {
public:
    ZSynthEngine* engine = nullptr;
    void render(int32_t* buffer, MomBlockInfo* info) override {
        if (engine) engine->render(this, buffer, info);
    }
};

struct Bank {
    QvContext base{"Ravelox"};
    QssContext sound;
    unsigned char* bytes = nullptr;
    QssMomDls* bank = nullptr;
    Bank() {
        sound.init(&base);
        registerBuiltinArchives(&base);
        int size = 0;
        bytes = base.getFileSystem()->loadFile("quorvane/ravelox/data/qv_gm.dls", &size, false);
        DlsOpenRecord record;
        record.gainOffset = -8;
        record.soundContext = &sound;
        if (bytes) bank = createMomDls(bytes, size, &record);
    }
    ~Bank() {
        if (bank) bank->release();
        qvFree(bytes);
    }
};

Bank& sharedBank() {
    static Bank bank;
    return bank;
}

struct Synth {
    EngineRenderer* renderer = nullptr;
    std::unique_ptr<ZSynthEngine> engine;
    std::vector<int32_t> out;
    int blockFrames;

    Synth(int frames, int polyphony) : blockFrames(frames) {
        Bank& b = sharedBank();
        StreamOpenRecord r{};
        r.size = sizeof r;
        r.mode = 1;
        r.format.size = sizeof r.format;
        r.format.bitsPerSample = 32;
        r.format.sampleRate = kRate;
        r.format.channels = 2;
        r.format.blockFrames = frames;
        r.polyphony = polyphony;
        r.dlsBank = b.bank;
        r.effectFlags = 8 | 16;
        r.soundContext = &b.sound;
        renderer = new EngineRenderer;
        renderer->init(&b.sound, &r);
        engine = std::make_unique<ZSynthEngine>(&b.sound);
        engine->init(renderer, &r);
        renderer->engine = engine.get();
        out.assign(static_cast<size_t>(frames) * 2, 0);
    }
    ~Synth() {
        renderer->engine = nullptr;
        engine.reset();
        renderer->release();
    }
    void send(int status, int d1, int d2, int32_t time) { renderer->sendMessageBytes(status, d1, d2, 0, time); }
    void block() { renderer->processBlock(out.data(), nullptr); }
    int sounding() { return engine->countVoices(QssFxPTg::kInfoSounding); }
};

// Sustained programs, so that chords keep sounding between changes.
constexpr int kPrograms[16] = {0, 4, 19, 24, 32, 40, 48, 49, 52, 56, 61, 65, 73, 80, 88, 89};

// Queues `seconds` of the dense piece starting at ms `start`: every 500 ms each melodic channel
// changes to a new four-note chord, channel 10 plays a sixteenth-note drum pattern.
void queuePiece(Synth& s, int32_t start, int seconds) {
    if (start == 0) {
        for (int ch = 0; ch < 16; ++ch) {
            if (ch != 9) s.send(0xC0 | ch, kPrograms[ch], 0, 0);
            s.send(0xB0 | ch, 7, 100, 0);
            s.send(0xB0 | ch, 10, (ch * 37) % 128, 0);
            s.send(0xB0 | ch, 91, 50, 0);
            s.send(0xB0 | ch, 93, ch % 3 == 0 ? 30 : 0, 0);
        }
    }
    const int chords[4][6] = {{0, 4, 7, 12, 16, 19}, {2, 5, 9, 14, 17, 21}, {-1, 4, 7, 11, 14, 19}, {0, 3, 7, 10, 15, 19}};
    for (int t = 0; t < seconds * 1000; t += 500) {
        const int* chord = chords[(t / 500) % 4];
        const int* before = chords[((t / 500) + 3) % 4];
        for (int ch = 0; ch < 16; ++ch) {
            if (ch == 9) continue;
            // Channels change one after another and arpeggiate, as a piece does, so that a
            // slice never asks for more steals than the pool has spare slots.
            const int32_t at = start + t + ch * 30;
            const int root = 36 + (ch % 5) * 7;
            if (t > 0 || start > 0)
                for (int k = 0; k < 6; ++k) s.send(0x80 | ch, root + before[k], 0, at);
            for (int k = 0; k < 6; ++k) s.send(0x90 | ch, root + chord[k], 80 + k * 5, at + 10 * k);
        }
        const int32_t at = start + t;
        for (int step = 0; step < 4; ++step) {
            const int32_t hit = at + step * 125;
            s.send(0x99, step % 2 ? 42 : 36, 100, hit);
            if (step == 2) s.send(0x99, 38, 110, hit);
        }
    }
}

void BM_DenseGeneralMidi(benchmark::State& state) {
    if (!sharedBank().bank) {
        state.SkipWithError("no General MIDI bank");
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    Synth s(frames, 64);
    constexpr int kSeconds = 8;
    queuePiece(s, 0, kSeconds);
    const int warm = kRate / frames;  // one second
    for (int i = 0; i < warm; ++i) s.block();
    int64_t blocks = 0;
    int64_t soundingSum = 0;
    int64_t renderedFrames = warm * static_cast<int64_t>(frames);
    int32_t queuedUntil = kSeconds * 1000;
    long allocations = 0;
    double seconds = 0;
    for (auto _ : state) {
        if (renderedFrames * 1000 / kRate + 2000 > queuedUntil) {
            state.PauseTiming();
            queuePiece(s, queuedUntil, kSeconds);
            queuedUntil += kSeconds * 1000;
            state.ResumeTiming();
        }
        const long before = gAllocations.load();
        const auto t0 = std::chrono::steady_clock::now();
        s.block();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        allocations += gAllocations.load() - before;
        renderedFrames += frames;
        soundingSum += s.sounding();
        ++blocks;
    }
    const double audio = static_cast<double>(blocks) * frames / kRate;
    state.counters["realtime_factor"] = seconds > 0 ? audio / seconds : 0;
    state.counters["voices_sounding"] = blocks ? static_cast<double>(soundingSum) / blocks : 0;
    state.counters["allocs_per_block"] = blocks ? static_cast<double>(allocations) / blocks : 0;
}
BENCHMARK(BM_DenseGeneralMidi)->Arg(1024)->Arg(256)->Unit(benchmark::kMicrosecond);

// Held voices on looping programs, spread over the 16 lines; the figure is the number of voices
// one core renders in real time at this block length.
void BM_VoicesInRealTime(benchmark::State& state) {
    if (!sharedBank().bank) {
        state.SkipWithError("no General MIDI bank");
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    const int voices = static_cast<int>(state.range(1));
    Synth s(frames, voices);
    for (int ch = 0; ch < 16; ++ch) {
        if (ch != 9) s.send(0xC0 | ch, kPrograms[ch], 0, 0);
        s.send(0xB0 | ch, 91, 40, 0);
    }
    for (int v = 0; v < voices; ++v) {
        int ch = v % 15;
        if (ch >= 9) ++ch;
        s.send(0x90 | ch, 24 + v / 15, 90, 0);  // a key of its own on its line
    }
    for (int i = 0; i < 20; ++i) s.block();
    double seconds = 0;
    int64_t blocks = 0;
    int64_t soundingSum = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        s.block();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        soundingSum += s.sounding();
        ++blocks;
    }
    const double audio = static_cast<double>(blocks) * frames / kRate;
    const double factor = seconds > 0 ? audio / seconds : 0;
    const double sounding = blocks ? static_cast<double>(soundingSum) / blocks : 0;
    state.counters["voices_sounding"] = sounding;
    state.counters["realtime_factor"] = factor;
    state.counters["voices_in_realtime"] = sounding * factor;
}
BENCHMARK(BM_VoicesInRealTime)
    ->Args({1024, 64})
    ->Args({1024, 256})
    ->Args({1024, 1024})
    ->Args({256, 64})
    ->Args({256, 256})
    ->Args({256, 1024})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
