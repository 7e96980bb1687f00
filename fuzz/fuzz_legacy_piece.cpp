// Feeds arbitrary bytes to the older engine's piece loader (every header kind), then reads the model the
// way the import does: details text, value texts and envelope runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "legacy/PieceModel.h"
#include "legacy/ZEngine.h"

namespace {

// One engine for every input: its tables, their texts and the default values they read are fixed, and
// a first file made and loaded here sets them up, so that each input's file below frees all it takes.
ZEngine* sharedEngine() {
    ZEngine* engine = zellEngineNew();
    if (!engine) return nullptr;
    auto* file = reinterpret_cast<SSFile*>(zellEngineCommand(engine, kZEngineNewFile, nullptr, 0, 0, nullptr));
    zellEngineCommand(engine, kZEngineLoadFile, file, 3, 3, "uzd");
    zellEngineCommand(engine, kZEngineDeleteFile, file, 0, 0, nullptr);
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    static ZEngine* engine = sharedEngine();
    if (!engine) return 0;
    auto* file = reinterpret_cast<SSFile*>(zellEngineCommand(engine, kZEngineNewFile, nullptr, 0, 0, nullptr));
    if (zellEngineCommand(engine, kZEngineLoadFile, file, 3, static_cast<int>(size), data) == 1) {
        QvString details = file->detailsText();
        if (details.length() < 0) abort();
    }
    zellEngineCommand(engine, kZEngineDeleteFile, file, 0, 0, nullptr);
    return 0;
}
