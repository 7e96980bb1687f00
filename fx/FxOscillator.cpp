#include "fx/FxOscillator.h"

#include <climits>
#include <cstring>
#include <new>

#include "dsp/DlsWaveRecords.h"
#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"
#include "fx/FxAmplifier.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kPercentToFraction = 167772;  // 2^24 / 100, cut
constexpr int32_t kMinimumPart = 167772;        // 0.01 of a cycle

constexpr int16_t kSineCycle[QssFxPTgOsc::kCycleFrames] = {
    0,      1608,   3212,   4808,   6393,   7962,   9512,   11039,  12539,  14010,  15446,  16846,  18204,
    19519,  20787,  22005,  23170,  24279,  25329,  26319,  27245,  28105,  28898,  29621,  30273,  30852,
    31356,  31785,  32137,  32412,  32609,  32728,  32767,  32728,  32609,  32412,  32137,  31785,  31356,
    30852,  30273,  29621,  28898,  28105,  27245,  26319,  25329,  24279,  23170,  22005,  20787,  19519,
    18204,  16846,  15446,  14010,  12539,  11039,  9512,   7962,   6393,   4808,   3212,   1608,   0,
    -1608,  -3212,  -4808,  -6393,  -7962,  -9512,  -11039, -12539, -14010, -15446, -16846, -18204, -19519,
    -20787, -22005, -23170, -24279, -25329, -26319, -27245, -28105, -28898, -29621, -30273, -30852, -31356,
    -31785, -32137, -32412, -32609, -32728, -32767, -32728, -32609, -32412, -32137, -31785, -31356, -30852,
    -30273, -29621, -28898, -28105, -27245, -26319, -25329, -24279, -23170, -22005, -20787, -19519, -18204,
    -16846, -15446, -14010, -12539, -11039, -9512,  -7962,  -6393,  -4808,  -3212,  -1608,
};

const QssFxParamInfo kOscParams[] = {
    {QssFxPTgOsc::kParamSquareRatio, QssFxPTgOsc::kParamSquareMod, "Square Ratio", 1, 0, 100 * kOne, 50 * kOne},
    {QssFxPTg::kParamFrequency, QssFxPTg::kParamFrequencyMod, "Frequency", 1, 0, 5 * kOne, kOne * 2 / 5},
    {QssFxPTgOsc::kParamAmplitude, QssFxPTgOsc::kParamAmplitudeMod, "Amplitude", 1, 0, kOne, kOne},
    {QssFxPTgOsc::kParamUpDownRatio, QssFxPTgOsc::kParamUpDownMod, "Up/Down Ratio", 1, 0, 100 * kOne, 50 * kOne},
    {QssFxPTgOsc::kParamSlantRatio, QssFxPTgOsc::kParamSlantMod, "Slant Ratio", 1, 0, 100 * kOne, 50 * kOne},
    {QssFxPTgOsc::kParamMinimum, QssFxPTgOsc::kParamMinimumMod, "Minimum", 1, -kOne, kOne, -kOne},
    {QssFxPTgOsc::kParamMaximum, QssFxPTgOsc::kParamMaximumMod, "Maximum", 1, -kOne, kOne, kOne},
    {QssFxPTg::kParamPortamento, QssFxPTg::kParamPortamentoMod, "Portamento", 1, 0, 100 * kOne, 50 * kOne},
};
const QssFxParamInfoList kOscParamList = {8, static_cast<int32_t>(sizeof(QssFxParamInfo)), kOscParams};

// The note envelope's parameters, kept in the articulation that every note of the cycle carries.
struct EnvelopeField {
    int id;
    int32_t DlsNoteArticulationInfo::*field;
};
constexpr EnvelopeField kEnvelopeFields[] = {
    {1040, &DlsNoteArticulationInfo::eg1Delay},        {1042, &DlsNoteArticulationInfo::eg1Attack},
    {1044, &DlsNoteArticulationInfo::eg1Hold},         {1046, &DlsNoteArticulationInfo::eg1Decay},
    {1048, &DlsNoteArticulationInfo::releaseRampTime}, {1050, &DlsNoteArticulationInfo::releaseHoldTime},
    {1052, &DlsNoteArticulationInfo::eg1Release},      {1054, &DlsNoteArticulationInfo::peakLevel},
    {1056, &DlsNoteArticulationInfo::eg1Sustain},      {1058, &DlsNoteArticulationInfo::releaseRampLevel},
};

