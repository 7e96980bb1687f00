// Content file names and FX texts come from packs and mixes: classify and name arbitrary texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/ContentNames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* path = text.c_str();
    bool isContent = false;
    int count = 0;
    contentFlagsFromName(nullptr, path, contentExtension(path), &isContent, &count);
    int length = 0, characters = 0;
    for (int skip = 0; skip < 2; ++skip) {
        const char* name = contentDisplayName(path, &length, &characters, skip);
        if (name && (name < path || name + length > path + text.size())) __builtin_trap();
    }
    const char* unit = fxTextUnitName(path);
    if (unit < path || unit > path + text.size()) __builtin_trap();
    return 0;
}
