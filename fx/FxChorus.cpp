#include "fx/FxChorus.h"

#include <cstring>
#include <new>

#include "base/QvPlatform.h"
#include "dsp/FixedMath.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;

const QssFxParamInfo kChorusParams[] = {
    {0, QssFxPChorus::kInputDry, "Dry Level", 1, 0, 0, kOne},
    {1, QssFxPChorus::kInputWet, "Wet Level", 1, kOne, 0, kOne},
};
const QssFxParamInfoList kChorusParamList = {2, static_cast<int32_t>(sizeof(QssFxParamInfo)), kChorusParams};

struct ChorusPreset {
    int32_t feedback, rate, depth;
};
constexpr ChorusPreset kPresets[6] = {{0, 400, 1900},  {4, 1100, 6300}, {6, 400, 6300},
                                      {12, 1100, 5300}, {49, 200, 7800}, {86, 100, 1900}};

}  // namespace

// ---- ChorusModel ----

ChorusModel::ChorusModel(int base, int maxDepthMicros, int shift, int sampleRate, int channels)
    : channels_(channels == 2 ? 2 : 1), rate_(sampleRate > 0 ? sampleRate : 44100) {
    (void)shift;  // two voices: the averaging shift is fixed
    base_ = static_cast<int>(static_cast<int64_t>(base) * rate_ / 1000);
    maxDepth_ = static_cast<int>(static_cast<int64_t>(rate_) * (maxDepthMicros / 100) / 10000);
    length_ = base_ + maxDepth_ + 100;
    buffer_ = new (std::nothrow) int32_t[static_cast<size_t>(length_) * channels_]();
    if (!buffer_) {
        status_ = QV_NO_MEMORY;
        return;
    }
    for (uint8_t& r : rising_) r = 1;
    depthMicros_ = maxDepthMicros;
    setDepth(6300);
    setRate(1100);
    setFeedback(0);
}

ChorusModel::~ChorusModel() {
    delete[] buffer_;
}

void ChorusModel::setRate(int32_t milliHertz) {
    // A negative rate would sweep one way for ever; it stands still instead.
    rate2012_ = static_cast<int32_t>(static_cast<int64_t>(milliHertz < 0 ? 0 : milliHertz) * 4096 / 1000);
    recompute();
}

void ChorusModel::setDepth(int32_t micros) {
    depthMicros_ = micros < 0 ? 0 : (micros > 50000 ? 50000 : micros);
    recompute();
}

void ChorusModel::setFeedback(int32_t percent) {
    feedback_ = static_cast<int32_t>(static_cast<int64_t>(percent) * kOne / 100);
}

void ChorusModel::recompute() {
    depth_ = static_cast<int>(static_cast<int64_t>(depthMicros_ / 100) * rate_ / 10000);
    for (int i = 0; i < kVoices; ++i) {
        offset_[i] = (i * depth_) >> kShift;
        const int32_t perSample = static_cast<int32_t>((static_cast<int64_t>(10 * i + depth_) << 12) / rate_);
        increment_[i] = fixMul12(perSample, rate2012_);
    }
}

void ChorusModel::reset() {
    if (buffer_) std::memset(buffer_, 0, sizeof(int32_t) * static_cast<size_t>(length_) * channels_);
    write_ = 0;
    recompute();
}

void ChorusModel::sweep() {
    const int32_t top = depth_ << 12;
    for (int i = 0; i < kVoices; ++i) {
        if (rising_[i]) {
            offset_[i] += increment_[i];
            if (offset_[i] >= top) {
                offset_[i] = depth_ * 8192 - offset_[i];
                rising_[i] = 0;
            }
        } else {
            offset_[i] -= increment_[i];
            if (offset_[i] < 0) {
                offset_[i] = -offset_[i];
                rising_[i] = 1;
            }
        }
    }
}

int ChorusModel::wrap(int64_t position) const {
    int64_t p = position % length_;
    if (p < 0) p += length_;
    return static_cast<int>(p);
}

void ChorusModel::processMono(int32_t* samples, int count) {
    if (!buffer_) return;
    for (int n = 0; n < count; ++n) {
        sweep();
        int64_t sum = 0;
        for (int i = 0; i < kVoices; ++i) {
            const int f = wrap(static_cast<int64_t>(base_) + write_ + (offset_[i] >> 12));
            const int next = f + 1 == length_ ? 0 : f + 1;
            const int32_t fraction = (offset_[i] & 0xFFF) << 12;
            const int64_t span = static_cast<int64_t>(buffer_[next]) - buffer_[f];
            sum += buffer_[f] + static_cast<int32_t>((span * fraction) >> 24);
        }
        const int32_t input = samples[n];
        const int32_t out = static_cast<int32_t>(sum >> kShift);
        samples[n] = out;
        buffer_[write_] = static_cast<int32_t>(static_cast<uint32_t>(input) + static_cast<uint32_t>(mulFixed24(out, feedback_)));
        if (++write_ >= length_) write_ = 0;
    }
}

