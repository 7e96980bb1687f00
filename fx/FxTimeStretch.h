#pragma once
// Offline change of a whole sample's length and pitch, used to fit audio loops to the tempo and key of a mix:
// a period-synchronous time stretch (crossfades of one detected period, repeated or removed) combined with
// linear resampling. Ratios are 8.24: T is output length over input length, P above 1.0 raises the pitch.

#include <cstdint>

// Stretches n samples by T into output, which has room for (int)(n x T) samples; returns the samples written.
// The input must be readable maximumLag samples before its start and maximumLag samples past its end (callers
// pad with zeros); nothing beyond that is read, and output is never written past its room. A T within 2^-20
// of 1.0 copies the input.
int timeStretch(const int32_t* input, int n, int32_t* output, int minimumLag, int maximumLag, int32_t T);

// Turns a frames (channels 1: mono, else interleaved stereo) into exactly c frames transposed by P, at rate r.
// False, with the output untouched, when a work buffer cannot be allocated or P is not positive. An empty input
// gives c frames of silence.
bool timePitchBlock(const int32_t* input, int a, int channels, int32_t* output, int c, int r, int32_t P);

// The audio cache's fit of a decoded loop to a length: a frames to exactly c frames at the same pitch, then
// scaled by an 8.24 gain. False when the work buffers cannot be allocated.
bool timeStretchWithGain(const int32_t* input, int a, int channels, int32_t* output, int c, int r, int32_t gain);
