#pragma once
// The pan law and the sine table that every panner, oscillator and LFO shares.

#include <cstdint>

// Gains of the two sides for a pan 0..127 (64 is the centre): the side towards which the
// sound is panned keeps 1.0, the other follows a quarter cosine down to 0 at the ends.
// Returns the left gain and stores the right one; pans outside 0..127 are clamped.
int32_t panSideGain(int pan, int32_t* rightGain);

// 4096 entries, one period, 2^24 * sin(2 pi i / 4096) truncated; index with a 24-bit phase >> 12.
const int32_t* getSineTable();
