#include "dsp/GainMix.h"

#include <cstring>

#include "dsp/FixedMath.h"
#include "dsp/KernelPath.h"
#include "dsp/PanLaw.h"

namespace {

inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline void zeroFill(int32_t* block, int count) {
    std::memset(block, 0, static_cast<size_t>(count) * sizeof(int32_t));
}

// Float to int32, truncated toward zero; products beyond the int32 range stop at its ends
// instead of being undefined.
inline int32_t floatToSample(float v) {
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The curve of the soft limiter; the 8.24 constants are the decimals times 2^24, truncated.
constexpr int32_t kKnee = static_cast<int32_t>(16777216.0 * 0.8);
constexpr int32_t kEnd = static_cast<int32_t>(16777216.0 * 2.00463);
constexpr int32_t kCeiling = static_cast<int32_t>(16777216.0 * 0.99296);
constexpr int32_t kCurvature = static_cast<int32_t>(16777216.0 * 0.13297);
constexpr int32_t kTailSlope = static_cast<int32_t>(16777216.0 * 7.49486416e-06);
static_assert(kKnee == 13421772 && kEnd == 33632110 && kCeiling == 16659104 && kCurvature == 2230866 &&
              kTailSlope == 125);

RAVELOX_KERNEL_BODY int32_t softClip(int32_t x) {
    if (x > kKnee) {
        if (x > kEnd) return kCeiling + mulFixed24(kTailSlope, x);
        const int32_t r = x - kEnd;
        return kCeiling - mulFixed24(kCurvature, mulFixed24(r, r));
    }
    if (x < -kKnee) {
        if (x >= -kEnd) {
            const int32_t r = x + kEnd;
            return -kCeiling + mulFixed24(kCurvature, mulFixed24(r, r));
        }
        return -kCeiling + mulFixed24(kTailSlope, x);
    }
    return x;
}

}  // namespace

void scaleSamples(int count, int32_t* block, int32_t gain) {
    if (count <= 0 || gain == kFixedOne24) return;
    if (gain == 0) {
        zeroFill(block, count);
        return;
    }
    for (int i = 0; i < count; ++i) block[i] = mulFixed24(block[i], gain);
}

void scaleBlockInto(int count, int32_t* destination, const int32_t* source, int32_t gain) {
    if (count <= 0) return;
    if (gain == 0) {
        zeroFill(destination, count);
    } else if (gain == kFixedOne24) {
        if (destination != source) std::memmove(destination, source, static_cast<size_t>(count) * sizeof(int32_t));
    } else {
        for (int i = 0; i < count; ++i) destination[i] = mulFixed24(source[i], gain);
    }
}

namespace {

RAVELOX_KERNEL_BODY void mixAddScaledBody(int count, int32_t* destination, const int32_t* source, int32_t gain) {
    if (gain == kFixedOne24) {
        for (int i = 0; i < count; ++i) destination[i] = wrapAdd(destination[i], source[i]);
    } else {
        for (int i = 0; i < count; ++i) destination[i] = wrapAdd(destination[i], mulFixed24(source[i], gain));
    }
}
void mixAddScaledPortable(int count, int32_t* destination, const int32_t* source, int32_t gain) {
    mixAddScaledBody(count, destination, source, gain);
}
RAVELOX_KERNEL_WIDE void mixAddScaledWide(int count, int32_t* destination, const int32_t* source, int32_t gain) {
    mixAddScaledBody(count, destination, source, gain);
}

RAVELOX_KERNEL_BODY void softClipBody(int32_t* block, int count) {
    for (int i = 0; i < count; ++i) block[i] = softClip(block[i]);
}
void softClipPortable(int32_t* block, int count) {
    softClipBody(block, count);
}
RAVELOX_KERNEL_WIDE void softClipWide(int32_t* block, int count) {
    softClipBody(block, count);
}

}  // namespace

void mixAddScaled(int count, int32_t* destination, const int32_t* source, int32_t gain) {
    if (count <= 0 || gain == 0) return;
    RAVELOX_KERNEL_DISPATCH(mixAddScaledPortable(count, destination, source, gain),
                            mixAddScaledWide(count, destination, source, gain));
}

void rampGain(int count, int32_t* block, int32_t startGain, int32_t endGain) {
    if (count <= 0) return;
    if (startGain == endGain) {
        scaleSamples(count, block, startGain);
        return;
    }
    float x = static_cast<float>(startGain) / 16777216.0f;
    const float step =
        (static_cast<float>(endGain - static_cast<int64_t>(startGain)) / 16777216.0f) / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        x = x + step;
        block[i] = floatToSample(static_cast<float>(block[i]) * x);
    }
}

