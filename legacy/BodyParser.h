#pragma once
// Reads the record text of a legacy piece body into the piece model: "^code:name" records, each with
// "!selector;value;value" parameter texts. Values are unescaped ("%hh", and '_', '[' and ']' standing for
// ' ', '<' and '>').

#include <string>

struct ZEngine;
class SSFile;
class SSFObjectInstance;

// 0 when every record was read; 1 when a record names no object type (earlier records stay, and the
// default instances are not added).
int parseBody(ZEngine* engine, SSFile* file, const char* text);
// 0 on success, 1 for an object code outside 1..7, 2 when no instance could be made. `record` starts after
// the record's '^' and runs `length` characters.
int parseRecord(ZEngine* engine, SSFile* file, const char* record, int length);
// Applies one parameter text (without its '!'); a selector that names no parameter of the instance is skipped.
void applyParameterText(ZEngine* engine, SSFObjectInstance* instance, const char* text, int length);
// The field with its escapes undone and the swapped characters swapped back; it ends at an escaped zero byte.
std::string unescapeField(ZEngine* engine, const char* text);
// The file number that a parameter selector names (")" the voice type, "@n" a synth effect unit).
int selectorFileNumber(const char* selector);
