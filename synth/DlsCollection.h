#pragma once
// A downloadable-sounds bank read from memory: instruments with their regions and articulation, and the
// waves of the wave pool. Level 1 files are read, with the Level 2 articulation chunks accepted.

#include <cstddef>
#include <cstdint>

#include "dsp/DlsWaveRecords.h"
#include "synth/SampleModelDesc.h"

class QssContext;
class QvBase;
struct PatchKey;
struct DlsNoteData;
struct DlsNoteArticulationInfo;
struct DlsCollection;
struct DlsInstrument;

constexpr uint16_t kDlsFormatPcm = 1;
constexpr uint16_t kDlsFormatAlaw = 6;

struct DlsConnection {
    DlsCollection* collection = nullptr;  // set for built blocks, null for blocks read from a file
    uint16_t source = 0;
    uint16_t control = 0;
    uint16_t destination = 0;
    uint16_t transform = 0;
    int32_t scale = 0;  // 16.16 in the unit of the destination
};

struct DlsArticulator {
    virtual ~DlsArticulator();
    DlsCollection* collection = nullptr;
    uint32_t connectionCount = 0;
    DlsConnection* connections = nullptr;

    // The first connection with these codes; null when there is none.
    const DlsConnection* find(uint16_t source, uint16_t control, uint16_t destination) const;
    // Appends one block; false (the articulator unchanged) when memory runs out.
    bool append(const DlsConnection& connection);
};

struct DlsRegionRange {
    virtual ~DlsRegionRange() = default;
    uint16_t low = 0;
    uint16_t high = 0;
    bool contains(uint16_t value) const { return low <= value && value <= high; }
};

struct DlsWaveClass {
    virtual ~DlsWaveClass();
    DlsWaveFormat format;
    int32_t frames = 0;
    const void* data = nullptr;
    DlsSampleSettings settings;
    int32_t dataOffset = 0;
    void* ownedData = nullptr;  // freed with the wave
};

struct DlsRegion {
    ~DlsRegion();
    DlsRegionRange keyRange;
    DlsRegionRange velocityRange;
    uint16_t options = 0;
    uint16_t keyGroup = 0;
    uint16_t waveLinkOptions = 0;
    uint16_t phaseGroup = 0;
    uint32_t channel = 0;
    uint32_t tableIndex = 0;
    int32_t gainOverride = -1;  // 8.24; -1: none
    DlsSampleSettings* ownSettings = nullptr;
    DlsArticulator* articulator = nullptr;
    DlsInstrument* instrument = nullptr;
    DlsWaveClass* wave = nullptr;                   // resolved
    const DlsSampleSettings* settings = nullptr;   // resolved: its own, else its wave's
    const void* dataStart = nullptr;                // overrides for regions built from a sample model
    int32_t frameCount = 0;

    // The connection for these codes: the region's articulator, else its instrument's, each completed by
    // the collection's defaults; null with neither articulator.
    const DlsConnection* findConnection(uint16_t source, uint16_t control, uint16_t destination) const;
};

struct DlsInstrument {
    ~DlsInstrument();
    DlsCollection* collection = nullptr;
    uint32_t regionCount = 0;
    uint32_t bank = 0;  // MSB in bits 8-14, LSB in bits 0-6, bit 31 for a drum instrument
    uint32_t program = 0;
    DlsRegion* regions = nullptr;
    DlsArticulator* articulator = nullptr;

    // The regions holding key and velocity, in file order, up to n of them; returns how many.
    int findRegions(int key, int velocity, int n, DlsRegion** out);
};

constexpr uint32_t kDlsDrumBank = 0x80000000u;
constexpr int kDlsDefaultConnectionCount = 56;

struct DlsCue {
    uint32_t offset = 0;
    DlsWaveClass* wave = nullptr;
};

struct DlsPoolEntry {
    int32_t offset = 0;
    DlsWaveFormat format;
    int32_t frames = 0;
    const void* data = nullptr;
    int32_t dataOffset = 0;
    DlsSampleSettings settings;
};

struct DlsCollection {
    DlsCollection();
    virtual ~DlsCollection();
    DlsCollection(const DlsCollection&) = delete;
    DlsCollection& operator=(const DlsCollection&) = delete;

    uint32_t instrumentCount = 0;
    int32_t versionPresent = 0;
    uint16_t version[4] = {};
    DlsInstrument* instruments = nullptr;
    uint32_t cueCount = 0;
    DlsCue* cues = nullptr;
    QvBase** decodedSamples = nullptr;  // one per wave, for collections built from a sample model
    DlsConnection* defaults = nullptr;  // kDlsDefaultConnectionCount entries
    int32_t articulationLevel = 1;
    DlsPoolEntry* pool = nullptr;
    uint32_t poolCount = 0;
    uint32_t poolCapacity = 0;
    void** converted = nullptr;  // buffers of converted wave data
    uint32_t convertedCount = 0;
    uint32_t convertedCapacity = 0;
    QssContext* soundContext = nullptr;

    // Builds the default connection table; false when memory runs out.
    bool makeDefaults();
    const DlsConnection* findDefault(uint16_t source, uint16_t control, uint16_t destination) const;

    DlsInstrument* findInstrument(const PatchKey* key, int fallback);
    DlsWaveClass* cueWave(uint32_t index) const { return index < cueCount ? cues[index].wave : nullptr; }
    // Adds int(dB x 655360) to the gain of every region's own sample settings; the instrument count.
    int addGainOffset(int dB);
    // Kind 1: the articulation level. Kind 0: a new DlsBankDescription (free it with freeDlsDescription),
    // -998 without memory, 0 for an empty collection. 0 for other kinds.
    intptr_t describe(int kind);
    // Links each region to its cue's wave and its effective sample settings.
    void resolveRegions();

    bool keepConverted(void* buffer);
    bool appendPoolEntry(const DlsPoolEntry& entry);
};

// A collection from the bytes of a DLS file (which must outlive it); null on any failure.
DlsCollection* loadDlsCollection(QssContext* context, const void* data, uint32_t size);

void freeDlsDescription(DlsBankDescription* description);
