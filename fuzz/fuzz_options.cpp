// The options readers (documents file, fixed file, kit flags) over arbitrary bytes, and the writer over what
// they left.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/mix_app_fuzz.h"
#include "mixer/RaveloxOptionsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MixAppWorld world;
    if (!world.started) return 0;
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    if (size) std::memcpy(block.get(), data, size);
    const char* text = block.get();
    const int n = static_cast<int>(size);
    RaveloxOptions options = world.app->options;
    const RaveloxDeviceLimits limits{48000, 2};
    readEarlyOptionsText(text, n, options);
    QvString baseName;
    readFixedOptionsText(text, n, options, limits, baseName, "My Mix");
    readOptionsText(text, n, options, limits);
    std::vector<RaveloxPak> paks = world.app->getPaks();
    readKitRandText(text, n, paks);
    std::string out;
    formatOptionsText(out, options, paks);
    return 0;
}
