#pragma once
// The overdrive and fast reverb editors' values: a gain (or a reverb time and depth) beside the two levels.

#include <span>

#include "editors/FxEditorValues.h"

struct OverdriveModel {
    static constexpr int32_t kUnity = fxvalues::kUnity;
    static constexpr int32_t kMaxGain = 100 * kUnity;

    int32_t gain = 50 * kUnity;  // 1024, 8.24; read within 0 .. 100.0
    int32_t dry = 0;             // 0
    int32_t wet = kUnity;        // 1

    void read(const char* text) { fxvalues::readInto(*this, text); }
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    static std::span<const FxKnob<OverdriveModel>> knobs();
};

struct FastReverbModel {
    static constexpr int32_t kUnity = fxvalues::kUnity;

    int time = 200;              // 1026, whole milliseconds
    int32_t depth = 10066330;    // 1027, 8.24 (0.6)
    int32_t dry = 0;             // 0
    int32_t wet = kUnity;        // 1

    void read(const char* text) { fxvalues::readInto(*this, text); }
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    static std::span<const FxKnob<FastReverbModel>> knobs();
};
