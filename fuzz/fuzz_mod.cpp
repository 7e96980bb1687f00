// Drives the tracker-module converter (module reading, the sample bank and the song walk) with arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "midi/QssMomR.h"
#include "synth/DlsCollection.h"
#include "synth/QssMomDls.h"
#include "synth/QssMomMidifileMetaMod.h"

namespace {

volatile uint32_t gSink;

// Takes the events without queueing them.
class Sink : public QssMomR {
public:
    int sendShortMessage(int32_t message, int32_t time) override {
        gSink = static_cast<uint32_t>(message) ^ static_cast<uint32_t>(time);
        return ++count > 2000000 ? -998 : 0;
    }
    intptr_t control(int32_t, intptr_t) override { return 0; }
    int32_t mapBank(const BankMapEntry*) override { return 0; }
    int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    Sink sink;
    MidifileLoadOptions options;
    options.transpose = 2;
    QSSMOMMETA_ANALYSE analysis;
    analysis.options = &options;
    auto* mod = new QssMomMidifileMetaMod;
    if (!mod->load(data, static_cast<int32_t>(size), &sink, &analysis)) {
        delete mod;
        return 0;
    }
    mod->convert();
    const DlsCollection* c = mod->dlsBank()->getCollection();
    for (uint32_t i = 0; i < c->cueCount; ++i) {
        const DlsWaveClass* w = c->cues[i].wave;
        if (w && w->frames > 0) gSink = static_cast<const uint8_t*>(w->data)[w->frames - 1];
    }
    mod->release();
    return 0;
}
