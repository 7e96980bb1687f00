// Registering every archive built into the program on a fresh context, as the program's start does: the
// time it takes and the heap it leaves held, which the archives' directories make up (nothing is copied or
// inflated). Goals: at most 20 ms and 1 MiB. Also prints how many archives mounted and how many bytes the
// program embeds, the General MIDI bank included.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <memory>

#include "base/QvBuiltinArchives.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "sound/QssBuiltinArchives.h"
#include "sound/QssContext.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define BENCH_SANITIZER_HEAP 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace {

// Bytes the program holds on the heap now.
size_t heapInUse() {
#ifdef BENCH_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

void BM_RegisterEveryArchive(benchmark::State& state) {
    size_t growth = 0;
    int mounts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto context = std::make_unique<QvContext>("Ravelox");
        auto* sound = new QssContext;
        sound->init(context.get());
        const size_t before = heapInUse();
        state.ResumeTiming();
        registerSkinArchive(context.get());
        registerBuiltinArchives(context.get());
        state.PauseTiming();
        const size_t after = heapInUse();
        growth = std::max(growth, after > before ? after - before : 0);
        mounts = context->getFileSystem()->mountCount();
        sound->release();
        context.reset();
        state.ResumeTiming();
    }
    size_t embedded = 0;
    for (int i = 0; i < qvBuiltinArchiveCount(); ++i) embedded += static_cast<size_t>(qvBuiltinArchiveAt(i)->size);
    state.counters["heap_growth_KiB"] = static_cast<double>(growth) / 1024.0;
    state.counters["archives_mounted"] = mounts;
    state.counters["archives_built_in"] = qvBuiltinArchiveCount();
    state.counters["embedded_MiB"] = static_cast<double>(embedded) / (1024.0 * 1024.0);
}
BENCHMARK(BM_RegisterEveryArchive)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
