#include "fx/FxOverdrive.h"

#include "base/QvBase.h"
#include "dsp/FixedMath.h"
#include "fx/FxAmplifier.h"
#include "fx/FxLevelInputs.h"
#include "fx/FxUnitSupport.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kPeakFloor = 167772;  // 0.01: a silent block divides by this, not by 0

const QssFxParamInfo kOverdriveParams[] = {
    {QssFxPOverdrive::kParamGain, QssFxPOverdrive::kParamGainModulation, "Gain", 1, 0, 100 * kOne, 50 * kOne},
};
const QssFxParamInfoList kOverdriveParamList = {1, static_cast<int32_t>(sizeof(QssFxParamInfo)), kOverdriveParams};

int32_t magnitude(int32_t v) {
    return saturate32(v < 0 ? -static_cast<int64_t>(v) : v);
}

}  // namespace

QssFxPOverdrive::~QssFxPOverdrive() {
    qvFree(shaped);
    shaped = nullptr;
}

bool QssFxPOverdrive::init(const QssFxPOpenRecord* record) {
    own = QssBlockFormat{0, 0, 0, 0, 0, 0};
    gain = 50 * kOne;
    pending = false;
    multiplier = kOne;
    qvFree(shaped);
    shaped = nullptr;
    shapedCount = 0;
    return QssFxP::init(record);
}

int QssFxPOverdrive::configure(const QssBlockFormat* format) {
    if (!format) return QV_ERROR;
    QssFxP::configure(format);
    own = *format;
    qvFree(shaped);
    shapedCount = 0;
    const int n = own.samples > 0 ? own.samples : 0;
    shaped = static_cast<int32_t*>(qvMalloc(static_cast<size_t>(n) * sizeof(int32_t)));
    if (!shaped) return -998;
    shapedCount = n;
    return 0;
}

int QssFxPOverdrive::process(int32_t* block, void*) {
    // Without the work buffer (a failed configure) the block passes through, levels and all.
    const int levels = shaped && block ? applyLevels(block) : 0;
    if (levels != 0) {
        const int n = own.samples < shapedCount ? (own.samples > 0 ? own.samples : 0) : shapedCount;
        int32_t peak = kPeakFloor;
        for (int i = 0; i < n; ++i) {
            const int32_t m = magnitude(block[i]);
            if (m > peak) peak = m;
        }
        int32_t g = gain / 100;
        if (pending) g = mulFixed24Saturated(g, multiplier);
        const int32_t drive = driveGainLookup(saturate32(static_cast<int64_t>(g) * 2));
        int32_t shapedPeak = kPeakFloor;
        for (int i = 0; i < n; ++i) {
            // |x| <= peak, so |c| <= drive <= 100.0; the product is formed in 64 bits.
            const int64_t driven = (static_cast<int64_t>(block[i]) * drive) >> 24;
            const int32_t c = saturate32(driven * (int64_t{1} << 24) / peak);
            const int32_t sign = signFixed24(-c);
            const int32_t e = expFixed24(mulFixed24(sign, c));
            const int32_t y = mulFixed24(sign, kOne - e);
            shaped[i] = y;
            const int32_t m = magnitude(y);
            if (m > shapedPeak) shapedPeak = m;
        }
        for (int i = 0; i < n; ++i) block[i] = fixedRatio24(mulFixed24(shaped[i], peak), shapedPeak);
        if (levels == 2) addDry(block);
    }
    pending = false;
    multiplier = kOne;
    return 0;
}

int QssFxPOverdrive::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    switch (id) {
        case kParamGain:
            gain = clampGain100(v);
            return 0;
        case kParamGainModulation:
            multiplier = magnitude(v);
            pending = true;
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t QssFxPOverdrive::info(int code) {
    return fxEffectInfo(this, code, "quorvane/wembric/p/overdrive/gui2", &kOverdriveParamList, "Overdrive");
}
