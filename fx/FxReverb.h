#pragma once
// The room reverb: parallel damped feedback combs followed by series all-passes, one bank per stereo side with
// the right side's delays 23 samples longer, a width that cross-mixes the sides, a DC blocker and a settable
// low-pass and high-pass on the input, a reverb time that sets the comb feedback, and a pre-delay on the output.
//
// Every bank and the longest pre-delay are made when the block format is set (the message thread); changing
// the comb count, the all-pass count or the pre-delay on the audio thread only clears what comes into use.

#include <cstdint>

#include "fx/FxAmplifier.h"  // QssFxParamInfo
#include "fx/FxLevelInputs.h"
#include "sound/QssFxP.h"

class QssFxPReverb : public QssFxP {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;
    static constexpr int32_t kMaxPreDelay = 1 << 24;  // 1 s

    enum Param : int {
        kParamReset = 514,
        kParamPreset = 1024,
        kParamTimeGm2 = 1025,
        kParamTime = 1027,
        kParamDamping = 1028,
        kParamWidth = 1029,
        kParamPreDelay = 1030,
        kParamLowPass = 1031,
        kParamHighPass = 1032,
        kParamCombs = 1033,
        kParamAllPasses = 1034,
        kInputWet = 1040,
        kInputDry = 1041,
    };

    QssFxPReverb() = default;
    ~QssFxPReverb() override;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    intptr_t info(int code) override;

    // Settings and the coefficients of the last block, for inspection.
    int32_t time() const { return time_; }
    int32_t damping() const { return damping_; }
    int32_t lowPass() const { return lowPass_; }
    int32_t preDelay() const { return preDelayRequested_; }
    int combCount() const { return combsRequested_; }
    int allPassCount() const { return allPassesRequested_; }
    int32_t combFeedback() const { return g_; }
    int32_t combDamping() const { return d_; }
    int32_t effectiveTime() const { return effectiveTime_; }
    int combLength(int side, int i) const { return comb_[side][i].length; }

private:
    struct Comb {
        int length = 0;
        int32_t* buffer = nullptr;
        int pos = 0;
        int32_t store = 0;
    };
    struct AllPass {
        int length = 0;
        int32_t* buffer = nullptr;
        int pos = 0;
    };
    struct Section {  // first order: y = b0 x + b1 x1 - a1 y1
        int32_t a[2] = {1 << 24, 0};
        int32_t b[2] = {0, 0};
        int32_t x1 = 0, y1 = 0;
    };

    void freeBuffers();
    void recompute();
    void runSection(Section& s, const int32_t* in, int32_t* out, int n);
    void runCombs(int side, int32_t* input, int32_t* output, int n);
    void runAllPasses(int side, int32_t* samples, int n);
    void runPreDelay(const int32_t* in, int32_t* out, int n);
    void clearAll();

    int status_ = 0;
    int32_t up_ = 1 << 24, down_ = 0;
    bool recompute_ = true, structure_ = true, preDelayChanged_ = true, clear_ = false;
    int32_t time_ = 0, damping_ = 0, width_ = 1 << 24, lowPass_ = 0, highPass_ = 0;
    int combsRequested_ = 1, combsActive_ = 0, allPassesRequested_ = 0, allPassesActive_ = 0;
    int32_t gain_ = 1 << 24;
    int32_t preDelayRequested_ = 0, preDelayActive_ = 0;
    Comb comb_[2][kCombs];
    AllPass allPass_[2][kAllPasses];
    int32_t g_ = 0, d_ = 0, effectiveTime_ = 0;
    int32_t allPassCoefficient_ = 10066329;
    Section dcBlocker_, lowSection_, highSection_;
    int32_t* work_[4] = {};  // frames + 1 samples, one history word in front
    int32_t* output_ = nullptr;
    int32_t* preDelay_ = nullptr;
    int preDelayCapacity_ = 0, preDelayLength_ = 0, preDelayPos_ = 0;
    FxLevelInputs levels_;
};
