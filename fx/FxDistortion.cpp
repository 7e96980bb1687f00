#include "fx/FxDistortion.h"

#include "dsp/FixedMath.h"
#include "fx/FxAmplifier.h"
#include "fx/FxLevelInputs.h"
#include "fx/FxUnitSupport.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kKneeMinimum = 0x200000;  // 0.125
constexpr int32_t kKneeMaximum = 0xE00000;  // 0.875
constexpr int32_t kNinetyPercent = 0xE66666;

const QssFxParamInfo kDistortionParams[] = {
    {QssFxPDistortion::kParamKneeInput, QssFxPDistortion::kParamKneeInputModulation, "Cutoff X", 1, kKneeMinimum,
     kKneeMaximum, 3355443},
    {QssFxPDistortion::kParamKneeOutput, QssFxPDistortion::kParamKneeOutputModulation, "Cutoff Y", 1, kKneeMinimum,
     kKneeMaximum, 13421773},
    {QssFxPDistortion::kParamLimit, QssFxPDistortion::kParamLimitModulation, "Cutoff Max Relative", 1, 0, kOne,
     12582912},
};
const QssFxParamInfoList kDistortionParamList = {3, static_cast<int32_t>(sizeof(QssFxParamInfo)), kDistortionParams};

int32_t clampKnee(int32_t v) {
    return v < kKneeMinimum ? kKneeMinimum : (v > kKneeMaximum ? kKneeMaximum : v);
}

int32_t negate(int32_t v) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}

// The slope from the knee (s1) to full scale (s2) at position u of the way.
int32_t blend(int32_t u, int32_t s1, int32_t s2) {
    return saturate32(static_cast<int64_t>(mulFixed24(kOne - u, s1)) + mulFixed24(u, s2));
}

}  // namespace

bool QssFxPDistortion::init(const QssFxPOpenRecord* record) {
    own = QssBlockFormat{0, 0, 0, 0, 0, 0};
    t = clampKnee(3355443);
    y = clampKnee(13421773);
    l = 11744051;
    computeSlopes();
    pending = false;
    mT = mY = mL = kOne;
    return QssFxP::init(record);
}

void QssFxPDistortion::computeSlopes() {
    s1 = fixedRatio24(y, t);
    s2 = ratio24Saturated(static_cast<int64_t>(l) - y, kOne - t);
}

int QssFxPDistortion::configure(const QssBlockFormat* format) {
    if (!format) return QV_ERROR;
    QssFxP::configure(format);
    own = *format;
    return 0;
}

int32_t QssFxPDistortion::shape(int32_t x, int32_t t, int32_t y, int32_t l, int32_t s1, int32_t s2) {
    int32_t out;
    if (x >= kOne) {
        out = l;
    } else if (x >= t) {
        const int32_t s = l < s1 ? blend(fixedRatio24(x - t, kOne - t), s1, s2) : s1;
        out = saturate32(static_cast<int64_t>(y) + mulFixed24(s, x - t));
    } else if (x >= -t) {
        out = mulFixed24(x, s1);
    } else if (x >= -kOne) {
        // The negative side blends on its own condition, as the curve has always done.
        const int32_t s = l > negate(s1) ? blend(fixedRatio24(x + t, t - kOne), s1, s2) : s1;
        out = saturate32(static_cast<int64_t>(-y) + mulFixed24(x + t, s));
    } else {
        out = negate(l);
    }
    if (out > l) return mulFixed24(kNinetyPercent, l);
    if (out < negate(l)) return mulFixed24(-kNinetyPercent, l);
    return out;
}

int QssFxPDistortion::process(int32_t* block, void*) {
    const int levels = applyLevels(block);
    if (levels != 0) {
        int32_t tb = t, yb = y, lb = l, s1b = s1, s2b = s2;
        if (pending) {
            tb = mulFixed24(t, mT);
            yb = mulFixed24(y, mY);
            lb = mulFixed24Saturated(l, mL);
            s1b = fixedRatio24(yb, tb);
            s2b = ratio24Saturated(static_cast<int64_t>(lb) - yb, kOne - tb);
        }
        const int n = own.samples > 0 ? own.samples : 0;
        for (int i = 0; i < n; ++i) block[i] = shape(block[i], tb, yb, lb, s1b, s2b);
        if (levels == 2) addDry(block);
    }
    // Controller inputs hold for one block, whether or not the block was shaped.
    pending = false;
    mT = mY = mL = kOne;
    return 0;
}

int QssFxPDistortion::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    switch (id) {
        case kParamKneeInput:
            t = clampKnee(v);
            computeSlopes();
            return 0;
        case kParamKneeOutput:
            y = clampKnee(v);
            computeSlopes();
            return 0;
        case kParamLimit:
            l = v;
            computeSlopes();
            return 0;
        case kParamKneeInputModulation:
            mT = clampKnee(v);
            pending = true;
            return 0;
        case kParamKneeOutputModulation:
            mY = clampKnee(v);
            pending = true;
            return 0;
        case kParamLimitModulation:
            mL = v;
            pending = true;
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t QssFxPDistortion::info(int code) {
    return fxEffectInfo(this, code, "quorvane/wembric/p/distortion/gui2", &kDistortionParamList, "Distortion");
}
