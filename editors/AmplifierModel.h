#pragma once
// The amplifier editor's values without any gadget: gain, pan and the two inversions.
//
// The gain knob has 201 positions above silence at 0; each step is 0.2 dB and position 100 is unity, read
// and placed alike: dB = (p - 100) x 0.2 for 1 to 200, +20 dB at 201, and a gain is placed at the nearest
// of those positions. The XY pad's top (100) is then unity too. A gain that prints as "1.00" is taken as
// exactly unity, so that a unit a hair off unity opens as unity and writes no gain pair.

#include <cstdint>

#include "editors/UnitEditorText.h"

struct AmplifierModel {
    static constexpr int32_t kUnity = 1 << 24;
    static constexpr int kGainSteps = 201;
    static constexpr int kUnityPosition = 100;
    static constexpr int kPanSteps = 127;
    static constexpr int kPanCentre = 64;
    enum Knob { kGain, kPan, kKnobCount };
    static const UnitKnobRow kKnobs[kKnobCount];

    int32_t gain = kUnity;  // 1024, 8.24
    int32_t pan = 0;        // 1027, 8.24, -1.0..+1.0
    int invertPhase = 0;    // 1026
    int panInvert = 0;      // 1029
    int xy = 0;             // 2048

    void read(const char* text);  // defaults, then the text's pairs (null: none)
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    static int32_t gainFromPosition(int position);
    static int gainPosition(int32_t gain);
    static int32_t panFromPosition(int position);
    static int panPosition(int32_t pan);
    // A gain that shows as 1.00 becomes exactly unity.
    void snapUnity();

    int knobPosition(int knob) const;
    void setKnobPosition(int knob, int position);
    QvString knobLabel(int knob) const;
};
