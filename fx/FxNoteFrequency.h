#pragma once
// The equal-tempered frequencies of the 128 MIDI keys in hertz, as the synthesised tone generators
// (drum synth, particles) tune their notes: 8.17594 Hz at key 0 rising a semitone a key, so that
// key 69 is 440.007 Hz.

#include <cstdint>

// The frequency of a key clamped to 0 .. 127.
float equalTemperedFrequency(int32_t key);
