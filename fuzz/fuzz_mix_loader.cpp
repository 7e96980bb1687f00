// Form detection over arbitrary bytes: share-URL text, zip archives, the JSON form and the legacy form.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/mix_app_fuzz.h"
#include "mixer/RaveloxMixFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MixAppWorld world;
    if (!world.started) return 0;
    QssAppRavelox& app = world.fresh();
    RaveloxMixes& mixes = app.mixes();
    mixes.generator().setSeed(1);
    std::unique_ptr<char[]> block(new char[size + 1]);
    if (size) std::memcpy(block.get(), data, size);
    block[size] = 0;
    RaveloxMissingPaks missing;
    mixes.loadMixFromBuffer("m.ravelox", block.get(), static_cast<int>(size), &missing, false);
    return 0;
}
