#include "fx/FxReverb.h"

#include <cstring>
#include <new>
#include <utility>

#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"
#include "dsp/Kernels.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kMinTime = 167772;          // 0.01 s
constexpr int32_t kMaxDamping = 15938355;     // 0.95
constexpr int32_t kMinLowPass = 335544;       // 0.02 of Nyquist
constexpr int32_t kLowPassBypass = 16441671;  // 0.98: above, the low-pass is off
constexpr int32_t kHighPassBypass = 335544;   // 0.02: below, the high-pass is off

constexpr int kCombLengths[QssFxPReverb::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllPassLengths[QssFxPReverb::kAllPasses] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;

const QssFxParamInfo kReverbParams[] = {
    {0, QssFxPReverb::kInputDry, "Dry Level", 1, 0, 0, kOne},
    {1, QssFxPReverb::kInputWet, "Wet Level", 1, kOne, 0, kOne},
};
const QssFxParamInfoList kReverbParamList = {2, static_cast<int32_t>(sizeof(QssFxParamInfo)), kReverbParams};

struct Preset {
    bool present;
    double time, damping, lowPass, preDelay;
};
// Index 5 to 7 are empty.
constexpr Preset kPresets[32] = {
    {true, 1.1, 0.17, 0.73, 0},       {true, 1.3, 0.17, 0.73, 0.005},  {true, 1.5, 0.17, 0.73, 0.035},
    {true, 1.8, 0.3, 0.73, 0.02},     {true, 1.8, 0.3, 0.73, 0.065},   {false, 0, 0, 0, 0},
    {false, 0, 0, 0, 0},              {false, 0, 0, 0, 0},             {true, 1.3, 0.1, 0.9, 0.02},
    {true, 1.49, 0.17, 0.95, 0},      {true, 0.17, 0.9, 0.01, 0},      {true, 0.4, 0.17, 0.79, 0},
    {true, 1.49, 0.46, 0.53, 0},      {true, 0.5, 0.9, 0.01, 0},       {true, 2.31, 0.36, 0.86, 0.004},
    {true, 4.32, 0.41, 0.78, 0.025},  {true, 3.92, 0.3, 0.77, 0.024},  {true, 2.91, 0, 1.0, 0.012},
    {true, 7.24, 0.67, 0.7, 0.025},   {true, 10.05, 0.77, 0.59, 0.025}, {true, 0.3, 0.9, 0.7, 0.007},
    {true, 1.49, 0.41, 0.86, 0},      {true, 2.7, 0.21, 0.89, 0.008},  {true, 1.49, 0.14, 0.87, 0},
    {true, 1.49, 0.46, 0.14, 0.225},  {true, 1.49, 0.33, 0.66, 0},     {true, 1.49, 0.79, 0.24, 0.375},
    {true, 1.49, 0.17, 0.59, 0.061},  {true, 1.49, 0.5, 0.33, 0.254},  {true, 1.65, 0, 1.0, 0},
    {true, 2.81, 0.86, 0.59, 0.01},   {true, 1.49, 0.9, 0.08, 0},
};

inline int32_t fixed(double v) {
    return static_cast<int32_t>(v * 16777216.0);
}

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// 1 / (1 + t) in 8.24 for a tangent that may reach 0x7FFFFFFF.
int32_t reciprocalOnePlus(int32_t t) {
    const int64_t denominator = static_cast<int64_t>(t) + kOne;
    if (denominator <= 0) return 0x7FFFFFFF;
    return static_cast<int32_t>((int64_t{1} << 48) / denominator);
}

int32_t* newZeroed(int64_t n) {
    if (n <= 0 || n > 0x7FFFFFF) return nullptr;
    return new (std::nothrow) int32_t[static_cast<size_t>(n)]();
}

}  // namespace

QssFxPReverb::~QssFxPReverb() {
    freeBuffers();
}

void QssFxPReverb::freeBuffers() {
    for (auto& w : work_) {
        delete[] w;
        w = nullptr;
    }
    delete[] output_;
    output_ = nullptr;
    delete[] preDelay_;
    preDelay_ = nullptr;
    preDelayCapacity_ = preDelayLength_ = preDelayPos_ = 0;
    for (auto& side : comb_)
        for (Comb& c : side) {
            delete[] c.buffer;
            c = Comb{};
        }
    for (auto& side : allPass_)
        for (AllPass& a : side) {
            delete[] a.buffer;
            a = AllPass{};
        }
}

