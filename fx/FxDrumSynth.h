#pragma once
// The drum-synth tone generator: percussion synthesised rather than played from a wave. Two sine
// oscillators frequency-modulate each other, each shaped by its own delay-attack-decay envelope,
// and white noise runs through two cascaded biquad sections whose cutoff follows the noise's own
// envelope; the sum is scaled by the note's velocity. There is one voice and no sustain: a note
// restarts it (the sound it cuts off fades out over one block), a note-off changes nothing, and
// the voice goes idle by itself once its three parts have ended.
//
// Times arrive as 8.24 seconds, levels as 8.24 fractions; oscillator 1's fixed frequency is an
// integer in thousandths of a hertz and the filter cutoff an integer in hertz. Per frame the
// voice is 32-bit fixed point with 64-bit products; the frequencies, phase steps and filter
// coefficients are worked out once per block, the coefficients only when what they depend on
// changed. Envelope times are carried in 64 bits, so long attacks and decays (and a voice that
// never ends because its noise is off) do not overflow.

#include <cstdint>

#include "base/QvRandom.h"
#include "fx/FxToneGenerator.h"

class ZSynthDrum {
public:
    enum Param : int {
        kParamClick = 1280,
        kParamNoiseLevel = 1281,
        kParamNoiseAttack = 1282,
        kParamNoiseDecay = 1283,
        kParamNoiseDelay = 1284,
        kParamFilterEnvMod = 1285,
        kParamCutoff = 1286,
        kParamQ = 1287,
        kParamNoiseRate = 1288,
        kParamFilterType = 1289,
        kParamFollowKey = 1290,
        kParamLevel1 = 1291,
        kParamAttack1 = 1292,
        kParamDecay1 = 1293,
        kParamDelay1 = 1294,
        kParamEnvMod1 = 1295,
        kParamFreq1 = 1296,
        kParamOscMod1 = 1297,
        kParamRate1 = 1298,
        kParamLevel2 = 1299,
        kParamAttack2 = 1300,
        kParamDecay2 = 1301,
        kParamDelay2 = 1302,
        kParamEnvMod2 = 1303,
        kParamFreq2 = 1304,
        kParamOscMod2 = 1305,
        kParamRate2 = 1306,
        kFirstModulation = 1307,
        kLastModulation = 1330,
        kParamSemitone = 1343,
        kParamOctave = 1344,
        kParamFine = 1345,
    };
    enum FilterType : int32_t { kLowPass = 0, kHighPass = 1, kBandPass = 2 };

    struct Coefficients {
        int32_t b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };

    ZSynthDrum();

    // Every parameter of the table back to its default, but Freq1 and the three pitch offsets.
    void setDefaults();
    // A parameter (1280 .. 1306 or an offset 1343 .. 1345); false for an id that is not one.
    bool setParameter(int id, int32_t value);
    // A modulation input (1307 .. 1330) for the next rendered block; false for another id.
    bool setModulation(int id, int32_t value);
    void configure(int32_t sampleRate, int32_t frames, int32_t samples);
    void noteOn(int32_t key, int32_t velocity);
    void reset();
    // One block: frames mono samples (or, while idle, the whole block cleared).
    void render(int32_t* block);

    // The value a parameter (1280 .. 1306) was last set to.
    int32_t parameter(int id) const { return id >= kParamClick && id <= kParamRate2 ? param(id) : 0; }
    bool idle() const { return isIdle != 0; }
    int64_t time() const { return now; }
    int32_t velocityGain() const { return gain; }
    int32_t filterGainFactor() const { return gainFactor; }
    double filterCutoff() const { return lastCutoff; }
    const Coefficients& coefficients() const { return coef; }
    int32_t lastOutputSample() const { return lastOutput; }

private:
    struct Envelope {
        int64_t delay = 0;
        int64_t attackEnd = 0;
        int64_t end = 0;
        int32_t slope = 0;
        int32_t reciprocal = 0;
        int32_t factor = 0;
    };
    struct Section {
        int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        int32_t run(const Coefficients& c, int32_t x);
    };

    int32_t param(int id) const { return values[id - kParamClick]; }
    int32_t input(int id) const;
    static int32_t envelopeValue(const Envelope& e, int32_t& level, uint8_t& active, int64_t t);
    void prepareEnvelope(Envelope& e, int64_t delay, int64_t attack, int64_t decay, int32_t level, int32_t rate) const;
    void computeCoefficients(double cutoff, int32_t q, int32_t envMod, int32_t type);

    int32_t values[kParamRate2 - kParamClick + 1] = {};
    double freq1 = 0;     // hertz
    double freq2 = 2.0;   // ratio to oscillator 1
    double cutoff = 6000; // hertz
    int32_t semitone = 0;
    int32_t octave = 0;
    int32_t fine = 0;  // cents
    int32_t inputs[kLastModulation - kFirstModulation + 1] = {};
    uint8_t modulationPending = 0;

    double noteHz = 0;
    int32_t gain = 0;
    int64_t now = 0;
    uint8_t active1 = 0, active2 = 0, activeNoise = 0;
    int32_t level1 = 0, level2 = 0, levelNoise = 0;
    uint32_t phase1 = 0, phase2 = 0;
    int32_t out1 = 0, out2 = 0;
    int32_t lastEnvelope = 0;
    Section section1, section2;
    Coefficients coef;
    int32_t gainFactor = QssFxP::kUnity;
    double lastCutoff = 0;
    // What the coefficients were last worked out from.
    bool haveCoefficients = false;
    int32_t snapEnvelope = 0, snapType = 0, snapQ = 0, snapEnvMod = 0;
    double snapCutoff = 0;
    uint8_t declickPending = 0;
    int32_t lastOutput = 0;
    uint8_t clickDone = 0;
    uint8_t isIdle = 1;
    int32_t rate = 0;
    double rateF = 0;
    double highestCutoff = 0;
    double inverseRate = 0;
    int32_t frames = 0;
    int32_t samples = 0;
    int32_t declickStep = 0;
    QvRandom noise{0};
    const int32_t* sine = nullptr;
};

class QssFxPTgDsynth : public QssFxPTg {
public:
    QssFxPTgDsynth();
    ~QssFxPTgDsynth() override;

    using QssFxPTg::init;
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    intptr_t info(int code) override;
    // The whole parameter set is replaced between two blocks, under the sound-system lock.
    int setParameters(const char* text) override;

    ZSynthDrum* drum() const { return voice; }

private:
    ZSynthDrum* voice = nullptr;
    QssBlockFormat drumFormat{0, 0, 0, 0, 0, 0};
};
