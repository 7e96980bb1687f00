#pragma once
// The particle tone generator: a continuous granular texture of up to 20 short sine grains, each
// at a random harmonic of the base pitch with its own attack, sustain, decay and pause, spread
// evenly over the grain cycle so that they overlap into one shimmering tone. A note sets the base
// pitch and the loudness; the texture then sounds on without end (a note-off does not stop it),
// until the particle reset (517), another note or a new format. Grain amplitudes are worked out
// once per block and ramped across it.

#include <cstdint>

#include "base/QvRandom.h"
#include "fx/FxToneGenerator.h"

class ZSynthParticle {
public:
    enum Param : int {
        kParamFrequency = 1280,
        kParamHarmonics = 1281,
        kParamVelocity = 1282,
        kParamAmplitude = 1283,
        kParamAttack = 1284,
        kParamSustain = 1285,
        kParamDecay = 1286,
        kParamPause = 1287,
        kParamOctave = 1288,
        kParamSemitone = 1289,
        kParamFine = 1290,
        kParamElements = 1291,
        kFirstModulation = 1293,
        kLastModulation = 1301,
    };
    static constexpr int kMaxGrains = 20;

    // One grain; times are 8.24 seconds from the grain's respawn.
    struct Grain {
        int32_t step = 0;   // 24-bit phase step
        uint32_t phase = 0;
        int32_t glide = 0;  // relative change of the step per frame, 8.24
        int64_t attack = 0, sustain = 0, decay = 0, pause = 0;
        int32_t inverseAttack = 0, inverseDecay = 0;
        int64_t start = 0, attackEnd = 0, sustainEnd = 0, decayEnd = 0, cycle = 0;
        int32_t amplitude = 0;
        int64_t time = 0;
    };

    ZSynthParticle();

    void setDefaults();
    // A parameter (1280 .. 1291); false for another id.
    bool setParameter(int id, int32_t value);
    // A modulation input (1293 .. 1301) for the next block; false for another id.
    bool setModulation(int id, int32_t value);
    void configure(int32_t sampleRate, int32_t frames);
    void noteOn(int32_t key, int32_t velocity);
    // Silence and every grain back to the start of its cycle.
    void particleReset();
    // Adds one block of frames mono samples.
    void render(int32_t* block);

    const Grain& grain(int i) const { return grains[i]; }
    int32_t baseStep() const { return base; }
    int32_t pitchRatio() const { return ratio; }
    int32_t noteGain() const { return gain; }
    int64_t time() const { return globalTime; }
    int32_t grainCount() const { return lastCount; }  // the count of the last rendered block
    int32_t grainStep() const { return lastStep; }    // the step new grains took in the last block

private:
    void setBaseStep(double hz);
    void computePitchRatio();

    int32_t frequency = 400;
    int32_t harmonics = 0;
    int32_t velocity = 0;
    int32_t amplitude = 0;
    int32_t attack = 0, sustain = 0, decay = 0, pause = 0;
    int32_t elements = 10;
    int32_t octave = 0, semitone = 0, fine = 0;
    int32_t inputs[kLastModulation - kFirstModulation + 1] = {};
    uint8_t modulationPending = 0;

    int32_t base = 0;
    int32_t ratio = QssFxP::kUnity;
    int32_t gain = 0;
    int64_t globalTime = 0;
    Grain grains[kMaxGrains];
    int32_t rate = 0;
    int32_t dt = 0;
    int32_t frames = 0;
    int32_t lastCount = 0;
    int32_t lastStep = 0;
    const int32_t* sine = nullptr;
    QvRandom random{0};
};

class QssFxPTgParticle : public QssFxPTg {
public:
    enum Param : int { kParamParticleReset = 517 };

    QssFxPTgParticle();
    ~QssFxPTgParticle() override;

    using QssFxPTg::init;
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    intptr_t info(int code) override;
    // The whole parameter set is replaced between two blocks, under the sound-system lock.
    int setParameters(const char* text) override;

    ZSynthParticle* engine() const { return particles; }

private:
    ZSynthParticle* particles = nullptr;
    QssBlockFormat particleFormat{0, 0, 0, 0, 0, 0};
};