bool QssFxPReverb::init(const QssFxPOpenRecord* record) {
    status_ = 0;
    format = QssBlockFormat{0, 0, 0, 0, 0, 0};
    freeBuffers();
    dcBlocker_ = Section{};
    dcBlocker_.b[0] = 16768827;
    dcBlocker_.b[1] = -16768827;
    dcBlocker_.a[1] = -16760438;
    lowSection_ = Section{};
    highSection_ = Section{};
    up_ = kOne;
    down_ = 0;  // so the preset's low-pass becomes the minimum until a rate is known
    setParameter(kParamPreset, 0);
    clear_ = false;
    up_ = down_ = kOne;
    combsActive_ = 0;
    combsRequested_ = 1;
    allPassesActive_ = 0;
    gain_ = kOne;
    preDelayActive_ = 0;
    g_ = 0;
    d_ = damping_;
    allPassCoefficient_ = 10066329;
    highSection_.b[0] = kOne;
    highSection_.b[1] = -kOne;
    levels_.reset();
    recompute_ = structure_ = preDelayChanged_ = true;
    return QssFxP::init(record);
}

int QssFxPReverb::configure(const QssBlockFormat* f) {
    if (status_ < 0) return status_;
    if (!f || f->frames <= 0 || f->sampleRate <= 0) return QV_ERROR;
    format = *f;
    QssFxP::configure(f);
    freeBuffers();
    const int rate = f->sampleRate;
    up_ = fixedRatio24(rate, 44100);
    down_ = fixedRatio24(44100, rate);
    bool ok = true;
    for (auto& w : work_) ok = (w = newZeroed(int64_t{f->frames} + 1)) && ok;
    ok = (output_ = newZeroed(f->samples)) && ok;
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < kCombs; ++i) {
            Comb& c = comb_[side][i];
            c.length = mulFixed24(kCombLengths[i] + side * kStereoSpread, up_);
            if (c.length < 1) c.length = 1;
            ok = (c.buffer = newZeroed(c.length)) && ok;
        }
        for (int i = 0; i < kAllPasses; ++i) {
            AllPass& a = allPass_[side][i];
            a.length = mulFixed24(kAllPassLengths[i] + side * kStereoSpread, up_);
            if (a.length < 1) a.length = 1;
            ok = (a.buffer = newZeroed(a.length)) && ok;
        }
    }
    preDelayCapacity_ = mulFixed24(kMaxPreDelay, rate) * (f->channels == 2 ? 2 : 1);
    ok = (preDelay_ = newZeroed(preDelayCapacity_)) && ok;
    combsActive_ = allPassesActive_ = 0;
    preDelayActive_ = 0;
    recompute_ = structure_ = preDelayChanged_ = true;
    if (!ok) {
        freeBuffers();
        status_ = QV_NO_MEMORY;
    }
    return status_;
}

void QssFxPReverb::recompute() {
    const int rate = format.sampleRate;
    int32_t t = time_;
    if (damping_ == 0) {
        d_ = 0;
    } else {
        d_ = exp2Fixed24(mulFixed24(down_ >> 1, log2Fixed24(damping_)));
        t = mulFixed24(t, 0x1800000);  // damped combs ring shorter: play the time half as long again
    }
    effectiveTime_ = t;
    const int combs = combsActive_ > 0 ? combsActive_ : 1;
    const int length = comb_[0][combs - 1].length;
    g_ = exp2Fixed24(mulFixed24(fixedRatio24(length, mulFixed24(t, rate)), log2Fixed24(16777)));

    const int32_t* tangent = getTangentTable();
    const int32_t tl = tangent[(lowPass_ >> 17) & 255];
    const int32_t il = reciprocalOnePlus(tl);
    lowSection_.b[0] = lowSection_.b[1] = fixedMul24(tl, il);
    lowSection_.a[1] = fixedMul24(static_cast<int64_t>(tl) - kOne, il);
    const int32_t tu = tangent[(highPass_ >> 17) & 255];
    highSection_.a[1] = fixedMul24(static_cast<int64_t>(tu) - kOne, reciprocalOnePlus(tu));
    recompute_ = false;
}

void QssFxPReverb::runSection(Section& s, const int32_t* in, int32_t* out, int n) {
    // The kernel reads one input and one output of history from the word in front of each buffer.
    const_cast<int32_t*>(in)[-1] = s.x1;
    out[-1] = s.y1;
    IirJob job{in, out, s.a, s.b, 1, 1, n};
    iirFilterBlock(&job);
    s.x1 = in[n - 1];
    s.y1 = out[n - 1];
}

void QssFxPReverb::runCombs(int side, int32_t* input, int32_t* output, int n) {
    const int32_t damp = kOne - d_;
    for (int c = 0; c < combsActive_; ++c) {
        Comb& comb = comb_[side][c];
        int32_t* buf = comb.buffer;
        int p = comb.pos;
        int32_t store = comb.store;
        for (int i = 0; i < n; ++i) {
            const int32_t out = buf[p];
            output[i] = static_cast<int32_t>(static_cast<uint32_t>(output[i]) + static_cast<uint32_t>(out));
            store = static_cast<int32_t>(static_cast<int64_t>(fixedMul24(damp, out)) + mulFixed24Wide(d_, store));
            buf[p] = static_cast<int32_t>(mulFixed24Wide(g_, store) + input[i]);
            if (++p >= comb.length) p = 0;
        }
        comb.pos = p;
        comb.store = store;
    }
}

