#pragma once
// The descriptions of sample instruments and their key regions: what a sample model hands the bank
// builder, and what a bank answers the bank dialogs with.

#include <cstdint>

#include "dsp/NoteRecords.h"

struct SampleInstrumentDesc {
    int32_t size = sizeof(SampleInstrumentDesc);
    int32_t bank = 0;
    int32_t patch = 0;
    int32_t isDrum = 0;
    int32_t regionCount = 0;
    int32_t firstRegion = 0;
    int32_t articulationCount = 0;  // above 0 when the articulation block is filled
    DlsNoteArticulationInfo articulation;
};

struct SampleRegionDesc {
    int32_t size = sizeof(SampleRegionDesc);
    char file[256] = {};
    int32_t pitch = 60;
    int32_t keyMin = 0, keyMax = 127;
    int32_t velocityMin = 0, velocityMax = 127;
    int32_t start = -1, end = -1;
    int32_t loop = 0;
    int32_t loopType = 0, loopStart = 0, loopLength = 0;
    int32_t articulationCount = 0;
    DlsNoteArticulationInfo articulation;
};

// A bank's description: new'd by DlsCollection::describe, freed with freeDlsDescription.
struct DlsBankDescription {
    int32_t size = sizeof(DlsBankDescription);
    SampleInstrumentDesc* instruments = nullptr;
    SampleRegionDesc* regions = nullptr;
    int32_t instrumentCount = 0;
    int32_t regionCount = 0;
};
