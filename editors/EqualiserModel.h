#pragma once
// The equaliser editor's values without any gadget: on/off, ten octave-spaced bands (or five, every other
// one) above one base frequency, a preamplifier, named presets and a lock that moves the bands together.
// Frequencies are 16.16 fixed-point Hz; a band that the 32-bit form cannot hold (32768 Hz and above) or that
// five-band mode leaves out has the frequency kNoBand and shows "---".
//
// Knob indices: base, preamp, then the ten band sliders.

#include <cstdint>

#include "editors/UnitEditorText.h"

struct EqualiserModel {
    static constexpr int32_t kUnity = 1 << 24;
    static constexpr int kBands = 10;
    static constexpr int kPresetCount = 24;
    static constexpr int32_t kNoBand = -1;
    static constexpr int32_t kDefaultBase = 2048000;     // 31.25 Hz
    static constexpr int32_t kDefaultBaseKhz = 524281;   // kDefaultBase x 16777 / 65536
    static constexpr int kBasePosition = 45;
    static constexpr int kBandMiddle = 28;               // 0 dB; the bands run 0..56 in 0.5 dB steps
    enum Knob { kBase, kPreamp, kFirstBand, kKnobCount = kFirstBand + kBands };
    static const UnitKnobRow kKnobs[kKnobCount];
    static const char* const kPresetNames[kPresetCount];

    int rate = 22050;
    int enabled = 1;       // 1024
    int lock = 0;          // not in the text
    int bandStep = 1;      // 1028: 1 ten bands, 2 five
    int32_t base = kDefaultBase;
    int32_t baseKhz = kDefaultBaseKhz;  // 1026, 8.24 kHz
    int32_t preamp = 0;    // 1027, 8.24 dB
    int32_t gain[kBands] = {};        // 1050..1059, 8.24 dB
    int32_t frequency[kBands] = {};   // 16.16 Hz or kNoBand
    int lockOffset[kBands] = {};

    EqualiserModel() { updateFrequencies(); }
    // Defaults, the text's pairs (null: none), then the frequencies from the base. The rate is kept.
    void read(const char* text);
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    // Every band's frequency from the base; in five-band mode the odd bands have none.
    void updateFrequencies();
    bool bandInUse(int band) const { return bandStep != 2 || band % 2 == 0; }
    void setBandStep(int step);
    void setLock(int on);
    // A band slider moved: with the lock on, the others follow by the same distance from where they stood
    // when the lock went on, each stopping at the ends.
    void setBandPosition(int band, int position);
    void setBaseFromPosition(int position);
    void applyPreset(int index);  // 0..23; others change nothing
    void reset();
    // Rates of 0 or below are no rate and are ignored.
    void setRate(int newRate) { if (newRate > 0) rate = newRate; }

    int bandPosition(int band) const;
    QvString frequencyLabel(int band) const;

    int knobPosition(int knob) const;
    void setKnobPosition(int knob, int position);
    QvString knobLabel(int knob) const;
};
