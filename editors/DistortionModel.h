#pragma once
// The distortion editor's values without any gadget: three shaping values and the two levels, each on a
// knob of 100 steps (knob indices in the order of kKnobs).

#include <cstdint>

#include "editors/UnitEditorText.h"

struct DistortionModel {
    static constexpr int32_t kUnity = 1 << 24;
    enum Knob { kCutX, kCutY, kCutMax, kWet, kDry, kKnobCount };
    static const UnitKnobRow kKnobs[kKnobCount];

    int32_t cutX = 3355443;    // 1024, 0.2
    int32_t cutY = 13421773;   // 1025, 0.8
    int32_t cutMax = 0xC00000; // 1026, 0.75
    int32_t dry = 0;           // 0
    int32_t wet = kUnity;      // 1

    void read(const char* text);  // defaults, then the text's pairs (null: none)
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    int knobPosition(int knob) const;
    void setKnobPosition(int knob, int position);
    QvString knobLabel(int knob) const;

private:
    int32_t* value(int knob);
    int32_t valueOf(int knob) const;
};
