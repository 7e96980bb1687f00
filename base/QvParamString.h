#pragma once
// Parameter texts of the FX units: pairs of a decimal id, "=" and a value, each ended by ";"
// ("1024=3;1=.5;"), optionally behind a leading "p=" (either case).

// Receives one pair; value is the value text alone, NUL-terminated (a copy, valid for the call).
using QvParamStringFn = int (*)(void* target, int id, const char* value);

// Skips leading blanks and an optional "p=" / "P=", then calls callback(target, id, value) for
// each pair in order. Parsing stops at the end of the text or at a pair without "="; the last
// pair counts even without its final ";". Ids are read like atoi (no digits: 0) and clamped to
// the int range. Answers the number of pairs delivered (0 for a null text or callback).
int parseParamString(void* target, const char* text, QvParamStringFn callback);

class QvString;

// Writers of the same texts. Each appends "id=value;" to full, and to nonDefault when the value differs from
// the default; either text may be null.
void appendParamInt(QvString* nonDefault, QvString* full, int id, int value, int defaultValue);
// The value and the default are printed with formatTrimmedDecimal at the precision, keeping the point; they
// differ when their printed texts do, so a difference below the precision writes no non-default pair.
void appendParamFixed(QvString* nonDefault, QvString* full, int id, double value, int precision,
                      double defaultValue);
