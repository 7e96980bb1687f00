#include "fx/FxCompressor.h"

#include <cstddef>

#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"
#include "dsp/Kernels.h"
#include "fx/FxLevelInputs.h"
#include "fx/FxUnitSupport.h"
#include "sound/QssStreamRecord.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kLimitRangeDb16 = 2757497;  // 42.076 dB in 16.16: beyond it H saturates

// The process context has the shape of the stream units' block record; its key block, when
// the record is long enough to hold one.
const int32_t* keyBlockOf(const void* info) {
    if (!info) return nullptr;
    const auto* record = static_cast<const MomBlockInfo*>(info);
    if (record->size < static_cast<int32_t>(offsetof(MomBlockInfo, keyBlock) + sizeof(void*))) return nullptr;
    return static_cast<const int32_t*>(record->keyBlock);
}

// 1 - 2^(-1 / (time * rate)): the envelope covers half the way to its target in the time. A
// time of 0 or less follows at once (1.0); a time too long for 8.24 still moves (one unit).
int32_t timeCoefficient(int32_t rateFactor, int64_t time) {
    if (time <= 0) return kOne;
    int64_t u = ((static_cast<int64_t>(rateFactor) << 24) / time) >> 4;
    if (u < 1) u = 1;
    const int32_t c = kOne - exp2Fixed24(-saturate32(u));
    return c < 1 ? 1 : c;
}

// log2 of a positive value that may pass 32 bits: the 32-bit logarithm of its top bits plus
// the bits shifted away.
int32_t log2Wide(int64_t x) {
    if (x <= INT32_MAX) return log2Fixed24(static_cast<int32_t>(x));
    int shift = 0;
    while ((x >> shift) > INT32_MAX) ++shift;
    return log2Fixed24(static_cast<int32_t>(x >> shift)) + shift * kOne;
}

// The square root of a mean square that may pass 32 bits, held within them.
int32_t sqrtWide(int64_t x) {
    if (x <= INT32_MAX) return sqrtFixed24(static_cast<int32_t>(x));
    int half = 0;
    while ((x >> (2 * half)) > INT32_MAX) ++half;
    return saturate32(static_cast<int64_t>(sqrtFixed24(static_cast<int32_t>(x >> (2 * half)))) << half);
}

int32_t magnitude(int32_t v) {
    return saturate32(v < 0 ? -static_cast<int64_t>(v) : v);
}

}  // namespace

bool QssFxPCompressor::init(const QssFxPOpenRecord* record) {
    own = QssBlockFormat{0, 0, 0, 0, 0, 0};
    current = Derived{};
    params = Parameters{0, 16777, 1677721, 2 * kOne, -10 * kOne, -3 * kOne, 0, 0};
    recompute = true;
    return QssFxP::init(record);
}

int QssFxPCompressor::configure(const QssBlockFormat* format) {
    if (!format) return QV_ERROR;
    own = *format;
    rateFactor = fixedRatio24(16, own.sampleRate);
    recompute = true;
    return 0;
}

QssFxPCompressor::Derived QssFxPCompressor::derive(const Parameters& p, int32_t rateFactor) {
    Derived d{};
    d.alpha = timeCoefficient(rateFactor, p.attack);
    if (p.mode == 0)
        d.beta = timeCoefficient(rateFactor, p.release);
    else  // RMS: the attack acts through the mean square; a release not above it does not smooth
        d.beta = p.attack < p.release ? timeCoefficient(rateFactor, static_cast<int64_t>(p.release) - p.attack) : kOne;
    d.inputGain = dbToGain24(p.inputGain);
    d.outputGain = dbToGain24(p.outputGain);
    const int32_t t = dbToGain24(p.threshold);
    d.threshold = t < 1 ? 1 : t;
    d.limit = dbToGain24(p.limit);
    const int32_t ratio = p.ratio > 0 ? p.ratio : kOne;
    d.inverseRatio = ratio24Saturated(kOne, ratio);
    d.inverseRatioMinusOne = saturate32(static_cast<int64_t>(d.inverseRatio) - kOne);
    d.inverseThreshold = (int64_t{kOne} << 12) / d.threshold;
    if (p.threshold < p.limit) {
        // R * limit - (R - 1) * threshold in 16.16 dB: where the compressed output reaches the limit.
        const int64_t slope = int64_t{kOne} - d.inverseRatio;
        const int64_t e = (p.limit >> 8) - (((p.threshold >> 8) * slope) >> 24);
        const int32_t at = ratio24Saturated(e, d.inverseRatio);
        if (at > -kLimitRangeDb16 && at < kLimitRangeDb16)
            d.limitFrom = dbToGain24(at * 256);
        else
            d.limitFrom = at > 0 ? INT32_MAX : 0;
    } else {
        d.limitFrom = d.limit;
    }
    return d;
}