void QssFxPReverb::runAllPasses(int side, int32_t* samples, int n) {
    const int32_t a = allPassCoefficient_;
    for (int k = 0; k < allPassesActive_; ++k) {
        AllPass& ap = allPass_[side][k];
        int32_t* buf = ap.buffer;
        int p = ap.pos;
        for (int i = 0; i < n; ++i) {
            const int32_t b = buf[p];
            const int32_t v = static_cast<int32_t>(mulFixed24Wide(a, b) + samples[i]);
            samples[i] = static_cast<int32_t>(b - mulFixed24Wide(a, v));
            buf[p] = v;
            if (++p >= ap.length) p = 0;
        }
        ap.pos = p;
    }
}

void QssFxPReverb::runPreDelay(const int32_t* in, int32_t* out, int s) {
    const int n = preDelayLength_;
    if (s < n) {
        int q = preDelayPos_;
        for (int i = 0; i < s; ++i) {
            out[i] = preDelay_[q];
            preDelay_[q] = in[i];
            if (++q >= n) q = 0;
        }
        preDelayPos_ = q;
        return;
    }
    int q = preDelayPos_;
    for (int i = 0; i < n; ++i) {
        out[i] = preDelay_[q];
        if (++q >= n) q = 0;
    }
    std::memcpy(out + n, in, sizeof(int32_t) * static_cast<size_t>(s - n));
    std::memcpy(preDelay_, in + (s - n), sizeof(int32_t) * static_cast<size_t>(n));
    preDelayPos_ = 0;
}

void QssFxPReverb::clearAll() {
    for (int32_t* w : work_) std::memset(w, 0, sizeof(int32_t) * static_cast<size_t>(format.frames + 1));
    std::memset(output_, 0, sizeof(int32_t) * static_cast<size_t>(format.samples));
    lowSection_.x1 = lowSection_.y1 = highSection_.x1 = highSection_.y1 = 0;
    std::memset(preDelay_, 0, sizeof(int32_t) * static_cast<size_t>(preDelayCapacity_));
    preDelayPos_ = 0;
    for (auto& side : comb_)
        for (Comb& c : side) {
            std::memset(c.buffer, 0, sizeof(int32_t) * static_cast<size_t>(c.length));
            c.pos = 0;
            c.store = 0;
        }
    for (auto& side : allPass_)
        for (AllPass& a : side) {
            std::memset(a.buffer, 0, sizeof(int32_t) * static_cast<size_t>(a.length));
            a.pos = 0;
        }
    clear_ = false;
}

