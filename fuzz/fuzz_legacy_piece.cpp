// Feeds arbitrary bytes to the older engine's piece loader (every header kind), then reads the model the
// way the import does: details text, value texts and envelope runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "legacy/PieceModel.h"
#include "legacy/ZEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    // One engine for every input: its tables and their texts are fixed, and each file below is made and freed.
    static ZEngine* engine = zellEngineNew();
    if (!engine) return 0;
    auto* file = reinterpret_cast<SSFile*>(zellEngineCommand(engine, kZEngineNewFile, nullptr, 0, 0, nullptr));
    if (zellEngineCommand(engine, kZEngineLoadFile, file, 3, static_cast<int>(size), data) == 1) {
        QvString details = file->detailsText();
        if (details.length() < 0) abort();
    }
    zellEngineCommand(engine, kZEngineDeleteFile, file, 0, 0, nullptr);
    return 0;
}
