#include "fx/FxDrumSynth.h"

#include <climits>
#include <cstring>
#include <new>

#include "dsp/FixedMath.h"
#include "dsp/PanLaw.h"
#include "fx/FxAmplifier.h"
#include "fx/FxLevelInputs.h"
#include "fx/FxNoteFrequency.h"
#include "fx/FxSynthVoice.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kFiveMs = 83886;     // 0.005 s
constexpr int32_t kTenMs = 167772;     // 0.01 s
constexpr int64_t kTenSeconds = 167772160;

using D = ZSynthDrum;

const QssFxParamInfo kDrumParams[] = {
    {D::kParamNoiseLevel, 1307, "F Att Level", 1, 0, 0, kOne},
    {D::kParamNoiseAttack, 1308, "F Attack", 1, 0, 0, kOne},
    {D::kParamNoiseDecay, 1309, "F Decay", 1, 0, kOne, kOne},
    {D::kParamNoiseDelay, 1310, "F Delay", 1, 0, kOne, kOne},
    {D::kParamFilterEnvMod, 1311, "F EMod", 1, 0, kOne, kOne},
    {D::kParamCutoff, 1312, "F Freq", 1, 0, kOne, kOne},
    {D::kParamQ, 1313, "F Q", 1, 0, kOne, kOne},
    {D::kParamNoiseRate, 1314, "F Rate", 1, 0, kOne, kOne},
    {D::kParamLevel1, 1315, "A Level1", 1, 0, kOne, kOne},
    {D::kParamAttack1, 1316, "Attack1", 1, 0, kOne, kOne},
    {D::kParamDecay1, 1317, "Decay1", 1, 0, kOne, kOne},
    {D::kParamDelay1, 1318, "Delay1", 1, 0, kOne, kOne},
    {D::kParamEnvMod1, 1319, "Env Mod1", 1, 0, kOne, kOne},
    {D::kParamFreq1, 1320, "Freq1", 1, 0, kOne, kOne},
    {D::kParamOscMod1, 1321, "Osc Mod1", 1, 0, kOne, kOne},
    {D::kParamRate1, 1322, "Rate1", 1, 0, kOne, kOne},
    {D::kParamLevel2, 1323, "A Level2", 1, 0, kOne, kOne},
    {D::kParamAttack2, 1324, "Attack2", 1, 0, kOne, kOne},
    {D::kParamDecay2, 1325, "Decay2", 1, 0, kOne, kOne},
    {D::kParamDelay2, 1326, "Delay2", 1, 0, kOne, kOne},
    {D::kParamEnvMod2, 1327, "Env Mod2", 1, 0, kOne, kOne},
    {D::kParamFreq2, 1328, "Freq2", 1, 0, kOne, kOne},
    {D::kParamOscMod2, 1329, "Osc Mod2", 1, 0, kOne, kOne},
    {D::kParamRate2, 1330, "Rate2", 1, 0, kOne, kOne},
};
const QssFxParamInfoList kDrumParamList = {24, static_cast<int32_t>(sizeof(QssFxParamInfo)), kDrumParams};

