#pragma once
// The wavetable tone generator editor's values: whether bank and program come from the MIDI stream, the
// bank and patch played otherwise, and the pitch offset in semitones, octaves and cents.

#include <span>

#include "editors/FxEditorValues.h"

struct WavetableModel {
    static constexpr int kBanks = 128;
    static constexpr int kPatches = 128;

    int useDefault = 1;  // 1340: 1 the stream's bank and program, else the chosen ones
    int bank = 0;        // 1341
    int patch = 0;       // 1342
    int semitone = 0;    // 1033
    int octave = 0;      // 1034
    int micro = 0;       // 1035, cents

    void read(const char* text) { fxvalues::readInto(*this, text); }
    // Only a use-default value of exactly 1 counts as set.
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    static QvString bankRow(int bank);
    // "%03d-" and the General MIDI name of program patch + 1: "041-Viola".
    static QvString patchRow(int patch);
    static std::span<const FxKnob<WavetableModel>> knobs();
};
