// Drives the Sun AU decoder with arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    static const uint8_t kMagic[] = {'.', 's', 'n', 'd'};
    driveDecoderWithMagic(data, size, kMagic, sizeof kMagic, 0);
    return 0;
}
