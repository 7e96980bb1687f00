#include "fx/FxParticle.h"

#include <climits>
#include <cmath>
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
constexpr int32_t kTenMs = 167772;
constexpr int32_t kShortest = 16777;  // 0.001 s

using P = ZSynthParticle;

const QssFxParamInfo kParticleParams[] = {
    {P::kParamFrequency, 1293, "Frequency", 1, 0, kOne, kOne}, {P::kParamHarmonics, 1294, "Harmonics", 1, 0, kOne, kOne},
    {P::kParamVelocity, 1295, "Velocity", 1, 0, kOne, kOne},   {P::kParamAmplitude, 1296, "Amplitude", 1, 0, kOne, kOne},
    {P::kParamAttack, 1297, "Attack", 1, 0, kOne, kOne},       {P::kParamSustain, 1298, "Sustain", 1, 0, kOne, kOne},
    {P::kParamDecay, 1299, "Decay", 1, 0, kOne, kOne},         {P::kParamPause, 1300, "Pause", 1, 0, kOne, kOne},
    {P::kParamElements, 1301, "Elements", 1, 0, kOne, kOne},
};
const QssFxParamInfoList kParticleParamList = {9, static_cast<int32_t>(sizeof(QssFxParamInfo)), kParticleParams};

// 1.0 / x for a time that is at least a millisecond.
inline int32_t inverse(int64_t x) {
    return x > 0 ? synthSaturate((int64_t{1} << 48) / x) : INT32_MAX;
}

}  // namespace

ZSynthParticle::ZSynthParticle() : sine(getSineTable()) {
    setDefaults();
    particleReset();
}

void ZSynthParticle::setDefaults() {
    frequency = 400;
    harmonics = kOne / 2;
    velocity = 0;
    amplitude = kOne;
    attack = 838860;
    sustain = 838860;
    decay = 3355443;
    pause = 0;
    elements = 10;
    octave = semitone = fine = 0;
    // The base step stays: it is the pitch of the last note (or of the last frequency set).
    computePitchRatio();
}

void ZSynthParticle::setBaseStep(double hz) {
    base = rate > 0 ? synthTruncate(hz / rate * kOne) : 0;
}

void ZSynthParticle::computePitchRatio() {
    const double semitones = semitone + 12.0 * octave + (fine / 2.0) / kOne;
    ratio = synthTruncate(std::pow(2.0, semitones / 12.0) * kOne);
}

bool ZSynthParticle::setParameter(int id, int32_t v) {
    switch (id) {
        case kParamFrequency:
            frequency = v;
            setBaseStep(v);
            return true;
        case kParamHarmonics:
            harmonics = v;
            return true;
        case kParamVelocity:
            velocity = v;
            return true;
        case kParamAmplitude:
            amplitude = v;
            return true;
        case kParamAttack:
            attack = v < kTenMs ? kTenMs : v;
            return true;
        case kParamSustain:
            sustain = v;
            return true;
        case kParamDecay:
            decay = v < kTenMs ? kTenMs : v;
            return true;
        case kParamPause:
            pause = v;
            return true;
        case kParamElements:
            elements = v;
            return true;
        case kParamOctave:
        case kParamSemitone:
        case kParamFine:
            (id == kParamOctave ? octave : id == kParamSemitone ? semitone : fine) = v;
            computePitchRatio();
            return true;
        default:
            return false;
    }
}

bool ZSynthParticle::setModulation(int id, int32_t v) {
    if (id < kFirstModulation || id > kLastModulation) return false;
    inputs[id - kFirstModulation] = v;
    modulationPending = 1;
    return true;
}

void ZSynthParticle::configure(int32_t sampleRate, int32_t framesPerBlock) {
    rate = sampleRate > 0 ? sampleRate : 0;
    dt = rate > 0 ? synthTruncate(static_cast<double>(kOne) / rate) : 0;
    frames = framesPerBlock > 0 ? framesPerBlock : 0;
    particleReset();
}

