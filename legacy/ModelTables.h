#pragma once
// What the piece model looks up by number, worked out once per engine from its definition table: the
// rows of each object type (an instance holds one parameter per row, in this order), where a parameter
// id or text-form number stands among them, the order of the details text and the names it prints,
// and the default values read from the rows' default texts. Only the fixed fields of the rows (type,
// numbers, fetched name) go in, so the tables stay true for the engine's life.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/QvString.h"
#include "legacy/Envelope.h"
#include "legacy/ParameterDefinitions.h"

struct ZEngine;
class SSFParameter;

struct ZEngineModelTables {
    struct TypeRows {
        std::vector<SSFParameterDefinition*> rows;
        // Positions of the rows that the details text carries, in the order it prints them.
        std::vector<int32_t> detailsOrder;
        // Parameter id to the first position holding it; -1 for none.
        std::vector<int32_t> positionById;
        // Text-form number to the last position holding it (the reader searches from the back).
        std::unordered_map<int32_t, int32_t> lastPositionByTextForm;

        int32_t positionOf(int parameterId) const {
            return parameterId >= 0 && static_cast<size_t>(parameterId) < positionById.size()
                       ? positionById[static_cast<size_t>(parameterId)]
                       : -1;
        }
    };
    // How the details text begins a row's line (detailsLineHead). It is kept with the name it was cut
    // from, so a name fetched later is cut afresh.
    struct DetailsHead {
        bool made = false;
        const char* source = nullptr;
        QvString text;
    };

    // A row's default text as read once, the start of every new value that holds it: the envelope or
    // the numbers, for the parameter id and text they were read for.
    struct DefaultValue {
        const char* text = nullptr;
        int parameterId = -1;
        std::unique_ptr<Envelope> envelope;
        std::vector<float> numbers;
    };

    TypeRows types[kSSFObjectEnd];
    // Rows before the end row.
    int32_t rowCount = 0;
    // By row index of the engine's table.
    std::vector<DetailsHead> detailsHeads;
    std::vector<DefaultValue> defaults;
    // Parameter id to the index of its first row; -1 for none.
    std::vector<int32_t> rowById;
    // File number to the parameter id of its first row; 0 for none.
    std::vector<int32_t> idByFileNumber;
    bool namesFetched = false;
};

// The default value of the parameter's row when `text` is that row's default text (the same
// pointer), read now if it was not yet; null otherwise or without tables.
const ZEngineModelTables::DefaultValue* knownDefaultValue(ZEngine* engine, const SSFParameter* parameter,
                                                          const char* text);
// The engine's tables, made with the engine's first piece file, which also fetches the rows' names
// (a name that could not be fetched is tried again with the next file); null without an engine, its
// definition table, or memory.
ZEngineModelTables* modelTablesFor(ZEngine* engine);
// The tables when they are made, else null; never makes them.
const ZEngineModelTables* existingModelTables(const ZEngine* engine);
void freeModelTables(ZEngine* engine);
// The start of a parameter's line in the details text: its file number and its name up to the first
// comma ("?" without a name).
QvString detailsLineHead(const SSFParameterDefinition* row);
