#pragma once
// The particle generator editor's values: base frequency, harmonics, frequency velocity, amplitude, the
// particle envelope (attack, sustain, decay, pause in 8.24 seconds), the number of elements, whether it
// follows the played notes, and its pitch offset. Its 8.24 knobs convert in single precision and truncate,
// as the unit's own settings do.

#include <span>

#include "editors/FxEditorValues.h"

struct ParticleModel {
    static constexpr int32_t kUnity = fxvalues::kUnity;

    int frequency = 400;            // 1280, Hz
    int32_t harmonics = kUnity / 2;  // 1281
    int32_t velocity = 0;           // 1282, -1.0 .. 1.0
    int32_t amplitude = kUnity;     // 1283
    int32_t attack = 838860;        // 1284 (0.05 s)
    int32_t sustain = 838860;       // 1285 (0.05 s)
    int32_t decay = 3355443;        // 1286 (0.2 s)
    int32_t pause = 0;              // 1287
    int elements = 10;              // 1291, 1 .. 20
    int useNotes = 1;               // 1292
    int octave = 0;                 // 1288, -5 .. 5
    int semitone = 0;               // 1289, -6 .. 6
    int32_t micro = 0;              // 1290, -1.0 .. 1.0

    void read(const char* text) { fxvalues::readInto(*this, text); }
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    static std::span<const FxKnob<ParticleModel>> knobs();
};
