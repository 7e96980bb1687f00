// MIDI files come from content packs and users' folders: load arbitrary bytes, emit the whole piece into an
// event queue and restart it from a position.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/QssMomMidifile.h"
#include "midi/QssMomR.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static QssMomR* sink = createMomRenderer(nullptr, nullptr);
    // An exact-size copy, so any read past the data is caught.
    std::vector<uint8_t> bytes(data, data + size);
    MidifileLoadOptions options;
    options.transpose = size > 0 ? static_cast<int8_t>(data[size - 1]) % 13 : 0;
    QssMomMidifile* file =
        QssMomMidifile::create(sink, bytes.data(), static_cast<int32_t>(bytes.size()), size & 1 ? &options : nullptr);
    if (file) {
        file->emitEvents();
        file->restart(sink, 1000);
        file->query(37);
        file->release();
    }
    sink->freeEventChain(sink->takeEvents(-1, 0, 0));
    return 0;
}
