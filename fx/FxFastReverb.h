#pragma once
// A cheap reverb: one circular line written with the input plus seven taps read at fixed fractions of the
// line, scaled by the feedback; eight reads and one write a sample whatever the size.
//
// The line is made for the longest size (kMaxSize) when the block format is set, on the message thread, so a
// size change on the audio thread only lays it out again. Until the first configure the unit passes blocks.

#include <cstdint>

#include "fx/FxAmplifier.h"  // QssFxParamInfo
#include "fx/FxLevelInputs.h"
#include "sound/QssFxP.h"

class QssFxPFastReverb : public QssFxP {
public:
    static constexpr int32_t kMinSize = 1677721;  // 0.1 s
    static constexpr int32_t kMaxSize = 2 << 24;  // 2 s
    static constexpr int kTaps = 7;

    enum Param : int {
        kParamPreset = 1024,
        kParamSize = 1026,
        kParamFeedback = 1027,
        kInputWet = 1040,
        kInputDry = 1041,
    };

    QssFxPFastReverb() = default;
    ~QssFxPFastReverb() override;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    intptr_t info(int code) override;

    int32_t size() const { return requested_; }
    int lineFrames() const { return frames_; }
    int tapLead(int i) const { return i >= 0 && i < kTaps ? lead_[i] : 0; }

private:
    void layOut(int32_t size);

    int rate_ = 11025;
    int channels_ = 1;
    int32_t size_ = 3355443;
    int32_t requested_ = 3355443;
    bool resize_ = false;
    int32_t feedback_ = 10066330;
    int32_t* line_ = nullptr;
    int capacity_ = 0;  // samples
    int frames_ = 0;    // B
    int length_ = 0;    // B x channels
    int write_ = 0;
    int read_[kTaps] = {};
    int lead_[kTaps] = {};  // frames each tap reads ahead of the write position
    FxLevelInputs levels_;
};
