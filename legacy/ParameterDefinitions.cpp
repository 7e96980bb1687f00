#include "legacy/ParameterDefinitions.h"

#include "legacy/ModelTables.h"
#include "legacy/ZEngine.h"

SSFParameterDefinition* findParameterDefinition(ZEngine* engine, int parameterId) {
    if (!engine || !engine->parameterTable) return nullptr;
    SSFParameterDefinition* row = engine->parameterTable;
    if (const ZEngineModelTables* t = existingModelTables(engine)) {
        bool known = parameterId >= 0 && static_cast<size_t>(parameterId) < t->rowById.size();
        int32_t index = known ? t->rowById[static_cast<size_t>(parameterId)] : -1;
        return row + (index >= 0 ? index : t->rowCount);
    }
    for (; row->objectType != kSSFObjectEnd; ++row) {
        if (row->parameterId == parameterId) return row;
    }
    return row;
}

int parameterIdForFileNumber(ZEngine* engine, int fileNumber) {
    if (!engine || !engine->parameterTable) return 0;
    if (const ZEngineModelTables* t = existingModelTables(engine)) {
        return fileNumber >= 0 && static_cast<size_t>(fileNumber) < t->idByFileNumber.size()
                   ? t->idByFileNumber[static_cast<size_t>(fileNumber)]
                   : 0;
    }
    for (const SSFParameterDefinition* row = engine->parameterTable; row->objectType != kSSFObjectEnd; ++row) {
        if (row->fileNumber == fileNumber) return row->parameterId;
    }
    return 0;
}

int objectTypeForCode(int code) {
    return code >= 1 && code <= 7 ? code - 1 : -1;
}

int numberCountForParameter(int parameterId) {
    switch (parameterId) {
        case 17:
        case 23: return 13;
        case 29: return 12;
        case 36: return 9;
        default: return 0;
    }
}

bool envelopeFormForParameter(int parameterId, int32_t* minimum, int32_t* quantum) {
    int32_t min = 0;
    int32_t q = 0;
    switch (parameterId) {
        case 30:
        case 49:
        case 268:
        case 269:
        case 271:
        case 274: break;
        case 75: q = 9; break;
        case 244:
        case 270: min = 1; break;
        default: return false;
    }
    if (minimum) *minimum = min;
    if (quantum) *quantum = q;
    return true;
}
