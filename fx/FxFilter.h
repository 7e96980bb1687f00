#pragma once
// The resonant filter: one biquad (low-pass, band-pass, high-pass or notch) cascaded 0 to 3
// times, with a fixed cutoff, a triangle sweep once per block, or a cutoff that follows the
// note a synth voice starts (key tracking). Low-pass, high-pass and band-pass numerators are
// scaled by 1/Q so that the resonance peak stays near unity. Controllers push per-block
// offsets onto the levels and multipliers onto the cutoff and Q.

#include <cstdint>

#include "dsp/BiquadSection.h"
#include "fx/FxLevelInputs.h"
#include "fx/FxScratch.h"
#include "sound/QssFxP.h"

class QssFxPFilter : public QssFxP {
public:
    enum Param : int {
        kParamType = 1024,          // 1 low-pass, 2 band-pass, 3 high-pass, anything else notch
        kParamCutoff = 1025,        // Hz
        kParamQ = 1026,             // thousandths, at least 1000
        kParamSweepMinimum = 1027,  // Hz
        kParamSweepRange = 1028,    // Hz
        kParamSweepRate = 1029,     // thousandths of a hertz
        kParamSweepPhase = 1030,    // quarter cycles
        kParamSweepOn = 1031,
        kParamKeyTracking = 1032,
        kParamRestartOnNote = 1033,
        kParamWetOffset = 1040,  // controller input, 8.24
        kParamDryOffset = 1041,  // controller input, 8.24
        kParamKeySemitones = 1042,
        kParamKeyOctaves = 1043,
        kParamKeyCents = 1044,
        kParamCutoffModulation = 1050,  // controller input, 8.24 in -1 .. 1
        kParamQModulation = 1051,       // controller input, 8.24
        kParamSections = 1052,          // 0 .. 3
        kParamNoteOn = 512,             // value: a QSS_FXSYNTH_NOTEINFO
        kParamReset = 514,
    };

    QssFxPFilter() = default;
    ~QssFxPFilter() override;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    // 0, or -998 when a scratch buffer cannot be had (then for good: every later configure and
    // process answers -998 and leaves the block as it is).
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    // 2 editor key, 5 parameter description, 21 display name; else the base.
    intptr_t info(int code) override;

    // What the last coefficient computation produced (a[0] is 1.0), for tests and editors.
    struct Coefficients {
        int32_t a[3];
        int32_t b[3];
    };
    const Coefficients& coefficients() const { return coeff; }
    // The cutoff of the last filtered block, in Hz, after limits and modulation.
    int32_t lastCutoff() const { return cutoffUsed; }
    int32_t trackedCutoff() const { return tracked; }

private:
    struct Section {
        BiquadHistory left, right;
    };

    void computeCoefficients(int32_t q, int32_t cutoff);
    void computeSweepStep();
    // Runs the sections over one channel from in into out (the result always ends in out).
    void runSections(int32_t* in, int32_t* out, int channel, int frames);
    void onNote(const void* record);

    int32_t status = 0;
    QssFxPOpenRecord open{};
    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    int32_t maxCutoff = 0x7FFFFFFF;
    int32_t frequencyScale = 0;

    int32_t type = 1;
    int32_t cutoff = 1500;
    int32_t q = 3100;
    int32_t sweepMinimum = 200;
    int32_t sweepRange = 4000;
    int32_t sweepRate = 200;
    int32_t sweepOn = 1;
    int32_t keyTracking = 0;
    int32_t restartOnNote = 0;
    int32_t keySemitones = 0;
    int32_t keyOctaves = 0;
    int32_t keyCents = 0;
    int32_t sections = 1;

    int32_t sweepPhase = 0;  // 20-bit fraction of a cycle
    int32_t sweepStep = 0;
    int32_t sweepOffset = 0;
    int32_t tracked = 1500;
    int32_t cutoffUsed = 0;

    Coefficients coeff{{kUnity, 0, 0}, {0, 0, 0}};
    bool recompute = true;
    Section history[4]{};
    FxScratchBuffers scratch;  // left in, right in, left out, right out

    FxLevelInputs levels;  // the unit's own levels and their one-block controller offsets
    bool qPending = false;
    bool cutoffPending = false;
    int32_t cutoffMultiplier = kUnity;
    int32_t qMultiplier = kUnity;
};
