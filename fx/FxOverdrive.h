#pragma once
// The overdrive: normalises the block to its peak, drives it into an exponential soft clip
// (1 - e^-|c|, with the opposite sign of the input) and scales the result back so that its
// loudest sample has the magnitude of the input's. The peak is taken over every sample of
// the block, both channels alike. A controller scales the drive for one block.

#include <cstdint>

#include "sound/QssFxP.h"

class QssFxPOverdrive : public QssFxP {
public:
    enum Param : int {
        kParamGain = 1024,            // 8.24, 0 .. 100.0
        kParamGainModulation = 1027,  // factor (its magnitude), one block
    };

    QssFxPOverdrive() = default;
    ~QssFxPOverdrive() override;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    // 0, or -998 when the work buffer cannot be had: process then leaves blocks unchanged.
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    // 2 editor key, 5 parameter description, 21 display name; else the base.
    intptr_t info(int code) override;

private:
    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    int32_t gain = 50 * kUnity;
    bool pending = false;
    int32_t multiplier = kUnity;
    int32_t* shaped = nullptr;  // one block of samples
    int32_t shapedCount = 0;
};
