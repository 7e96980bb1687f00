#include "dsp/Kernels.h"

#include <cmath>

#include "dsp/DspTables.h"
#include "dsp/FixedMath.h"

int32_t exp2Fixed(double x) {
    if (!(x >= -31.0)) return 0;  // also NaN
    if (x >= 11.0) return INT32_MAX;
    int a = static_cast<int>(x);
    if (x < a) --a;
    const int32_t f = static_cast<int32_t>((x - a) * 1048576.0);
    const int32_t i = f >> 14;
    const int32_t u = (f & 0x3FFF) << 6;
    const int32_t* t = dsptables::kExp2Interval;
    const int32_t r = t[i] + fixedMul20(t[i + 1] - t[i], u);
    if (a > 0) return static_cast<int32_t>(static_cast<uint32_t>(r) << a);
    if (a < 0) return r >> -a;
    return r;
}

int32_t exp2Fixed24(int32_t x) {
    if (x >= 7 * kFixedOne24) return INT32_MAX;
    if (x < -24 * kFixedOne24) return 0;
    const int32_t f = x & 0xFFFFFF;
    int32_t p = mulFixed24(227427, f) + 872957;
    p = mulFixed24(p, f) + 4049680;
    p = mulFixed24(p, f) + 11627149;
    p = mulFixed24(p, f) + kFixedOne24;
    const int32_t n = x >> 24;
    if (n > 0) return p << n;
    if (n < 0) return p >> -n;
    return p;
}

int32_t highestBitIndex(uint32_t x) {
    if (x == 0) return 0;
    int32_t n = 1;
    if (x >> 16) {
        n += 16;
        x >>= 16;
    }
    if (x >> 8) {
        n += 8;
        x >>= 8;
    }
    if (x >> 4) {
        n += 4;
        x >>= 4;
    }
    if (x >> 2) {
        n += 2;
        x >>= 2;
    }
    if (x >> 1) {
        n += 1;
    }
    return n;
}

int32_t log2Fixed24(int32_t x) {
    if (x < 1) return INT32_MIN;
    const int32_t k = highestBitIndex(static_cast<uint32_t>(x)) - 1;
    const int32_t m = k < 24 ? x << (24 - k) : x >> (k - 24);
    const int32_t t = m - kFixedOne24;
    int32_t q = mulFixed24(t, -433542) + 2043414;
    q = mulFixed24(t, q) - 4662459;
    q = mulFixed24(t, q) + 7676391;
    q = mulFixed24(t, q) - 12048475;
    q = mulFixed24(t, q) + 24201887;
    q = mulFixed24(t, q);
    return q + (k - 24) * kFixedOne24;
}

int32_t sqrtFixed24(int32_t x) {
    if (x < 1) return 0;
    const int32_t k = highestBitIndex(static_cast<uint32_t>(x)) - 1;
    const int32_t c = 23 - k;
    const int64_t y = c > 0 ? static_cast<int64_t>(x) << c : static_cast<int64_t>(x >> (k - 23));
    int64_t d = mulFixed24Wide(-2043458, y) + 8438776;
    d = mulFixed24Wide(d, y) - 15309803;
    d = mulFixed24Wide(d, y) + 21856196;
    d = mulFixed24Wide(d, y) + 3835504;
    int64_t r;
    if (c > 0) {
        r = d >> (c >> 1);
        if ((k & 1) == 0) r = mulFixed24Wide(r, 11863283);
    } else {
        r = d << ((k - 23) >> 1);
        if ((k & 1) == 0) r = mulFixed24Wide(r, 23726566);
    }
    return static_cast<int32_t>(r);
}

