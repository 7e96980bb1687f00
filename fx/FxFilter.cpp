#include "fx/FxFilter.h"

#include <cstring>
#include <utility>

#include "dsp/FixedMath.h"
#include "dsp/Kernels.h"
#include "dsp/NoteRecords.h"
#include "dsp/PanLaw.h"
#include "fx/FxAmplifier.h"
#include "fx/FxLevelInputs.h"
#include "fx/FxUnitSupport.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kPhaseMask = 0xFFFFF;  // one sweep cycle in 12.20
constexpr int32_t kMinimumQ = 1000;

// The level rows read default, minimum, maximum; the others minimum, maximum, default.
const QssFxParamInfo kFilterParams[] = {
    {0, QssFxPFilter::kParamDryOffset, "Dry Level", 1, 0, 0, kOne},
    {1, QssFxPFilter::kParamWetOffset, "Wet Level", 1, kOne, 0, kOne},
    {QssFxPFilter::kParamCutoff, QssFxPFilter::kParamCutoffModulation, "Cutoff", 1, 0, kOne, 0},
    {QssFxPFilter::kParamQ, QssFxPFilter::kParamQModulation, "Q (Resonance)", 1, 0, kOne, 0},
};
const QssFxParamInfoList kFilterParamList = {4, static_cast<int32_t>(sizeof(QssFxParamInfo)), kFilterParams};

// 1.0 + value / 2: a controller's -1 .. 1 becomes a factor 0.5 .. 1.5.
int32_t modulationFactor(int32_t value) {
    return saturate32(static_cast<int64_t>(value >> 1) + kOne);
}

}  // namespace

QssFxPFilter::~QssFxPFilter() = default;

bool QssFxPFilter::init(const QssFxPOpenRecord* record) {
    status = 0;
    own = QssBlockFormat{0, 0, 0, 0, 0, 0};
    maxCutoff = 0x7FFFFFFF;
    if (!QssFxP::init(record)) return false;
    copyOpenRecord(record, &open);
    std::memset(history, 0, sizeof(history));
    type = 1;
    sections = 1;
    cutoff = 1500;
    tracked = 1500;
    sweepMinimum = 200;
    sweepRange = 4000;
    sweepOn = 1;
    keyTracking = 0;
    restartOnNote = 0;
    keySemitones = keyOctaves = keyCents = 0;
    sweepPhase = 0;
    sweepStep = 0;
    setParameter(kParamQ, 3100);
    setParameter(kParamSweepRate, 200);
    setParameter(kParamSweepPhase, 2);
    levels.reset();
    qPending = cutoffPending = false;
    cutoffMultiplier = qMultiplier = kOne;
    scratch.release();
    return true;
}

int QssFxPFilter::configure(const QssBlockFormat* format) {
    if (status) return status;
    if (!format) return QV_ERROR;
    QssFxP::configure(format);
    if (!scratch.allocate(format->frames)) {
        scratch.release();
        status = -998;
        return status;
    }
    own = *format;
    maxCutoff = saturate32(static_cast<int64_t>(own.sampleRate) * 2 / 5);
    frequencyScale = fixedRatio24(16, own.sampleRate);
    recompute = true;
    computeSweepStep();
    return 0;
}

void QssFxPFilter::computeSweepStep() {
    if (own.sampleRate <= 0) return;
    // Per block; only the wrapped 20-bit phase matters, so the product keeps its low bits.
    const int64_t perBlock = static_cast<int64_t>(own.frames) * 1048 / own.sampleRate;
    sweepStep = static_cast<int32_t>((perBlock * sweepRate) & kPhaseMask);
}

void QssFxPFilter::computeCoefficients(int32_t quality, int32_t frequency) {
    if (quality < kMinimumQ) quality = kMinimumQ;
    const int32_t qInv = static_cast<int32_t>(int64_t{0x3E8000000} / quality);
    int32_t f = frequency;
    if (f > own.sampleRate / 2) f = own.sampleRate / 2;
    if (f < 0) f = 0;  // a negative cutoff (from a large negative modulation) would index before the table
    int64_t n = ((static_cast<int64_t>(f) << 12) * frequencyScale) >> 24;
    if (n > 32768) n = 32768;
    const int32_t* sine = getSineTable();
    // The table's first and last steps (0 Hz and half the rate) have a sine of 0, which puts
    // both poles on the unit circle: the section would ring on forever and wrap. Cutoffs that
    // fine are held one step inside.
    int32_t index = static_cast<int32_t>(n / 16);
    if (index < 1) index = 1;
    if (index > 2047) index = 2047;
    const int32_t sinW = sine[index];
    const int32_t cosW = sine[(index + 1024) & 4095];

    const int32_t alpha = mulFixed24(sinW, qInv >> 1);
    const int32_t inv = fixedRatio24(kOne, kOne + alpha);
    const int32_t g = mulFixed24(inv, qInv);
    coeff.a[0] = kOne;
    coeff.a[1] = mulFixed24(-2 * cosW, inv);
    coeff.a[2] = mulFixed24(kOne - alpha, inv);
    int32_t* b = coeff.b;
    switch (type) {
        case 1:
            b[1] = mulFixed24(kOne - cosW, g);
            b[0] = b[2] = b[1] >> 1;
            break;
        case 3:
            b[1] = mulFixed24(-cosW - kOne, g);
            b[0] = b[2] = -(b[1] >> 1);
            break;
        case 2:
            b[0] = mulFixed24(sinW >> 1, g);
            b[1] = 0;
            b[2] = -b[0];
            break;
        default:
            b[0] = inv;
            b[1] = coeff.a[1];
            b[2] = inv;
            break;
    }
}

