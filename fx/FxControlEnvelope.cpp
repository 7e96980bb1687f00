#include "fx/FxControlEnvelope.h"

#include <climits>

#include "dsp/FixedMath.h"
#include "dsp/MixerMath.h"
#include "fx/FxAmplifier.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
// A percentage becomes an 8.24 level through 2^24 / 100 cut to an integer: 100 % is 0xFFFFF0.
constexpr int64_t kPercentToLevel = 167772;

const QssFxParamInfo kEnvelopeParams[] = {
    {QssFxPCEnvelope::kParamDelay, QssFxPCEnvelope::kParamDelay + 1, "Delay", 0, 0, 1000, 10},
    {QssFxPCEnvelope::kParamAttack, QssFxPCEnvelope::kParamAttack + 1, "Attack", 0, 0, 1000, 10},
    {QssFxPCEnvelope::kParamHold, QssFxPCEnvelope::kParamHold + 1, "Hold", 0, 0, 1000, 10},
    {QssFxPCEnvelope::kParamDecay, QssFxPCEnvelope::kParamDecay + 1, "Decay", 0, 0, 1000, 10},
    {QssFxPCEnvelope::kParamReleaseTime, QssFxPCEnvelope::kParamReleaseTime + 1, "Release", 0, 0, 1000, 10},
    {QssFxPCEnvelope::kParamSustainLevel, QssFxPCEnvelope::kParamSustainLevel + 1, "Sustain Percent", 0, 0, 1000,
     10},
};
const QssFxParamInfoList kEnvelopeParamList = {6, static_cast<int32_t>(sizeof(QssFxParamInfo)), kEnvelopeParams};

inline int64_t scaleSamples(int64_t samples, int32_t factor) {
    return mulFixed24Wide(samples, factor);
}

}  // namespace

QssFxPCEnvelope::QssFxPCEnvelope() = default;

bool QssFxPCEnvelope::init(const QssFxPOpenRecord* record) {
    own = QssBlockFormat{0, 0, 0, 0, 0, 0};
    if (!QssFxP::init(record)) return false;
    value[kDelay] = 0;
    value[kAttack] = 10;
    value[kHold] = 10;
    value[kDecay] = 50;
    value[kReleaseRamp] = 0;
    value[kReleaseHold] = 0;
    value[kReleaseTime] = 400;
    value[kPeak] = static_cast<int32_t>(100 * kPercentToLevel);
    value[kSustain] = static_cast<int32_t>(50 * kPercentToLevel);
    value[kReleaseRampLevel] = 0;
    for (int32_t& f : factor) f = kOne;
    stage = Stages{};
    clearRelease();
    pos = 0;
    lastStart = lastEnd = lastFinished = lastIncrement = 0;
    return true;
}

int QssFxPCEnvelope::configure(const QssBlockFormat* format) {
    if (!format) return QV_ERROR;
    own = *format;
    sampleRate = own.sampleRate;
    blockFrames = own.frames;
    computeStages();
    return 0;
}

int64_t QssFxPCEnvelope::msToSamples(int32_t ms, int32_t rate) {
    if (ms < 0) return 0;
    return static_cast<int64_t>(ms) * rate / 1000;
}

void QssFxPCEnvelope::computeStages() {
    const int64_t delay = scaleSamples(msToSamples(value[kDelay], sampleRate), factor[kDelay]);
    const int64_t attack = scaleSamples(msToSamples(value[kAttack], sampleRate), factor[kAttack]);
    const int64_t hold = scaleSamples(msToSamples(value[kHold], sampleRate), factor[kHold]);
    const int64_t decay = scaleSamples(msToSamples(value[kDecay], sampleRate), factor[kDecay]);
    stage.releaseRampSamples = scaleSamples(msToSamples(value[kReleaseRamp], sampleRate), factor[kReleaseRamp]);
    stage.releaseHoldSamples = scaleSamples(msToSamples(value[kReleaseHold], sampleRate), factor[kReleaseHold]);
    stage.releaseSamples = scaleSamples(msToSamples(value[kReleaseTime], sampleRate), factor[kReleaseTime]);
    stage.peak = mulFixed24(value[kPeak], factor[kPeak]);
    stage.sustain = mulFixed24(value[kSustain], factor[kSustain]);
    stage.releaseRampLevel = mulFixed24(value[kReleaseRampLevel], factor[kReleaseRampLevel]);

    // The decay halves once per period, starting from full scale; its length is where that curve
    // meets the sustain level: inside the k-th period, whose levels run from 2b down to b.
    stage.decayPeriod = decay / 8;
    const float s = static_cast<float>(stage.sustain) / static_cast<float>(kOne);
    if (s <= 0.0f) {
        stage.decayLength = decay;
    } else {
        int k = 1;
        float b = 0.5f;
        while (b > s && k < 64) {
            ++k;
            b *= 0.5f;
        }
        const float length = static_cast<float>(decay / 8) * (static_cast<float>(k - 1) + (2.0f * b - s) / b);
        stage.decayLength = length > 0.0f ? static_cast<int64_t>(length) : 0;
    }
    stage.attackLength = attack;
    stage.delayEnd = delay;
    stage.attackEnd = stage.delayEnd + attack;
    stage.holdEnd = stage.attackEnd + hold;
    stage.sustainStart = stage.holdEnd + stage.decayLength;
}

void QssFxPCEnvelope::clearRelease() {
    rel = Release{};
    isReleasing = 0;
}

