// The output mixer's whole block path through the manual device: 16 stereo 32-bit buffers at
// 44.1 kHz, 4 at 22.05 kHz and 2 stereo 16-bit buffers at 48 kHz, mixed, converted, summed,
// limited and narrowed into the device ring. Reports microseconds per device block, the
// real-time factor and the heap allocations per block in steady state (which must be 0), on the
// kernels' portable path (argument 0) and on their widest path (1).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/QvContext.h"
#include "dsp/KernelPath.h"
#include "sound/QssAom.h"
#include "sound/QssAomDevice.h"
#include "sound/QssContext.h"
#include "sound/QssWaveServer.h"
#include "sound/QvDeviceAudio.h"

#include "bench/AllocationCounter.h"

// ---------------------------------------------------------------------------------------------

namespace {

// A producer hands out slices of a longer noise signal, as a decoder would.
struct Producer {
    std::vector<uint8_t> signal;
    size_t position = 0;

    explicit Producer(uint32_t seed) : signal(1 << 16) {
        for (size_t i = 0; i < signal.size(); i += 4) {
            seed = seed * 1664525u + 1013904223u;
            const int32_t v = static_cast<int32_t>(seed) >> 9;  // about +-0.25 of full scale
            std::memcpy(&signal[i], &v, 4);
        }
    }
    static int render(AomCBuffer*, AomBlockInfo* info) {
        auto* self = static_cast<Producer*>(info->user);
        const size_t n = static_cast<size_t>(info->bytes);
        if (self->position + n > self->signal.size()) self->position = 0;
        std::memcpy(info->block, &self->signal[self->position], n);
        self->position += n;
        return 0;
    }
};

// A counter that misses allocations would report a clean path whatever it does.
bool counterWorks() {
    const long before = gAllocations.load();
    void* p = std::malloc(24);
    benchmark::DoNotOptimize(p);
    std::free(p);
    auto* q = new int(1);
    benchmark::DoNotOptimize(q);
    delete q;
    return gAllocations.load() - before == 2;
}

void BM_AomRenderBlock(benchmark::State& state) {
    if (!counterWorks()) {
        state.SkipWithError("the allocation counter does not count");
        return;
    }
    const KernelPath path = state.range(0) ? KernelPath::Wide : KernelPath::Portable;
    if (!kernelPathAvailable(path)) {
        state.SkipWithError("the processor lacks this path");
        return;
    }
    struct Restore {
        KernelPath before = kernelPath();
        ~Restore() { setKernelPath(before); }
    } restore;
    setKernelPath(path);
    qssForceWaveBackend(QssWaveBackend::Manual);
    {
        QvContext base("Ravelox");
        QssContext sound;
        sound.init(&base);
        AomSession* session = sound.openAomSession();
        if (!session) {
            state.SkipWithError("no output session");
            return;
        }
        struct Kind {
            int count, bits, rate;
        } kinds[] = {{16, 32, 44100}, {4, 32, 22050}, {2, 16, 48000}};
        std::vector<Producer*> producers;
        std::vector<AOMAudioBuffer*> handles;
        uint32_t seed = 1;
        for (const Kind& k : kinds) {
            for (int i = 0; i < k.count; ++i) {
                auto* producer = new Producer(seed++);
                AomBufferDesc desc;
                desc.format = {k.bits, k.rate, 2, 0};
                desc.callback = &Producer::render;
                desc.callbackArg = producer;
                AOMAudioBuffer* h = aomOpenBuffer(session, &desc);
                if (qvIsErrorResult(h)) {
                    state.SkipWithError("buffer refused");
                    return;
                }
                // A mix of unity, scaled and panned buffers, as a grid of tracks plays them.
                const AomPlayParams params{16, i % 3 == 0 ? 127 : 90 + i, i % 4 == 1 ? (30 + 8 * i) % 128 : 64, 0};
                aomPlay(session, h, &params);
                producers.push_back(producer);
                handles.push_back(h);
            }
        }
        auto* device = static_cast<QvDeviceAudioLinux*>(sound.audioDeviceIfAny());
        for (int i = 0; i < 64; ++i) QssManualWave::playBlock();  // steady state

        const uint64_t renderedBefore = device->outputBytesRendered();
        const long allocationsBefore = gAllocations.load();
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            QssManualWave::playBlock();
            benchmark::DoNotOptimize(device->lastRenderedBlock());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long allocations = gAllocations.load() - allocationsBefore;
        const double blocks =
            static_cast<double>(device->outputBytesRendered() - renderedBefore) / device->bytesPerBlock16();

        if (blocks > 0) {
            const double perBlock = seconds / blocks;
            state.counters["us_per_block"] = perBlock * 1e6;
            state.counters["realtime_factor"] = (1024.0 / 44100.0) / perBlock;
            state.counters["allocs_per_block"] = static_cast<double>(allocations) / blocks;
        }
        if (allocations != 0) state.SkipWithError("the block path allocated");

        for (AOMAudioBuffer* h : handles) aomCloseBuffer(session, h);
        delete session;
        for (Producer* p : producers) delete p;
    }
    qssForceWaveBackend(QssWaveBackend::Automatic);
}
BENCHMARK(BM_AomRenderBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
