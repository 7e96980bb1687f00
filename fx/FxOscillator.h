#pragma once
// The oscillator tone generator: builds one 128-sample cycle of a simple waveform (sine, saws,
// triangle, pulse, trapezoid) scaled to its minimum and maximum, and plays it through the
// wavetable tone generator as a looped wave recorded at 33487 Hz with unity note 60, so that the
// cycle at unity pitch is middle C and everything the wavetable generator does for a note
// applies. Noise is generated directly. Ring mode multiplies the incoming block by the
// oscillator's output; controller mode produces one value per block (the LFO is this unit in
// controller mode).
//
// The cycle is rebuilt at the first block after a change of waveform, ratio, level or shape
// modulation, never inside a block. The ring buffer is made by configure: process allocates
// nothing.

#include <cstdint>

#include "base/QvRandom.h"
#include "dsp/NoteRecords.h"
#include "fx/FxToneGenerator.h"

struct DlsSampleSettings;
struct DlsWaveFormat;

class QssFxPTgOsc : public QssFxPTg {
public:
    enum Waveform : int32_t {
        kSine = 0,
        kRisingSaw = 1,
        kFallingSaw = 2,
        kTriangle = 3,
        kPulse = 4,
        kTrapezoid = 5,
        kNoise = 6,
    };
    enum Param : int {
        kParamWaveform = 1280,
        kParamAmplitude = 1281,
        kParamPhase = 1282,
        kParamUpDownRatio = 1283,
        kParamSquareRatio = 1284,
        kParamSlantRatio = 1285,
        kParamMinimum = 1288,
        kParamMaximum = 1289,
        kParamSquareMod = 1290,
        kParamAmplitudeMod = 1292,
        kParamUpDownMod = 1293,
        kParamSlantMod = 1294,
        kParamMinimumMod = 1295,
        kParamMaximumMod = 1296,
        kParamRingMode = 1297,
        kParamSyncRate = 1346,
        kParamRandomLevels = 1347,
    };
    static constexpr int kCycleFrames = 128;
    static constexpr int32_t kCycleRate = 33487;

    // The parts of a pulse or trapezoid cycle, 8.24 fractions of a cycle.
    struct Shape {
        int32_t up = 0;      // the rising half ends here; the rest of the cycle is at -1.0
        int32_t square = 0;  // time at +1.0
        int32_t slant = 0;   // the rise
        int32_t fall = 0;
        int32_t squarePlusSlant = 0;
        int32_t twiceSquarePlusSlant = 0;
    };

    QssFxPTgOsc();
    ~QssFxPTgOsc() override;

    using QssFxPTg::init;
    bool init(const QssFxPOpenRecord* record) override;
    // Configures the wavetable generator, makes the ring buffer and hands it the cycle as its wave.
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    intptr_t info(int code) override;

    // Value of a waveform (1 to 5) at an 8.24 phase in [0, 1.0), in -1.0 .. +1.0; 0 for others.
    static int32_t waveformValue(int32_t waveform, int32_t phase, const Shape& shape);
    // The built-in cycle of the default sine: round(sin(2 pi i / 128) * 32767).
    static const int16_t* sineCycle();

    const int16_t* cycleData() const { return cycle; }
    const Shape& shape() const { return parts; }

protected:
    void computeShape();
    void reshape();  // the shape, and the cycle at the next block
    void buildCycle();
    int processNoise(int32_t* block);

    int16_t cycle[kCycleFrames] = {};
    DlsWaveFormat* waveFormat = nullptr;
    DlsSampleSettings* waveSample = nullptr;
    DlsNoteData oscNote;
    DlsNoteArticulationInfo oscArticulation;
    int32_t waveform = kSine;
    int32_t minimum = -kUnity;
    int32_t maximum = kUnity;
    int32_t amplitude = kUnity;
    int32_t upDownRatio = 50 * kUnity;
    int32_t squareRatio = 50 * kUnity;
    int32_t slantRatio = 50 * kUnity;
    int32_t upDownMod = 0;
    int32_t squareMod = 0;
    int32_t slantMod = 0;
    int32_t minimumMod = 0;
    int32_t maximumMod = 0;
    int32_t amplitudeMod = 0;
    int32_t modulated = 0;
    Shape parts;
    int32_t phase = 0;  // 4096ths of a cycle
    int32_t ringMode = 0;
    int32_t oscControllerMode = 0;
    int32_t syncRate = 0;
    int32_t randomLevels = 0;
    QvRandom random;
    int32_t* ringBuffer = nullptr;
    int32_t ringSamples = 0;
    int32_t rebuild = 1;
    QssBlockFormat oscFormat{0, 0, 0, 0, 0, 0};
    void* soundContext = nullptr;
};
