#include "dsp/FixedMath.h"

#include "dsp/DspTables.h"
#include "dsp/Kernels.h"

int32_t dbToGain24(int32_t db) {
    // dB * 0.05 * log2(10) is the base-2 exponent of the gain.
    return exp2Fixed24(mulFixed24(mulFixed24(db, 838860), 0x35269E1));
}

int32_t expFixed24(int32_t x) {
    const bool negative = x < 0;
    if (!negative && x > 0x4D81CA8) return 0x7F000000;
    const int32_t* table = negative ? dsptables::kExpNeg : dsptables::kExpPos;
    const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    const uint32_t index = magnitude >> 14;
    if (index < 4096) return table[index];
    // Beyond the table: the last entry once per whole 4096 steps, then the remainder's entry.
    int32_t result = table[4095];
    for (uint32_t whole = index >> 12; whole > 1; --whole) result = mulFixed24(result, table[4095]);
    return mulFixed24(result, table[index & 4095]);
}

int32_t driveGainLookup(int32_t g) {
    if (g <= 0) return dsptables::kDrive[0];
    const int32_t index = g >> 13;
    if (index >= 4096) return 0x64000000;
    return dsptables::kDrive[index];
}

const int32_t* getDriveTable() {
    return dsptables::kDrive;
}
const int32_t* getExpNegTable() {
    return dsptables::kExpNeg;
}
const int32_t* getExpPosTable() {
    return dsptables::kExpPos;
}
const int32_t* getTangentTable() {
    return dsptables::kTangent;
}

void deinterleaveStereo(const int32_t* stereo, int32_t* left, int32_t* right, int frames) {
    for (int i = 0; i < frames; ++i) {
        left[i] = stereo[2 * i];
        right[i] = stereo[2 * i + 1];
    }
}

void interleaveStereo(const int32_t* left, const int32_t* right, int32_t* stereo, int frames) {
    for (int i = 0; i < frames; ++i) {
        stereo[2 * i] = left[i];
        stereo[2 * i + 1] = right[i];
    }
}

void monoToStereoInPlace(int32_t* buffer, int n) {
    // Backwards, so no mono sample is overwritten before it is read.
    for (int i = n - 1; i >= 0; --i) {
        const int32_t s = buffer[i];
        buffer[2 * i] = s;
        buffer[2 * i + 1] = s;
    }
}
