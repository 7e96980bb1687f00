#include "sound/QssConvert.h"

#include <cstdlib>

#include "dsp/KernelPath.h"

namespace {

constexpr int64_t kOne = int64_t{1} << 24;

// Sums wrap in 32 bits, as the mixers' sums do, without signed overflow.
RAVELOX_KERNEL_BODY int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

template <bool Write>
RAVELOX_KERNEL_BODY void put(int32_t* d, int32_t v) {
    if constexpr (Write)
        *d = v;
    else
        *d = wrapAdd(*d, v);
}

// a + (b - a) * fraction, the difference taken in 64 bits so that samples beyond full scale
// interpolate as they are.
RAVELOX_KERNEL_BODY int32_t lerp(int32_t a, int32_t b, int64_t fraction) {
    return static_cast<int32_t>(a + (((static_cast<int64_t>(b) - a) * fraction) >> 24));
}

// The linear interpolator: output frames before src[0] lie between the previous block's last
// sample and src[0], the block's last output frame is the last source frame, and the ones
// between walk the source from src[1] on. Source positions are held inside the block, so a
// step that would walk past its end repeats the last frame instead of reading beyond it.
template <int C, bool Write, bool Clip>
RAVELOX_KERNEL_BODY void interpolate(const int32_t* src, int n, int32_t* dst, int m, int64_t step, int32_t* previous) {
    if (n <= 0 || m <= 0) return;
    if constexpr (Clip) {
        if (static_cast<int64_t>(n) * 65536 + 32768 < ((static_cast<int64_t>(m) * step) >> 8) && step > 0) {
            m = static_cast<int>((static_cast<int64_t>(n) * kOne) / step);
            if (m <= 0) m = 1;
        }
    }
    const int last = m - 1;
    int64_t phase = step - kOne;
    int j = 0;
    for (; phase < 0 && j < last; ++j, phase += step)
        for (int c = 0; c < C; ++c) put<Write>(&dst[j * C + c], lerp(previous[c], src[c], phase + kOne));
    // From here on the phase is not negative: frame j reads the source at 1 + (phase_j >> 24), with phase_j
    // growing by step from the first such frame, until the position reaches the block's end and stays there.
    // Each frame's position is worked out on its own, so the frames do not wait on each other.
    const int64_t from = phase;
    const int first = j;
    for (; j < last; ++j) {
        const int64_t at = from + static_cast<int64_t>(j - first) * step;
        int64_t p = 1 + (at >> 24);
        int64_t fraction = at & 0xFFFFFF;
        if (p >= n) {
            p = n;
            fraction = 0;
        }
        const int32_t* a = &src[(p - 1) * C];
        for (int c = 0; c < C; ++c) {
            const int32_t b = p < n ? a[C + c] : a[c];
            put<Write>(&dst[j * C + c], lerp(a[c], b, fraction));
        }
    }
    const int32_t* end = &src[static_cast<int64_t>(n - 1) * C];
    for (int c = 0; c < C; ++c) {
        put<Write>(&dst[last * C + c], end[c]);
        previous[c] = end[c];
    }
}

template <int C, bool Write>
RAVELOX_KERNEL_BODY void pickFrames(const int32_t* src, int n, int32_t* dst, int m, int64_t every) {
    if (n <= 0 || m <= 0) return;
    int64_t pos = 0;
    for (int j = 0; j < m; ++j, pos += every) {
        if (pos >= n && j > 0) break;
        for (int c = 0; c < C; ++c) put<Write>(&dst[j * C + c], src[pos * C + c]);
    }
}

template <bool Write, bool Clip>
RAVELOX_KERNEL_BODY void interpolateChannels(int channels, const int32_t* src, int n, int32_t* dst, int m, int64_t step,
                         int32_t* previous) {
    if (channels == 2)
        interpolate<2, Write, Clip>(src, n, dst, m, step, previous);
    else
        interpolate<1, Write, Clip>(src, n, dst, m, step, previous);
}

template <bool Write>
RAVELOX_KERNEL_BODY void pickChannels(int channels, const int32_t* src, int n, int32_t* dst, int m, int64_t every) {
    if (channels == 2)
        pickFrames<2, Write>(src, n, dst, m, every);
    else
        pickFrames<1, Write>(src, n, dst, m, every);
}

}  // namespace

void srconvSetRatio(SrconvState* state, int32_t sourceFrames, int32_t destinationFrames) {
    if (!state) return;
    state->ratioInteger = 0;
    state->ratioFraction = 0;
    if (sourceFrames <= 0 || destinationFrames <= 0) return;
    state->ratioInteger = sourceFrames / destinationFrames;
    state->ratioFraction =
        static_cast<int32_t>((static_cast<int64_t>(sourceFrames % destinationFrames) << 24) / destinationFrames);
}