// a * 2^24 / b; the shape keeps every divisor at 0.01 or more.
inline int32_t ratio24(int64_t a, int32_t b) {
    return b == 0 ? 0 : static_cast<int32_t>(a * kOne / b);
}

}  // namespace

QssFxPTgOsc::QssFxPTgOsc() {
    // The noise generator starts from a state of 0 rather than one drawn from its address.
    random.setSeed(0);
}

QssFxPTgOsc::~QssFxPTgOsc() {
    delete waveFormat;
    delete waveSample;
    qvFree(ringBuffer);
}

const int16_t* QssFxPTgOsc::sineCycle() {
    return kSineCycle;
}

bool QssFxPTgOsc::init(const QssFxPOpenRecord* record) {
    oscFormat = QssBlockFormat{0, 0, 0, 0, 0, 0};
    soundContext = nullptr;
    if (record && record->size >= static_cast<int32_t>(offsetof(QssFxPOpenRecord, userData) + sizeof(void*)))
        soundContext = record->userData;
    if (!waveFormat) waveFormat = new (std::nothrow) DlsWaveFormat();
    if (!waveSample) waveSample = new (std::nothrow) DlsSampleSettings();
    if (!waveFormat || !waveSample) return false;
    *waveFormat = DlsWaveFormat();
    waveFormat->samplesPerSecond = kCycleRate;
    waveFormat->bitsPerSample = 16;
    *waveSample = DlsSampleSettings();
    waveSample->unityNote = 60;
    waveSample->loopCount = 1;
    waveSample->loopLength = kCycleFrames;

    oscNote = DlsNoteData();
    oscNote.waveFormat = waveFormat;
    oscNote.sampleInfo = waveSample;
    oscNote.sampleData = cycle;
    oscNote.sampleFrames = kCycleFrames;
    oscArticulation = DlsNoteArticulationInfo();
    oscArticulation.gain = kOne;
    oscArticulation.eg1Attack = 10;
    oscArticulation.eg1Hold = 10;
    oscArticulation.eg1Decay = 50;
    oscArticulation.eg1Release = 500;
    oscArticulation.eg1Sustain = 70;
    oscArticulation.peakLevel = 100;
    oscArticulation.releaseRampLevel = 70;
    oscArticulation.vibratoDelay = 100;
    oscArticulation.lfoDelay = 100;

    waveform = kSine;
    minimum = -kOne;
    maximum = kOne;
    amplitude = kOne;
    upDownRatio = squareRatio = slantRatio = 50 * kOne;
    upDownMod = squareMod = slantMod = minimumMod = maximumMod = amplitudeMod = 0;
    modulated = 0;
    phase = 0;
    ringMode = 0;
    oscControllerMode = 0;
    syncRate = 0;
    randomLevels = 0;
    computeShape();
    rebuild = 1;
    if (!QssFxPTg::init(record)) return false;
    // The oscillator clears the block itself (or, in ring mode, keeps it): the voice adds to it.
    QssFxPTg::setParameter(kParamAddMode, 1);
    return true;
}

int QssFxPTgOsc::configure(const QssBlockFormat* format) {
    if (!format) return QV_ERROR;
    oscFormat = *format;
    int result = QssFxPTg::configure(format);
    qvFree(ringBuffer);
    ringBuffer = nullptr;
    ringSamples = 0;
    if (oscFormat.samples > 0) {
        ringBuffer = static_cast<int32_t*>(qvMalloc(static_cast<size_t>(oscFormat.samples) * sizeof(int32_t)));
        if (ringBuffer) ringSamples = oscFormat.samples;
    }
    QSS_FXSYNTH_NOTEINFO wave;
    wave.noteData = &oscNote;
    wave.articulation = &oscArticulation;
    QssFxPTg::setParameter(kParamSwitchWave, reinterpret_cast<intptr_t>(&wave));
    return result;
}

