#include "fx/FxDelay.h"

#include <cstring>
#include <new>

#include "base/QvPlatform.h"
#include "base/QvSongClock.h"
#include "dsp/FixedMath.h"
#include "dsp/PanLaw.h"
#include "fx/FxLevelInputs.h"
#include "fx/FxSongClock.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kMaxDecay = 10905190;  // 0.65: above it the echoes would grow

// Every row reads default, minimum, maximum.
const QssFxParamInfo kDelayParams[] = {
    {QssFxPDelay::kParamTaps, QssFxPDelay::kInputTaps, "Number of Taps", 0, 4, 1, 4},
    {QssFxPDelay::kParamExponent, 0, "Delay Time Multiplier", 0, 9, 0, 10},
    {QssFxPDelay::kParamFine, 0, "Delay Time Fine", 1, kOne, kOne, 2 * kOne},
    {0, QssFxPDelay::kInputDry, "Dry Level", 1, 0, 0, kOne},
    {1, QssFxPDelay::kInputWet, "Wet Level", 1, kOne, 0, kOne},
    // The range runs from 0 to 1.0 like the levels' (a minimum of 1.0 would leave no range below the default);
    // the unit plays at most 0.65.
    {QssFxPDelay::kParamDecay, QssFxPDelay::kInputDecay, "Decay", 1, 10066330, 0, kOne},
    {QssFxPDelay::kParamPanStep, QssFxPDelay::kInputPanStep, "Ping Pong Frequency", 1, 0x400000, 0, kOne / 2},
    {QssFxPDelay::kParamPanStart, QssFxPDelay::kInputPanStart, "Ping Pong Phase", 1, 0x800000, 0, kOne},
};
const QssFxParamInfoList kDelayParamList = {8, static_cast<int32_t>(sizeof(QssFxParamInfo)), kDelayParams};

// Beats of each sync mode, as seconds at 1 bpm.
constexpr float kSyncBeats[23] = {0,    60,   30,   15,   120,       240, 180,       300,       420,       480,  540, 660,
                                  960,  1920, 20,   12,   0,         8.571428f, 7.5f, 6.6666665f, 5.4545455f, 3.75f, 1.875f};

int32_t clampUnit(int64_t v) {
    return static_cast<int32_t>(v < 0 ? 0 : (v > kOne ? kOne : v));
}

inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

// ---- ZSynthDelay ----

ZSynthDelay::ZSynthDelay(QssFxPDelay* owner) : owner(owner), sine(getSineTable()) {}

ZSynthDelay::~ZSynthDelay() {
    delete[] left;
    delete[] right;
}

int32_t ZSynthDelay::syncedTime(int mode, int32_t tempo) {
    if (mode <= 0 || mode > 22 || tempo <= 0) return 0;
    return static_cast<int32_t>(kSyncBeats[mode] / static_cast<float>(tempo) * 16777216.0f);
}

bool ZSynthDelay::setFormat(int sampleRate, int channelCount) {
    delete[] left;
    delete[] right;
    left = right = nullptr;
    capacity = 0;
    rate = sampleRate > 0 ? sampleRate : 11025;
    channels = channelCount == 2 ? 2 : 1;
    const int64_t room = static_cast<int64_t>(rate) * kMaxLineSeconds * channels;
    if (room > 0x7FFFFFF) return false;
    left = new (std::nothrow) int32_t[room];
    if (channels == 2) right = new (std::nothrow) int32_t[room];
    if (!left || (channels == 2 && !right)) {
        delete[] left;
        delete[] right;
        left = right = nullptr;
        return false;
    }
    capacity = static_cast<int>(room);
    layOut();
    return true;
}

void ZSynthDelay::layOut() {
    float f = static_cast<float>(rate) * (static_cast<float>(time) * static_cast<float>(taps) / 16777216.0f);
    int64_t n = f > 0 ? static_cast<int64_t>(f) : 0;
    if (n < 16) n = 16;
    if (n * channels > capacity) n = capacity / channels;
    frames = static_cast<int>(n);
    length = frames * channels;
    if (left) std::memset(left, 0, sizeof(int32_t) * static_cast<size_t>(length));
    if (right) std::memset(right, 0, sizeof(int32_t) * static_cast<size_t>(length));
    writePos = 0;
    computePans(taps, panStart, panStep);
}

