// Drives the synth-layer package reader (raw, zip and share-URL forms) with arbitrary bytes, then builds a bank
// from the files it found and writes the package again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "synth/DlsCollection.h"
#include "synth/QssMomDls.h"
#include "synth/QssMomFileNode.h"
#include "synth/SampleModelBank.h"

namespace {

volatile uint8_t gSink;

QvContext* context() {
    static QvContext* c = [] {
        // By-name loads look below a Documents folder of the fuzzer's own.
        setenv("RAVELOX_DOCUMENTS", "/tmp/ravelox_fuzz_package_docs", 1);
        return new QvContext("Ravelox");
    }();
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    QssMomFileNodeCollection files(context(), true);
    const int32_t result = readWembricPackage(&files, data, static_cast<int32_t>(size), context());
    for (int32_t i = 0; i < files.count(); ++i) {
        const QssMomFileNode* n = files.node(i);
        if (n->data() && n->size() > 0) gSink = n->data()[n->size() - 1];
    }
    if (result != 0) return 0;

    SampleInstrumentDesc instrument;
    instrument.regionCount = 1;
    SampleRegionDesc region;
    region.start = 1;
    region.loop = 1;
    region.loopStart = 5;
    region.loopLength = 1 << 20;
    for (int32_t i = 0; i < files.count(); ++i) {
        if (files.node(i)->type() != kFileNodeSample) continue;
        const QvString& name = files.node(i)->name();
        for (int k = 0; k < 255 && k < name.length(); ++k) region.file[k] = name.c_str()[k];
        break;
    }
    QssMomDlsCustom model;
    model.files = &files;
    model.instrumentCount = 1;
    model.instruments = &instrument;
    model.regions = &region;
    if (QssMomDls* bank = createMomDls(nullptr, 0, nullptr)) {
        // A package without samples builds an empty bank.
        if (bank->buildFromSampleModel(&model) == 0 && bank->getCollection()->instrumentCount > 0 &&
            bank->getCollection()->instruments[0].regionCount > 0) {
            const DlsRegion& r = bank->getCollection()->instruments[0].regions[0];
            const int bytes = r.wave && r.wave->format.bitsPerSample == 16 ? 2 : 1;
            if (r.dataStart && r.frameCount > 0)
                gSink = static_cast<const uint8_t*>(r.dataStart)[static_cast<size_t>(r.frameCount) * bytes - 1];
        }
        bank->release();
    }

    QvStream_ReadWrite_Memory* out = newMemoryStream(0);
    QvString error;
    writeWembricPackage(out, &files, error);
    out->close();
    return 0;
}
