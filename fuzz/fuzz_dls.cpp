// Drives the DLS reader (collection, waves, articulation and the per-note look-ups) with arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "dsp/NoteRecords.h"
#include "midi/QssMom.h"
#include "synth/DlsArticulation.h"
#include "synth/QssMomDls.h"

namespace {

volatile uint8_t gSink;

void touch(const DlsNoteData& note) {
    if (!note.sampleData || note.sampleFrames <= 0) return;
    const int bytes = note.waveBitsPerSample() == 16 ? 2 : 1;
    const uint8_t* d = static_cast<const uint8_t*>(note.sampleData);
    gSink = d[0];
    gSink = d[static_cast<size_t>(note.sampleFrames) * bytes - 1];
    if (const DlsSampleSettings* s = note.sampleInfo; s && s->loopCount && s->loopLength)
        gSink = d[(static_cast<size_t>(s->loopStart) + s->loopLength) * bytes - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    DlsOpenRecord record;
    record.gainOffset = -8;
    QssMomDls* bank = createMomDls(data, static_cast<int>(size), &record);
    if (!bank) return 0;
    DlsCollection* c = bank->getCollection();
    for (uint32_t i = 0; i < c->instrumentCount; ++i) {
        for (int key : {0, 36, 60, 127}) {
            DlsNoteData note;
            DlsNoteArticulationInfo a;
            if (bank->fillNote(&c->instruments[i], key, 100, &note, kDlsFillSynth | kDlsFillEnvelope2, &a) == 0) touch(note);
        }
    }
    for (uint8_t program : {0, 80}) {
        PatchKey k{program, 0, 0, 0, nullptr};
        bank->findInstrument(&k, 1);
        k.drum = 1;
        bank->findInstrument(&k, 1);
    }
    intptr_t d = bank->describe(0);
    if (d > 0) freeDlsDescription(reinterpret_cast<DlsBankDescription*>(d));
    bank->release();
    return 0;
}