void QssFxPTgOsc::computeShape() {
    int64_t u = mulFixed24(upDownRatio, kPercentToFraction);
    int64_t q = mulFixed24(squareRatio, kPercentToFraction);
    int64_t s = mulFixed24(slantRatio, kPercentToFraction);
    if (modulated) {
        u += upDownMod;
        q += squareMod;
        s += slantMod;
    }
    u = u < 0 ? 0 : (u > kOne ? kOne : u);
    q = q < 0 ? 0 : (q > kOne ? kOne : q);
    q = mulFixed24Wide(q, u);
    if (s > kOne) s = kOne;
    s = mulFixed24Wide(s, u - q);
    if (s < kMinimumPart) s = kMinimumPart;
    int64_t fall = u - q - s;
    if (fall < kMinimumPart) fall = kMinimumPart;
    parts.up = static_cast<int32_t>(u);
    parts.square = static_cast<int32_t>(q);
    parts.slant = static_cast<int32_t>(s);
    parts.fall = static_cast<int32_t>(fall);
    parts.squarePlusSlant = static_cast<int32_t>(q + s);
    parts.twiceSquarePlusSlant = static_cast<int32_t>(2 * (q + s));
}

int32_t QssFxPTgOsc::waveformValue(int32_t form, int32_t p, const Shape& shape) {
    switch (form) {
        case kRisingSaw:
            return 2 * p - kOne;
        case kFallingSaw:
            return kOne - 2 * p;
        case kTriangle:
            return p <= 0x7FFFFF ? 4 * p - kOne : 3 * kOne - 4 * p;
        case kPulse:
            return p < shape.up ? kOne : -kOne;
        case kTrapezoid:
            if (p <= shape.slant) return ratio24(2 * static_cast<int64_t>(p), shape.slant) - kOne;
            if (p <= shape.squarePlusSlant) return kOne;
            if (p > shape.up) return -kOne;
            return kOne - ratio24(2 * static_cast<int64_t>(p) - shape.twiceSquarePlusSlant, shape.fall);
        default:
            return 0;
    }
}

void QssFxPTgOsc::buildCycle() {
    const int64_t half = (static_cast<int64_t>(maximum) - minimum) >> 1;
    const int64_t mid = minimum + half;
    if (waveform == kSine) {
        if (minimum == -kOne && maximum == kOne) {
            std::memcpy(cycle, kSineCycle, sizeof cycle);
            return;
        }
        for (int i = 0; i < kCycleFrames; ++i)
            cycle[i] = static_cast<int16_t>((mid + ((static_cast<int64_t>(kSineCycle[i]) * 512 * half) >> 24)) / 512);
        return;
    }
    if (waveform < kRisingSaw || waveform > kTrapezoid) return;
    for (int i = 0; i < kCycleFrames; ++i) {
        int32_t v = waveformValue(waveform, i * 0x20000, parts);
        if (v > 0xFFFFFF) v = 0xFFFFFF;
        cycle[i] = static_cast<int16_t>((mid + ((static_cast<int64_t>(v) * half) >> 24)) / 512);
    }
}

int QssFxPTgOsc::processNoise(int32_t* block) {
    const int count = oscControllerMode ? 1 : (oscFormat.samples > 0 ? oscFormat.samples : 0);
    const bool fullRange = minimum == -kOne && maximum == kOne;
    const int64_t half = (static_cast<int64_t>(maximum) - minimum) >> 1;
    const int64_t mid = minimum + half;
    for (int i = 0; i < count; ++i) {
        int32_t word = static_cast<int32_t>(random.next() & 0x1FFFFFF) - kOne;
        if (!fullRange) word = static_cast<int32_t>(mid + ((word * half) >> 24));
        block[i] = word;
    }
    if (amplitude != kOne) scaleSamples(count, block, amplitude);
    return 0;
}

