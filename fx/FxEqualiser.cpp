#include "fx/FxEqualiser.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"
#include "dsp/Kernels.h"
#include "fx/FxLevelInputs.h"
#include "fx/FxUnitSupport.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kHalf = kOne / 2;
constexpr int32_t kSqrt2 = 0x16A09E6;
constexpr int32_t kTwoPi = 0x6487ED8;

// Set-up trigonometry runs in single precision on 8.24 values.
float toFloat(int32_t v) {
    return static_cast<float>(v) * (1.0f / 16777216.0f);
}
int32_t toFixed(float r) {
    return static_cast<int32_t>(r * 16777216.0f);
}

}  // namespace

QssFxPEqualiser::~QssFxPEqualiser() = default;

bool QssFxPEqualiser::init(const QssFxPOpenRecord* record) {
    own = QssBlockFormat{0, 0, 0, 0, 0, 0};
    std::memset(bands, 0, sizeof(bands));
    for (Band& b : bands) b.gain = kOne;
    on = 1;
    baseField = 2048000;
    bandRatio = kSqrt2;
    bandRatioInverse = 0;
    preampDb = 0;
    preampGain = kOne;
    step = 1;
    count = 0;
    omega0 = 0;
    recompute = true;
    scratch.release();
    return QssFxP::init(record);
}

int QssFxPEqualiser::configure(const QssBlockFormat* format) {
    if (!format) return QV_ERROR;
    own = *format;
    rateScale = fixedRatio24(256, own.sampleRate);
    const bool made = scratch.allocate(own.frames);
    computeLayout();
    recompute = true;
    return made ? 0 : -998;
}

void QssFxPEqualiser::computeLayout() {
    bandRatio = step == 2 ? 2 * kOne : kSqrt2;
    bandRatioInverse = fixedRatio24(kOne, bandRatio);
    // floor(log2(0.98 * floor(rate / base))): the bands whose centre lies below 0.49 * rate.
    // The 16.16 quotient is read as 8.24 by the logarithm, which the added 8.0 corrects; it is
    // formed in 64 bits, since a low base frequency would carry it past 32.
    const int64_t whole = baseField > 0 ? (static_cast<int64_t>(own.sampleRate) << 16) / baseField : 0;
    const int64_t scaled = ((whole << 16) * 64225) >> 16;
    const int32_t log = log2Fixed24(saturate32(scaled));
    int32_t n = log == INT32_MIN ? 0 : (log + 0x8000000) >> 24;
    count = n < 0 ? 0 : (n > kBands ? kBands : n);
    omega0 = mulFixed24(mulFixed24(baseField, rateScale), kTwoPi);
}

void QssFxPEqualiser::computeBand(Band& band, int index) const {
    const int32_t w = saturate32(static_cast<int64_t>(omega0) << index);
    const int32_t wl = mulFixed24(w, bandRatioInverse);
    const int32_t cw = toFixed(std::cos(toFloat(w)));
    const int32_t swl = toFixed(std::sin(toFloat(wl)));
    const int32_t cwl = toFixed(std::cos(toFloat(wl)));
    const int32_t f = cwl - cw;
    const int32_t beta = fixedRatio24(swl - f, (swl + f) << 1);
    const int32_t gamma = mulFixed24(beta + kHalf, cw);
    const int32_t alpha = ((kHalf - beta) >> 1) << 1;
    const int32_t a1 = -2 * gamma;
    const int32_t a2 = 2 * beta;
    const int32_t k = mulFixed24(alpha, band.gain - kOne);
    band.a[0] = kOne;
    if (band.db >= 0) {
        band.a[1] = a1;
        band.a[2] = a2;
        band.b[0] = kOne + k;
        band.b[1] = a1;
        band.b[2] = a2 - k;
    } else {
        const int32_t n = fixedRatio24(kOne, kOne + k);
        band.a[1] = mulFixed24(n, a1);
        band.a[2] = mulFixed24(n, a2 - k);
        band.b[0] = n;
        band.b[1] = mulFixed24(n, a1);
        band.b[2] = mulFixed24(n, a2);
    }
}

void QssFxPEqualiser::runChain(int32_t* first, int32_t* second, bool right, int32_t** result) {
    int32_t* source = first;
    int32_t* target = second;
    for (int i = 0; i < count; i += step) {
        Band& b = bands[i];
        if (b.db == 0) continue;
        runBiquadSection(b.a, b.b, right ? &b.right : &b.left, source, target, own.frames);
        std::swap(source, target);
    }
    *result = source;
}

int QssFxPEqualiser::process(int32_t* block, void*) {
    if (recompute) {
        recompute = false;
        computeLayout();
        for (int i = 0; i < count; i += step) computeBand(bands[i], i);
    }
    if (!on || !block) return 0;
    // Without its buffers (no configure yet, or a failed one) the unit passes the block through.
    if (!scratch.ready()) return 0;
    if (preampDb != 0) scaleSamples(own.samples, block, preampGain);
    const int frames = own.frames;
    if (frames <= 0) return 0;
    int32_t** s = scratch.buffer;
    int32_t* left = nullptr;
    if (own.channels == 2) {
        int32_t* right = nullptr;
        deinterleaveStereo(block, s[0], s[1], frames);
        runChain(s[0], s[2], false, &left);
        runChain(s[1], s[3], true, &right);
        interleaveStereo(left, right, block, frames);
    } else {
        std::memcpy(s[0], block, static_cast<size_t>(frames) * sizeof(int32_t));
        runChain(s[0], s[2], false, &left);
        std::memcpy(block, left, static_cast<size_t>(frames) * sizeof(int32_t));
    }
    return 0;
}

int QssFxPEqualiser::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    UnitContextLock lock(userData());
    if (id >= kParamFirstBandGain && id < kParamFirstBandGain + kBands) {
        Band& b = bands[id - kParamFirstBandGain];
        b.db = v;
        b.gain = dbToGain24(v < 0 ? saturate32(-static_cast<int64_t>(v)) : v);
        recompute = true;
        return 0;
    }
    switch (id) {
        case kParamOn:
            on = v;
            return 0;
        case kParamUnused:
            return 0;
        case kParamBaseFrequency:
            if (v > 0) {
                baseField = saturate32((static_cast<int64_t>(v) * 65536000) >> 24);
                recompute = true;
            }
            return 0;
        case kParamPreamp:
            preampDb = v;
            preampGain = dbToGain24(v);
            return 0;
        case kParamSpacing:
            if (v == 1 || v == 2) {
                step = v;
                recompute = true;
            }
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t QssFxPEqualiser::info(int code) {
    // Counted so that no bands read as none (the count formula alone gives 1 for step 2).
    if (code == kInfoActiveBands) return count > 0 ? (count - 1) / step + 1 : 0;
    return fxEffectInfo(this, code, "quorvane/wembric/p/equaliser/gui2", nullptr, "Equaliser");
}
