#include "fx/FxNoteFrequency.h"

#include <cmath>

namespace {

struct KeyTable {
    float hz[128];
    KeyTable() {
        for (int k = 0; k < 128; ++k) hz[k] = static_cast<float>(8.17594 * std::pow(2.0, k / 12.0));
    }
};

const KeyTable kKeys;

}  // namespace

float equalTemperedFrequency(int32_t key) {
    return kKeys.hz[key < 0 ? 0 : (key > 127 ? 127 : key)];
}