int QssFxPReverb::process(int32_t* block, void*) {
    if (status_ < 0) return status_;
    if (!block || !output_) return 0;  // not configured: the block passes
    int32_t d, w;
    if (levels_.modulated(&d, &w)) {
        dry = d;
        wet = w;
    }
    const int levels = applyLevels(block);
    if (levels != 0) {
        if (structure_) {
            for (int side = 0; side < 2; ++side) {
                for (int i = combsActive_; i < combsRequested_; ++i) {
                    Comb& c = comb_[side][i];
                    std::memset(c.buffer, 0, sizeof(int32_t) * static_cast<size_t>(c.length));
                    c.pos = 0;
                    c.store = 0;
                }
                for (int i = allPassesActive_; i < allPassesRequested_; ++i) {
                    AllPass& a = allPass_[side][i];
                    std::memset(a.buffer, 0, sizeof(int32_t) * static_cast<size_t>(a.length));
                    a.pos = 0;
                }
            }
            combsActive_ = combsRequested_;
            allPassesActive_ = allPassesRequested_;
            gain_ = fixedRatio24(kOne, combsActive_ << 24);
            structure_ = false;
        }
        if (preDelayChanged_) {
            preDelayActive_ = preDelayRequested_;
            int64_t n = static_cast<int64_t>(mulFixed24(preDelayActive_, format.sampleRate)) * (format.channels == 2 ? 2 : 1);
            if (n > preDelayCapacity_) n = preDelayCapacity_;
            preDelayLength_ = n > 0 ? static_cast<int>(n) : 0;
            std::memset(preDelay_, 0, sizeof(int32_t) * static_cast<size_t>(preDelayLength_));
            preDelayPos_ = 0;
            preDelayChanged_ = false;
        }
        if (recompute_) recompute();
        if (clear_) clearAll();

        const int frames = format.frames;
        int32_t* A = work_[0] + 1;
        int32_t* B = work_[1] + 1;
        int32_t* C = work_[2] + 1;
        int32_t* D = work_[3] + 1;
        int32_t* target = preDelayLength_ > 0 ? output_ : block;
        if (format.channels == 2) {
            for (int i = 0; i < frames; ++i)
                B[i] = static_cast<int32_t>((static_cast<int64_t>(block[2 * i]) + block[2 * i + 1]) >> 1);
        } else {
            std::memcpy(B, block, sizeof(int32_t) * static_cast<size_t>(frames));
        }
        runSection(dcBlocker_, B, A, frames);
        int32_t* current = A;
        int32_t* other = B;
        if (lowPass_ < kLowPassBypass) {
            runSection(lowSection_, current, other, frames);
            std::swap(current, other);
        }
        if (highPass_ > kHighPassBypass) {
            runSection(highSection_, current, other, frames);
            std::swap(current, other);
        }
        std::memset(C, 0, sizeof(int32_t) * static_cast<size_t>(frames));
        runCombs(0, current, C, frames);
        runAllPasses(0, C, frames);
        if (format.channels == 2) {
            std::memset(D, 0, sizeof(int32_t) * static_cast<size_t>(frames));
            runCombs(1, current, D, frames);
            runAllPasses(1, D, frames);
            const int32_t g1 = mulFixed24(static_cast<int32_t>((static_cast<int64_t>(width_) + kOne) >> 1), gain_);
            const int32_t g2 = mulFixed24(static_cast<int32_t>((static_cast<int64_t>(kOne) - width_) >> 1), gain_);
            for (int i = 0; i < frames; ++i) {
                target[2 * i] = mulFixed24(g1, C[i]) + mulFixed24(g2, D[i]);
                target[2 * i + 1] = mulFixed24(g2, C[i]) + mulFixed24(g1, D[i]);
            }
        } else {
            scaleSamples(frames, C, gain_);
            std::memcpy(target, C, sizeof(int32_t) * static_cast<size_t>(frames));
        }
        if (target == output_) runPreDelay(output_, block, format.samples);
        if (levels == 2) addDry(block);
    }
    levels_.clearPending();
    return 0;
}

int QssFxPReverb::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    if (levels_.accept(id, v, kInputWet, kInputDry)) return id <= 1 ? QssFxP::setParameter(id, value) : 0;
    switch (id) {
        case kParamReset:
            for (auto& side : comb_)
                for (Comb& c : side) c.store = 0;
            dcBlocker_.x1 = dcBlocker_.y1 = 0;
            recompute_ = structure_ = true;
            clear_ = true;
            return 0;
        case kParamPreset: {
            if (v < 0 || v >= 32 || !kPresets[v].present) return 0;
            const Preset& p = kPresets[v];
            setParameter(kParamTime, fixed(p.time));
            setParameter(kParamDamping, fixed(p.damping));
            setParameter(kParamLowPass, mulFixed24(fixed(p.lowPass), down_));
            setParameter(kParamPreDelay, fixed(p.preDelay));
            setParameter(kParamCombs, 6);
            setParameter(kParamAllPasses, 2);
            setParameter(kParamWidth, kOne);
            setParameter(kParamHighPass, 0);
            return 0;
        }
        case kParamTimeGm2: {
            const int32_t steps = clampTo(v, 0, 127) - 40;
            const int32_t exponent = mulFixed24(steps * kOne, 419430);  // 0.025 per step
            setParameter(kParamTime, exp2Fixed24(mulFixed24(exponent, log2Fixed24(45605201))));
            return 0;
        }
        case kParamTime:
            time_ = v < kMinTime ? kMinTime : v;
            recompute_ = true;
            return 0;
        case kParamDamping:
            damping_ = clampTo(v, 0, kMaxDamping);
            recompute_ = true;
            return 0;
        case kParamWidth:
            width_ = v;
            recompute_ = true;
            return 0;
        case kParamPreDelay:
            if (v == preDelayActive_) return 0;
            preDelayRequested_ = clampTo(v, 0, kMaxPreDelay);
            preDelayChanged_ = true;
            return 0;
        case kParamLowPass:
            lowPass_ = clampTo(v, kMinLowPass, kOne);
            recompute_ = true;
            return 0;
        case kParamHighPass:
            highPass_ = clampTo(v, 0, kMaxDamping);
            recompute_ = true;
            return 0;
        case kParamCombs:
            combsRequested_ = clampTo(v, 1, kCombs);
            recompute_ = structure_ = true;
            return 0;
        case kParamAllPasses:
            allPassesRequested_ = clampTo(v, 0, kAllPasses);
            recompute_ = structure_ = true;
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t QssFxPReverb::info(int code) {
    return fxEffectInfo(this, code, "quorvane/wembric/p/reverb/gui2", &kReverbParamList, "Reverb (Quorvane)");
}
