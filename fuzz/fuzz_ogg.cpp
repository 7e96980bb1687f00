// Drives the Ogg Vorbis decoder with arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/decoder_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    driveDecoder(data, size);
    return 0;
}