int32_t QssFxPCEnvelope::halving(int64_t period, int64_t elapsed) {
    if (elapsed < 0) return kOne;
    if (period <= 0) return 0;
    const int64_t c = elapsed / period;
    if (c >= 9) return 0;
    const int64_t f =
        static_cast<int64_t>(static_cast<float>(elapsed % period) / static_cast<float>(period) * 16777216.0f);
    return static_cast<int32_t>((kOne >> c) - (((kOne >> (c + 1)) * f) >> 24));
}

int32_t QssFxPCEnvelope::segment(int32_t from, int32_t to, int64_t length, int64_t elapsed) const {
    if (length <= 0) return to;
    const int64_t span = static_cast<int64_t>(to) - from;
    if (!curved) return static_cast<int32_t>(from + elapsed * (span / length));
    const int64_t i = elapsed * 128 / length;
    if (i < 0) return from;
    if (i >= 128) return to;
    return static_cast<int32_t>(from + mulFixed24Wide(span, volumeGainTable()[i]));
}

int QssFxPCEnvelope::valueAt(int64_t t, int32_t* out) const {
    int32_t v = 0;
    int result = 0;
    if (!isReleasing) {
        if (t > stage.sustainStart)
            v = stage.sustain;
        else if (t > stage.holdEnd)
            v = halving(stage.decayPeriod, t - stage.holdEnd);
        else if (t > stage.attackEnd)
            v = stage.peak;
        else if (t > stage.delayEnd)
            v = segment(0, stage.peak, stage.attackLength, t - stage.delayEnd);
    } else if (t >= rel.end) {
        result = 1;
    } else if (t >= rel.holdEnd) {
        const bool ramped = stage.releaseRampSamples != 0 || stage.releaseHoldSamples != 0;
        v = mulFixed24(halving(rel.period, t - rel.holdEnd), ramped ? stage.releaseRampLevel : rel.level);
    } else if (t >= rel.rampEnd) {
        v = stage.releaseRampLevel;
    } else if (t >= rel.start) {
        v = segment(rel.level, stage.releaseRampLevel, stage.releaseRampSamples, t - rel.start);
    }
    if (out) *out = v;
    return result;
}

void QssFxPCEnvelope::startRelease() {
    int32_t level = 0;
    valueAt(pos == 0 ? blockFrames : pos, &level);
    rel.start = pos;
    rel.level = level;
    rel.rampEnd = rel.start + stage.releaseRampSamples;
    rel.holdEnd = rel.rampEnd + stage.releaseHoldSamples;
    const bool ramped = stage.releaseRampSamples != 0 || stage.releaseHoldSamples != 0;
    const int32_t from = ramped ? stage.releaseRampLevel : level;
    rel.length = static_cast<int64_t>(static_cast<float>(from) / 16777216.0f * static_cast<float>(stage.releaseSamples));
    rel.period = rel.length / 8;
    rel.end = rel.holdEnd + rel.length;
    isReleasing = 1;
}

void QssFxPCEnvelope::fastStop() {
    isReleasing = 1;
    rel.end = pos + blockFrames;
}

int QssFxPCEnvelope::process(int32_t* block, void*) {
    int32_t start = 0;
    int32_t end = 0;
    valueAt(pos, &start);
    if (valueAt(pos + blockFrames, &end)) {
        end = 0;
        lastFinished = 1;
    } else {
        lastFinished = 0;
    }
    lastStart = start;
    lastEnd = end;
    lastIncrement =
        blockFrames > 0 ? static_cast<int32_t>((static_cast<int64_t>(end) - start) / blockFrames) : 0;
    if (block) block[0] = start;
    pos += blockFrames;
    return 0;
}

int QssFxPCEnvelope::setParameter(int id, intptr_t raw) {
    const int32_t v = fxParamValue(raw);
    switch (id) {
        case kParamStart:
            computeStages();
            pos = 0;
            clearRelease();
            lastFinished = 0;
            return 0;
        case kParamRelease:
            startRelease();
            return 0;
        case kParamReset:
            pos = 0;
            clearRelease();
            return 0;
        case kParamFastStop:
            fastStop();
            return 0;
        default:
            break;
    }
    if (id >= kParamDelay && id < kParamDelay + 2 * kSlotCount) {
        const int slot = (id - kParamDelay) / 2;
        if ((id - kParamDelay) % 2) {
            // A controller value v scales by (v + 2.0) / 2: 0 leaves the stage as set, -2.0 stops it.
            factor[slot] = saturate32((static_cast<int64_t>(v) + 2 * static_cast<int64_t>(kOne)) / 2);
        } else {
            value[slot] = slot >= kPeak ? saturate32(v * kPercentToLevel) : v;
        }
        return 0;
    }
    return QssFxP::setParameter(id, raw);
}

intptr_t QssFxPCEnvelope::info(int code) {
    switch (code) {
        case kInfoEditorKey:
            return reinterpret_cast<intptr_t>("quorvane/wembric/p/c/envelope/gui2");
        case kInfoParamDescription:
            return reinterpret_cast<intptr_t>(&kEnvelopeParamList);
        case kInfoParamText:
            return 1;
        case kInfoDisplayName:
            return reinterpret_cast<intptr_t>("Control: Envelope");
        case kInfoEndValue:
            return lastEnd;
        case kInfoFinished:
            return lastFinished;
        case kInfoIncrement:
            return lastIncrement;
        default:
            return QssFxP::info(code);
    }
}
