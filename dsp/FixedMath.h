#pragma once
// 8.24 fixed-point arithmetic shared by the mixers, the effects and the synth.
// Products shift right arithmetically (towards minus infinity), quotients truncate toward
// zero, and results keep the low 32 bits; nothing rounds to nearest.

#include <cstdint>

constexpr int32_t kFixedOne24 = 0x1000000;

// (a * b) >> 24 with a 64-bit product.
inline int32_t mulFixed24(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 24);
}
// The same with a 64-bit left operand (the product is taken in 128 bits so it cannot overflow).
inline int32_t fixedMul24(int64_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<int64_t>((static_cast<__int128>(a) * b) >> 24));
}
inline int64_t mulFixed24Wide(int64_t a, int64_t b) {
    return static_cast<int64_t>((static_cast<__int128>(a) * b) >> 24);
}
inline int32_t fixedMul20(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 20);
}
inline int32_t mulShift16(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}
inline int32_t fixMul12(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 12);
}

// a * 2^shift / b, truncated toward zero. A zero divisor saturates by the sign of a (0 for 0),
// so a level or rate of 0 read from a file cannot stop the audio thread.
inline int32_t fixedRatioShift(int32_t a, int32_t b, int shift) {
    if (b == 0) return a > 0 ? INT32_MAX : (a < 0 ? INT32_MIN : 0);
    return static_cast<int32_t>((static_cast<int64_t>(a) * (int64_t{1} << shift)) / b);
}
inline int32_t fixedRatio24(int32_t a, int32_t b) {
    return fixedRatioShift(a, b, 24);
}
inline int32_t fixedDiv16(int32_t a, int32_t b) {
    return fixedRatioShift(a, b, 16);
}
inline int32_t fixedRatio12(int32_t a, int32_t b) {
    return fixedRatioShift(a, b, 12);
}

// A 64-bit intermediate held within the int32 range.
inline int32_t saturate32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
}
// A double truncated toward zero into the int32 range: out-of-range values saturate, NaN gives 0.
inline int32_t truncateToInt32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline int32_t signFixed24(int32_t x) {
    return x > 0 ? kFixedOne24 : (x < 0 ? -kFixedOne24 : 0);
}
inline int32_t clampGain100(int32_t x) {
    return x < 0 ? 0 : (x > 0x64000000 ? 0x64000000 : x);
}

// Decibels (8.24) to a linear 8.24 gain; saturates at 0x7FFFFFFF above about 42.1 dB.
int32_t dbToGain24(int32_t db);
// e^x of an 8.24 value through the exponential tables (steps of 1/1024); 127.0 above 4.8442.
int32_t expFixed24(int32_t x);
// 10^(g / 2048 steps) for an 8.24 amount g in 0 .. 2.0: 1.0 at or below 0, 100.0 from 2.0.
int32_t driveGainLookup(int32_t g);

// Read-only shared tables (entries are 8.24).
const int32_t* getDriveTable();    // 4096: 10^(i / 2048)
const int32_t* getExpNegTable();   // 4096: e^(-i / 1024)
const int32_t* getExpPosTable();   // 4096: e^(i / 1024)
const int32_t* getTangentTable();  // 256: tan(i pi / 256), [128] = 0x7FFFFFFF

// Block rearrangers.
void deinterleaveStereo(const int32_t* stereo, int32_t* left, int32_t* right, int frames);
void interleaveStereo(const int32_t* left, const int32_t* right, int32_t* stereo, int frames);
// Widens n mono samples at the start of buffer to n stereo frames in place (buffer holds 2n).
void monoToStereoInPlace(int32_t* buffer, int n);
