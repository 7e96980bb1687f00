#pragma once
// The older engine's constant texts by id: General MIDI program names, drum-key names and parameter
// names (a full name, then ever shorter forms, comma-separated).

#include <cstdint>

struct ZEngine;

struct EngineTextRow {
    int32_t id;
    const char* text;
};
// Ends with the row {-1, nullptr}. Generated data (EngineTables.cpp).
extern const EngineTextRow engineTextTable[];

constexpr int32_t kProgramNameTextBase = 10015;  // + program 1..128
constexpr int32_t kDrumNameTextBase = 10525;     // + key 1..128
// Every receiving buffer of the engine has at least this room, which every text fits with its terminator.
constexpr int kEngineTextBufferSize = 255;

// Copies the text of id with its terminator into buffer and returns its length; an id without a text
// gives the empty text and 0; a null buffer gets nothing and gives 0.
int32_t findEngineText(int32_t id, char* buffer);
// The text of id into buffer (at least `size` bytes, 255 or more); nothing for a null buffer.
void zellEngineGetText(ZEngine* engine, char* buffer, int size, int32_t id);
// "program" or "program.bank"; 1 when program lies in 1..128 and bank in 0..127.
int parsePatchNumber(const char* text, int32_t* program, int32_t* bank);
// A patch value ("36", "D36") as its program or drum-key name; 1 when converted, 0 when the text was
// copied unchanged (or, for null arguments, the buffer left empty). buffer holds 256 bytes; a longer
// text is cut to 255 characters.
int lookupPatchName(ZEngine* engine, const char* text, char* buffer, int32_t* length);
