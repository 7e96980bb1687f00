#pragma once
// Chorus and flanger: two voices read a delay line of about one second at offsets that sweep as triangles
// over up to 50 ms; their interpolated outputs are averaged and fed back into the line. The engine,
// ChorusModel, is made for each block format on configure; settings wait in the unit and reach the model at
// the next processed block.

#include <cstdint>

#include "fx/FxAmplifier.h"  // QssFxParamInfo
#include "fx/FxLevelInputs.h"
#include "sound/QssFxP.h"

class ChorusModel {
public:
    static constexpr int kShift = 1;
    static constexpr int kVoices = 1 << kShift;

    // base in ms of offset (1000: one second), maximum depth in µs.
    ChorusModel(int base, int maxDepthMicros, int shift, int sampleRate, int channels);
    virtual ~ChorusModel();
    ChorusModel(const ChorusModel&) = delete;
    ChorusModel& operator=(const ChorusModel&) = delete;

    int status() const { return status_; }
    void setRate(int32_t milliHertz);
    void setDepth(int32_t micros);
    void setFeedback(int32_t percent);
    void reset();
    void processMono(int32_t* samples, int count);
    void processStereo(int32_t* frames, int count);

    int baseOffset() const { return base_; }
    int maxDepth() const { return maxDepth_; }
    int bufferFrames() const { return length_; }
    int depthSamples() const { return depth_; }
    int32_t feedback() const { return feedback_; }
    int32_t voiceOffset(int i) const { return offset_[i]; }
    int32_t voiceIncrement(int i) const { return increment_[i]; }

private:
    void recompute();
    void sweep();
    int wrap(int64_t position) const;

    int status_ = 0;
    int channels_ = 1;
    int rate_ = 44100;
    int base_ = 0;      // B
    int maxDepth_ = 0;  // Dmax
    int length_ = 0;    // C
    int32_t* buffer_ = nullptr;
    int write_ = 0;
    int32_t depthMicros_ = 0;
    int depth_ = 0;  // D
    int32_t rate2012_ = 0;
    int32_t feedback_ = 0;
    int32_t offset_[kVoices] = {};
    int32_t increment_[kVoices] = {};
    uint8_t rising_[kVoices] = {};
};

class QssFxPChorus : public QssFxP {
public:
    enum Param : int {
        kParamReset = 514,
        kParamType = 1024,
        kParamRate = 1025,
        kParamDepth = 1026,
        kParamFeedback = 1027,
        kInputWet = 1040,
        kInputDry = 1041,
    };

    QssFxPChorus() = default;
    ~QssFxPChorus() override;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    intptr_t info(int code) override;

    ChorusModel* model() const { return model_; }
    int32_t rateSetting() const { return rate_; }
    int32_t depthSetting() const { return depth_; }
    int32_t feedbackSetting() const { return feedback_; }

private:
    int status_ = 0;
    QssFxPOpenRecord record_{};
    ChorusModel* model_ = nullptr;
    int32_t rate_ = 1100, depth_ = 6300, feedback_ = 0;
    bool rateChanged_ = false, depthChanged_ = false, feedbackChanged_ = false;
    FxLevelInputs levels_;
};
