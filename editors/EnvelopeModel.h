#pragma once
// The envelope controller editor's values: seven times in whole milliseconds and three levels in whole
// percent, on the unit's even ids 1040 to 1058 (the odd ones are the unit's own and stay untouched).

#include <span>

#include "editors/FxEditorValues.h"

struct EnvelopeModel {
    static constexpr int kValues = 10;
    static constexpr int kFirstId = 1040;
    static constexpr int kTimes = 7;  // the first seven values; the last three are levels
    static constexpr int kTimeSteps = 10000;
    static constexpr int kLevelSteps = 200;
    static constexpr int kDefaults[kValues] = {0, 10, 10, 50, 0, 0, 400, 100, 50, 0};

    // delay, attack, hold, decay, post-attack, post-hold, release, attack level, sustain level,
    // post-attack level
    int values[kValues] = {0, 10, 10, 50, 0, 0, 400, 100, 50, 0};

    void read(const char* text) { fxvalues::readInto(*this, text); }
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    static std::span<const FxKnob<EnvelopeModel>> knobs();
};
