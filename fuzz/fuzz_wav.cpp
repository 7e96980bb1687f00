// Drives the RIFF WAV decoder with arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    static const uint8_t kMagic[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    driveDecoderWithMagic(data, size, kMagic, sizeof kMagic, 1);
    return 0;
}
