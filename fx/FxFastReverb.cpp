#include "fx/FxFastReverb.h"

#include <cstring>
#include <new>

#include "dsp/FixedMath.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr float kTapFractions[QssFxPFastReverb::kTaps] = {0.1f, 0.21f, 0.31f, 0.43f, 0.67f, 0.73f, 0.85f};

const QssFxParamInfo kFastReverbParams[] = {
    {0, QssFxPFastReverb::kInputDry, "Dry Level", 1, 0, 0, kOne},
    {1, QssFxPFastReverb::kInputWet, "Wet Level", 1, kOne, 0, kOne},
};
const QssFxParamInfoList kFastReverbParamList = {2, static_cast<int32_t>(sizeof(QssFxParamInfo)), kFastReverbParams};

}  // namespace

QssFxPFastReverb::~QssFxPFastReverb() {
    delete[] line_;
}

bool QssFxPFastReverb::init(const QssFxPOpenRecord* record) {
    format = QssBlockFormat{0, 0, 0, 0, 0, 0};
    delete[] line_;
    line_ = nullptr;
    capacity_ = frames_ = length_ = 0;
    size_ = requested_ = 3355443;
    feedback_ = 10066330;
    rate_ = 11025;
    channels_ = 1;
    resize_ = false;
    levels_.reset();
    return QssFxP::init(record);
}

int QssFxPFastReverb::configure(const QssBlockFormat* f) {
    if (!f || f->sampleRate <= 0) return QV_ERROR;
    format = *f;
    rate_ = f->sampleRate;
    channels_ = f->channels == 2 ? 2 : 1;
    delete[] line_;
    line_ = nullptr;
    capacity_ = 0;
    const int64_t room = ((static_cast<int64_t>(rate_) * kMaxSize) >> 24) * channels_;
    if (room > 0 && room <= 0x7FFFFFF) line_ = new (std::nothrow) int32_t[static_cast<size_t>(room)];
    if (line_) capacity_ = static_cast<int>(room);
    layOut(requested_);
    return QssFxP::configure(f);
}

void QssFxPFastReverb::layOut(int32_t size) {
    if (size < kMinSize) size = kMinSize;
    if (size > kMaxSize) size = kMaxSize;
    size_ = size;
    frames_ = length_ = 0;
    if (!line_) return;
    // Exactly rate x size: 0.2 s is stored as 3355443 (just under 0.2), so 44100 Hz gives 8819 frames.
    int64_t b = (static_cast<int64_t>(rate_) * size) >> 24;
    if (b < 64) b = 64;
    if (b * channels_ > capacity_) b = capacity_ / channels_;
    frames_ = static_cast<int>(b);
    length_ = frames_ * channels_;
    std::memset(line_, 0, sizeof(int32_t) * static_cast<size_t>(length_));
    write_ = 0;
    for (int i = 0; i < kTaps; ++i) {
        lead_[i] = static_cast<int>(static_cast<float>(frames_) * kTapFractions[i]);
        read_[i] = lead_[i] * channels_;
    }
}

int QssFxPFastReverb::process(int32_t* block, void*) {
    if (!block || length_ == 0) return 0;  // no line yet: the block passes
    const int32_t k = mulFixed24(2396745, feedback_);  // fb / 7
    int32_t d, w;
    if (levels_.modulated(&d, &w)) {
        dry = d;
        wet = w;
    }
    const int levels = applyLevels(block);
    if (levels != 0) {
        if (resize_) {
            resize_ = false;
            layOut(requested_);
        }
        const int n = format.samples;
        for (int i = 0; i < n; ++i) {
            int64_t sum = block[i];
            for (int t = 0; t < kTaps; ++t) sum += line_[read_[t]];
            const int32_t o = fixedMul24(sum, k);
            line_[write_] = o;
            block[i] = static_cast<int32_t>(static_cast<uint32_t>(o) << 2);
            if (++write_ >= length_) write_ = 0;
            for (int t = 0; t < kTaps; ++t)
                if (++read_[t] >= length_) read_[t] = 0;
        }
        if (levels == 2) addDry(block);
    }
    levels_.clearPending();
    return 0;
}

int QssFxPFastReverb::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    if (levels_.accept(id, v, kInputWet, kInputDry)) return id <= 1 ? QssFxP::setParameter(id, value) : 0;
    switch (id) {
        case kParamPreset: {
            static constexpr int32_t kSizes[9] = {503316, 1342177, 2516582, 5872025, 7717519, 3858759, 0, 0, 3858759};
            if (v < 0 || v > 8 || kSizes[v] == 0) return QV_ERROR;
            requested_ = kSizes[v];
            resize_ = true;
            return 0;
        }
        case kParamSize: {
            const float seconds = static_cast<float>(v) * 0.001f * 16777216.0f;
            requested_ = seconds >= static_cast<float>(kMaxSize) ? kMaxSize : (seconds <= 0 ? 0 : static_cast<int32_t>(seconds));
            resize_ = true;
            return 0;
        }
        case kParamFeedback:
            feedback_ = v;
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t QssFxPFastReverb::info(int code) {
    return fxEffectInfo(this, code, "quorvane/wembric/p/fastreverb/gui2", &kFastReverbParamList, "Reverb (Fast)");
}
