// The hand-over message as another process may write it, read in the pieces the socket delivers, and the
// text it carries brought to the form the mixer reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/RaveloxCommandLine.h"
#include "app/RaveloxInstance.h"
#include "base/QvString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the size of the pieces, as reads of a socket come in any size.
    const size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    RaveloxHandOverReader reader;
    size_t at = 0;
    while (at < size && reader.status() == RaveloxHandOverReader::kNeedMore) {
        size_t used = 0;
        const size_t n = size - at < piece ? size - at : piece;
        reader.feed(data + at, n, &used);
        if (used > n) __builtin_trap();
        at += used;
        if (used < n && reader.status() == RaveloxHandOverReader::kNeedMore) __builtin_trap();
    }
    if (reader.status() == RaveloxHandOverReader::kDone) {
        if (reader.text().size() > RaveloxHandOverReader::kMaxText) __builtin_trap();
        QvString text;
        text.assign(reader.text().data(), static_cast<int>(reader.text().size()));
        normaliseOpenText(text);
        // Normalising only removes: the text never grows.
        if (static_cast<size_t>(text.length()) > reader.text().size()) __builtin_trap();
    }
    return 0;
}