namespace {

// Sums wrap in 32 bits, as the filters have always summed their terms.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// A feedback term is subtracted in the same arithmetic: its product may be INT32_MIN, which has no negative.
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

int iirFilterBlock(const IirJob* job) {
    if (!job) return -1;
    const int32_t n = job->count;
    if (n <= 0) return 0;
    const int32_t p = job->feedbackOrder > 0 ? job->feedbackOrder : 0;
    const int32_t q = job->feedForwardOrder > 0 ? job->feedForwardOrder : 0;
    const int32_t* x = job->input;
    int32_t* y = job->output;
    const int32_t* a = job->feedback;
    const int32_t* b = job->feedForward;
    if (!x || !y || !b || (p > 0 && !a)) return -1;
    if (p == 2 && q == 2) {
        // The biquad of every filter, equaliser and reverb section.
        const int32_t b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];
        int32_t x1 = x[-1], x2 = x[-2], y1 = y[-1], y2 = y[-2];
        for (int32_t i = 0; i < n; ++i) {
            const int32_t x0 = x[i];
            int32_t acc = mulFixed24(b0, x0);
            acc = wrapAdd(acc, mulFixed24(b1, x1));
            acc = wrapAdd(acc, mulFixed24(b2, x2));
            acc = wrapSub(acc, mulFixed24(a1, y1));
            acc = wrapSub(acc, mulFixed24(a2, y2));
            y[i] = acc;
            x2 = x1;
            x1 = x0;
            y2 = y1;
            y1 = acc;
        }
        return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        int32_t acc = 0;
        for (int32_t k = 0; k <= q; ++k) acc = wrapAdd(acc, mulFixed24(b[k], x[i - k]));
        for (int32_t k = 1; k <= p; ++k) acc = wrapSub(acc, mulFixed24(a[k], y[i - k]));
        y[i] = acc;
    }
    return 0;
}

namespace {

struct Wave16 {
    static int32_t left(const int16_t* d, int32_t previous) { return d[previous] * 512; }
    static int32_t span(const int16_t* d, int32_t previous, int32_t current) {
        return d[current] * 512 - d[previous] * 512;
    }
};

struct Wave8 {
    static int32_t left(const uint8_t* d, int32_t previous) { return (d[previous] - 128) * 131072; }
    static int32_t span(const uint8_t* d, int32_t previous, int32_t current) {
        return (d[current] - d[previous]) * 131072;
    }
};

template <typename Format, typename Sample>
int readWave(int32_t* block, const Sample* data, SampleCursor* c) {
    int32_t current = c->current;
    int32_t previous = c->previous;
    int32_t fraction = c->fraction;
    uint32_t gain = static_cast<uint32_t>(c->gain);
    const uint32_t gainIncrement = static_cast<uint32_t>(c->gainIncrement);
    const int32_t step = c->step;
    const int32_t fractionStep = c->fractionStep;
    const int32_t end = c->endIndex;
    const int32_t loopLength = c->loopLength;
    const bool finishAtEnd = c->mayStop && (!c->hasLoop || c->stopAtEnd);
    const bool canWrap = loopLength > 0 && loopLength <= end;

    int32_t left = Format::left(data, previous);
    int32_t span = Format::span(data, previous, current);
    for (int32_t f = 0; f < c->frames; ++f) {
        const int32_t s = left + (span >> 7) * (fraction >> 17);
        block[f] = static_cast<int32_t>(static_cast<uint32_t>(block[f]) +
                                        static_cast<uint32_t>(mulFixed24(static_cast<int32_t>(gain), s)));
        gain += gainIncrement;
        const int64_t sum = static_cast<int64_t>(fractionStep) + fraction;
        const int64_t advance = step + (sum >> 24);
        fraction = static_cast<int32_t>(sum & 0xFFFFFF);
        if (advance <= 0) continue;
        int64_t next = current + advance;
        if (next >= end) {
            if (finishAtEnd || !canWrap) {
                c->current = end;
                c->previous = end - 1;
                c->fraction = fraction;
                c->gain = static_cast<int32_t>(gain);
                return 2;
            }
            // As many loop lengths as the step needs, in one go; a step landing exactly on the
            // end keeps the last sample as the left point, joining the loop's end to its start.
            const int64_t over = next - end;
            next = end - loopLength + over % loopLength;
            current = static_cast<int32_t>(next);
            previous = over % loopLength == 0 ? end - 1 : current - 1;
        } else {
            current = static_cast<int32_t>(next);
            previous = current - 1;
        }
        left = Format::left(data, previous);
        span = Format::span(data, previous, current);
    }
    c->current = current;
    c->previous = previous;
    c->fraction = fraction;
    c->gain = static_cast<int32_t>(gain);
    return 1;
}

}  // namespace

int readWave16(int32_t* block, const int16_t* data, SampleCursor* cursor) {
    return readWave<Wave16>(block, data, cursor);
}

int readWave8(int32_t* block, const uint8_t* data, SampleCursor* cursor) {
    return readWave<Wave8>(block, data, cursor);
}
