// The composition unit on the audio thread: FxPOmbrile::process per 1024-frame block at 44100 Hz, for the default
// piece and for a piece of 32 voices that each run a bar script and a MIDI-input script. Reports the mean, the
// 99th percentile and the worst block time, and the heap allocations per block.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/QvContext.h"
#include "bench/AllocationCounter.h"
#include "bench/BlockTimes.h"
#include "composer/FxPOmbrile.h"
#include "piece/OmbrileFile.h"
#include "midi/QssMomR.h"

namespace {

constexpr int kRate = 44100;
constexpr int kFrames = 1024;
constexpr int kVoices = 32;

const char kBarScript[] =
    "function ob_trigger_bar(b)\n"
    "  local s = 0\n"
    "  for i = 1, 200 do s = s + (i * b) % 7 end\n"
    "  ombrile_Trigger_EmitMidiCC(ombrile_Trigger_GetChannel(), 7, s % 128)\n"
    "  ombrile_Trigger_Parameter_Get('Pitch')\n"
    "end\n";
const char kCcScript[] =
    "function ob_trigger_midiin_cc(c, n, v)\n"
    "  last = {c, n, v}\n"
    "  ombrile_Trigger_EmitMidiCC(ombrile_Trigger_GetChannel(), 10, v)\n"
    "end\n";

struct Fixture {
    explicit Fixture(bool scripted) {
        unit = new FxPOmbrile(&context);
        QssFxPOpenRecord open;
        unit->init(&open);
        unit->open(nullptr, 0);
        for (auto [id, text] : {std::pair{10, "120"}, {11, "0"}, {15, "100000"}, {16, "0"}, {324, "Seconds"}})
            unit->setPieceParameter(id, text);
        if (scripted) {
            Ombrile_File_Object* voices = unit->getFile()->objectByType(kPieceTypeVoice);
            while (voices->instanceCount() < kVoices) voices->addInstance("Voice", true, true, nullptr);
            for (int i = 1; i <= voices->instanceCount(); ++i) {
                voices->instanceAt(i)->parameterInstanceById(316)->setValue(kBarScript);
                voices->instanceAt(i)->parameterInstanceById(317)->setValue(kCcScript);
            }
        }
        QssBlockFormat format{24, kRate, 2, kFrames, kFrames * 2, kFrames * 8};
        buffer.assign(kFrames * 2, 0);
        unit->configure(&format);
        unit->setParameter(FxPOmbrile::kParamStart, 1);
        cc.length = 3;
        cc.bytes[0] = 0xB0;
        cc.bytes[1] = 1;
    }
    ~Fixture() { unit->release(); }

    void block(int n) {
        cc.bytes[2] = static_cast<uint8_t>(n & 0x7F);
        record.incoming = (n & 7) == 0 ? &cc : nullptr;
        unit->process(buffer.data(), &record);
        if (record.outgoing) unit->getRenderer()->freeEvents(record.outgoing);
        record.outgoing = nullptr;
    }

    QvContext context{"Ravelox"};
    FxPOmbrile* unit = nullptr;
    OmbrileProcessRecord record;
    MomEvent cc{};
    std::vector<int32_t> buffer;
};

void runBlocks(benchmark::State& state, bool scripted) {
    Fixture fixture(scripted);
    // Warm-up: the first bars build the scripts' tables and fill the allocators' free lists.
    for (int i = 0; i < 400; ++i) fixture.block(i);
    std::vector<double> micros;
    micros.reserve(1 << 20);
    long allocations = 0;
    long blocks = 0;
    for (auto _ : state) {
        const long before = gAllocations.load(std::memory_order_relaxed);
        const auto t0 = std::chrono::steady_clock::now();
        fixture.block(static_cast<int>(blocks));
        const auto t1 = std::chrono::steady_clock::now();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        if (micros.size() < micros.capacity())
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        ++blocks;
    }
    if (micros.empty()) return;
    const BlockTimes t = summariseBlockTimes(state, std::move(micros));
    state.counters["allocs_per_block"] = static_cast<double>(allocations) / static_cast<double>(blocks);
    std::printf("%s: %ld blocks of %d frames: mean %.1f us, p99 %.1f us, worst %.1f us, %.3f allocations a block\n",
                scripted ? "32 scripted voices" : "default piece", blocks, kFrames, t.mean, t.p99, t.worst,
                static_cast<double>(allocations) / static_cast<double>(blocks));
}

void BM_ProcessDefaultPiece(benchmark::State& state) {
    runBlocks(state, false);
}
void BM_ProcessScriptedVoices(benchmark::State& state) {
    runBlocks(state, true);
}

BENCHMARK(BM_ProcessDefaultPiece)->Iterations(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessScriptedVoices)->Iterations(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
