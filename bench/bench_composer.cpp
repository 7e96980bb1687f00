// The composition unit on the audio thread: FxPOmbrile::process per 1024-frame block at 44100 Hz, for the default
// piece and for a piece of 32 voices that each run a bar script and a MIDI-input script. Reports the mean, the
// 99th percentile and the worst block time, and the heap allocations per block.
//
// BM_CostPerVoice runs the stress piece (voices that harmonise, in chords of 8) at 8 and at 128 voices, in one
// unit and in units of 16 that share a clock, and prints the processor time a voice costs a block at each and
// the ratio: every voice composes the same, so a ratio above 1 is what a voice's notes cost the others.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/QvContext.h"
#include "bench/AllocationCounter.h"
#include "bench/BlockTimes.h"
#include "bench/StressPiece.h"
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

struct VoiceCost {
    double microsPerVoice = 0;
    double allocationsPerBlock = 0;
};

// Two bars of warm-up fill the histories; then `blocks` blocks are timed, as processor time.
VoiceCost stressCost(int voices, int voicesPerUnit, bool sharedClock, int blocks) {
    StressEngine engine(kFrames, voices, voicesPerUnit, sharedClock);
    for (int i = 0; i < 4 * kRate / kFrames; ++i) engine.block();
    long allocations = 0;
    double micros = 0;
    for (int i = 0; i < blocks; ++i) {
        const long before = gAllocations.load(std::memory_order_relaxed);
        const double t0 = threadMicros();
        engine.block();
        micros += threadMicros() - t0;
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
    }
    return {micros / blocks / voices, static_cast<double>(allocations) / blocks};
}

// The least of several runs of each count, taken in turn: what other work on the machine adds is never less, and
// it falls on both counts alike.
void BM_CostPerVoice(benchmark::State& state) {
    constexpr int kBlocks = 20 * kRate / kFrames;  // twenty seconds of document time
    constexpr int kRuns = 7;
    const int perUnit = static_cast<int>(state.range(0));
    const bool shared = perUnit < 128;
    VoiceCost few{1e300, 0}, many{1e300, 0};
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            for (auto [voices, best] : {std::pair{8, &few}, {128, &many}}) {
                const VoiceCost c = stressCost(voices, perUnit, shared, kBlocks);
                best->microsPerVoice = std::min(best->microsPerVoice, c.microsPerVoice);
                best->allocationsPerBlock = std::max(best->allocationsPerBlock, c.allocationsPerBlock);
            }
        }
    }
    const double ratio = many.microsPerVoice / few.microsPerVoice;
    state.counters["us_per_voice_8"] = few.microsPerVoice;
    state.counters["us_per_voice_128"] = many.microsPerVoice;
    state.counters["ratio_128_to_8"] = ratio;
    state.counters["allocs_per_block"] = few.allocationsPerBlock + many.allocationsPerBlock;
    std::printf("stress piece in units of up to %d voices%s: processor time a voice costs a block of %d frames: "
                "%.2f us at 8 voices, %.2f us at 128 voices: %.2fx; at most %.3f and %.3f allocations a block\n",
                perUnit, shared ? " sharing a clock" : "", kFrames, few.microsPerVoice, many.microsPerVoice, ratio,
                few.allocationsPerBlock, many.allocationsPerBlock);
}

BENCHMARK(BM_ProcessDefaultPiece)->Iterations(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProcessScriptedVoices)->Iterations(4000)->Unit(benchmark::kMicrosecond);
// One unit of all the voices, and the stress piece's units of 16 that share a clock.
BENCHMARK(BM_CostPerVoice)->Arg(128)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
