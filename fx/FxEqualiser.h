#pragma once
// The graphic equaliser: up to ten peaking sections an octave apart (or five, two octaves
// apart) above a base frequency, each boosting or cutting by its gain in decibels, after an
// optional pre-amplification. Only bands whose centre lies below 0.49 of the sample rate
// exist, so the band count follows the rate (ten at 44100 Hz). A cut is the exact inverse
// section of the boost by the same amount. The unit's dry and wet levels have no effect.
// Parameter changes take the sound-system lock of the unit's context.

#include <cstdint>

#include "dsp/BiquadSection.h"
#include "fx/FxScratch.h"
#include "sound/QssFxP.h"

class QssFxPEqualiser : public QssFxP {
public:
    static constexpr int kBands = 10;
    enum Param : int {
        kParamOn = 1024,
        kParamUnused = 1025,
        kParamBaseFrequency = 1026,  // kHz, 8.24
        kParamPreamp = 1027,         // dB, 8.24
        kParamSpacing = 1028,        // 1: octaves, 2: every other band
        kParamFirstBandGain = 1050,  // dB, 8.24; bands 0 .. 9 at 1050 .. 1059
    };
    static constexpr int kInfoActiveBands = 1029;

    QssFxPEqualiser() = default;
    ~QssFxPEqualiser() override;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    // 0, or -998 when a scratch buffer cannot be had; until a configure succeeds, process
    // passes the block through unchanged.
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    // 2 editor key, 21 display name, 1029 the number of active bands; else the base.
    intptr_t info(int code) override;

    struct Band {
        int32_t a[3];
        int32_t b[3];
        int32_t gain;  // linear gain of |dB|, 8.24
        int32_t db;    // 8.24
        BiquadHistory left, right;
    };
    int bandCount() const { return count; }
    const Band& band(int i) const { return bands[i]; }

private:
    void computeLayout();
    void computeBand(Band& b, int index) const;
    void runChain(int32_t* first, int32_t* second, bool right, int32_t** result);

    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    int32_t on = 1;
    bool recompute = true;
    int32_t rateScale = 0;
    int32_t baseField = 2048000;  // Hz * 65536
    int32_t bandRatio = 0x16A09E6;
    int32_t bandRatioInverse = 0;
    int32_t step = 1;
    int32_t count = 0;
    int32_t omega0 = 0;
    int32_t preampDb = 0;
    int32_t preampGain = kUnity;
    Band bands[kBands]{};
    FxScratchBuffers scratch;  // left A, right B, left C, right D
};
