#pragma once
// Scale-degree arithmetic of the voices: mode-2 patterns name pitches by scale degree, mutations turn pitches back
// into degrees, and scale intervals step by degrees. A scale is 12 weights indexed by pitch class relative to the
// root; a class counts when its weight is above 0. Every routine works by whole octaves, so a degree or interval
// of any size costs at most 12 steps of work. Results saturate at the int range; folding them into MIDI pitches
// is the caller's.

#include <cstdint>

// The pitch lowered by whole octaves until it is at most the ceiling (unchanged when it already is).
int64_t lowerByOctaves(int64_t pitch, int64_t ceiling);

// The degree-th (1-based) pitch of the scale counted upward from the root lowered to at most low + 11, the
// lowered root itself being the first candidate. Without a positive weight, or for a degree below 1, the
// lowered root.
int scaleDegreeToPitch(const int32_t weights[12], int root, int low, int degree);

// How many scale pitches lie from the lowered root (as above) up to the pitch, both included, the pitch being
// first raised by octaves above the root when it lies below it; 1 without a positive weight.
int scalePitchToDegree(const int32_t weights[12], int root, int low, int pitch);

// The pitch reached by moving `steps` scale pitches up (positive) or down (negative) from the source pitch, the
// source's own class not counting; the source itself without a positive weight or for 0 steps.
int scaleIntervalPitch(const int32_t weights[12], int root, int source, int steps);