void QssFxPFilter::runSections(int32_t* in, int32_t* out, int channel, int frames) {
    int32_t* source = in;
    int32_t* target = out;
    for (int i = 0; i < sections; ++i) {
        BiquadHistory* h = channel ? &history[i].right : &history[i].left;
        runBiquadSection(coeff.a, coeff.b, h, source, target, frames);
        std::swap(source, target);
    }
    if (source != out && frames > 0) std::memcpy(out, source, static_cast<size_t>(frames) * sizeof(int32_t));
}

int QssFxPFilter::process(int32_t* block, void*) {
    if (status) return status;
    if (!block || !scratch.ready()) return 0;
    int32_t d, w;
    if (levels.modulated(&d, &w)) {
        dry = d;
        wet = w;
    }
    const int mix = applyLevels(block);
    if (mix != 0) {
        int32_t f;
        if (sweepOn == 1) {
            const int32_t t = (((sweepPhase + sweepOffset) & kPhaseMask) << 1) - 0x100000;
            const int32_t triangle = t < 0 ? -t : t;
            sweepPhase = (sweepPhase + sweepStep) & kPhaseMask;
            f = saturate32(static_cast<int64_t>(sweepMinimum) + fixedMul20(triangle, sweepRange));
        } else if (keyTracking == 1) {
            f = tracked;
        } else {
            f = cutoff;
        }
        if (f > maxCutoff) f = maxCutoff;
        int32_t quality = q;
        if (cutoffPending) {
            f = mulFixed24(f, cutoffMultiplier);
            recompute = true;
        }
        if (qPending) {
            quality = mulFixed24(quality, qMultiplier);
            recompute = true;
        }
        if (keyTracking == 1 || sweepOn == 1 || recompute) {
            computeCoefficients(quality, f);
            recompute = false;
        }
        cutoffUsed = f;

        const int frames = own.frames;
        int32_t** s = scratch.buffer;
        if (own.channels == 2) {
            deinterleaveStereo(block, s[0], s[1], frames);
            runSections(s[0], s[2], 0, frames);
            runSections(s[1], s[3], 1, frames);
            interleaveStereo(s[2], s[3], block, frames);
        } else if (frames > 0) {
            std::memcpy(s[0], block, static_cast<size_t>(frames) * sizeof(int32_t));
            runSections(s[0], s[2], 0, frames);
            std::memcpy(block, s[2], static_cast<size_t>(frames) * sizeof(int32_t));
        }
        if (mix == 2) addDry(block);
    }
    // Coefficients made from a multiplier are remade without it in the next block.
    if (cutoffPending || qPending) recompute = true;
    levels.clearPending();
    qPending = cutoffPending = false;
    cutoffMultiplier = qMultiplier = kOne;
    return 0;
}

void QssFxPFilter::onNote(const void* record) {
    if (!record) return;
    const auto* note = static_cast<const QSS_FXSYNTH_NOTEINFO*>(record);
    if (keyTracking == 1) {
        // Semitones from A 440 in 12.20, then octaves in 8.24 (1398101 = 2^24 / 12).
        const int64_t semitones =
            ((static_cast<int64_t>(note->key) + 12 * int64_t{keyOctaves} + keySemitones - 69) << 20) +
            static_cast<int64_t>(keyCents) * 10485;
        const int32_t octaves = saturate32((semitones * 1398101) >> 20);
        tracked = mulFixed24(exp2Fixed24(octaves), 440);
    }
    if (restartOnNote == 1) sweepPhase = 0;
}

int QssFxPFilter::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    if (levels.accept(id, v, kParamWetOffset, kParamDryOffset)) return id <= 1 ? QssFxP::setParameter(id, value) : 0;
    switch (id) {
        case kParamType:
            type = v;
            return 0;
        case kParamCutoff:
            cutoff = v;
            recompute = true;
            return 0;
        case kParamQ:
            q = v < kMinimumQ ? kMinimumQ : v;
            recompute = true;
            return 0;
        case kParamSweepMinimum:
            sweepMinimum = v;
            return 0;
        case kParamSweepRange:
            sweepRange = v;
            return 0;
        case kParamSweepRate:
            sweepRate = v;
            computeSweepStep();
            return 0;
        case kParamSweepPhase:
            // The remainder keeps the sign: -1 is minus a quarter cycle.
            sweepOffset = (v % 4) * (0x100000 / 4);
            return 0;
        case kParamSweepOn:
            sweepOn = v;
            recompute = true;
            return 0;
        case kParamKeyTracking:
            keyTracking = v;
            recompute = true;
            return 0;
        case kParamRestartOnNote:
            restartOnNote = v;
            return 0;
        case kParamKeySemitones:
            keySemitones = v;
            return 0;
        case kParamKeyOctaves:
            keyOctaves = v;
            return 0;
        case kParamKeyCents:
            keyCents = v;
            return 0;
        case kParamCutoffModulation:
            cutoffMultiplier = modulationFactor(v);
            cutoffPending = true;
            recompute = true;
            return 0;
        case kParamQModulation:
            qMultiplier = modulationFactor(v);
            qPending = true;
            recompute = true;
            return 0;
        case kParamSections:
            sections = v < 0 ? 0 : (v > 3 ? 3 : v);
            return 0;
        case kParamNoteOn:
            onNote(reinterpret_cast<const void*>(value));
            return 0;
        case kParamReset:
            std::memset(history, 0, sizeof(history));
            scratch.clear();
            return 0;
        default:
            return QssFxP::setParameter(id, value);
    }
}

intptr_t QssFxPFilter::info(int code) {
    return fxEffectInfo(this, code, "quorvane/wembric/p/filter/gui2", &kFilterParamList, "Filter (Quorvane)");
}
