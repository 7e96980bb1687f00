#pragma once
// The reverb editor's values without any gadget. A reverb is one of 29 room presets or user defined; a
// preset's room values come from the table here (its two cutoffs scaled to the output's rate), and only a
// user-defined reverb writes them into the text: for a preset the unit knows them.
//
// Knob indices in the order of kKnobs; the first eight are room values and make the reverb user defined.

#include <cstdint>

#include "editors/UnitEditorText.h"

struct ReverbModel {
    static constexpr int32_t kUnity = 1 << 24;
    static constexpr int32_t kMostDamping = 15938355;  // 0.95
    static constexpr int kUserDefined = 32;
    static constexpr int kRows = 30;
    static constexpr int kUserRow = 29;
    enum Knob { kTime, kDamping, kWidth, kCombs, kAllpass, kLowPass, kHighPass, kPredelay, kWet, kDry, kKnobCount };
    static constexpr int kRoomKnobs = kPredelay + 1;
    static const UnitKnobRow kKnobs[kKnobCount];
    static const char* const kRowNames[kRows];

    int32_t ratio = kUnity;  // 44100 / the output's rate, 8.24
    int type = 0;            // 1024: 0-4, 8-31 presets, 32 user defined
    int32_t time = 0;        // 1027, seconds
    int32_t damping = 0;     // 1028
    int32_t width = 0;       // 1029
    int combs = 0;           // 1033
    int allpass = 0;         // 1034
    int32_t lowPass = 0;     // 1031
    int32_t highPass = 0;    // 1032
    int32_t predelay = 0;    // 1030, seconds
    int32_t wet = kUnity;    // 1
    int32_t dry = 0;         // 0

    // Defaults, the text's pairs (null: none), then the preset's room values unless user defined. The ratio is
    // kept.
    void read(const char* text);
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    static bool isPreset(int t) { return (t >= 0 && t <= 4) || (t >= 8 && t <= 31); }
    void loadPreset();
    // A preset's two cutoffs at the ratio: the low-pass at most 1.0.
    void scaleCutoffs();
    // The output's rate: a preset's cutoffs follow it (true when they were recomputed). Rates of 0 or below
    // are ignored.
    bool setRate(int rate);
    int row() const { return type == kUserDefined || !isPreset(type) ? kUserRow : (type <= 4 ? type : type - 3); }
    static int typeOfRow(int r) { return r == kUserRow ? kUserDefined : (r <= 4 ? r : r + 3); }

    int knobPosition(int knob) const;
    void setKnobPosition(int knob, int position);
    QvString knobLabel(int knob) const;
};
