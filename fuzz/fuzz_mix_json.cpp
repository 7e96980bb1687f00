// The mix JSON reader over arbitrary bytes, and the writer over whatever the read left in the mix.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/QvStream.h"
#include "fuzz/mix_app_fuzz.h"
#include "mixer/RaveloxMixJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MixAppWorld world;
    if (!world.started) return 0;
    QssAppRavelox& app = world.fresh();
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    if (size) std::memcpy(block.get(), data, size);
    RaveloxMissingPaks missing;
    const bool rvk4 = size > 0 && (data[0] & 1);
    { Ravelox_JsonParser parser(app, "m.ravelox", block.get(), static_cast<int>(size), &missing, rvk4, false); }
    QvStream_ReadWrite_Memory* out = createMemoryStream(0);
    writeMixJson(app, "m.ravelox", out);
    out->close();
    return 0;
}