int QssFxPTgOsc::process(int32_t* block, void* info) {
    if (!block) return 0;
    if (waveform == kNoise) return processNoise(block);
    if (rebuild) {
        rebuild = 0;
        buildCycle();
    }
    // In controller mode the block is one control value, whatever the format's block size.
    const int words = oscControllerMode ? 1 : (oscFormat.samples > 0 ? oscFormat.samples : 0);
    if (oscControllerMode)
        block[0] = 0;
    else if (!ringMode)
        std::memset(block, 0, static_cast<size_t>(words) * sizeof(int32_t));
    if (!ringMode) return QssFxPTg::process(block, info);
    if (!ringBuffer || ringSamples < words) return QV_NO_MEMORY;
    std::memset(ringBuffer, 0, static_cast<size_t>(words) * sizeof(int32_t));
    const int result = QssFxPTg::process(ringBuffer, info);
    for (int i = 0; i < words; ++i) block[i] = mulFixed24(block[i], ringBuffer[i]);
    return result;
}

void QssFxPTgOsc::reshape() {
    computeShape();
    rebuild = 1;
}

int QssFxPTgOsc::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    for (const EnvelopeField& e : kEnvelopeFields) {
        if (e.id == id) {
            oscArticulation.*e.field = v;
            return 0;
        }
    }
    switch (id) {
        case kParamControllerMode:
            oscControllerMode = 1;
            return QssFxPTg::setParameter(id, value);
        case kParamNoteOn: {
            if (!value) return QV_ERROR;
            QSS_FXSYNTH_NOTEINFO own(*reinterpret_cast<const QSS_FXSYNTH_NOTEINFO*>(value));
            own.noteData = &oscNote;
            own.articulation = &oscArticulation;
            return QssFxPTg::setParameter(id, reinterpret_cast<intptr_t>(&own));
        }
        case kParamWaveform:
            waveform = v;
            if (v == kPulse || v == kTrapezoid) computeShape();
            rebuild = 1;
            return 0;
        case kParamAmplitude:
            amplitude = v;
            return QssFxPTg::setParameter(kParamLevel, value);
        case kParamPhase:
            phase = v >> 12;
            return QssFxPTg::setParameter(kParamPhaseOffset, value);
        case kParamUpDownRatio:
        case kParamSquareRatio:
        case kParamSlantRatio:
            (id == kParamUpDownRatio ? upDownRatio : id == kParamSquareRatio ? squareRatio : slantRatio) = v;
            reshape();
            return 0;
        case kParamMinimum:
        case kParamMaximum:
            (id == kParamMinimum ? minimum : maximum) = v;
            reshape();
            return 0;
        case kParamUpDownMod:
        case kParamSquareMod:
        case kParamSlantMod:
        case kParamMinimumMod:
        case kParamMaximumMod:
            (id == kParamUpDownMod    ? upDownMod
             : id == kParamSquareMod  ? squareMod
             : id == kParamSlantMod   ? slantMod
             : id == kParamMinimumMod ? minimumMod
                                      : maximumMod) = v;
            modulated = 1;
            reshape();
            return 0;
        case kParamAmplitudeMod:
            amplitudeMod = v;
            modulated = 1;
            reshape();
            return QssFxPTg::setParameter(kParamLevelMod, value);
        case kParamRingMode:
            ringMode = v;
            return 0;
        case kParamSyncRate:
            syncRate = v;
            return QssFxPTg::setParameter(id, value);
        case kParamRandomLevels:
            randomLevels = v;
            return QssFxPTg::setParameter(id, value);
        default:
            return QssFxPTg::setParameter(id, value);
    }
}

intptr_t QssFxPTgOsc::info(int code) {
    switch (code) {
        case kInfoEditorKey:
            return reinterpret_cast<intptr_t>("quorvane/wembric/p/tg/osc/gui2");
        case kInfoParamDescription:
            return reinterpret_cast<intptr_t>(&kOscParamList);
        case kInfoParamText:
            return oscControllerMode;
        case kInfoDisplayName:
            return reinterpret_cast<intptr_t>("Tone: Osc");
        case 23:
            return 0;
        default:
            return QssFxPTg::info(code);
    }
}
