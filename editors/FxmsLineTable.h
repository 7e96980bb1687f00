#pragma once
// The network sets dialog's table: for each of the sixteen MIDI lines its polyphony (0 plays the line on
// the wavetable synth) and its synth network, and the fxms text that carries them.

#include <cstdint>

#include "base/QvString.h"

struct FxmsLine {
    int32_t polyphony = 0;
    QvString networkText;  // "<fxm>" .. "</fxm>", empty when the line has none
    int32_t networkLength() const { return networkText.length(); }
};

struct FxmsLineTable {
    static constexpr int kLines = 16;
    FxmsLine lines[kLines];
};

// Empties out and appends one block per line that has both a network and a polyphony, lines ascending.
void writeFxmsSet(const FxmsLineTable& table, QvString& out);
// The block that tells the synth about one line; without a network it is the empty form.
QvString fxmsLineBlock(int line, int polyphony, const char* network);
// Reads a whole set, replacing the table: 0, or -999 for a malformed text (the table is unchanged). A null
// text gives 0 and changes nothing. Each network is built once to see that it plays; one that does not
// drops its line. Blocks for a line outside 0 to 15 are ignored.
int readFxmsSet(FxmsLineTable& table, const char* text, int length, void* soundContext);
