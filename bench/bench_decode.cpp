// Decode throughput of Ogg Vorbis, WAV 16 and WAV 24 bit as a multiple of real time, and the cost of
// decoding a whole WAV file to memory, which must grow linearly with its length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

#include "base/QvBase.h"
#include "base/QvStream.h"
#include "sound/QssDecoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kRate = 44100;

void put(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes makeWav(int seconds, int bits) {
    const uint32_t frames = static_cast<uint32_t>(seconds) * kRate;
    const uint32_t bytes = frames * 2 * (bits / 8);
    Bytes b{'R', 'I', 'F', 'F'};
    b.reserve(bytes + 44);
    put(b, bytes + 36, 4);
    for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
    put(b, 16, 4);
    put(b, 1, 2);
    put(b, 2, 2);
    put(b, kRate, 4);
    put(b, kRate * 2 * (bits / 8), 4);
    put(b, 2 * (bits / 8), 2);
    put(b, static_cast<uint32_t>(bits), 2);
    for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
    put(b, bytes, 4);
    for (uint32_t i = 0; i < frames * 2; ++i) {
        const double v = std::sin(i * 0.0123) * 0.5;
        put(b, static_cast<uint32_t>(static_cast<int32_t>(v * (bits == 24 ? 8388607 : 32767))), bits / 8);
    }
    return b;
}

// A 10-second stereo Ogg file made by oggenc; empty when the tool is missing.
const Bytes& oggFile() {
    static Bytes file = [] {
        const std::string wav = "/tmp/bench_decode.wav", ogg = "/tmp/bench_decode.ogg";
        Bytes w = makeWav(10, 16);
        std::ofstream(wav, std::ios::binary)
            .write(reinterpret_cast<const char*>(w.data()), static_cast<std::streamsize>(w.size()));
        Bytes o;
        if (std::system(("oggenc -Q -q 5 -o " + ogg + " " + wav + " >/dev/null 2>&1").c_str()) == 0) {
            std::ifstream f(ogg, std::ios::binary);
            o.assign(std::istreambuf_iterator<char>(f), {});
        }
        std::remove(wav.c_str());
        std::remove(ogg.c_str());
        return o;
    }();
    return file;
}

// Opens the file, reads every block and answers the frames decoded.
int64_t decodeBlocks(const Bytes& file, Bytes& block) {
    QvStream_ReadOnly_MemoryBlock* s = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
    QssAudioFormat format;
    DecoderOpenResult r = openAudioDecoder(s, 1024, &format, nullptr);
    int64_t frames = 0;
    if (!qvIsErrorResult(r.decoder)) {
        block.resize(static_cast<size_t>(r.code));
        int n;
        while ((n = r.decoder->readBlock(block.data())) > 0) frames += n;
        r.decoder->release();
    }
    s->close();
    return frames;
}

void realTime(benchmark::State& state, const Bytes& file) {
    if (file.empty()) {
        state.SkipWithError("no input (oggenc missing?)");
        return;
    }
    Bytes block;
    int64_t frames = 0;
    for (auto _ : state) frames += decodeBlocks(file, block);
    // Seconds of audio per second of decoding.
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

void BM_DecodeOgg(benchmark::State& state) {
    realTime(state, oggFile());
}
void BM_DecodeWav16(benchmark::State& state) {
    static const Bytes file = makeWav(10, 16);
    realTime(state, file);
}
void BM_DecodeWav24(benchmark::State& state) {
    static const Bytes file = makeWav(10, 24);
    realTime(state, file);
}

// Whole-file decode of 1 to 5 minutes: the time per minute must stay flat. Buffers of a megabyte and more
// come fresh from the system at every length (the allocator would otherwise reuse the pages of the last
// iteration for short files but not for long ones), so every length pays for the pages it touches, as a
// sound loaded once does.
void BM_DecodeWholeWav(benchmark::State& state) {
    static const bool fresh = mallopt(M_MMAP_THRESHOLD, 1 << 20) == 1;
    benchmark::DoNotOptimize(fresh);
    static std::map<int64_t, Bytes> files;
    Bytes& file = files[state.range(0)];
    if (file.empty()) file = makeWav(static_cast<int>(state.range(0)) * 60, 16);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QvStream_ReadOnly_MemoryBlock* s = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
        QssAudioFormat format;
        int frames = 0;
        void* pcm = decodeFileToMemory(s, &format, &frames, nullptr);
        s->close();
        if (!qvIsErrorResult(pcm)) qvFree(pcm);
        benchmark::DoNotOptimize(frames);
    }
    state.SetComplexityN(state.range(0));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0)
        state.counters["ms_per_minute"] = ms / static_cast<double>(state.iterations()) / static_cast<double>(state.range(0));
}

}  // namespace

BENCHMARK(BM_DecodeOgg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWav16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWav24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWholeWav)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
