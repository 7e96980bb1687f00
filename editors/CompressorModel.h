#pragma once
// The compressor editor's values: peak or RMS detection, attack and release in 8.24 seconds, the ratio, the
// compression and limiter thresholds and the two gains in 8.24 decibels. A knob's position comes from its
// value through the engine's fixed-point product, which rounds down while the steps were truncated: a value
// reads back one step below where a knob would put it (the default release of 0.1 s stands at 98).

#include <span>

#include "editors/FxEditorValues.h"

struct CompressorModel {
    static constexpr int32_t kUnity = fxvalues::kUnity;
    static constexpr int32_t kMilli = 16777;      // 0.001, truncated
    static constexpr int32_t kTenth = 1677721;    // 0.1, truncated
    static constexpr int32_t kFortyDb = 400 * kTenth;

    int mode = 0;                   // 1024: 0 peak, 1 RMS
    int32_t attack = kMilli;        // 1025
    int32_t release = kTenth;       // 1026
    int32_t ratio = 2 * kUnity;     // 1027
    int32_t threshold = -10 * kUnity;  // 1028
    int32_t limiter = -3 * kUnity;     // 1029
    int32_t gainIn = 0;             // 1030
    int32_t gainOut = 0;            // 1031

    void read(const char* text) { fxvalues::readInto(*this, text); }
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    static std::span<const FxKnob<CompressorModel>> knobs();
};
