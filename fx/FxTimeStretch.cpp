#include "fx/FxTimeStretch.h"

#include <cstring>
#include <new>
#include <vector>

#include "dsp/FixedMath.h"
#include "sound/QssConvert.h"

namespace {

constexpr int32_t kOne = 1 << 24;
constexpr int32_t kIdentityTolerance = 16;  // 2^-20 in 8.24

inline int32_t crossfade(int32_t a, int32_t wa, int32_t b, int32_t wb) {
    return static_cast<int32_t>(static_cast<uint32_t>(mulFixed24(a, wa)) + static_cast<uint32_t>(mulFixed24(b, wb)));
}

// Copies up to `count` samples from x[s] into out[o], reading nothing at or past `limit` (zeros stand there).
void copyBounded(const int32_t* x, int s, int limit, int32_t* out, int o, int count) {
    int real = limit - s;
    if (real > count) real = count;
    if (real < 0) real = 0;
    if (real > 0) std::memcpy(out + o, x + s, sizeof(int32_t) * static_cast<size_t>(real));
    if (count > real) std::memset(out + o + real, 0, sizeof(int32_t) * static_cast<size_t>(count - real));
}

}  // namespace

int timeStretch(const int32_t* x, int n, int32_t* out, int minimumLag, int maximumLag, int32_t T) {
    if (!x || !out || n <= 0) return 0;
    const int room = static_cast<int>(static_cast<float>(n) * (static_cast<float>(T) / 16777216.0f));
    if (room <= 0) return 0;
    if (minimumLag < 1) minimumLag = 1;
    if (maximumLag < minimumLag) maximumLag = minimumLag;
    // Reads reach one period past the input; the padding the caller gives covers maximumLag.
    const int limit = n + maximumLag;
    const int64_t delta = static_cast<int64_t>(T) - kOne;
    if (delta > -kIdentityTolerance && delta < kIdentityTolerance) {
        const int count = n < room ? n : room;
        std::memcpy(out, x, sizeof(int32_t) * static_cast<size_t>(count));
        return count;
    }

    int o = 0, s = 0;
    if (delta > 0) {
        const int64_t g = delta >> 4;  // 12.20, at least 1 past the identity tolerance
        while (s < n) {
            const int L = findBestLag(x + s, maximumLag, minimumLag, maximumLag);
            const int64_t h = (static_cast<int64_t>(L) << 20) / g;
            const int32_t step = kOne / L;
            if (o + L > room) {  // no room for a whole crossfade: copy what fits and end
                copyBounded(x, s, limit, out, o, room - o);
                return room;
            }
            for (int i = 0; i < L; ++i) {
                const int32_t from = x[s + i];
                out[o + i] = crossfade(x[s - L + i], step * (i + 1), from, kOne - step * i);
            }
            o += L;
            if (h > room - o) {
                copyBounded(x, s, limit, out, o, room - o);
                return room;
            }
            copyBounded(x, s, limit, out, o, static_cast<int>(h));
            o += static_cast<int>(h);
            s += static_cast<int>(h);
        }
        return o;
    }

    const int64_t g = (-delta) >> 4;
    const int64_t t = static_cast<int64_t>(T < 0 ? 0 : T) >> 4;
    o = findBestLag(x, maximumLag, minimumLag, maximumLag);
    if (o > room) o = room;
    while (s < n) {
        const int L = findBestLag(x + s, maximumLag, minimumLag, maximumLag);
        const int64_t h = ((static_cast<int64_t>(L) << 20) * t >> 20) / g;
        const int32_t step = kOne / L;
        if (o < L) {  // fewer samples out than one period: nothing to glide over, the period is dropped
            s += L;
        } else {
            o -= L;
            for (int i = 0; i < L; ++i)
                out[o + i] = crossfade(x[s - L + i], kOne - step * i, x[s + i], step * (i + 1));
            s += L;
            o += L;
        }
        if (h > room - o) {
            copyBounded(x, s, limit, out, o, room - o);
            return room;
        }
        copyBounded(x, s, limit, out, o, static_cast<int>(h));
        o += static_cast<int>(h);
        s += static_cast<int>(h);
    }
    return o;
}

bool timePitchBlock(const int32_t* input, int a, int channels, int32_t* output, int c, int r, int32_t P) {
    if (!output || c <= 0) return c == 0;
    if (P <= 0 || r <= 0) return false;
    const int chans = channels == 1 ? 1 : 2;
    if (!input || a <= 0) {
        std::memset(output, 0, sizeof(int32_t) * static_cast<size_t>(c) * chans);
        return true;
    }
    const int minLag = r / 100 > 0 ? r / 100 : 1;
    const int maxLag = r / 50 > minLag ? r / 50 : minLag;

    const int32_t S = static_cast<int32_t>(static_cast<float>(c) / static_cast<float>(a) * 16777216.0f);
    const int32_t T = mulFixed24(S, P);
    const int64_t Q = (int64_t{1} << 48) / P;
    int64_t f = Q > T ? Q : T;
    if (f < kOne) f = kOne;
    const float longer = static_cast<float>(a > c ? a : c);
    const double workLength = static_cast<double>(static_cast<float>(f) / 16777216.0f * longer) + 2.0 * maxLag + 2;
    if (workLength > 0x7FFFFFF) return false;
    const size_t length = static_cast<size_t>(workLength);

    int32_t* first = new (std::nothrow) int32_t[length];
    int32_t* second = new (std::nothrow) int32_t[length];
    if (!first || !second) {
        delete[] first;
        delete[] second;
        return false;
    }
    const int roomAfter = static_cast<int>(length) - maxLag;  // samples each buffer holds from its data on
    for (int ch = 0; ch < chans; ++ch) {
        std::memset(first, 0, sizeof(int32_t) * length);
        std::memset(second, 0, sizeof(int32_t) * length);
        int32_t* one = first + maxLag;
        int32_t* two = second + maxLag;
        for (int i = 0; i < a; ++i) one[i] = input[i * chans + ch];
        const int32_t* result = nullptr;
        if (P == kOne) {
            timeStretch(one, a, two, minLag, maxLag, T);
            result = two;
        } else if (P < kOne) {
            int k = static_cast<int>(static_cast<float>(a) * (static_cast<float>(Q) / 16777216.0f));
            if (k > roomAfter - maxLag) k = roomAfter - maxLag;
            QvResample resample(1, P);
            resample.process(one, a, two, k);
            std::memset(one, 0, sizeof(int32_t) * static_cast<size_t>(roomAfter));
            timeStretch(two, k, one, minLag, maxLag, T);
            result = one;
        } else {
            const int k = timeStretch(one, a, two, minLag, maxLag, T);
            QvResample resample(1, P);
            std::memset(one, 0, sizeof(int32_t) * static_cast<size_t>(roomAfter));
            resample.process(two, k, one, c < roomAfter ? c : roomAfter);
            result = one;
        }
        for (int i = 0; i < c; ++i) output[i * chans + ch] = i < roomAfter ? result[i] : 0;
    }
    delete[] first;
    delete[] second;
    return true;
}

bool timeStretchWithGain(const int32_t* input, int a, int channels, int32_t* output, int c, int r, int32_t gain) {
    if (!timePitchBlock(input, a, channels, output, c, r, kOne)) return false;
    if (gain != kOne) {
        const int64_t n = static_cast<int64_t>(c) * (channels == 1 ? 1 : 2);
        for (int64_t i = 0; i < n; ++i) output[i] = mulFixed24(output[i], gain);
    }
    return true;
}