void softClipBlock(int32_t* block, int count) {
    if (count <= 0) return;
    RAVELOX_KERNEL_DISPATCH(softClipPortable(block, count), softClipWide(block, count));
}

void panGainRamp(int count, int32_t* block, int newPan, int previousPan, int32_t newGain, int32_t previousGain) {
    if (count <= 0) return;
    if (newGain == 0 && previousGain == 0) {
        zeroFill(block, count);
        return;
    }
    if (newPan == 64 && previousPan == 64 && newGain == previousGain) {
        scaleSamples(count, block, newGain);
        return;
    }
    const int frames = count / 2;
    // A block of less than a frame has nothing to ramp over (and nothing to divide by).
    if (frames < 1) return;
    const int32_t perFrame = static_cast<int32_t>(16777216.0f / static_cast<float>(frames));
    const int32_t gainStep = fixedMul24(static_cast<int64_t>(newGain) - previousGain, perFrame);
    const int64_t panSpan = static_cast<int64_t>(newPan) - previousPan;
    int64_t g = previousGain;
    for (int k = 0; k < frames; ++k) {
        const int pan = static_cast<int>(previousPan + (panSpan * k) / frames);
        int32_t rightSide = 0;
        const int32_t leftSide = panSideGain(pan, &rightSide);
        const int32_t left = fixedMul24(g, leftSide);
        const int32_t right = fixedMul24(g, rightSide);
        block[2 * k] = mulFixed24(left, block[2 * k]);
        block[2 * k + 1] = mulFixed24(right, block[2 * k + 1]);
        g += gainStep;
    }
}

void panGain(int count, int32_t* block, int pan, int32_t gain) {
    if (count <= 0) return;
    if (gain == 0) {
        zeroFill(block, count);
        return;
    }
    if (pan == 64) {
        scaleSamples(count, block, gain);
        return;
    }
    int32_t rightSide = 0;
    const int32_t left = mulFixed24(panSideGain(pan, &rightSide), gain);
    const int32_t right = mulFixed24(rightSide, gain);
    for (int k = 0; k + 1 < count; k += 2) {
        block[k] = mulFixed24(left, block[k]);
        block[k + 1] = mulFixed24(right, block[k + 1]);
    }
}

void convertPcm16Block(int count, int32_t* destination, const int16_t* source, int32_t gain) {
    if (count <= 0) return;
    if (gain == 0) {
        zeroFill(destination, count);
    } else if (gain == kFixedOne24) {
        for (int i = 0; i < count; ++i) destination[i] = source[i] * 512;
    } else {
        for (int i = 0; i < count; ++i) destination[i] = mulFixed24(source[i] * 512, gain);
    }
}

void convertPcm16MonoToStereo(int count, int32_t* destination, const int16_t* source, int32_t gain) {
    if (count <= 0) return;
    const int frames = count / 2;
    if (gain == 0) {
        zeroFill(destination, 2 * frames);
        return;
    }
    for (int i = 0; i < frames; ++i) {
        int32_t s = source[i] * 512;
        if (gain != kFixedOne24) s = mulFixed24(s, gain);
        destination[2 * i] = s;
        destination[2 * i + 1] = s;
    }
}

