// Event traffic through a renderer's queue and the MIDI event list: 10,000 events a second of audio, some of
// them out of order, queued 100, 400 or 1600 ms ahead and taken block by block. Reports ns per event and the
// heap allocations made while measuring.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "midi/QssMomR.h"
#include "midi/QvMidiEventList.h"

#include "bench/AllocationCounter.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 1024;
constexpr int kBlocksPerSecond = (kRate + kBlockFrames - 1) / kBlockFrames;
constexpr int kEventsPerSecond = 10000;
constexpr int kEventsPerBlock = kEventsPerSecond / kBlocksPerSecond;

// One second of audio: each block queues its share of events ahead of the clock (every fourth one earlier
// than the one before it) and takes what has fallen due.
template <typename Send, typename Take>
int64_t runSecond(int lookaheadMs, int64_t& frames, uint32_t& seed, Send send, Take take) {
    int64_t events = 0;
    for (int block = 0; block < kBlocksPerSecond; ++block) {
        const int32_t nowMs = static_cast<int32_t>(frames * 1000 / kRate);
        const int32_t blockMs = kBlockFrames * 1000 / kRate;
        for (int i = 0; i < kEventsPerBlock; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const int32_t t = nowMs + lookaheadMs + i * blockMs / kEventsPerBlock;
            send((i & 3) == 3 ? t - static_cast<int32_t>((seed >> 8) % 20) : t, i);
        }
        events += kEventsPerBlock;
        take(nowMs);
        frames += kBlockFrames;
    }
    return events;
}

void report(benchmark::State& state, int64_t events, double ns, uint64_t allocations) {
    state.counters["ns_per_event"] = events ? ns / static_cast<double>(events) : 0.0;
    state.counters["heap_allocs"] = static_cast<double>(allocations);
    state.SetItemsProcessed(events);
}

void BM_RendererQueue(benchmark::State& state) {
    QssMomR* r = createMomRenderer(nullptr, nullptr);
    int64_t frames = 0;
    uint32_t seed = 1;
    auto send = [&](int32_t t, int i) { r->sendShortMessage(0x404090 | (i & 0x7F) << 8, t); };
    auto take = [&](int32_t now) {
        MomEvent* chain = r->takeEvents(now, 0, 0);
        benchmark::DoNotOptimize(chain);
        r->freeEventChain(chain);
    };
    const int lookahead = static_cast<int>(state.range(0));
    for (int s = 0; s * 1000 < 2 * lookahead + 1000; ++s) runSecond(lookahead, frames, seed, send, take);  // steady depth
    int64_t events = 0;
    const uint64_t allocsBefore = gAllocations.load();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) events += runSecond(lookahead, frames, seed, send, take);
    const auto t1 = std::chrono::steady_clock::now();
    const uint64_t allocs = gAllocations.load() - allocsBefore;
    report(state, events, std::chrono::duration<double, std::nano>(t1 - t0).count(), allocs);
    r->release();
}
BENCHMARK(BM_RendererQueue)->Arg(100)->Arg(400)->Arg(1600);

void BM_MidiEventList(benchmark::State& state) {
    QvMidiEventList list;
    int64_t frames = 0;
    uint32_t seed = 1;
    auto send = [&](int32_t t, int i) { list.addMessage(t, 0x90, static_cast<uint8_t>(i & 0x7F), 64, 3); };
    auto take = [&](int32_t now) {
        qv_midi_event* chain = list.takeUntil(now);
        benchmark::DoNotOptimize(chain);
        QvMidiEventList::deleteEvents(chain);
    };
    const int lookahead = static_cast<int>(state.range(0));
    for (int s = 0; s * 1000 < 2 * lookahead + 1000; ++s) runSecond(lookahead, frames, seed, send, take);
    int64_t events = 0;
    const uint64_t allocsBefore = gAllocations.load();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) events += runSecond(lookahead, frames, seed, send, take);
    const auto t1 = std::chrono::steady_clock::now();
    const uint64_t allocs = gAllocations.load() - allocsBefore;
    report(state, events, std::chrono::duration<double, std::nano>(t1 - t0).count(), allocs);
}
BENCHMARK(BM_MidiEventList)->Arg(100)->Arg(400)->Arg(1600);

}  // namespace

BENCHMARK_MAIN();
