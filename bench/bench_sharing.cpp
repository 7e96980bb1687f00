// The file-sharing server's two heavy answers: the page over a shared folder of 10,000 files (it should take
// well under 500 ms), and a 200 MB download, streamed from its file as the server writes it (its memory
// should peak at a chunk's size, far below the file's). Figures only; nothing fails.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <streambuf>
#include <string>

#include "app/SharingContent.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 100, kFilesPerFolder = 100;
constexpr size_t kDownloadBytes = 200u << 20;

struct Share {
    Share() {
        char pattern[] = "/tmp/ravelox_bench_share_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        documents = pattern;
        setenv("RAVELOX_DOCUMENTS", documents.c_str(), 1);
        root = raveloxShareRoot();
    }
    ~Share() {
        std::error_code ignored;
        fs::remove_all(documents, ignored);
    }
    std::string documents, root;
};

// Kilobytes of the process's resident set: now, or at its peak since the peak was last reset.
long residentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear);
}

// Swallows what the reply writes, as a socket that is always ready would.
class Discard : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void BM_PageOverTenThousandFiles(benchmark::State& state) {
    Share share;
    static const char* kKinds[] = {".ravelox", ".wav", ".mid", ".zip", ".txt"};
    for (int f = 0; f < kFolders; ++f) {
        const fs::path folder = fs::path(share.root) / "ravelox" / ("Pack " + std::to_string(f));
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerFolder; ++i)
            std::ofstream(folder / ("Mix " + std::to_string(i) + kKinds[i % 5])) << "x";
    }
    size_t bytes = 0;
    for (auto _ : state) {
        const ShareReply reply = shareReply(share.root, "/");
        bytes = reply.body.size();
        benchmark::DoNotOptimize(reply.body.data());
    }
    state.counters["files"] = kFolders * kFilesPerFolder;
    state.counters["page_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PageOverTenThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Download200MB(benchmark::State& state) {
    Share share;
    const fs::path file = fs::path(share.root) / "ravelox/big.wav";
    fs::create_directories(file.parent_path());
    {
        std::ofstream out(file, std::ios::binary);
        const std::string block(1 << 20, 'w');
        for (size_t written = 0; written < kDownloadBytes; written += block.size()) out << block;
    }
    double peakRatio = 0;
    for (auto _ : state) {
        const long before = residentKb("VmRSS");
        const bool reset = resetPeak();
        ShareReply reply = shareReply(share.root, "/ravelox/big.wav");
        Discard sink;
        std::ostream out(&sink);
        if (reply.file.length() != kDownloadBytes || !writeShareReply(out, reply))
            state.SkipWithError("the download was not whole");
        reply = ShareReply();
        const long peak = residentKb("VmHWM");
        if (!reset || before < 0 || peak < 0) state.SkipWithError("the peak resident set cannot be read here");
        peakRatio = static_cast<double>(peak - before) * 1024.0 / static_cast<double>(kDownloadBytes);
    }
    state.counters["size_MB"] = static_cast<double>(kDownloadBytes >> 20);
    state.counters["peak_over_size"] = peakRatio;
}
BENCHMARK(BM_Download200MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