void ZSynthParticle::noteOn(int32_t key, int32_t noteVelocity) {
    setBaseStep(equalTemperedFrequency(key));
    gain = static_cast<int32_t>(static_cast<uint32_t>(noteVelocity) << 17);
}

void ZSynthParticle::particleReset() {
    gain = 0;
    velocity = 0;
    globalTime = 0;
    for (Grain& g : grains) {
        g = Grain{};
        g.step = base;
        g.glide = velocity;
        g.attack = attack;
        g.sustain = sustain;
        g.decay = decay;
        g.pause = pause;
        g.inverseAttack = inverse(attack);
        g.inverseDecay = inverse(decay);
        g.cycle = g.attack + g.sustain + g.decay + g.pause;
        g.attackEnd = g.attack;
        g.sustainEnd = g.attackEnd + g.sustain;
        g.decayEnd = g.sustainEnd + g.decay;
    }
    modulationPending = 0;
    for (int32_t& v : inputs) v = 0;
}

void ZSynthParticle::render(int32_t* block) {
    const int32_t m = frames;
    if (m <= 0) return;
    int64_t n = elements;
    int64_t a = attack, s = sustain, d = decay, p = pause;
    int64_t h = static_cast<int64_t>(harmonics) * 10;
    int64_t factor = kOne;
    int64_t v = velocity;
    int64_t amp = amplitude;
    if (modulationPending) {
        const int32_t* in = inputs;
        factor += in[0] / 2;
        h += static_cast<int64_t>(in[1]) * 10;
        v += in[2];
        amp += in[3];
        a += in[4];
        s += in[5];
        d += in[6];
        p += in[7];
        // The count input is an 8.24 value like the others: 1.0 adds ten grains.
        n += mulFixed24Wide(in[8], 10);
    }
    if (h < kOne) h = kOne;
    if (a < kShortest) a = kShortest;
    if (d < kShortest) d = kShortest;
    if (p < kShortest) p = kShortest;
    if (s < 0) s = 0;
    const int64_t cycle = a + s + d + p;
    n = n < 1 ? 1 : (n > kMaxGrains ? kMaxGrains : n);
    if (amp < 0) amp = 0;
    const int32_t share = kOne / static_cast<int32_t>(n);
    const int32_t level = synthMulWide(mulFixed24(share, gain), amp);
    const int32_t step = synthMulWide(mulFixed24Wide(base, ratio), factor);
    const int32_t glide = synthMulWide(v, dt);
    const int64_t advance = static_cast<int64_t>(dt) * m;
    lastCount = static_cast<int32_t>(n);
    lastStep = step;

    for (int i = 0; i < n; ++i) {
        Grain& g = grains[i];
        const int32_t previous = g.amplitude;
        g.amplitude = 0;
        g.time += advance;
        if (g.time > g.cycle + g.start) {
            // Respawn on a harmonic from 2 up to 1 + h, its start placed on the grid of the cycle.
            g.time = 0;
            const int64_t r = random.next() & 0xFFFFFF;
            const int64_t k = ((mulFixed24Wide(r, h) >> 24) << 24) + 2 * static_cast<int64_t>(kOne);
            g.step = synthMulWide(step, k);
            g.glide = glide;
            g.attack = a;
            g.sustain = s;
            g.decay = d;
            g.pause = p;
            g.inverseAttack = inverse(a);
            g.inverseDecay = inverse(d);
            g.cycle = cycle;
            g.start = (i * mulFixed24Wide(cycle, share) - globalTime) % cycle;
            g.attackEnd = g.start + a;
            g.sustainEnd = g.attackEnd + s;
            g.decayEnd = g.sustainEnd + d;
            continue;
        }
        const int64_t t = g.time;
        int32_t now = 0;
        if (t <= g.decayEnd) {
            if (t > g.sustainEnd)
                now = synthMulWide(synthMulWide(level, g.decayEnd - t), g.inverseDecay);
            else if (t > g.attackEnd)
                now = level;
            else if (t > g.start)
                now = synthMulWide(synthMulWide(level, t - g.start), g.inverseAttack);
        }
        g.amplitude = now;
        const int32_t increment = synthSaturate((static_cast<int64_t>(now) - previous) / m);
        // The ramp stays between the two amplitudes, so it never leaves the int32 range.
        // Worked on in locals: the block's stores could otherwise alias the grain's fields.
        int32_t gainNow = previous;
        int32_t stepNow = g.step;
        uint32_t phaseNow = g.phase;
        const int32_t grainGlide = g.glide;
        for (int32_t j = 0; j < m; ++j) {
            if (grainGlide != 0) stepNow = synthSaturate(static_cast<int64_t>(stepNow) + mulFixed24(stepNow, grainGlide));
            gainNow += increment;
            block[j] = synthSaturate(static_cast<int64_t>(block[j]) + mulFixed24(gainNow, sine[(phaseNow >> 12) & 0xFFF]));
            phaseNow = (phaseNow + static_cast<uint32_t>(stepNow)) & 0xFFFFFF;
        }
        g.step = stepNow;
        g.phase = phaseNow;
    }
    globalTime = (globalTime + advance) % cycle;
    modulationPending = 0;
    for (int32_t& in : inputs) in = 0;
}

