#pragma once
// The constant tables behind the public getters; only dsp/ sources include this.

#include <cstdint>

namespace dsptables {
extern const int32_t kSine[4096];
extern const int32_t kPanCosine[129];
extern const int32_t kTangent[256];
extern const int32_t kDrive[4096];
extern const int32_t kExpNeg[4096];
extern const int32_t kExpPos[4096];
extern const int32_t kVolumeGain[128];
extern const int32_t kExp2Interval[65];
}  // namespace dsptables
