#pragma once
// The amplifier scales and pans an audio block; controllers modulate its gain (1025, a factor)
// and its pan (1028, an offset) for the block they arrive in. Gain changes are ramped over one
// block, pan moves between off-centre positions are ramped, a return to the centre is immediate,
// and a mono block ignores the pan. The control amplifier is the same unit scaling one control
// value, so that it can sit between a controller and its targets in a network.

#include <cstdint>

#include "sound/QssFxP.h"

// One row of a unit's parameter description (info code 5); 32 bytes. The three values stand in the order of
// the unit's own table, which is not one order for all rows: the level rows (ids 0 and 1) of every unit and
// all rows of the delay give default, minimum, maximum; every other row gives minimum, maximum, default.
struct QssFxParamInfo {
    int32_t id;            // the parameter
    int32_t modulationId;  // its controller input, 0 for none
    const char* name;      // display name
    int32_t kind;          // 0 plain integer, 1 8.24
    int32_t first;
    int32_t second;
    int32_t third;
};
static_assert(sizeof(QssFxParamInfo) == 32);

struct QssFxParamInfoList {
    int32_t count;
    int32_t entrySize;  // sizeof(QssFxParamInfo)
    const QssFxParamInfo* entries;
};

class QssFxPAmplifier : public QssFxP {
public:
    enum Param : int {
        kParamControllerMode = 6,
        kParamGain = 1024,
        kParamGainModulation = 1025,
        kParamInvert = 1026,
        kParamPan = 1027,
        kParamPanModulation = 1028,
        kParamSwap = 1029,
    };

    QssFxPAmplifier() = default;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    // Keeps the format (channels and samples per block); no buffer. 0.
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    // 2 editor key, 5 parameter description, 6 controller mode, 21 display name; else the base.
    intptr_t info(int code) override;

    // The pan index (0..127, 64 centre) of a pan value, after swap.
    static int panIndex(int32_t pan, bool swap);

    int32_t previousGain() const { return lastGain; }
    int previousPan() const { return lastPan; }
    bool controllerMode() const { return controller != 0; }

protected:
    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    int32_t gain = kUnity;
    int32_t gainModulation = kUnity;
    int32_t invert = 0;
    int32_t pan = 0;
    int32_t panModulation = 0;
    int32_t swap = 0;
    int32_t modulated = 0;
    int32_t controller = 0;
    int32_t lastGain = kUnity;
    int32_t lastPan = 64;
};

class QssFxPCAmplifier : public QssFxPAmplifier {
public:
    QssFxPCAmplifier() = default;

    using QssFxPAmplifier::init;
    // The amplifier's init, then controller mode.
    bool init(const QssFxPOpenRecord* record) override;

private:
    int32_t unused = 0;
};
