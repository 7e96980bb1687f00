// Steady-state cost of one FX unit on a block: a noise block processed a few times to settle, then once per
// iteration; reports ns_per_frame and allocs_per_block (which must be 0) and releases the unit.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fx/FxRegistry.h"
#include "sound/QssFxP.h"

#include "bench/AllocationCounter.h"

// A unit made by its registry path with its parameter text applied, then configured; nullptr where it cannot
// be made. `userData` is the sound-system context a unit takes its lock from, where it needs one.
inline QssFxP* makeConfiguredUnit(const char* path, const char* parameters, const QssBlockFormat& format,
                                  void* userData = nullptr) {
    QssFxPOpenRecord record;
    record.userData = userData;
    const intptr_t made = createFxUnit(path, &record);
    if (!made || qvIsErrorResult(made)) return nullptr;
    auto* unit = reinterpret_cast<QssFxP*>(made);
    unit->setParameters(parameters);
    unit->configure(&format);
    return unit;
}

// The per-frame cost and the allocations per block of a steady-state loop; an allocation is an error.
inline void reportSteadyState(benchmark::State& state, int frames, long allocations) {
    state.counters["ns_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    if (allocations != 0) state.SkipWithError("heap allocation in steady state");
}

inline void measureUnitBlocks(benchmark::State& state, QssFxP* unit, int frames, int channels) {
    if (!unit) {
        state.SkipWithError("the unit could not be made");
        return;
    }
    std::vector<int32_t> block(static_cast<size_t>(frames) * channels);
    uint32_t seed = 12345;
    for (auto& s : block) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int32_t>(seed) >> 9;
    }
    for (int i = 0; i < 4; ++i) unit->process(block.data(), nullptr);
    const long before = gAllocations.load();
    for (auto _ : state) {
        unit->process(block.data(), nullptr);
        benchmark::DoNotOptimize(block.data());
    }
    reportSteadyState(state, frames, gAllocations.load() - before);
    unit->release();
}
