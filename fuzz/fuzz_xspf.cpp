// Playlists are files users pick: read arbitrary bytes as an XSPF text.
#include <cstddef>
#include <cstdint>

#include "content/ListList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ListList* list = new ListList(0, nullptr, nullptr);
    list->clearEntries();
    list->readXspfText(reinterpret_cast<const char*>(data), static_cast<int>(size));
    return 0;
}
