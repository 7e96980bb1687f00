// Cost of FX networks on 1024-frame stereo blocks: the auto-pan preset as one network, and the
// same patch as a 16-copy network set. Reports nanoseconds per frame and the heap allocations
// per block in steady state, which must be 0.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fx/FxNetwork.h"
#include "fx/FxRegistry.h"

#include "bench/UnitBlocks.h"

namespace {

constexpr int kFrames = 1024;
constexpr QssBlockFormat kFormat{24, 44100, 2, kFrames, 2 * kFrames, 8 * kFrames};

const char* kAutoPan =
    "<fxm>\n"
    "  <unit t=\"c/lfo\" r=\"c\" p=\"1280=0;1031=0;1028=309;1281=1.;1282=0.;1283=50.;1284=50.;1285=50.;1288=-1.;"
    "1289=1.\"/>\n"
    "  <unit t=\"amplifier\" p=\"1024=1.16;1027=0.;1026=0;1029=0;\" c=\"1#1028,1.\"/>\n"
    "</fxm>\n";

QssFxP* make(const char* path, const std::string& text) {
    QssFxPOpenRecord record;
    record.data = text.data();
    record.dataLength = static_cast<int32_t>(text.size());
    intptr_t made = createFxUnit(path, &record);
    if (!made || qvIsErrorResult(made)) return nullptr;
    auto* unit = reinterpret_cast<QssFxP*>(made);
    unit->configure(&kFormat);
    return unit;
}

void run(benchmark::State& state, QssFxP* unit) {
    measureUnitBlocks(state, unit, kFrames, 2);
}

void BM_AutoPanNetwork(benchmark::State& state) {
    run(state, make("qss/fx/m/class", kAutoPan));
}
BENCHMARK(BM_AutoPanNetwork);

void BM_NetworkSet16(benchmark::State& state) {
    run(state, make("qss/fx/m/s/class", std::string("<fxms l=\"0\" p=\"16\">") + kAutoPan + "</fxms>"));
}
BENCHMARK(BM_NetworkSet16);

}  // namespace

BENCHMARK_MAIN();
