// The legacy XML mix reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/mix_app_fuzz.h"
#include "mixer/RaveloxMixJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MixAppWorld world;
    if (!world.started) return 0;
    QssAppRavelox& app = world.fresh();
    // An exact-size block without terminator, so reading past the range is caught.
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    if (size) std::memcpy(block.get(), data, size);
    RaveloxMissingPaks missing;
    readLegacyMixXml(app, "m.ravelox", block.get(), static_cast<int>(size), &missing);
    return 0;
}