namespace {

RAVELOX_KERNEL_BODY void srconvBody(const AudioBlockDesc* source, AudioBlockDesc* destination, SrconvState* state,
                                    int mode) {
    const int n = source->frames;
    const int m = destination->frames;
    if (n <= 0 || m <= 0) return;
    const int channels = source->channels == 2 ? 2 : 1;
    const auto* src = static_cast<const int32_t*>(source->data);
    auto* dst = static_cast<int32_t*>(destination->data);

    SrconvState ratio = *state;
    // A state whose ratio was never set takes the ratio of the blocks in hand.
    if (ratio.ratioInteger <= 0 && ratio.ratioFraction == 0) srconvSetRatio(&ratio, n, m);
    if (ratio.ratioFraction == 0) {
        if (mode == 1)
            pickChannels<true>(channels, src, n, dst, m, ratio.ratioInteger);
        else
            pickChannels<false>(channels, src, n, dst, m, ratio.ratioInteger);
        return;
    }
    const auto step = static_cast<int64_t>(static_cast<float>(n) / static_cast<float>(m) * 16777216.0f);
    int32_t previous[2] = {state->previousLeft, state->previousRight};
    if (mode == 1)
        interpolateChannels<true, true>(channels, src, n, dst, m, step, previous);
    else
        interpolateChannels<false, true>(channels, src, n, dst, m, step, previous);
    state->previousLeft = previous[0];
    state->previousRight = previous[1];
}

void srconvPortable(const AudioBlockDesc* source, AudioBlockDesc* destination, SrconvState* state, int mode) {
    srconvBody(source, destination, state, mode);
}
RAVELOX_KERNEL_WIDE void srconvWide(const AudioBlockDesc* source, AudioBlockDesc* destination, SrconvState* state,
                                    int mode) {
    srconvBody(source, destination, state, mode);
}

}  // namespace

void srconvProcessBlock(const AudioBlockDesc* source, AudioBlockDesc* destination, SrconvState* state, int mode) {
    if (!source || !destination || !state || !source->data || !destination->data) return;
    RAVELOX_KERNEL_DISPATCH(srconvPortable(source, destination, state, mode),
                            srconvWide(source, destination, state, mode));
}

QvResample::QvResample(int channels, int32_t step)
    : channelCount(channels == 2 ? 2 : 1), stepValue(step), stepInteger(step >> 24), stepFraction(step & 0xFFFFFF) {}

void QvResample::reset() {
    previousLeft = 0;
    previousRight = 0;
}

void QvResample::process(const int32_t* source, int sourceFrames, int32_t* destination, int destinationFrames) {
    if (!source || !destination || sourceFrames <= 0 || destinationFrames <= 0) return;
    if (stepFraction == 0) {
        pickChannels<true>(channelCount, source, sourceFrames, destination, destinationFrames, stepInteger);
        return;
    }
    int32_t previous[2] = {previousLeft, previousRight};
    interpolateChannels<true, false>(channelCount, source, sourceFrames, destination, destinationFrames, stepValue,
                                     previous);
    previousLeft = previous[0];
    previousRight = previous[1];
}

int findBestLag(const int32_t* samples, int window, int minimumLag, int maximumLag) {
    int best = minimumLag;
    if (!samples) return best;
    int64_t bestSum = 0x7FFFFFFF;
    for (int lag = minimumLag; lag <= maximumLag; ++lag) {
        int64_t sum = 0;
        for (int i = 0; i < window && sum < bestSum; ++i)
            sum += std::llabs(static_cast<int64_t>(samples[i]) - samples[i - lag]) >> 16;
        if (sum < bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

void convertPcm16ToSamples(const int16_t* source, int32_t* destination, int count) {
    for (int i = 0; i < count; ++i) destination[i] = source[i] * 512;
}

void convertPcm8ToSamples(const int8_t* source, int32_t* destination, int count) {
    for (int i = 0; i < count; ++i) destination[i] = source[i] * 131072;
}

void convertSamplesToPcm16(const int32_t* source, int16_t* destination, int count) {
    for (int i = 0; i < count; ++i) destination[i] = static_cast<int16_t>(source[i] >> 9);
}

void convertSamplesToPcm8(const int32_t* source, int8_t* destination, int count) {
    for (int i = 0; i < count; ++i) destination[i] = static_cast<int8_t>(source[i] >> 17);
}

void convertSamplesToPcmU8(const int32_t* source, uint8_t* destination, int count) {
    for (int i = 0; i < count; ++i) destination[i] = static_cast<uint8_t>((source[i] >> 17) + 128);
}

namespace {

template <typename In, int32_t (*Conv)(In)>
void mapChannels(const In* src, int inChannels, int32_t* dst, int outChannels, int frames) {
    if (!src || !dst || frames <= 0) return;
    if (inChannels == outChannels && (inChannels == 1 || inChannels == 2)) {
        const int n = frames * inChannels;
        for (int i = 0; i < n; ++i) dst[i] = Conv(src[i]);
    } else if (inChannels == 1 && outChannels == 2) {
        for (int i = 0; i < frames; ++i) dst[2 * i] = dst[2 * i + 1] = Conv(src[i]);
    } else if (inChannels == 2 && outChannels == 1) {
        for (int i = 0; i < frames; ++i)
            dst[i] = static_cast<int32_t>((static_cast<int64_t>(Conv(src[2 * i])) + Conv(src[2 * i + 1])) >> 1);
    }
}

int32_t from16(int16_t s) {
    return s * 512;
}
int32_t from8(int8_t s) {
    return s * 131072;
}
int32_t same32(int32_t s) {
    return s;
}

}  // namespace

void pcm16ToSamplesMapped(const int16_t* source, int sourceChannels, int32_t* destination, int destinationChannels,
                          int frames) {
    mapChannels<int16_t, from16>(source, sourceChannels, destination, destinationChannels, frames);
}

void pcm8ToSamplesMapped(const int8_t* source, int sourceChannels, int32_t* destination, int destinationChannels,
                         int frames) {
    mapChannels<int8_t, from8>(source, sourceChannels, destination, destinationChannels, frames);
}

void samplesToSamplesMapped(const int32_t* source, int sourceChannels, int32_t* destination, int destinationChannels,
                            int frames) {
    mapChannels<int32_t, same32>(source, sourceChannels, destination, destinationChannels, frames);
}
