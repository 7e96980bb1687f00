#pragma once
// The chorus editor's values without any gadget: reading a unit text, the knob mappings, the labels and the
// two texts it writes. The dialog (QssFxDialog_Chorus.h) only moves these to and from its gadgets.

#include <cstdint>

#include "base/QvString.h"

struct ChorusModel {
    static constexpr int kUserDefined = 32;
    static constexpr int kUserRow = 6;
    static constexpr int kPresetCount = 6;
    static constexpr int kModSteps = 127;
    static constexpr int kLevelSteps = 100;
    static constexpr int32_t kUnity = 1 << 24;

    int type = 0;          // 0..5 a preset, kUserDefined otherwise
    float rate = 0;        // millihertz
    float depth = 0;       // microseconds
    float feedback = 0;    // percent
    int32_t wet = kUnity;  // 8.24
    int32_t dry = 0;       // 8.24

    // Back to the state before any text is read (no preset applied).
    void clear() { *this = ChorusModel{}; }
    // Clears, reads the text (null: none) and, for a preset type, takes its rate, depth and feedback.
    void read(const char* text);
    // One pair of a unit text; unknown ids are ignored.
    void applyParam(int id, const char* value);
    void applyPreset();
    // Both texts in the unit's order; nonDefault loses its final ";".
    void write(QvString* nonDefault, QvString* full) const;

    // Row of the type list: a preset's own, kUserRow for user defined.
    int row() const { return type >= 0 && type < kPresetCount ? type : kUserRow; }
    int ratePosition() const;
    int depthPosition() const;
    int feedbackPosition() const;
    static int levelPosition(int32_t level);
    void setRateFromPosition(int p);
    void setDepthFromPosition(int p);
    void setFeedbackFromPosition(int p);
    static int32_t levelFromPosition(int p);

    // The labels as the dialog shows them.
    QvString rateLabel() const;
    QvString depthLabel() const;
    QvString feedbackLabel() const;
    static QvString levelLabel(int32_t level);

    static const char* const kRows[kPresetCount + 1];
};
