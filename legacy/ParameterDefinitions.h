#pragma once
// The parameter definitions of the seven legacy object types: which type owns a parameter, its numbers
// in the engine, in piece bodies and in the text form, its name and its default value text.

#include <cstdint>

struct ZEngine;

enum SSFObjectType : uint8_t {
    kSSFObjectFile = 0,
    kSSFObjectHarmonyRule = 1,
    kSSFObjectFrequencyJumpRule = 2,
    kSSFObjectRhythmRule = 3,
    kSSFObjectScaleRule = 4,
    kSSFObjectPiece = 5,
    kSSFObjectVoice = 6,
    kSSFObjectEnd = 7,  // the table's end row
};

struct SSFParameterDefinition {
    uint8_t objectType;
    uint8_t multiLine;  // 1: the text form may run the value over several lines
    uint16_t parameterId;
    uint16_t fileNumber;
    uint16_t nameTextId;
    int16_t textFormNumber;
    const char* defaultText;
    // Empty in the static table; an engine's copy fetches the name text (owned by the engine).
    char* name;
};

// Rows grouped by object type, ending with an objectType 7 row (generated data, EngineTables.cpp).
extern const SSFParameterDefinition ssfParameterTable[];
extern const int ssfParameterTableRows;  // the end row included

// Parameter ids whose values have a fixed form.
constexpr uint16_t kParameterUseSynthEngine = 174;
constexpr uint16_t kParameterPatch = 166;

// Rows of the engine's table; the end row when no row has the id.
SSFParameterDefinition* findParameterDefinition(ZEngine* engine, int parameterId);
// The parameter id of the row with that file number; 0 when none has it.
int parameterIdForFileNumber(ZEngine* engine, int fileNumber);
// Object codes 1..7 of piece bodies to object types 0..6; -1 for any other code.
int objectTypeForCode(int code);
// How many numbers a parameter's value holds (13, 12 or 9); 0 for the others.
int numberCountForParameter(int parameterId);
// True for the parameters whose value is an envelope; their range and quantum through the out-arguments.
bool envelopeFormForParameter(int parameterId, int32_t* minimum, int32_t* quantum);
