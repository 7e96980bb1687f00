// JSON push-parser throughput on a 1 MB mix-like document.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "base/QvJson.h"

namespace {

std::string makeDocument(size_t target) {
    std::string doc = "{\"tracks\":[";
    char item[256];
    for (int i = 0; doc.size() < target; ++i) {
        if (i) doc += ',';
        std::snprintf(
            item, sizeof item,
            "{\"n\":\"cell %d \\u00e9\\n\",\"v\":%d,\"g\":%d.%03d,\"on\":%s,\"p\":[%d,%d,-%d,1.5e2],\"x\":null}", i,
            i * 37, i % 10, i % 1000, (i & 1) ? "true" : "false", i, i + 1, i + 2);
        doc += item;
    }
    doc += "]}";
    return doc;
}

int countEvents(void* context, int, const JsonValue*) {
    ++*static_cast<size_t*>(context);
    return 1;
}

void BM_JsonParse1MB(benchmark::State& state) {
    const std::string doc = makeDocument(1 << 20);
    size_t events = 0;
    JsonConfig config;
    jsonConfigInit(&config);
    config.callback = countEvents;
    config.callbackContext = &events;
    config.depth = 19;
    config.allowComments = 1;
    for (auto _ : state) {
        bool ok = jsonParseText(&config, doc.data(), doc.size());
        if (!ok) state.SkipWithError("document rejected");
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_JsonParse1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