namespace {

enum class GainMode { None, Uniform, Channel };

template <typename Sample, int Shift>
inline int32_t widen(Sample s) {
    return static_cast<int32_t>(s) * (1 << Shift);
}

template <bool Overwrite>
inline void put(int32_t& d, int32_t v) {
    if constexpr (Overwrite)
        d = v;
    else
        d = wrapAdd(d, v);
}

template <GainMode Mode>
inline int32_t applyGain(int32_t s, int32_t g) {
    if constexpr (Mode == GainMode::None)
        return s;
    else
        return mulFixed24(s, g);
}

// One instantiation per format, channel mapping, gain mode and store/add: no per-sample branch.
template <typename Sample, int Shift, int InCh, int OutCh, GainMode Mode, bool Overwrite>
void mixPcm(const Sample* s, int32_t* d, int frames, int32_t gl, int32_t gr) {
    for (int i = 0; i < frames; ++i) {
        if constexpr (InCh == 1 && OutCh == 1) {
            put<Overwrite>(d[i], applyGain<Mode>(widen<Sample, Shift>(s[i]), gl));
        } else if constexpr (InCh == 2 && OutCh == 2) {
            put<Overwrite>(d[2 * i], applyGain<Mode>(widen<Sample, Shift>(s[2 * i]), gl));
            put<Overwrite>(d[2 * i + 1], applyGain<Mode>(widen<Sample, Shift>(s[2 * i + 1]), gr));
        } else if constexpr (InCh == 2 && OutCh == 1) {
            // The average: the sum shifted by one less.
            const int32_t sum = static_cast<int32_t>(s[2 * i]) + static_cast<int32_t>(s[2 * i + 1]);
            put<Overwrite>(d[i], applyGain<Mode>(sum * (1 << (Shift - 1)), gl));
        } else {
            const int32_t w = widen<Sample, Shift>(s[i]);
            put<Overwrite>(d[2 * i], applyGain<Mode>(w, gl));
            put<Overwrite>(d[2 * i + 1], applyGain<Mode>(w, gr));
        }
    }
}

template <typename Sample, int Shift, int InCh, int OutCh, GainMode Mode>
void mixPcmStore(const Sample* s, int32_t* d, int frames, int32_t gl, int32_t gr, bool overwrite) {
    if (overwrite)
        mixPcm<Sample, Shift, InCh, OutCh, Mode, true>(s, d, frames, gl, gr);
    else
        mixPcm<Sample, Shift, InCh, OutCh, Mode, false>(s, d, frames, gl, gr);
}

template <typename Sample, int Shift, int InCh, int OutCh>
void mixPcmGain(const Sample* s, int32_t* d, int frames, GainMode mode, int32_t gl, int32_t gr, bool overwrite) {
    switch (mode) {
        case GainMode::None:
            mixPcmStore<Sample, Shift, InCh, OutCh, GainMode::None>(s, d, frames, gl, gr, overwrite);
            break;
        case GainMode::Uniform:
            mixPcmStore<Sample, Shift, InCh, OutCh, GainMode::Uniform>(s, d, frames, gl, gr, overwrite);
            break;
        case GainMode::Channel:
            mixPcmStore<Sample, Shift, InCh, OutCh, GainMode::Channel>(s, d, frames, gl, gr, overwrite);
            break;
    }
}

template <typename Sample, int Shift>
void mixPcmChannels(const Sample* s, int32_t* d, int frames, int inCh, int outCh, GainMode mode, int32_t gl, int32_t gr,
                    bool overwrite) {
    if (inCh == 1 && outCh == 1)
        mixPcmGain<Sample, Shift, 1, 1>(s, d, frames, mode, gl, gr, overwrite);
    else if (inCh == 2 && outCh == 2)
        mixPcmGain<Sample, Shift, 2, 2>(s, d, frames, mode, gl, gr, overwrite);
    else if (inCh == 2)
        mixPcmGain<Sample, Shift, 2, 1>(s, d, frames, mode, gl, gr, overwrite);
    else
        mixPcmGain<Sample, Shift, 1, 2>(s, d, frames, mode, gl, gr, overwrite);
}

}  // namespace

int mixPcmIntoBuffer(const QssPcmSource* source, const QssPcmTarget* target, int overwrite) {
    if (!source || !target || !source->data || !target->data) return -1;
    const int inCh = source->channels;
    const int outCh = target->channels;
    if ((inCh != 1 && inCh != 2) || (outCh != 1 && outCh != 2)) return -1;
    if (source->bits != 8 && source->bits != 16) return -1;
    const int frames = target->frames;
    if (frames <= 0) return 0;
    GainMode mode = GainMode::None;
    int32_t gl = kFixedOne24, gr = kFixedOne24;
    if (source->useChannelGains == 1) {
        mode = GainMode::Channel;
        gl = source->leftGain;
        gr = source->rightGain;
    } else if (source->useGain == 1) {
        mode = GainMode::Uniform;
        gl = gr = source->gain;
    }
    const bool store = overwrite == 1;
    if (source->bits == 16)
        mixPcmChannels<int16_t, 9>(static_cast<const int16_t*>(source->data), target->data, frames, inCh, outCh, mode,
                                   gl, gr, store);
    else
        mixPcmChannels<int8_t, 17>(static_cast<const int8_t*>(source->data), target->data, frames, inCh, outCh, mode,
                                   gl, gr, store);
    return 0;
}
