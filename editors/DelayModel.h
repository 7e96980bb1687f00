#pragma once
// The delay editor's values: the tempo sync code, taps, a whole and a fine time multiplier, decay, the
// ping-pong movement and the two levels.

#include <span>

#include "editors/FxEditorValues.h"

struct DelayModel {
    static constexpr int32_t kUnity = fxvalues::kUnity;
    // The unit's largest decay, 0.65 in 8.24.
    static constexpr int32_t kMaxDecay = 10905190;

    int sync = 0;                 // 1046
    int taps = 4;                 // 1024
    int multiplier = 9;           // 1025
    int32_t fine = kUnity;        // 1026, 8.24
    int32_t decay = 10066330;     // 1027, 8.24 (0.6)
    int32_t pingFrequency = kUnity / 4;  // 1028, 8.24
    int32_t pingPhase = kUnity / 2;      // 1029, 8.24
    int32_t dry = 0;              // 0
    int32_t wet = kUnity;         // 1

    void read(const char* text) { fxvalues::readInto(*this, text); }
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    static std::span<const FxKnob<DelayModel>> knobs();
};
