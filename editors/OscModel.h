#pragma once
// The oscillator editor's values without any gadget: waveform, frequency on a five-segment knob, amplitude,
// phase, the three STS ratios, minimum and maximum, the MIDI and ring switches, portamento and pitch offsets,
// and the oscillator's envelope, whose ten pairs end the text and which the nested envelope editor edits.
//
// Knob indices in the order of kKnobs.

#include <cstdint>

#include "editors/EnvelopeModel.h"
#include "editors/UnitEditorText.h"

struct OscModel {
    static constexpr int32_t kUnity = 1 << 24;
    static constexpr int kFrequencySteps = 2150;
    static constexpr int kNoiseWaveform = 6;
    enum Knob {
        kFrequency,
        kAmplitude,
        kPhase,
        kUpDown,
        kSquare,
        kSlant,
        kMin,
        kMax,
        kPortamento,
        kOctave,
        kSemi,
        kMicro,
        kKnobCount
    };
    static const UnitKnobRow kKnobs[kKnobCount];
    static const char* const kWaveformRows[7];

    int waveform = 0;           // 1280
    int useMidiPitch = 1;       // 1030
    int useMidiNote = 1;        // 1031
    int ringModulate = 0;       // 1297
    int portamento = 0;         // 1026
    int semi = 0;               // 1033
    int octave = 0;             // 1034
    int micro = 0;              // 1035, cents
    int frequency = 400000;     // 1028, thousandths of a Hz
    int32_t amplitude = kUnity; // 1281
    int32_t phase = 0;          // 1282
    int32_t upDown = 50 * kUnity;  // 1283, percent
    int32_t square = 50 * kUnity;  // 1284
    int32_t slant = 50 * kUnity;   // 1285
    int32_t minimum = -kUnity;     // 1288
    int32_t maximum = kUnity;      // 1289
    EnvelopeModel envelope;        // 1040, 1042, ..., 1058

    void read(const char* text);  // defaults, then the text's pairs (null: none)
    void applyParam(int id, int32_t value);
    void write(QvString* nonDefault, QvString* full) const;

    // The frequency knob: positions 0-999 0.001 Hz apart, then 1-10 Hz, 10-100 Hz, 100-1000 Hz and 1000-5000 Hz.
    static int frequencyFromPosition(int position);
    static int frequencyPosition(int value);

    int knobPosition(int knob) const;
    void setKnobPosition(int knob, int position);
    QvString knobLabel(int knob) const;
};
