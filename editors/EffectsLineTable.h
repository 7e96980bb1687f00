#pragma once
// The effect lines dialog's table: entry 0 is the master network ("Global FX"), entries 1 to 16 the
// networks of MIDI lines 0 to 15, and the effects text that carries them.

#include <cstdint>

#include "base/QvString.h"

struct EffectsLineTable {
    static constexpr int kEntries = 17;
    static constexpr int kMaster = 0;
    static constexpr int entryOfLine(int line) { return line + 1; }
    QvString entries[kEntries];  // fxm texts, empty when the entry has none
};

// Empties out and writes the whole set: "<effects a=\"1\">", the master, one fxline per line, "</effects>".
void writeEffectsSet(const EffectsLineTable& table, QvString& out);
// Reads a whole set, replacing every entry: 0, or -999 for a malformed text (the table is unchanged). A
// null text, or one without "<effects", gives 0 and changes nothing. A network that does not build
// leaves its entry empty.
int readEffectsSet(EffectsLineTable& table, const char* text, int length, void* soundContext);
