#include "legacy/ZEngine.h"

#include <cstring>

#include "base/QvBase.h"
#include "legacy/ModelTables.h"
#include "legacy/PieceFileIo.h"
#include "legacy/PieceModel.h"
#include "legacy/UlvString.h"

namespace {

const char* const kSeparatorChars[kSeparatorSetCount] = {"%", "^", "!", "!^", ":!^", ";^", ";!^"};

}  // namespace

bool ZEngine::init() {
    if (initialised) return true;
    size_t bytes = sizeof(SSFParameterDefinition) * static_cast<size_t>(ssfParameterTableRows);
    parameterTable = static_cast<SSFParameterDefinition*>(qvMalloc(bytes));
    if (!parameterTable) return false;
    std::memcpy(parameterTable, ssfParameterTable, bytes);
    for (int i = 0; i < kSeparatorSetCount; ++i) separatorSets[i] = new CharacterPredicate(kSeparatorChars[i], 1);
    initialised = true;
    return true;
}

void ZEngine::release() {
    if (!initialised) return;
    initialised = false;
    freeModelTables(this);
    if (parameterTable) {
        for (SSFParameterDefinition* row = parameterTable; row->objectType != kSSFObjectEnd; ++row) {
            qvFree(row->name);
            row->name = nullptr;
        }
        qvFree(parameterTable);
        parameterTable = nullptr;
    }
    for (CharacterPredicate*& set : separatorSets) {
        delete set;
        set = nullptr;
    }
}

void ZEngine::postEvent(void* target, int32_t kind, const char* text, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3) {
    if (outputSuspended || !target || eventCount >= kZEngineEventRingSize) return;
    ZEngineEvent& e = events[(eventHead + eventCount) % kZEngineEventRingSize];
    e.target = target;
    e.kind = kind;
    qvCopyBounded(e.text, text, sizeof e.text);
    e.data[0] = d0;
    e.data[1] = d1;
    e.data[2] = d2;
    e.data[3] = d3;
    ++eventCount;
}

bool ZEngine::takeEvent(ZEngineEvent* out) {
    if (eventCount == 0) return false;
    if (out) *out = events[eventHead];
    eventHead = (eventHead + 1) % kZEngineEventRingSize;
    --eventCount;
    return true;
}

ZEngine* zellEngineNew() {
    auto* engine = static_cast<ZEngine*>(allocateZeroed(1, sizeof(ZEngine)));
    if (!engine) return nullptr;
    if (!engine->init()) {
        engine->release();
        qvFree(engine);
        return nullptr;
    }
    return engine;
}

void zellEngineFree(ZEngine* engine) {
    if (!engine) return;
    engine->release();
    qvFree(engine);
}

int64_t zellEngineCommand(ZEngine* engine, int command, void* file, int flags, int size, const void* data) {
    if (!engine) return 0;
    if (command == kZEngineNewFile) return reinterpret_cast<int64_t>(new SSFile(engine));
    if (!file) return 0;
    auto* piece = static_cast<SSFile*>(file);
    switch (command) {
        case kZEngineDeleteFile: delete piece; return 0;
        case kZEngineLoadFile: {
            int used = flags & 3;
            if (used == 0) return 0;
            ssfile_vector_io reader(engine);
            return reader.load(piece, used, data, size) >= 0 ? 1 : 0;
        }
        default: return 0;
    }
}