int32_t QssFxPCompressor::applyGain(int32_t sample, int32_t v, const Derived& d) {
    if (v > d.limitFrom) return mulFixed24(sample, fixedRatio24(d.limit, v));
    if (v > d.threshold) {
        // v / T in 20.12, read as 8.24 by the logarithm and corrected by 12.0: (v / T)^(1/R - 1).
        const int64_t over = mulFixed24Wide(v, d.inverseThreshold);
        const int32_t log = saturate32(static_cast<int64_t>(log2Wide(over)) + 12 * kOne);
        return mulFixed24(sample, exp2Fixed24(mulFixed24Saturated(d.inverseRatioMinusOne, log)));
    }
    return sample;
}

int QssFxPCompressor::process(int32_t* block, void* info) {
    Parameters p;
    bool again;
    {
        UnitContextLock lock(userData());
        p = params;
        again = recompute;
        recompute = false;
    }
    Derived d = current;
    if (again) {
        d = derive(p, rateFactor);
        UnitContextLock lock(userData());
        current = d;
    }
    if (!block) return 0;
    const int n = own.samples > 0 ? own.samples : 0;
    if (p.inputGain != 0) scaleSamples(n, block, d.inputGain);
    const int32_t* key = keyBlockOf(info);
    const int32_t* detect = key ? key : block;
    const bool stereo = own.channels != 1;
    const int32_t alphaRest = kOne - d.alpha;
    const int32_t betaRest = kOne - d.beta;
    for (int i = 0; i < n; ++i) {
        const int c = stereo ? (i & 1) : 0;
        const int32_t previous = env[c];
        int32_t v;
        if (p.mode == 0) {
            const int32_t a = magnitude(detect[i]);
            const int32_t k = previous < a ? d.alpha : d.beta;
            v = mulFixed24(kOne - k, previous) + mulFixed24(k, a);
        } else {
            const int64_t square = mulFixed24Wide(detect[i], detect[i]);
            meanSquare[c] = mulFixed24Wide(alphaRest, meanSquare[c]) + mulFixed24Wide(d.alpha, square);
            const int32_t r = sqrtWide(meanSquare[c]);
            v = previous >= r ? fixedMul24(betaRest, previous) + fixedMul24(d.beta, r) : r;
        }
        env[c] = v;
        block[i] = applyGain(block[i], v, d);
    }
    if (p.outputGain != 0) scaleSamples(n, block, d.outputGain);
    return 0;
}

int QssFxPCompressor::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    UnitContextLock lock(userData());
    recompute = true;
    switch (id) {
        case kParamMode:
            params.mode = v;
            return 0;
        case kParamAttack:
            params.attack = v;
            return 0;
        case kParamRelease:
            params.release = v;
            return 0;
        case kParamRatio:
            params.ratio = v;
            return 0;
        case kParamThreshold:
            params.threshold = v;
            return 0;
        case kParamLimit:
            params.limit = v;
            return 0;
        case kParamInputGain:
            params.inputGain = v;
            return 0;
        case kParamOutputGain:
            params.outputGain = v;
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t QssFxPCompressor::info(int code) {
    // No parameter description.
    return fxEffectInfo(this, code, "quorvane/wembric/p/compressor/gui2", nullptr, "Compressor");
}
