// The audio cache fitting an 8 s stereo loop at 44100 Hz to another bar length (real-time factor: seconds of
// audio a second of work), and a file list filling and date-sorting a folder of 2000 files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "content/AudioCache.h"
#include "content/ListList.h"
#include "sound/QssContext.h"
#include "sound/QssEncoder.h"
#include "tests/StreamBytes.h"

namespace {

struct Docs {
    Docs() {
        char tmpl[] = "/tmp/ravelox_bench_content_XXXXXX";
        root = mkdtemp(tmpl);
        setenv("RAVELOX_DOCUMENTS", root.c_str(), 1);
        base = std::make_unique<QvContext>("Ravelox");
        sound = new QssContext;
        sound->init(base.get());
    }
    ~Docs() {
        sound->release();
        base.reset();
        std::filesystem::remove_all(root);
    }
    std::string root;
    std::unique_ptr<QvContext> base;
    QssContext* sound;
};

std::string wav(int frames) {
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        pcm[2 * i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
        pcm[2 * i + 1] = static_cast<int16_t>((i * 53) % 16000 - 8000);
    }
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    QssEncoderDesc d;
    d.target = stream;
    d.type = "wav";
    d.sourceFormat = {16, 44100, 2, 0};
    d.targetFormat = {16, 44100, 2, 0};
    int block = 0;
    QssEncode* enc = createEncoder(&block, &d);
    for (int done = 0; done < frames; done += block) {
        const int n = frames - done < block ? frames - done : block;
        enc->encode(pcm.data() + static_cast<size_t>(done) * 2, n * 4);
    }
    enc->finish();
    enc->release();
    std::string out = streamBytes(stream);
    stream->close();
    return out;
}

int fitToBars(void*, const void*, const char*, int, int32_t) {
    return 9 * 44100;  // 8 s of content fitted to 9 s of bars
}
int decodeAll(void*, const char*, int, int) {
    return 1;
}

void BM_AcquireFittedLoop(benchmark::State& state) {
    Docs docs;
    std::filesystem::create_directories(docs.root + "/paks/a");
    std::ofstream(docs.root + "/paks/a/loop.wav", std::ios::binary) << wav(8 * 44100);
    AudioCacheFormat format{16, 44100, 2, 0};
    AudioCacheParams p;
    p.length = fitToBars;
    p.decodeTest = decodeAll;
    p.format = &format;
    p.soundContext = docs.sound;
    AudioCache cache(p);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        AudioCacheEntry* e = cache.acquire("paks/a/loop.wav", 0, nullptr, 0, 0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (qvIsErrorResult(reinterpret_cast<intptr_t>(e)) || !e) {
            state.SkipWithError("the loop did not load");
            return;
        }
        cache.release(e, 1);
    }
    state.counters["realtime_factor"] = 8.0 * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_AcquireFittedLoop)->Unit(benchmark::kMillisecond);

void BM_FillAndDateSort2000(benchmark::State& state) {
    Docs docs;
    const std::string folder = docs.root + "/rec";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 2000; ++i) {
        const std::string path = folder + "/take" + std::to_string(i) + ".wav";
        std::ofstream(path) << "x";
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::seconds((i * 7919) % 5000));
    }
    ListList list(0, nullptr, docs.base.get());
    list.setSortByDate(1);
    for (auto _ : state) {
        list.fillFromFolder("rec", nullptr, nullptr, nullptr, ListList::kRescan, nullptr);
        benchmark::DoNotOptimize(list.entryList().size());
    }
    state.counters["entries"] = static_cast<double>(list.entryList().size());
}
BENCHMARK(BM_FillAndDateSort2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
