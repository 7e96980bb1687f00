#pragma once
// The compressor: a peak or RMS envelope follower per channel drives a downward compressor
// (threshold and ratio, in decibels and R:1), topped by a limiter that holds the output at its
// ceiling from the input level at which the compressed output would reach it. Input and output
// gains in decibels. A key block in the process context drives the detector in place of the
// signal. Everything runs in 8.24 fixed point; the unit's dry and wet levels have no effect.
// Parameter changes take the sound-system lock of the unit's context and apply from the next
// block.
//
// Degenerate settings stay well defined: a time of 0 or less follows at once, a ratio of 0 or
// less acts as 1:1, and a threshold too low for 8.24 counts as the smallest level above 0.

#include <cstdint>

#include "sound/QssFxP.h"

class QssFxPCompressor : public QssFxP {
public:
    enum Param : int {
        kParamMode = 1024,        // 0 peak, else RMS
        kParamAttack = 1025,      // seconds, 8.24
        kParamRelease = 1026,     // seconds, 8.24
        kParamRatio = 1027,       // 8.24
        kParamThreshold = 1028,   // dB, 8.24
        kParamLimit = 1029,       // dB, 8.24
        kParamInputGain = 1030,   // dB, 8.24
        kParamOutputGain = 1031,  // dB, 8.24
    };

    struct Parameters {
        int32_t mode;
        int32_t attack;
        int32_t release;
        int32_t ratio;
        int32_t threshold;
        int32_t limit;
        int32_t inputGain;
        int32_t outputGain;
    };
    // What a block runs with, from the parameters and the sample rate.
    struct Derived {
        int32_t alpha;         // detector coefficient of the attack
        int32_t beta;          // of the release
        int32_t inverseRatio;  // 1/R
        int32_t inverseRatioMinusOne;
        int64_t inverseThreshold;  // 1/T in 20.12; past 32 bits for very low thresholds
        int32_t limitFrom;         // H: the input level above which the limiter acts
        int32_t threshold;         // T, linear
        int32_t limit;             // L, linear
        int32_t inputGain;         // linear
        int32_t outputGain;        // linear
    };

    QssFxPCompressor() = default;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    // Keeps the format and the rate; no buffer. 0.
    int configure(const QssBlockFormat* format) override;
    // info may be the process context record; its key block, when set, drives the detector.
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    // 2 editor key, 21 display name; else the base.
    intptr_t info(int code) override;

    static Derived derive(const Parameters& p, int32_t rateFactor);
    // The gain computer's output for one sample at envelope v.
    static int32_t applyGain(int32_t sample, int32_t v, const Derived& d);
    const Derived& derived() const { return current; }
    int32_t envelope(int channel) const { return env[channel & 1]; }

private:
    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    int32_t rateFactor = 0;
    bool recompute = true;
    Parameters params{};
    Derived current{};
    int64_t meanSquare[2] = {0, 0};
    int32_t env[2] = {0, 0};
};
