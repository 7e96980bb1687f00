// Arbitrary bytes as an effect-lines text: no crash, no report, a refused text leaves the table as it was,
// and whatever the reader accepts is written, read again and gives the same table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/QvString.h"
#include "editors/EffectsLineTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) return 0;
    // An exact-size block without terminator, so that a search past the text is caught.
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    if (size) std::memcpy(block.get(), data, size);
    EffectsLineTable table;
    table.entries[EffectsLineTable::kMaster] = "<fxm><unit t=\"reverb\"/></fxm>";
    table.entries[EffectsLineTable::entryOfLine(4)] = "<fxm><unit t=\"chorus\"/></fxm>";
    const EffectsLineTable before = table;
    const int result = readEffectsSet(table, block.get(), static_cast<int>(size), nullptr);
    if (result != 0) {
        if (result != QV_ERROR && result != QV_NO_MEMORY) abort();
        for (int entry = 0; entry < EffectsLineTable::kEntries; ++entry)
            if (table.entries[entry].compare(before.entries[entry].c_str()) != 0) abort();
        return 0;
    }
    QvString text;
    writeEffectsSet(table, text);
    EffectsLineTable again;
    if (readEffectsSet(again, text.c_str(), text.length(), nullptr) != 0) abort();
    for (int entry = 0; entry < EffectsLineTable::kEntries; ++entry)
        if (again.entries[entry].compare(table.entries[entry].c_str()) != 0) abort();
    return 0;
}
