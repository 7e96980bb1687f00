#pragma once
// The LFO controller editor's values: wave type, free frequency or tempo sync, amplitude, phase, the shape
// ratios of the combined wave, the output range and two switches. The frequency knob runs in five linear
// segments (0.001 Hz steps below 1 Hz up to 25 Hz steps above 1 kHz), computed in single precision.

#include <span>

#include "editors/FxEditorValues.h"

struct LfoModel {
    static constexpr int32_t kUnity = fxvalues::kUnity;
    static constexpr int kRandom = 6;
    static constexpr int kSquare = 4;
    static constexpr int kTypes = 7;
    static constexpr int kFrequencySteps = 2150;
    static const char* const kTypeRows[kTypes];

    int type = 0;                      // 1280, the type list's row
    int sync = 0;                      // 1346, sync code
    int frequency = 400000;            // 1028, millihertz
    int32_t amplitude = kUnity;        // 1281
    int32_t phase = 0;                 // 1282
    int32_t upDown = 50 * kUnity;      // 1283, percent
    int32_t square = 50 * kUnity;      // 1284, percent
    int32_t slant = 50 * kUnity;       // 1285, percent
    int32_t minimum = -kUnity;         // 1288
    int32_t maximum = kUnity;          // 1289
    int useMidiNote = 0;               // 1031
    int randomLevels = 0;              // 1347

    void read(const char* text) { fxvalues::readInto(*this, text); }
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    static int frequencyFromPosition(int p);  // millihertz
    static int frequencyPosition(int millihertz);
    static std::span<const FxKnob<LfoModel>> knobs();
};
