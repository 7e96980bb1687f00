// Feeds arbitrary bytes to the older engine's MIDI file reader, then walks every track and starts and
// stops a player over it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "legacy/MidiImportPlayer.h"
#include "legacy/ZEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    ZEngine* engine = zellEngineNew();
    if (!engine) return 0;
    {
        MidiFileImportPlayer player(engine);
        player.readMidiData("/fuzz/input.mid", data + 1, static_cast<int64_t>(size - 1), (data[0] & 1) != 0);
        size_t sum = 0;
        UlvListWalker tracks(&player.tracks);
        while (Mtrk* t = nextAs<Mtrk>(tracks)) {
            MtrkMidiEventWalker w(t);
            for (MidiCommand* r = w.current(); r; r = w.next()) {
                sum += r->status + static_cast<size_t>(r->time);
                for (int i = 0; r->data && i < r->length; ++i) sum += r->data[i];
            }
        }
        if (player.start()) player.stop();
        if (sum == 1) abort();  // keeps the walk from being optimised away
    }
    zellEngineFree(engine);
    return 0;
}
