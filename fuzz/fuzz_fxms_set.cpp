// Arbitrary bytes as a network-set text: no crash, no report, and whatever the reader accepts is written,
// read again and gives the same table (a line's polyphony without a network is not written, so it reads back
// as the wavetable synth's 0).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/QvString.h"
#include "editors/FxmsLineTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) return 0;
    // An exact-size block without terminator, so that a search past the text is caught.
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    if (size) std::memcpy(block.get(), data, size);
    FxmsLineTable table;
    table.lines[2].polyphony = 3;  // a table with something in it, for a refused text to leave alone
    table.lines[2].networkText = "<fxm><unit t=\"reverb\"/></fxm>";
    const FxmsLineTable before = table;
    const int result = readFxmsSet(table, block.get(), static_cast<int>(size), nullptr);
    if (result != 0) {
        if (result != QV_ERROR && result != QV_NO_MEMORY) abort();
        for (int line = 0; line < FxmsLineTable::kLines; ++line)
            if (table.lines[line].polyphony != before.lines[line].polyphony ||
                table.lines[line].networkText.compare(before.lines[line].networkText.c_str()) != 0)
                abort();
        return 0;
    }
    QvString text;
    writeFxmsSet(table, text);
    FxmsLineTable again;
    if (readFxmsSet(again, text.c_str(), text.length(), nullptr) != 0) abort();
    for (int line = 0; line < FxmsLineTable::kLines; ++line) {
        const FxmsLine& read = table.lines[line];
        const int32_t polyphony = read.networkLength() > 0 ? read.polyphony : 0;
        if (again.lines[line].polyphony != polyphony) abort();
        if (again.lines[line].networkText.compare(read.networkText.c_str()) != 0) abort();
    }
    return 0;
}
