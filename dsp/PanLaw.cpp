#include "dsp/PanLaw.h"

#include "dsp/DspTables.h"

int32_t panSideGain(int pan, int32_t* rightGain) {
    if (pan < 0) pan = 0;
    if (pan > 127) pan = 127;
    int32_t left = 0x1000000;
    int32_t right = 0x1000000;
    if (pan > 64)
        left = dsptables::kPanCosine[2 * pan - 126];
    else if (pan < 64)
        right = dsptables::kPanCosine[128 - 2 * pan];
    if (rightGain) *rightGain = right;
    return left;
}

const int32_t* getSineTable() {
    return dsptables::kSine;
}