void ChorusModel::processStereo(int32_t* frames, int count) {
    if (!buffer_) return;
    for (int n = 0; n < count; ++n) {
        sweep();
        int64_t sumL = 0, sumR = 0;
        for (int i = 0; i < kVoices; ++i) {
            const int f = wrap(static_cast<int64_t>(base_) + write_ + (offset_[i] >> 12));
            const int next = f + 1 == length_ ? 0 : f + 1;
            const int64_t h = (offset_[i] >> 5) & 0x7F;
            const int32_t* a = buffer_ + 2 * f;
            const int32_t* b = buffer_ + 2 * next;
            sumL += a[0] + h * ((static_cast<int64_t>(b[0]) - a[0]) >> 7);
            sumR += a[1] + h * ((static_cast<int64_t>(b[1]) - a[1]) >> 7);
        }
        int32_t* s = frames + 2 * n;
        const int32_t inL = s[0], inR = s[1];
        s[0] = static_cast<int32_t>(sumL >> kShift);
        s[1] = static_cast<int32_t>(sumR >> kShift);
        int32_t* w = buffer_ + 2 * write_;
        w[0] = static_cast<int32_t>(static_cast<uint32_t>(inL) + static_cast<uint32_t>(mulFixed24(s[0], feedback_)));
        w[1] = static_cast<int32_t>(static_cast<uint32_t>(inR) + static_cast<uint32_t>(mulFixed24(s[1], feedback_)));
        if (++write_ >= length_) write_ = 0;
    }
}

// ---- QssFxPChorus ----

QssFxPChorus::~QssFxPChorus() {
    delete model_;
}

bool QssFxPChorus::init(const QssFxPOpenRecord* record) {
    status_ = 0;
    std::memset(static_cast<void*>(&record_), 0, sizeof(record_));
    format = QssBlockFormat{0, 0, 0, 0, 0, 0};
    delete model_;
    model_ = nullptr;
    if (!QssFxP::init(record)) return false;
    if (record && record->size > 0) {
        const size_t n = static_cast<size_t>(record->size) < sizeof(record_) ? static_cast<size_t>(record->size) : sizeof(record_);
        std::memcpy(static_cast<void*>(&record_), record, n);
    }
    rateChanged_ = depthChanged_ = false;
    levels_.reset();
    return true;
}

int QssFxPChorus::configure(const QssBlockFormat* f) {
    if (status_ < 0) return status_;
    if (!f) return QV_ERROR;
    QssFxP::configure(f);
    delete model_;
    model_ = nullptr;
    format = *f;
    model_ = new (std::nothrow) ChorusModel(1000, 50000, ChorusModel::kShift, f->sampleRate, f->channels);
    if (!model_) {
        status_ = QV_NO_MEMORY;
    } else if (model_->status() < 0) {
        status_ = model_->status();
        delete model_;
        model_ = nullptr;
    }
    return status_;
}

int QssFxPChorus::process(int32_t* block, void*) {
    if (status_ < 0) return status_;
    if (!model_) return QV_ERROR;
    int32_t d, w;
    if (levels_.modulated(&d, &w)) {
        dry = d;
        wet = w;
    }
    const int result = applyLevels(block);
    if (result != 0) {
        if (feedbackChanged_) {
            model_->setFeedback(feedback_);
            feedbackChanged_ = false;
        }
        if (depthChanged_) {
            model_->setDepth(depth_);
            depthChanged_ = false;
        }
        if (rateChanged_) {
            model_->setRate(rate_);
            rateChanged_ = false;
        }
        if (format.channels == 2)
            model_->processStereo(block, format.frames);
        else
            model_->processMono(block, format.samples);
        if (result == 2) addDry(block);
    }
    levels_.clearPending();
    return 0;
}

int QssFxPChorus::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    if (levels_.accept(id, v, kInputWet, kInputDry)) return id <= 1 ? QssFxP::setParameter(id, value) : 0;
    switch (id) {
        case kParamReset:
            if (model_) model_->reset();
            return 0;
        case kParamType:
            if (v >= 0 && v <= 5) {
                feedback_ = kPresets[v].feedback;
                rate_ = kPresets[v].rate;
                depth_ = kPresets[v].depth;
                feedbackChanged_ = rateChanged_ = depthChanged_ = true;
            }
            return 0;
        case kParamRate:
            rate_ = static_cast<int32_t>(static_cast<float>(v) * 1000.0f * 0.122f);
            rateChanged_ = true;
            return 0;
        case kParamDepth:
            depth_ = static_cast<int32_t>((static_cast<float>(v) * 1000.0f + 1000.0f) * 0.3125f);
            depthChanged_ = true;
            return 0;
        case kParamFeedback:
            feedback_ = static_cast<int32_t>(static_cast<float>(v) * 0.763f);
            feedbackChanged_ = true;
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t QssFxPChorus::info(int code) {
    return fxEffectInfo(this, code, "quorvane/wembric/p/chorus/gui2", &kChorusParamList, "Chorus (Quorvane)");
}
