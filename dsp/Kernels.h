#pragma once
// Fixed-point kernels: base-2 exponential and logarithm, square root, the direct-form IIR
// block filter and the wavetable sample readers. Stateless, lock-free, allocation-free.

#include <cstdint>

// 2^x as a 12.20 value (1.0 = 2^20), for x from -31 to below 11; 0 from -21 down,
// 0x7FFFFFFF from 11 up (and for NaN, 0).
int32_t exp2Fixed(double x);
// 2^x of an 8.24 value: 0x7FFFFFFF from 7.0 up, 0 below -24.0.
int32_t exp2Fixed24(int32_t x);
// log2 of an 8.24 value; INT32_MIN for inputs below 1 (zero and negatives).
int32_t log2Fixed24(int32_t x);
// Square root of an 8.24 value; 0 for inputs below 1.
int32_t sqrtFixed24(int32_t x);
// Bit length of x: 0 for 0, 1 for 1, 2 for 2 and 3, 32 when bit 31 is set.
int32_t highestBitIndex(uint32_t x);

// One run of the IIR kernel: y[n] = sum(b[k] x[n-k], k = 0..Q) - sum(a[k] y[n-k], k = 1..P).
// a[0] is not read. Terms before the block read the Q input and P output history words that
// the caller keeps in front of input and output. Input and output must not overlap.
struct IirJob {
    const int32_t* input;
    int32_t* output;
    const int32_t* feedback;     // a0 .. aP
    const int32_t* feedForward;  // b0 .. bQ
    int32_t feedbackOrder;       // P
    int32_t feedForwardOrder;    // Q
    int32_t count;               // N
};
// Returns 0, or -1 when a buffer the job needs is missing.
int iirFilterBlock(const IirJob* job);

// The playing position of one wavetable voice, read and updated by readWave16 / readWave8.
struct SampleCursor {
    int32_t current;       // right interpolation point
    int32_t previous;      // left interpolation point
    int32_t step;          // integer part of the playback step
    int32_t fractionStep;  // fractional step, 24 bits
    int32_t reserved0;
    int32_t reserved1;
    int32_t fraction;       // fractional position, 24 bits
    int32_t stopAtEnd;      // 1: finish at the end even when the wave loops
    int32_t frames;         // frames to render
    int32_t gain;           // 8.24
    int32_t gainIncrement;  // 8.24 per frame
    int32_t loopLength;
    int32_t endIndex;
    int32_t mayStop;  // the wave may finish (no loop, or a loop that ends on release)
    int32_t hasLoop;
};

// Add cursor.frames interpolated, gain-ramped frames of a wave into block. 16-bit data is
// signed; 8-bit data is unsigned (128 is silence), as wave files and DLS banks hold it.
// Return 1 while the wave plays on, 2 when a one-shot wave (or a loop told to stop) reached
// its end: the cursor then rests on the end index. A loop whose length is not within
// 1 .. endIndex cannot be wrapped and also finishes with 2.
int readWave16(int32_t* block, const int16_t* data, SampleCursor* cursor);
int readWave8(int32_t* block, const uint8_t* data, SampleCursor* cursor);
