#pragma once
// Banks built from a description of sample instruments and key regions, so that synth-layer pieces and
// converted tracker modules play on the same synth as DLS files: each sample file becomes a mono wave in
// one of the synth's formats (16-bit signed or 8-bit unsigned), each descriptor an instrument or region.

#include <cstdint>

#include "synth/SampleModelDesc.h"

class QssMomFileNodeCollection;
struct DlsCollection;
struct DlsArticulator;

// The request of one build. Every field belongs to the caller.
class QssMomDlsCustom {
public:
    virtual ~QssMomDlsCustom() = default;
    QssMomFileNodeCollection* files = nullptr;
    int32_t instrumentCount = 0;
    const SampleInstrumentDesc* instruments = nullptr;
    int32_t regionCount = 0;  // not read by the builder
    const SampleRegionDesc* regions = nullptr;
};

// Fills an empty collection: 0, -999 (a sample that cannot be read or decoded, a region whose sample is not
// found) or -998 (no memory). What was built stays on failure, with the regions unresolved.
int buildDlsFromSampleModel(DlsCollection* collection, const QssMomDlsCustom* model);

// Appends the connection blocks of the given articulation values (unset ones, -201, give none).
void appendArticulation(DlsArticulator* articulator, const DlsNoteArticulationInfo& info);
