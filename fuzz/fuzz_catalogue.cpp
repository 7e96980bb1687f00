// The text catalogue reader over arbitrary bytes: the first byte picks the form (XML when the content starts
// with '<', plain otherwise), then every looked-up key must give a text.
#include <cstddef>
#include <cstdint>

#include "ui/StringResource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    StringResource catalogue;
    int status = catalogue.loadText(reinterpret_cast<const char*>(data), static_cast<int>(size));
    if (status >= 0 && status != catalogue.count()) __builtin_trap();
    for (int id = 0; id < 32; ++id) {
        if (!catalogue.lookup(id)) __builtin_trap();
    }
    if (!catalogue.lookup("title") || !catalogue.lookup("rv_1")) __builtin_trap();
    return 0;
}
