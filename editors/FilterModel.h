#pragma once
// The filter editor's values without any gadget: reading a unit text, the knob mappings, the labels, the
// sample rate's limits and the two texts it writes. The dialog (QssFxDialog_Filter.h) moves them to and
// from its gadgets.

#include <cstdint>

#include "base/QvString.h"

struct FilterModel {
    static constexpr int32_t kUnity = 1 << 24;
    static constexpr int kDefaultRate = 22050;
    static constexpr int kMinimumCutoff = 40;
    static constexpr int kCutoffSteps = 100;
    static constexpr int kSectionSteps = 200;
    static constexpr int kQSteps = 90;
    static constexpr int kSweepRateSteps = 1000;
    static constexpr int kSemiSteps = 12;
    static constexpr int kOctaveSteps = 10;
    static constexpr int kMicroSteps = 200;
    static constexpr int kLevelSteps = 100;
    // The pad's Q axis has more positions than the Q knob: it reaches 11000 where the knob stops at 10000.
    static constexpr int kPadSteps = 100;

    int type = 1;         // 1024: 1 low, 2 band, 3 high, 4 notch
    int sections = 1;     // 1052
    int cutoff = 1500;    // 1025, Hz
    int q = 3100;         // 1026, thousandths
    int sweepMin = 200;   // 1027, Hz
    int sweepRange = 4000;  // 1028, Hz
    int sweepRate = 200;  // 1029, thousandths of a Hz
    int phase = 0;        // 1030
    int sweepOn = 1;      // 1031
    int track = 0;        // 1032
    int semi = 0;         // 1042
    int octave = 0;       // 1043
    int micro = 0;        // 1044, cents
    int useMidiNote = 0;  // 1033
    int xy = 0;           // 2048
    int32_t dry = 0;      // 0, 8.24
    int32_t wet = kUnity; // 1, 8.24
    int rate = kDefaultRate;  // the output's sample rate, Hz

    void read(const char* text);  // defaults, then the text's pairs (null: none)
    void applyParam(int id, const char* value);
    // The seventeen pairs in the unit's order; nonDefault loses its final ";".
    void write(QvString* nonDefault, QvString* full) const;
    // A lower rate than the one held lowers cutoff, sweep minimum and range to rate / 2 where they exceed it
    // (true when it did); the rate is then held. Rates of 0 or below are ignored: the ranges divide by them.
    bool setRate(int newRate);
    int nyquist() const { return rate / 2; }
    int rangeSteps() const { return rate / 100; }

    // Knob positions and their inverses (the cutoff knobs map through the framework's logarithmic range).
    static int sectionsFromPosition(int p) { return (p + 150) / 100; }
    int sectionsPosition() const { return sections * 100 - 100; }
    static int qFromPosition(int p) { return p * 100 + 1000; }
    int qPosition() const { return q / 100 - 10; }
    static int rangeFromPosition(int p) { return p * 50; }
    int rangePosition() const { return sweepRange / 50; }
    static int sweepRateFromPosition(int p) { return p * 20; }
    int sweepRatePosition() const { return sweepRate / 20; }
    static int32_t levelFromPosition(int p) { return static_cast<int32_t>(static_cast<int64_t>(p) * kUnity / kLevelSteps); }
    static int levelPosition(int32_t v) { return static_cast<int>(static_cast<int64_t>(v) * kLevelSteps / kUnity); }

    static QvString hertzLabel(int hz);
    static QvString thousandthsLabel(int value, const char* unit);  // "%0.3f" of value / 1000, unit appended
    static QvString levelLabel(int32_t level);

    static const char* const kTypeRows[4];
    static const char* const kPhaseRows[4];
};
