#pragma once
// The distortion: a memoryless piecewise-linear curve. Below the knee (input T, output Y) the
// slope is Y / T; from the knee to full scale it blends towards the slope that reaches the
// limit L at full scale; beyond full scale the output is +-L, and anything past the limit drops
// to 90 % of it. Controllers scale T, Y and L for one block.

#include <cstdint>

#include "sound/QssFxP.h"

class QssFxPDistortion : public QssFxP {
public:
    enum Param : int {
        kParamKneeInput = 1024,             // T, 8.24, 0.125 .. 0.875
        kParamKneeOutput = 1025,            // Y, 8.24, 0.125 .. 0.875
        kParamLimit = 1026,                 // L, 8.24
        kParamKneeInputModulation = 1027,   // factor, 0.125 .. 0.875, one block
        kParamKneeOutputModulation = 1028,  // factor, 0.125 .. 0.875, one block
        kParamLimitModulation = 1029,       // factor, one block
    };

    QssFxPDistortion() = default;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    // 2 editor key, 5 parameter description, 21 display name; else the base.
    intptr_t info(int code) override;

    // One sample through the curve with the given knee, limit and slopes.
    static int32_t shape(int32_t x, int32_t t, int32_t y, int32_t l, int32_t s1, int32_t s2);
    int32_t slopeBelowKnee() const { return s1; }
    int32_t slopeAboveKnee() const { return s2; }

private:
    void computeSlopes();

    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    int32_t t = 0;
    int32_t y = 0;
    int32_t l = 0;
    int32_t s1 = 0;
    int32_t s2 = 0;
    bool pending = false;
    int32_t mT = kUnity;
    int32_t mY = kUnity;
    int32_t mL = kUnity;
};
