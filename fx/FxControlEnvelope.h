#pragma once
// The envelope controller: one 8.24 value per block through seven stages (delay, attack, hold,
// a halving decay from full scale to the sustain level, sustain, and a release that ramps to a
// level, holds it and then halves eight times to silence). In a network it is a controller that
// 512 starts and 513 releases; every wavetable tone generator owns one, switched to curved
// segments, and reads its block-end value, finished flag and per-sample increment (1037..1039)
// to ramp its gain across the block.
//
// Times, levels and modulation factors take effect when the stages are recomputed: at 512 and
// at configure. All stage positions are samples counted from the note start; they are kept in
// 64 bits so that long times at high rates cannot overflow.

#include <cstdint>

#include "sound/QssFxP.h"

class QssFxPCEnvelope : public QssFxP {
public:
    enum Param : int {
        kParamStart = 512,
        kParamRelease = 513,
        kParamReset = 514,
        kParamFastStop = 515,
        kParamDelay = 1040,
        kParamAttack = 1042,
        kParamHold = 1044,
        kParamDecay = 1046,
        kParamReleaseRampTime = 1048,
        kParamReleaseHoldTime = 1050,
        kParamReleaseTime = 1052,
        kParamPeakLevel = 1054,
        kParamSustainLevel = 1056,
        kParamReleaseRampLevel = 1058,
    };
    enum Info : int {
        kInfoEndValue = 1037,
        kInfoFinished = 1038,
        kInfoIncrement = 1039,
    };
    // Index of each time or level in the parameter arrays; parameter id = 1040 + 2 * index, its
    // modulation input the id after it.
    enum Slot : int {
        kDelay,
        kAttack,
        kHold,
        kDecay,
        kReleaseRamp,
        kReleaseHold,
        kReleaseTime,
        kPeak,
        kSustain,
        kReleaseRampLevel,
        kSlotCount
    };

    // The derived stages (samples from the note start) and the scaled levels.
    struct Stages {
        int64_t delayEnd = 0;
        int64_t attackLength = 0;
        int64_t attackEnd = 0;
        int64_t holdEnd = 0;
        int64_t decayPeriod = 0;
        int64_t decayLength = 0;
        int64_t sustainStart = 0;
        int64_t releaseRampSamples = 0;
        int64_t releaseHoldSamples = 0;
        int64_t releaseSamples = 0;
        int32_t peak = 0;
        int32_t sustain = 0;
        int32_t releaseRampLevel = 0;
    };
    struct Release {
        int64_t start = 0;
        int32_t level = 0;  // the value when the release began
        int64_t rampEnd = 0;
        int64_t holdEnd = 0;
        int64_t length = 0;
        int64_t period = 0;
        int64_t end = 0;
    };

    QssFxPCEnvelope();

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    // Takes rate and frames from the format and recomputes the stages. 0.
    int configure(const QssBlockFormat* format) override;
    // Writes the value at the block start into block[0]. 0.
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    intptr_t info(int code) override;

    // Ends the envelope at the end of the next block.
    virtual void fastStop();
    // The value at sample position t into *value; 1 when the release has ended at t (value 0).
    virtual int valueAt(int64_t t, int32_t* value) const;

    // Segments rise and fall along the volume curve instead of straight lines. Never cleared.
    void setCurved() { curved = 1; }

    const Stages& stages() const { return stage; }
    const Release& releaseState() const { return rel; }
    int64_t position() const { return pos; }
    bool releasing() const { return isReleasing != 0; }
    int32_t endValue() const { return lastEnd; }
    int32_t finishedFlag() const { return lastFinished; }
    int32_t increment() const { return lastIncrement; }

    // Milliseconds to samples at a rate: 0 for negative times; a 64-bit product.
    static int64_t msToSamples(int32_t ms, int32_t sampleRate);
    // The halving curve: 1.0 before e = 0, then falling linearly within each period p from
    // 2^-c to 2^-(c+1), and 0 from the ninth period on (and for p <= 0).
    static int32_t halving(int64_t period, int64_t elapsed);

private:
    void computeStages();
    void clearRelease();
    void startRelease();
    int32_t segment(int32_t from, int32_t to, int64_t length, int64_t elapsed) const;

    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    uint8_t curved = 0;
    int32_t sampleRate = 0;
    int32_t blockFrames = 0;
    int32_t value[kSlotCount] = {};   // ms for times, 8.24 for levels
    int32_t factor[kSlotCount] = {};  // 8.24
    Stages stage;
    Release rel;
    uint8_t isReleasing = 0;
    int64_t pos = 0;
    int32_t lastStart = 0;
    int32_t lastEnd = 0;
    int32_t lastFinished = 0;
    int32_t lastIncrement = 0;
};
