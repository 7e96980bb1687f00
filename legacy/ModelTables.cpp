#include "legacy/ModelTables.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/QvBase.h"
#include "legacy/EngineNumber.h"
#include "legacy/EngineTexts.h"
#include "legacy/PieceModel.h"
#include "legacy/ZEngine.h"

namespace {

// Returns true when every row has its name.
bool fetchNames(ZEngine* engine) {
    bool complete = true;
    for (SSFParameterDefinition* row = engine->parameterTable; row->objectType != kSSFObjectEnd; ++row) {
        if (row->name) continue;
        char buffer[kEngineTextBufferSize + 1];
        zellEngineGetText(engine, buffer, kEngineTextBufferSize, row->nameTextId);
        size_t n = std::strlen(buffer);
        row->name = static_cast<char*>(qvMalloc(n + 1));
        if (row->name) std::memcpy(row->name, buffer, n + 1);
        else complete = false;
    }
    return complete;
}

// Sets table[key] to value, growing the table with `none` as needed; keys are the rows' unsigned numbers.
template <typename Key> void placeAt(std::vector<int32_t>& table, Key key, int32_t value, int32_t none) {
    auto k = static_cast<size_t>(key);
    if (table.size() <= k) table.resize(k + 1, none);
    table[k] = value;
}

void build(ZEngine* engine, ZEngineModelTables& t) {
    SSFParameterDefinition* first = engine->parameterTable;
    int32_t rowCount = 0;
    while (first[rowCount].objectType != kSSFObjectEnd) ++rowCount;
    t.rowCount = rowCount;
    t.detailsHeads.resize(static_cast<size_t>(rowCount));
    t.defaults.resize(static_cast<size_t>(rowCount));
    // Backwards, so that the first row of a key is the one left standing.
    for (int32_t i = rowCount - 1; i >= 0; --i) {
        const SSFParameterDefinition& row = first[i];
        placeAt(t.rowById, row.parameterId, i, -1);
        placeAt(t.idByFileNumber, row.fileNumber, row.parameterId, 0);
    }
    for (int32_t i = 0; i < rowCount; ++i) {
        SSFParameterDefinition* row = first + i;
        if (row->objectType < kSSFObjectEnd) t.types[row->objectType].rows.push_back(row);
    }
    for (auto& type : t.types) {
        auto count = static_cast<int32_t>(type.rows.size());
        for (int32_t p = count - 1; p >= 0; --p) placeAt(type.positionById, type.rows[static_cast<size_t>(p)]->parameterId, p, -1);
        for (int32_t p = 0; p < count; ++p) type.lastPositionByTextForm[type.rows[static_cast<size_t>(p)]->textFormNumber] = p;
        for (int32_t p = 0; p < count; ++p) {
            if (isExportedParameter(type.rows[static_cast<size_t>(p)]->parameterId)) type.detailsOrder.push_back(p);
        }
        // The same sort over the same keys as a piece's own parameters get, so rows of equal file
        // numbers keep the order they have there.
        const auto& rows = type.rows;
        std::sort(type.detailsOrder.begin(), type.detailsOrder.end(), [&rows](int32_t a, int32_t b) {
            return rows[static_cast<size_t>(a)]->fileNumber < rows[static_cast<size_t>(b)]->fileNumber;
        });
    }
}

void makeDetailsHeads(ZEngine* engine, ZEngineModelTables& t) {
    for (size_t i = 0; i < t.detailsHeads.size(); ++i) {
        const SSFParameterDefinition* row = engine->parameterTable + i;
        ZEngineModelTables::DetailsHead& head = t.detailsHeads[i];
        if (head.made && head.source == row->name) continue;
        head.made = true;
        head.source = row->name;
        head.text = detailsLineHead(row);
    }
}

}  // namespace

QvString detailsLineHead(const SSFParameterDefinition* row) {
    QvString name(row && row->name ? row->name : "?");
    if (const char* comma = name.findChar(',')) name = name.substring(0, static_cast<int>(comma - name.c_str()));
    QvString head("\n\t\t\t");
    head.appendInt(row ? row->fileNumber : 0);
    head.appendByte('\t');
    head += name;
    return head;
}

const ZEngineModelTables::DefaultValue* knownDefaultValue(ZEngine* engine, const SSFParameter* parameter,
                                                          const char* text) {
    if (!engine || !engine->modelTables || !parameter || !parameter->definition || !text) return nullptr;
    const SSFParameterDefinition* row = parameter->definition;
    if (text != row->defaultText) return nullptr;
    ZEngineModelTables& t = *engine->modelTables;
    auto at = reinterpret_cast<uintptr_t>(row);
    auto first = reinterpret_cast<uintptr_t>(engine->parameterTable);
    if (at < first || at >= first + sizeof(SSFParameterDefinition) * static_cast<size_t>(t.rowCount)) return nullptr;
    ZEngineModelTables::DefaultValue& d = t.defaults[row - engine->parameterTable];
    int id = parameter->parameterId;
    if (d.text == text && d.parameterId == id) return &d;
    d.text = text;
    d.parameterId = id;
    d.envelope.reset();
    d.numbers.clear();
    int32_t minimum = 0;
    int32_t quantum = 0;
    if (int count = numberCountForParameter(id); count > 0) {
        d.numbers.assign(static_cast<size_t>(count), 0.0f);
        parseFloatList(d.numbers.data(), count, text);
    } else if (envelopeFormForParameter(id, &minimum, &quantum)) {
        d.envelope = std::make_unique<Envelope>(text, kEnvelopeLevelMaximum, minimum, quantum);
    }
    return &d;
}

ZEngineModelTables* modelTablesFor(ZEngine* engine) {
    if (!engine || !engine->parameterTable) return nullptr;
    ZEngineModelTables* t = engine->modelTables;
    if (t && t->namesFetched) return t;
    bool complete = fetchNames(engine);
    if (!t) {
        t = new (std::nothrow) ZEngineModelTables;
        if (!t) return nullptr;
        build(engine, *t);
        engine->modelTables = t;
    }
    makeDetailsHeads(engine, *t);
    t->namesFetched = complete;
    return t;
}

const ZEngineModelTables* existingModelTables(const ZEngine* engine) {
    return engine ? engine->modelTables : nullptr;
}

void freeModelTables(ZEngine* engine) {
    if (!engine) return;
    delete engine->modelTables;
    engine->modelTables = nullptr;
}
