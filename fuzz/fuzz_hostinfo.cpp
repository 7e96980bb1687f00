// Reads arbitrary text as a hostinfo.xml and asks for every item.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sound/QssHostinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // An exact-size block without terminator, so that reading past the text is caught.
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    if (size) std::memcpy(block.get(), data, size);
    QssAppLibHostinfo info;
    QssHostinfoOpenRecord record;
    if (!info.open(&record)) return 0;
    info.applyHostinfoText(block.get(), static_cast<int>(size));
    char buffer[QssAppLibHostinfo::kTextSize];
    for (int item = 0; item <= 26; ++item) {
        buffer[0] = 0;
        info.getValue(item, buffer);
        if (std::memchr(buffer, 0, sizeof buffer) == nullptr) abort();
    }
    info.releaseNoDelete();
    return 0;
}
