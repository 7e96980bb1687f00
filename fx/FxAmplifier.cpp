#include "fx/FxAmplifier.h"

#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;

const QssFxParamInfo kAmplifierParams[] = {
    {QssFxPAmplifier::kParamGain, QssFxPAmplifier::kParamGainModulation, "Scale", 1, 0, 10 * kOne, kOne},
    {QssFxPAmplifier::kParamPan, QssFxPAmplifier::kParamPanModulation, "Pan", 1, -kOne, 2 * kOne, 0},
};

const QssFxParamInfoList kAmplifierParamList = {2, static_cast<int32_t>(sizeof(QssFxParamInfo)), kAmplifierParams};

inline int32_t negate(int32_t v) {
    return static_cast<int32_t>(0u - static_cast<uint32_t>(v));
}

}  // namespace

bool QssFxPAmplifier::init(const QssFxPOpenRecord* record) {
    own = QssBlockFormat{0, 0, 0, 0, 0, 0};
    gain = kOne;
    gainModulation = kOne;
    invert = 0;
    pan = 0;
    panModulation = 0;
    swap = 0;
    modulated = 0;
    controller = 0;
    lastGain = kOne;
    lastPan = 64;
    return QssFxP::init(record);
}

int QssFxPAmplifier::configure(const QssBlockFormat* format) {
    if (!format) return QV_ERROR;
    own = *format;
    return 0;
}

int QssFxPAmplifier::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    switch (id) {
        case kParamControllerMode:
            controller = 1;
            return 0;
        case kParamGain:
            gain = v;
            return 0;
        case kParamGainModulation:
            gainModulation = v;
            modulated = 1;
            return 0;
        case kParamInvert:
            invert = v;
            return 0;
        case kParamPan:
            pan = v;
            return 0;
        case kParamPanModulation:
            panModulation = v;
            modulated = 1;
            return 0;
        case kParamSwap:
            swap = v;
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t QssFxPAmplifier::info(int code) {
    switch (code) {
        case kInfoEditorKey:
            return reinterpret_cast<intptr_t>("quorvane/wembric/p/amplifier/gui2");
        case kInfoParamDescription:
            return reinterpret_cast<intptr_t>(&kAmplifierParamList);
        case kInfoParamText:
            return controller;
        case kInfoDisplayName:
            return reinterpret_cast<intptr_t>("Amplifier");
        default:
            return QssFxP::info(code);
    }
}

int QssFxPAmplifier::panIndex(int32_t a, bool mirrored) {
    int c;
    if (a == 0)
        c = 64;
    else if (a >= kOne)
        c = 127;
    else if (a < -kOne)
        c = 0;
    else
        c = (a >> 18) + 64;
    if (mirrored && c != 64) c = 127 - c;
    return c;
}

int QssFxPAmplifier::process(int32_t* block, void*) {
    int32_t g = invert == 1 ? negate(gain) : gain;
    int32_t a = pan;
    if (modulated) {
        g = mulFixed24(g, gainModulation);
        int64_t sum = static_cast<int64_t>(a) + panModulation;
        a = static_cast<int32_t>(sum > kOne ? kOne : (sum < -kOne ? -kOne : sum));
    }
    const int c = controller ? 64 : panIndex(a, swap == 1);
    const int n = own.samples > 0 ? own.samples : 0;
    const bool stereo = own.channels == 2;

    if (block) {
        if (g != kOne || lastGain != kOne || c != lastPan) {
            if (controller)
                *block = mulFixed24(*block, g);
            else if (stereo && c != 64)
                panGainRamp(n, block, c, lastPan, g, lastGain);
            else if (lastGain == g)
                scaleSamples(n, block, g);
            else
                rampGain(n, block, lastGain, g);
        } else if (!controller && stereo && c != 64) {
            panGain(n, block, c, kOne);
        }
    }

    lastGain = g;
    lastPan = c;
    modulated = 0;
    gainModulation = kOne;
    panModulation = 0;
    return 0;
}

bool QssFxPCAmplifier::init(const QssFxPOpenRecord* record) {
    unused = 0;
    if (!QssFxPAmplifier::init(record)) return false;
    setParameter(kParamControllerMode, 1);
    return true;
}