void ZSynthDelay::computePans(int n, int32_t start, int32_t step) {
    for (int i = 0; i < kMaxTaps; ++i) {
        const uint32_t phase = static_cast<uint32_t>(start) + static_cast<uint32_t>(step) * static_cast<uint32_t>(i + 1);
        pans[i] = i < n ? sine[(phase >> 12) & 4095] : 0;
    }
}

void ZSynthDelay::setTaps(int n) {
    if (n < 1 || n > kMaxAcceptedTaps) return;
    // A block mixes at most four taps, so the line is laid out for the taps it plays.
    if (n > kMaxTaps) n = kMaxTaps;
    if (n == taps) return;
    taps = n;
    layOut();
}

void ZSynthDelay::setExponent(int32_t e) {
    exponent = e;
    recomputeTime();
}

void ZSynthDelay::setFine(int32_t m) {
    fine = m;
    recomputeTime();
}

void ZSynthDelay::setPanStep(int32_t v) {
    panStep = v;
    computePans(taps, panStart, panStep);
}

void ZSynthDelay::setPanStart(int32_t v) {
    panStart = v;
    computePans(taps, panStart, panStep);
}

void ZSynthDelay::reset() {
    if (left) std::memset(left, 0, sizeof(int32_t) * static_cast<size_t>(length));
    if (right) std::memset(right, 0, sizeof(int32_t) * static_cast<size_t>(length));
}

bool ZSynthDelay::syncCheck(bool* changed) {
    *changed = false;
    if (syncMode == 0 || !songClock) return false;
    const int32_t tempo = songClock->songTempo();
    if (tempo <= 0) return false;
    if (tempo == lastTempo && syncMode == lastSyncMode) return true;
    lastTempo = tempo;
    lastSyncMode = syncMode;
    syncTime = syncedTime(syncMode, tempo);
    *changed = true;
    return true;
}

void ZSynthDelay::recomputeTime() {
    bool changed = false;
    int32_t t;
    if (syncCheck(&changed)) {
        t = syncTime;
    } else {
        const float seconds = qvPowf(2.0f, static_cast<float>(exponent - (10 << 24)) / 16777216.0f);
        t = mulFixed24(fine, static_cast<int32_t>(seconds * 16777216.0f));
    }
    if (t < 0 || t == time) return;
    time = t;
    layOut();
}

int ZSynthDelay::process(int32_t* block, const Inputs& in) {
    if (!block || !left) return 0;
    bool changed = false;
    if (syncMode != 0 && songClock && songClock->songTempo() <= 0) return 0;  // no tempo to follow: pass through
    if (syncCheck(&changed) && changed) {
        time = syncTime;
        layOut();
    }

    int32_t fb = decay;
    int n = taps;
    int32_t dryLevel = level0, wetLevel = level1;
    if (in.pending) {
        n += mulFixed24(0x3666668, in.taps) >> 24;
        fb = wrapAdd(fb, in.decay);
        dryLevel = clampUnit(static_cast<int64_t>(dryLevel) + in.dry);
        wetLevel = clampUnit(static_cast<int64_t>(wetLevel) + in.wet);
        owner->setLevels(dryLevel, wetLevel);
    }
    if (n < 1) n = 1;
    if (n > kMaxTaps) n = kMaxTaps;
    if (in.pending && channels == 2)
        computePans(n, clampUnit(static_cast<int64_t>(panStart) + in.panStart),
                    clampUnit(static_cast<int64_t>(panStep) + in.panStep));

    const int levels = owner->applyLevels(block);
    if (levels == 0) return 0;

    if (fb < 0) fb = 0;
    if (fb > kMaxDecay) fb = kMaxDecay;
    const int32_t norm = kOne / n;
    const float spacing = static_cast<float>(frames) / static_cast<float>(n);
    int offsets[kMaxTaps];
    int32_t gains[kMaxTaps], gainsL[kMaxTaps], gainsR[kMaxTaps];
    int32_t g = fb;
    for (int i = 0; i < n; ++i) {
        int off = static_cast<int>(spacing * static_cast<float>(i + 1));
        if (off > frames - 1) off = frames - 1;
        offsets[i] = off * channels;
        gains[i] = g;
        const int32_t pan = pans[i];
        gainsL[i] = mulFixed24(g, pan < 0 ? kOne : kOne - pan);
        gainsR[i] = mulFixed24(g, pan < 0 ? kOne + pan : kOne);
        g = mulFixed24(g, g);
    }

    const int samples = owner->blockFormat().samples;
    if (channels == 2) {
        const int blockFrames = samples / 2;
        for (int f = 0; f < blockFrames; ++f) {
            if (++writePos >= length) writePos = 0;
            int64_t accL = 0, accR = 0;
            for (int i = 0; i < n; ++i) {
                int p = writePos + offsets[i];
                if (p >= length) p -= length;
                accL += mulFixed24(left[p], gainsL[i]);
                accR += mulFixed24(right[p], gainsR[i]);
            }
            int32_t* s = block + 2 * f;
            const int32_t inL = s[0], inR = s[1];
            s[0] = fixedMul24(accL, norm);
            s[1] = fixedMul24(accR, norm);
            left[writePos] = wrapAdd(inL, fixedMul24(accL, fb));
            right[writePos] = wrapAdd(inR, fixedMul24(accR, fb));
        }
    } else {
        for (int f = 0; f < samples; ++f) {
            if (++writePos >= length) writePos = 0;
            int64_t acc = 0;
            for (int i = 0; i < n; ++i) {
                int p = writePos + offsets[i];
                if (p >= length) p -= length;
                acc += mulFixed24(left[p], gains[i]);
            }
            const int32_t input = block[f];
            block[f] = fixedMul24(acc, norm);
            left[writePos] = wrapAdd(input, fixedMul24(acc, fb));
        }
    }
    if (levels == 2) owner->addDry(block);
    return 0;
}

