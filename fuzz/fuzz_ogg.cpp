// Drives the Ogg Vorbis decoder with arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz/decoder_fuzz.h"

// The Tremor library keeps no frame pointers, so only the slow unwinder records the open call beneath the
// serial-number list the library loses, which the leak suppression names; the test script's settings add to
// this one.
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    driveDecoder(data, size);
    return 0;
}
