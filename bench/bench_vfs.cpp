// One lookup in a file system of 50 mounted archives: its cost must follow the number of mounts at most,
// never the number of entries they hold.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "base/QvStream.h"
#include "base/QvZipFile.h"

namespace {

constexpr int kMounts = 50;

struct Tree {
    std::unique_ptr<QvContext> context;
    std::vector<std::string> images;  // memory mounts borrow their bytes
};

std::string archiveOf(int mount, int entries) {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "pack%02d/folder%03d/entry%05d.txt", mount, i % 97, i);
        names.emplace_back(name);
    }
    QvMemoryBufferBase<unsigned char> body;
    body.copyFrom(reinterpret_cast<const unsigned char*>("x"), 1);
    std::vector<const char*> namePointers;
    std::vector<const QvMemoryBufferBase<unsigned char>*> buffers(static_cast<size_t>(entries), &body);
    for (const std::string& n : names) namePointers.push_back(n.c_str());
    QvStream_ReadWrite_Memory* target = createMemoryStream(0);
    writeZipArchive(target, "bench.zip", entries, namePointers.data(), buffers.data());
    int n = 0;
    unsigned char* raw = target->contents(&n);
    std::string bytes(reinterpret_cast<char*>(raw), static_cast<size_t>(n));
    qvFree(raw);
    target->close();
    return bytes;
}

Tree& treeOf(int entries) {
    static Tree small, large;
    Tree& t = entries <= 200 ? small : large;
    if (!t.context) {
        t.context = std::make_unique<QvContext>("Ravelox");
        t.images.reserve(kMounts);
        for (int m = 0; m < kMounts; ++m) {
            t.images.push_back(archiveOf(m, entries));
            t.context->getFileSystem()->mountZipMemory("bench", t.images.back().data(),
                                                       static_cast<int>(t.images.back().size()));
        }
    }
    return t;
}

// A name held only by the last mount, the worst case for a search in mount order.
void BM_IsInArchive(benchmark::State& state) {
    int entries = static_cast<int>(state.range(0));
    QvFileSystem* fs = treeOf(entries).context->getFileSystem();
    char name[64];
    std::snprintf(name, sizeof name, "PACK49/folder%03d/entry%05d.txt", (entries - 1) % 97, entries - 1);
    for (auto _ : state) benchmark::DoNotOptimize(fs->isInArchive(name));
    state.counters["mounts"] = fs->mountCount();
}
BENCHMARK(BM_IsInArchive)->Arg(200)->Arg(2000);

void BM_LoadFromLastMount(benchmark::State& state) {
    int entries = static_cast<int>(state.range(0));
    QvFileSystem* fs = treeOf(entries).context->getFileSystem();
    char name[64];
    std::snprintf(name, sizeof name, "pack49/folder%03d/entry%05d.txt", (entries - 1) % 97, entries - 1);
    for (auto _ : state) {
        int size = 0;
        unsigned char* block = fs->loadFile(name, &size, false);
        benchmark::DoNotOptimize(block);
        qvFree(block);
    }
}
BENCHMARK(BM_LoadFromLastMount)->Arg(200)->Arg(2000);

void BM_FolderInfoMiss(benchmark::State& state) {
    QvFileSystem* fs = treeOf(static_cast<int>(state.range(0))).context->getFileSystem();
    for (auto _ : state) {
        QvFileInfo info;
        benchmark::DoNotOptimize(fs->isInArchive("pack49/no/such/entry.txt"));
        benchmark::DoNotOptimize(fs->getFileInfo("pack49/folder001", &info));
    }
}
BENCHMARK(BM_FolderInfoMiss)->Arg(200)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