// ---- QssFxPDelay ----

QssFxPDelay::~QssFxPDelay() {
    delete delay;
}

bool QssFxPDelay::init(const QssFxPOpenRecord* record) {
    format = QssBlockFormat{0, 0, 0, 0, 0, 0};
    inputs = ZSynthDelay::Inputs{};
    delete delay;
    delay = new (std::nothrow) ZSynthDelay(this);
    if (!delay || !delay->setFormat(11025, 1)) return false;
    delay->setSongClock(fxSongClockOf(record));
    return QssFxP::init(record);
}

int QssFxPDelay::configure(const QssBlockFormat* f) {
    if (!f) return QV_ERROR;
    {
        std::lock_guard<std::mutex> hold(mutex);
        format = *f;
        if (delay) delay->setFormat(f->sampleRate, f->channels);
    }
    return QssFxP::configure(f);
}

int QssFxPDelay::process(int32_t* block, void*) {
    if (delay && mutex.try_lock()) {
        delay->process(block, inputs);
        mutex.unlock();
    }
    inputs = ZSynthDelay::Inputs{};
    return 0;
}

int QssFxPDelay::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    switch (id) {
        case 0:
            if (delay) delay->setLevel0(v);
            return QssFxP::setParameter(id, value);
        case 1:
            if (delay) delay->setLevel1(v);
            return QssFxP::setParameter(id, value);
        case kInputTaps:
            inputs.taps = v;
            inputs.pending = true;
            return 0;
        case kInputWet:
            inputs.wet = v;
            inputs.pending = true;
            return 0;
        case kInputDry:
            inputs.dry = v;
            inputs.pending = true;
            return 0;
        case kInputDecay:
            inputs.decay = v;
            inputs.pending = true;
            return 0;
        case kInputPanStep:
            inputs.panStep = v;
            inputs.pending = true;
            return 0;
        case kInputPanStart:
            inputs.panStart = v;
            inputs.pending = true;
            return 0;
        default:
            break;
    }
    if (!delay) return QssFxP::setParameter(id, value);
    std::lock_guard<std::mutex> hold(mutex);
    switch (id) {
        case kParamReset:
            delay->reset();
            return 0;
        case kParamTaps:
            delay->setTaps(v);
            return 0;
        case kParamExponent:
            // 1 .. 10: 2^-9 s .. 1 s; a larger exponent would ask for a line of minutes.
            if (v >= 1 && v <= 10) delay->setExponent(v << 24);
            return 0;
        case kParamFine:
            if (v >= kOne && v <= 2 * kOne) delay->setFine(v);
            return 0;
        case kParamDecay:
            delay->setDecay(v > kMaxDecay ? kMaxDecay : v);
            return 0;
        case kParamPanStep:
            if (v >= 0) delay->setPanStep(v);
            return 0;
        case kParamPanStart:
            delay->setPanStart(v);
            return 0;
        case kParamSyncMode:
            delay->setSyncMode(v);
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t QssFxPDelay::info(int code) {
    return fxEffectInfo(this, code, "quorvane/wembric/p/delay/gui2", &kDelayParamList, "Delay");
}