// ---- QssFxPTgParticle ----

QssFxPTgParticle::QssFxPTgParticle() = default;

QssFxPTgParticle::~QssFxPTgParticle() {
    delete particles;
}

bool QssFxPTgParticle::init(const QssFxPOpenRecord* record) {
    particleFormat = QssBlockFormat{0, 0, 0, 0, 0, 0};
    delete particles;
    particles = new (std::nothrow) ZSynthParticle();
    if (!particles) return false;
    return QssFxPTg::init(record);
}

int QssFxPTgParticle::configure(const QssBlockFormat* f) {
    if (!f) return QV_ERROR;
    particleFormat = *f;
    particles->configure(f->sampleRate, f->frames);
    return QssFxPTg::configure(f);
}

int QssFxPTgParticle::process(int32_t* block, void*) {
    if (!block) return 0;
    const int32_t frames = particleFormat.frames;
    if (particleFormat.samples > 0)
        std::memset(block, 0, static_cast<size_t>(particleFormat.samples) * sizeof(int32_t));
    if (frames <= 0 || particleFormat.samples < frames) return 0;
    renderMonoVoiceLocked(context, particleFormat, block, [this](int32_t* b) { particles->render(b); });
    return 0;
}

int QssFxPTgParticle::setParameter(int id, intptr_t value) {
    const int32_t v = fxParamValue(value);
    switch (id) {
        case kParamNoteOn: {
            if (!value) return QV_ERROR;
            const auto* record = reinterpret_cast<const QSS_FXSYNTH_NOTEINFO*>(value);
            particles->noteOn(record->key, record->velocity);
            return QssFxPTg::setParameter(id, value);
        }
        case kParamParticleReset:
            particles->particleReset();
            return 0;
        default:
            if (particles->setParameter(id, v) || particles->setModulation(id, v)) return 0;
            return QssFxPTg::setParameter(id, value);
    }
}

intptr_t QssFxPTgParticle::info(int code) {
    switch (code) {
        case kInfoEditorKey:
            return reinterpret_cast<intptr_t>("quorvane/wembric/p/tg/particle/gui2");
        case kInfoParamDescription:
            return reinterpret_cast<intptr_t>(&kParticleParamList);
        case 7:
            return 1;
        case kInfoDisplayName:
            return reinterpret_cast<intptr_t>("Tone: Particle");
        case 23:
            return 0;
        default:
            return QssFxPTg::info(code);
    }
}

int QssFxPTgParticle::setParameters(const char* text) {
    return applyParameterTextLocked(this, context, text, [this] { particles->setDefaults(); });
}
