#pragma once
// Tempo, key and volume arithmetic of the mixer that the sound system, the effects and the
// composer below it share.

#include <cstdint>

#include "dsp/FixedMath.h"

// 128 ascending 8.24 gains for volumes and velocities 0..127: [0] 0, [127] 1.0.
const int32_t* volumeGainTable();

// Milliseconds to engine ticks: ((ms * unitsPerMinute) / 60000) * 60 / timeBase in 64-bit
// integer steps. A time base of 0 gives 0 rather than a division by zero.
int64_t mulDiv60000(int64_t ms, int32_t timeBase, int32_t unitsPerMinute);

// Samples in one bar: rate * 60 * beats * 4 / unit / bpm, rounded to nearest. Values of 0 or
// less take the defaults 22050 Hz, 60 bpm, 4 beats, unit 4.
int64_t samplesPerBar(int32_t sampleRate, int32_t beatsPerMinute, int32_t beats, int32_t unit);
// 960 ticks a beat times the beats, halved for eighths and quartered for sixteenths
// (beats of 0 or less count as 4).
int32_t ticksPerBar(int32_t beats, int32_t unit);

// MIDI note of a root name: "A" 57, "B" 59, "C" 60, "D" 62, "E" 64, "F" 65, "G" 67, any other
// first letter C; a following '#' adds 1 and 'b' subtracts 1. Empty or null: 60.
int32_t rootNoteNumber(const char* name);
// Name of pitch class + offset (wrapped into 0..11): sharp names for offsets of 0 or more,
// flat names for negative ones.
const char* noteName(int32_t pitchClass, int32_t offset);
