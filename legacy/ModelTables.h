#pragma once
// What the piece model looks up by number, worked out once per engine from its definition table: the
// rows of each object type (an instance holds one parameter per row, in this order), where a parameter
// id or text-form number stands among them, the order of the details text and the names it prints.
// Only the fixed fields of the rows (type, numbers, fetched name) go in, so the tables stay true for
// the engine's life.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/QvString.h"
#include "legacy/ParameterDefinitions.h"

struct ZEngine;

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
    // The details text's name of a row: the fetched name up to its first comma, "?" without one. It
    // is kept with the name it was cut from, so a name fetched later is cut afresh.
    struct DetailsName {
        bool cut = false;
        const char* source = nullptr;
        QvString text;
    };

    TypeRows types[kSSFObjectEnd];
    // Rows before the end row.
    int32_t rowCount = 0;
    // By row index of the engine's table.
    std::vector<DetailsName> detailsNames;
    // Parameter id to the index of its first row; -1 for none.
    std::vector<int32_t> rowById;
    // File number to the parameter id of its first row; 0 for none.
    std::vector<int32_t> idByFileNumber;
    bool namesFetched = false;
};

// The engine's tables, made with the engine's first piece file, which also fetches the rows' names
// (a name that could not be fetched is tried again with the next file); null without an engine, its
// definition table, or memory.
ZEngineModelTables* modelTablesFor(ZEngine* engine);
// The tables when they are made, else null; never makes them.
const ZEngineModelTables* existingModelTables(const ZEngine* engine);
void freeModelTables(ZEngine* engine);
// The cut name of the row as the details text prints it.
QvString detailsNameOf(const SSFParameterDefinition* row);