inline int64_t clamp(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline double clampF(double v, double lo, double hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The modulation input of each named parameter, in the order of the parameter list.
int modulationSlot(int id) {
    if (id >= D::kParamNoiseLevel && id <= D::kParamNoiseRate) return id - D::kParamNoiseLevel;
    if (id >= D::kParamLevel1 && id <= D::kParamRate2) return 8 + id - D::kParamLevel1;
    return -1;
}

}  // namespace

// ---- ZSynthDrum ----

ZSynthDrum::ZSynthDrum() : sine(getSineTable()) {
    setDefaults();
}

void ZSynthDrum::setDefaults() {
    const int32_t keepFreq1 = values[kParamFreq1 - kParamClick];
    for (int32_t& v : values) v = 0;
    values[kParamFreq1 - kParamClick] = keepFreq1;
    values[kParamNoiseLevel - kParamClick] = 0x800000;
    values[kParamNoiseDecay - kParamClick] = 1677721;
    values[kParamNoiseDelay - kParamClick] = kFiveMs;
    values[kParamCutoff - kParamClick] = 6000;
    values[kParamQ - kParamClick] = 5033165;
    values[kParamNoiseRate - kParamClick] = 838860;
    values[kParamFilterType - kParamClick] = kBandPass;
    values[kParamFollowKey - kParamClick] = 1;
    values[kParamOscMod1 - kParamClick] = 1677721;
    values[kParamRate1 - kParamClick] = 1677721;
    values[kParamLevel2 - kParamClick] = 0xC00000;
    values[kParamAttack2 - kParamClick] = 167772;
    values[kParamDecay2 - kParamClick] = 3355443;
    values[kParamDelay2 - kParamClick] = kFiveMs;
    values[kParamEnvMod2 - kParamClick] = 3355443;
    values[kParamFreq2 - kParamClick] = 2 * kOne;
    values[kParamOscMod2 - kParamClick] = 1677721;
    values[kParamRate2 - kParamClick] = 3355443;
    cutoff = 6000;
    freq2 = 2.0;
}

bool ZSynthDrum::setParameter(int id, int32_t v) {
    switch (id) {
        case kParamSemitone:
            semitone = v;
            return true;
        case kParamOctave:
            octave = v;
            return true;
        case kParamFine:
            fine = v;
            return true;
        case kParamFreq1:
            freq1 = v / 1000.0;
            break;
        case kParamFreq2:
            freq2 = v / static_cast<double>(kOne);
            break;
        case kParamCutoff:
            cutoff = v;
            break;
        default:
            if (id < kParamClick || id > kParamRate2) return false;
    }
    values[id - kParamClick] = v;
    return true;
}

bool ZSynthDrum::setModulation(int id, int32_t v) {
    if (id < kFirstModulation || id > kLastModulation) return false;
    inputs[id - kFirstModulation] = v;
    modulationPending = 1;
    return true;
}

int32_t ZSynthDrum::input(int id) const {
    const int slot = modulationSlot(id);
    return slot < 0 ? 0 : inputs[slot];
}

void ZSynthDrum::configure(int32_t sampleRate, int32_t framesPerBlock, int32_t samplesPerBlock) {
    rate = sampleRate > 0 ? sampleRate : 0;
    rateF = rate;
    highestCutoff = 0.333 * rateF;
    inverseRate = rate > 0 ? 1.0 / rateF : 0;
    frames = framesPerBlock > 0 ? framesPerBlock : 0;
    samples = samplesPerBlock > frames ? samplesPerBlock : frames;
    declickStep = frames > 0 ? kOne / frames : 0;
    haveCoefficients = false;
}

void ZSynthDrum::noteOn(int32_t key, int32_t velocity) {
    noteHz = equalTemperedFrequency(key);
    gain = static_cast<int32_t>(static_cast<uint32_t>(velocity) << 17);
    if (velocity <= 0) return;  // silences what still sounds, starts nothing
    isIdle = 0;
    active1 = active2 = activeNoise = 1;
    phase1 = phase2 = 0;
    out1 = out2 = 0;
    now = 0;
    clickDone = 0;
    declickPending = 1;
}

void ZSynthDrum::reset() {
    isIdle = 1;
    active1 = active2 = activeNoise = 0;
    phase1 = phase2 = 0;
    out1 = out2 = 0;
    section1 = Section{};
    section2 = Section{};
    declickPending = 0;
    lastOutput = 0;
    now = 0;
    clickDone = 0;
}

int32_t ZSynthDrum::Section::run(const Coefficients& c, int32_t x) {
    const int64_t y = static_cast<int64_t>(mulFixed24(c.b0, x)) + mulFixed24(c.b1, x1) + mulFixed24(c.b2, x2) -
                      mulFixed24(c.a1, y1) - mulFixed24(c.a2, y2);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = synthSaturate(y);
    return y1;
}

void ZSynthDrum::prepareEnvelope(Envelope& e, int64_t delay, int64_t attack, int64_t decay, int32_t level,
                                 int32_t decayRate) const {
    const int32_t dt = synthTruncate(inverseRate * kOne);
    e.delay = delay;
    e.attackEnd = delay + attack;
    e.end = e.attackEnd + decay;
    // The attack and decay are scaled by 64 and 16 in 64 bits: attacks of 2 s and decays of 8 s and
    // more stay in range.
    e.slope = synthRatio(level, attack * 64);
    e.reciprocal = synthSaturate(static_cast<int64_t>(synthRatio(kOne, decay * 16)) * 16);
    e.factor = synthSaturate(kOne - 200 * mulFixed24Wide(mulFixed24Wide(decayRate, decayRate), dt));
}

int32_t ZSynthDrum::envelopeValue(const Envelope& e, int32_t& level, uint8_t& active, int64_t t) {
    if (t > e.end) {
        active = 0;
        return 0;
    }
    if (t > e.attackEnd) {
        const int32_t v = synthMulWide(synthMulWide(e.end - t, level), e.reciprocal);
        level = mulFixed24(level, e.factor);
        return v;
    }
    if (t > e.delay) {
        level = synthMulWide((t - e.delay) * 64, e.slope);
        return level;
    }
    return 0;
}

void ZSynthDrum::computeCoefficients(double cut, int32_t q24, int32_t envMod, int32_t type) {
    double fc = cut * (1.0 + static_cast<double>(mulFixed24Wide(envMod, lastEnvelope)) / kOne);
    if (fc < 10) fc = 10;
    if (fc > highestCutoff) fc = highestCutoff;
    lastCutoff = fc;
    const double r = fc * inverseRate;
    const double e = r < 0.1 ? 0.0 : (r - 0.1) * 4.291846;
    double q = 4.0 * q24 / kOne;
    if (q < 0.04) q = 0.04;
    gainFactor = kOne - synthTruncate(e * 0.4 * kOne);
    const int32_t w = synthTruncate(fc * inverseRate * kOne) & 0xFFFFFF;
    const int32_t cosine = sine[((w + 0x400000) & 0xFFFFFF) >> 12];
    const int32_t sineValue = sine[w >> 12];
    const int32_t alpha = synthTruncate((sineValue / 2) / ((1 - e) * q + e * (q + 0.038)));
    Coefficients c;
    if (type == kHighPass) {
        c.b0 = (cosine + kOne) / 2;
        c.b1 = -(cosine + kOne);
        c.b2 = c.b0;
    } else if (type == kBandPass) {
        c.b0 = alpha;
        c.b1 = 0;
        c.b2 = -alpha;
    } else {
        c.b0 = (kOne - cosine) / 2;
        c.b1 = kOne - cosine;
        c.b2 = c.b0;
    }
    c.a1 = -2 * cosine;
    c.a2 = kOne - alpha;
    const int32_t k = synthRatio(kOne, static_cast<int64_t>(kOne) + alpha);
    coef.b0 = mulFixed24(c.b0, k);
    coef.b1 = mulFixed24(c.b1, k);
    coef.b2 = mulFixed24(c.b2, k);
    coef.a1 = mulFixed24(c.a1, k);
    coef.a2 = mulFixed24(c.a2, k);
}

void ZSynthDrum::render(int32_t* block) {
    if (isIdle || frames <= 0 || rate <= 0) {
        if (samples > 0) std::memset(block, 0, static_cast<size_t>(samples) * sizeof(int32_t));
        return;
    }
    // The pitch of oscillator 1, with the transposition and the fine offset.
    double f = param(kParamFollowKey) == 1 ? noteHz : freq1;
    const int64_t s = static_cast<int64_t>(octave) * 12 + semitone;
    if (s != 0) {
        const int64_t f20 = static_cast<int64_t>(clampF(f, 0, 1e9) * (1 << 20));
        const int32_t r = pitchRatioFromSemitones(synthSaturate(s * (1 << 20)));
        f = static_cast<double>((static_cast<__int128>(f20) * r) >> 20) / (1 << 20);
    }
    if (fine != 0) {
        const int64_t f12 = static_cast<int64_t>(clampF(f, 0, 1e9) * 4096);
        f = static_cast<double>((f12 * (static_cast<int64_t>(fine) * 244 / 100 + 4096)) >> 12) / 4096;
    }

    int64_t level1v = param(kParamLevel1), attack1 = param(kParamAttack1), decay1 = param(kParamDecay1),
            delay1 = param(kParamDelay1), envMod1 = param(kParamEnvMod1), oscMod1 = param(kParamOscMod1),
            rate1 = param(kParamRate1);
    int64_t level2v = param(kParamLevel2), attack2 = param(kParamAttack2), decay2 = param(kParamDecay2),
            delay2 = param(kParamDelay2), envMod2 = param(kParamEnvMod2), oscMod2 = param(kParamOscMod2),
            rate2 = param(kParamRate2);
    int64_t levelN = param(kParamNoiseLevel), attackN = param(kParamNoiseAttack), decayN = param(kParamNoiseDecay),
            delayN = param(kParamNoiseDelay), filterMod = param(kParamFilterEnvMod), q = param(kParamQ),
            rateN = param(kParamNoiseRate);
    double ratio2 = freq2;
    double cut = cutoff;
    if (modulationPending) {
        f = clampF(f + input(kParamFreq1) * 500.0 / kOne, 30, 16000);
        oscMod1 = clamp(oscMod1 + input(kParamOscMod1), 0, kOne);
        oscMod2 = clamp(oscMod2 + input(kParamOscMod2), 0, kOne);
        rate1 = clamp(rate1 + input(kParamRate1), 0, kOne);
        rate2 = clamp(rate2 + input(kParamRate2), 0, kOne);
        level1v = clamp(level1v + input(kParamLevel1), 0, kOne);
        level2v = clamp(level2v + input(kParamLevel2), 0, kOne);
        levelN = clamp(levelN + input(kParamNoiseLevel), 0, kOne);
        rateN = clamp(rateN + input(kParamNoiseRate), 0, kOne);
        envMod1 = clamp(envMod1 + input(kParamEnvMod1), -kOne, kOne);
        envMod2 = clamp(envMod2 + input(kParamEnvMod2), -kOne, kOne);
        delay1 += input(kParamDelay1);
        attack1 += input(kParamAttack1);
        decay1 += input(kParamDecay1);
        delay2 += input(kParamDelay2);
        attack2 += input(kParamAttack2);
        decay2 += input(kParamDecay2);
        attackN += input(kParamNoiseAttack);
        decayN += input(kParamNoiseDecay);
        delayN = clamp(delayN + input(kParamNoiseDelay), 0, INT64_MAX);
        ratio2 = clampF(ratio2 + input(kParamFreq2) * 5.0 / kOne, 1, 10);
        cut = clampF(cut + input(kParamCutoff) * 5000.0 / kOne, 10, 15000);
        filterMod = clamp(filterMod + input(kParamFilterEnvMod), -2 * kOne, 2 * kOne);
        q = clamp(q + static_cast<int64_t>(input(kParamQ)) * 20, 5033165, 40 * static_cast<int64_t>(kOne));
    }
    delay1 = clamp(delay1, 0, INT32_MAX);
    delay2 = clamp(delay2, 0, INT32_MAX);
    attack1 = clamp(attack1, kFiveMs, INT32_MAX);
    attack2 = clamp(attack2, kFiveMs, INT32_MAX);
    attackN = clamp(attackN, kFiveMs, INT32_MAX);
    decay1 = clamp(decay1, kTenMs, kTenSeconds);
    decay2 = clamp(decay2, kTenMs, kTenSeconds);
    decayN = clamp(decayN, kTenMs, INT32_MAX);
    delayN = clamp(delayN, 0, INT32_MAX);

    const int32_t dt = synthTruncate(inverseRate * kOne);
    Envelope env1, env2, envN;
    prepareEnvelope(env1, delay1, attack1, decay1, synthSaturate(level1v), synthSaturate(rate1));
    prepareEnvelope(env2, delay2, attack2, decay2, synthSaturate(level2v), synthSaturate(rate2));
    prepareEnvelope(envN, delayN, attackN, decayN, synthSaturate(levelN), synthSaturate(rateN));
    const int64_t depth1 = oscMod1 * 5;
    const int64_t depth2 = oscMod2 * 5;
    const int32_t step1 = synthTruncate(f * inverseRate * kOne);
    const int32_t step2 = synthTruncate(f * ratio2 * inverseRate * kOne);
    const int32_t type = param(kParamFilterType);
    const int32_t q32 = synthSaturate(q);
    const int32_t mod32 = synthSaturate(filterMod);
    if (!haveCoefficients || lastEnvelope != snapEnvelope || type != snapType || cut != snapCutoff || q32 != snapQ ||
        mod32 != snapEnvMod) {
        computeCoefficients(cut, q32, mod32, type);
        haveCoefficients = true;
        snapEnvelope = lastEnvelope;
        snapType = type;
        snapCutoff = cut;
        snapQ = q32;
        snapEnvMod = mod32;
    }
    const int32_t noiseGain = type == kBandPass ? synthMulWide(static_cast<int64_t>(q32) + kOne, gainFactor)
                                                : synthRatio(gainFactor, static_cast<int64_t>(q32) * 10 + kTenMs);

    for (int32_t i = 0; i < frames; ++i) {
        const int64_t t = now;
        const int32_t e1 = envelopeValue(env1, level1, active1, t);
        int64_t m = mulFixed24Wide(out2, depth1) + mulFixed24Wide(e1, envMod1) + kOne;
        phase1 = static_cast<uint32_t>(phase1 + static_cast<uint64_t>(mulFixed24Wide(step1, m))) & 0xFFFFFF;
        out1 = mulFixed24(sine[phase1 >> 12], e1);

        const int32_t e2 = envelopeValue(env2, level2, active2, t);
        m = mulFixed24Wide(out1, depth2) + mulFixed24Wide(e2, envMod2) + kOne;
        phase2 = static_cast<uint32_t>(phase2 + static_cast<uint64_t>(mulFixed24Wide(step2, m))) & 0xFFFFFF;
        out2 = mulFixed24(sine[phase2 >> 12], e2);

        int32_t noiseSample = 0;
        if (levelN > 0) {
            const int32_t eN = envelopeValue(envN, levelNoise, activeNoise, t);
            const int32_t x = static_cast<int32_t>(noise.next() & 0x1FFFFFF) - kOne;
            lastEnvelope = eN;
            const int32_t y = section2.run(coef, section1.run(coef, x));
            noiseSample = mulFixed24(mulFixed24(y, noiseGain), eN);
        }
        block[i] = synthMulWide(static_cast<int64_t>(out1) + out2 + noiseSample, gain);
        now += dt;
    }
    if (declickPending) {
        int32_t ramp = kOne;
        for (int32_t i = 0; i < frames; ++i) {
            block[i] = synthSaturate(static_cast<int64_t>(block[i]) + mulFixed24(lastOutput, ramp));
            ramp -= declickStep;
        }
        declickPending = 0;
    }
    lastOutput = block[frames - 1];
    if (param(kParamClick) == 1 && !clickDone) {
        block[0] = kOne;
        if (frames > 1) block[1] = -kOne;
        clickDone = 1;
    }
    if (!active1 && !active2 && !activeNoise && !declickPending) isIdle = 1;
    modulationPending = 0;
    for (int32_t& v : inputs) v = 0;
}

// ---- QssFxPTgDsynth ----

QssFxPTgDsynth::QssFxPTgDsynth() = default;

QssFxPTgDsynth::~QssFxPTgDsynth() {
    delete voice;
}

bool QssFxPTgDsynth::init(const QssFxPOpenRecord* record) {
    drumFormat = QssBlockFormat{0, 0, 0, 0, 0, 0};
    delete voice;
    voice = new (std::nothrow) ZSynthDrum();
    if (!voice) return false;
    return QssFxPTg::init(record);
}

int QssFxPTgDsynth::configure(const QssBlockFormat* f) {
    if (!f) return QV_ERROR;
    drumFormat = *f;
    voice->configure(f->sampleRate, f->frames, f->samples);
    return QssFxPTg::configure(f);
}

int QssFxPTgDsynth::process(int32_t* block, void*) {
    if (!block) return 0;
    renderMonoVoiceLocked(context, drumFormat, block, [this](int32_t* b) { voice->render(b); });
    return 0;
}

int QssFxPTgDsynth::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    switch (id) {
        case kParamNoteOn: {
            if (!value) return QV_ERROR;
            const auto* record = reinterpret_cast<const QSS_FXSYNTH_NOTEINFO*>(value);
            voice->noteOn(record->key, record->velocity);
            return QssFxPTg::setParameter(id, value);
        }
        case kParamReset:
            voice->reset();
            return QssFxPTg::setParameter(id, value);
        case ZSynthDrum::kParamSemitone:
        case ZSynthDrum::kParamOctave:
        case ZSynthDrum::kParamFine:
            voice->setParameter(id, v);
            return QssFxPTg::setParameter(id, value);
        default:
            if (voice->setParameter(id, v) || voice->setModulation(id, v)) return 0;
            return QssFxPTg::setParameter(id, value);
    }
}

intptr_t QssFxPTgDsynth::info(int code) {
    switch (code) {
        case kInfoEditorKey:
            return reinterpret_cast<intptr_t>("quorvane/wembric/p/tg/dsynth/gui2");
        case kInfoParamDescription:
            return reinterpret_cast<intptr_t>(&kDrumParamList);
        case 7:
            return 1;
        case kInfoDisplayName:
            return reinterpret_cast<intptr_t>("Tone: DSynth");
        case 23:
            return 0;
        default:
            return QssFxPTg::info(code);
    }
}

int QssFxPTgDsynth::setParameters(const char* text) {
    return applyParameterTextLocked(this, context, text, [this] { voice->setDefaults(); });
}
