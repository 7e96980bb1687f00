#include "synth/DlsCollection.h"

#include <cstring>
#include <new>

#include "base/QvBase.h"
#include "dsp/PcmFormat.h"
#include "midi/QssMom.h"
#include "sound/G711.h"
#include "synth/RiffReader.h"

// ---- records ----

DlsArticulator::~DlsArticulator() {
    delete[] connections;
}

const DlsConnection* DlsArticulator::find(uint16_t source, uint16_t control, uint16_t destination) const {
    for (uint32_t i = 0; i < connectionCount; ++i) {
        const DlsConnection& c = connections[i];
        if (c.source == source && c.control == control && c.destination == destination) return &c;
    }
    return nullptr;
}

bool DlsArticulator::append(const DlsConnection& connection) {
    DlsConnection* grown = new (std::nothrow) DlsConnection[connectionCount + 1];
    if (!grown) return false;
    for (uint32_t i = 0; i < connectionCount; ++i) grown[i] = connections[i];
    grown[connectionCount] = connection;
    delete[] connections;
    connections = grown;
    ++connectionCount;
    return true;
}

DlsWaveClass::~DlsWaveClass() {
    if (ownedData) qvFree(ownedData);
}

DlsRegion::~DlsRegion() {
    delete ownSettings;
    delete articulator;
}

const DlsConnection* DlsRegion::findConnection(uint16_t source, uint16_t control, uint16_t destination) const {
    const DlsArticulator* a = articulator ? articulator : (instrument ? instrument->articulator : nullptr);
    if (!a) return nullptr;
    if (const DlsConnection* c = a->find(source, control, destination)) return c;
    const DlsCollection* collection = instrument ? instrument->collection : nullptr;
    return collection ? collection->findDefault(source, control, destination) : nullptr;
}

DlsInstrument::~DlsInstrument() {
    delete[] regions;
    delete articulator;
}

int DlsInstrument::findRegions(int key, int velocity, int n, DlsRegion** out) {
    int found = 0;
    for (uint32_t i = 0; i < regionCount && found < n; ++i) {
        DlsRegion& r = regions[i];
        if (r.keyRange.contains(static_cast<uint16_t>(key)) && r.velocityRange.contains(static_cast<uint16_t>(velocity)))
            out[found++] = &r;
    }
    return found;
}

// ---- collection ----

DlsCollection::DlsCollection() = default;

DlsCollection::~DlsCollection() {
    delete[] instruments;
    if (cues)
        for (uint32_t i = 0; i < cueCount; ++i) delete cues[i].wave;
    if (decodedSamples) {
        for (uint32_t i = 0; i < cueCount; ++i)
            if (decodedSamples[i]) decodedSamples[i]->release();
        delete[] decodedSamples;
    }
    delete[] cues;
    delete[] defaults;
    delete[] pool;
    for (uint32_t i = 0; i < convertedCount; ++i) qvFree(converted[i]);
    delete[] converted;
}

bool DlsCollection::keepConverted(void* buffer) {
    if (convertedCount == convertedCapacity) {
        const uint32_t capacity = convertedCapacity ? convertedCapacity * 2 : 16;
        void** grown = new (std::nothrow) void*[capacity];
        if (!grown) return false;
        for (uint32_t i = 0; i < convertedCount; ++i) grown[i] = converted[i];
        delete[] converted;
        converted = grown;
        convertedCapacity = capacity;
    }
    converted[convertedCount++] = buffer;
    return true;
}

bool DlsCollection::appendPoolEntry(const DlsPoolEntry& entry) {
    if (poolCount == poolCapacity) {
        const uint32_t capacity = poolCapacity ? poolCapacity * 2 : 16;
        DlsPoolEntry* grown = new (std::nothrow) DlsPoolEntry[capacity];
        if (!grown) return false;
        for (uint32_t i = 0; i < poolCount; ++i) grown[i] = pool[i];
        delete[] pool;
        pool = grown;
        poolCapacity = capacity;
    }
    pool[poolCount++] = entry;
    return true;
}

DlsInstrument* DlsCollection::findInstrument(const PatchKey* key, int fallback) {
    if (!key || !instruments) return nullptr;
    const uint32_t drum = key->drum ? kDlsDrumBank : 0;
    auto find = [&](uint32_t bank, uint32_t program) -> DlsInstrument* {
        for (uint32_t i = 0; i < instrumentCount; ++i)
            if (instruments[i].bank == bank && instruments[i].program == program) return &instruments[i];
        return nullptr;
    };
    // The bank value is MSB x 128 + LSB while the file keeps the MSB in bits 8-14: an instrument with a
    // non-zero MSB answers only a request whose MSB x 128 + LSB equals its stored value. Stored packages
    // were made against this look-up, so it stays; our own banks use MSB 0 only.
    const uint32_t bank = ((static_cast<uint32_t>(key->bankMsb & 0x7F) << 7) + (key->bankLsb & 0x7F)) | drum;
    if (DlsInstrument* hit = find(bank, key->program)) return hit;
    if (!fallback) return nullptr;
    if (DlsInstrument* hit = find(drum, key->program)) return hit;
    return find(drum, 0);
}

int DlsCollection::addGainOffset(int dB) {
    const int64_t delta = static_cast<int64_t>(dB) * 655360;
    for (uint32_t i = 0; i < instrumentCount; ++i)
        for (uint32_t r = 0; r < instruments[i].regionCount; ++r)
            if (DlsSampleSettings* s = instruments[i].regions[r].ownSettings) {
                // A gain read from a file may sit at the end of the range already.
                const int64_t sum = static_cast<int64_t>(s->gain) + delta;
                s->gain = static_cast<int32_t>(sum < INT32_MIN ? INT32_MIN : (sum > INT32_MAX ? INT32_MAX : sum));
            }
    return static_cast<int>(instrumentCount);
}

intptr_t DlsCollection::describe(int kind) {
    if (kind == 1) return articulationLevel;
    if (kind != 0 || instrumentCount == 0) return 0;
    uint32_t totalRegions = 0;
    for (uint32_t i = 0; i < instrumentCount; ++i) totalRegions += instruments[i].regionCount;
    DlsBankDescription* d = new (std::nothrow) DlsBankDescription;
    if (!d) return QV_NO_MEMORY;
    d->instruments = new (std::nothrow) SampleInstrumentDesc[instrumentCount];
    d->regions = new (std::nothrow) SampleRegionDesc[totalRegions ? totalRegions : 1];
    if (!d->instruments || !d->regions) {
        freeDlsDescription(d);
        return QV_NO_MEMORY;
    }
    d->instrumentCount = static_cast<int32_t>(instrumentCount);
    d->regionCount = static_cast<int32_t>(totalRegions);
    uint32_t next = 0;
    for (uint32_t i = 0; i < instrumentCount; ++i) {
        const DlsInstrument& in = instruments[i];
        SampleInstrumentDesc& id = d->instruments[i];
        id.bank = static_cast<int32_t>(in.bank & ~kDlsDrumBank);
        id.patch = static_cast<int32_t>(in.program);
        id.isDrum = (in.bank & kDlsDrumBank) ? 1 : 0;
        id.regionCount = static_cast<int32_t>(in.regionCount);
        id.firstRegion = static_cast<int32_t>(next);
        for (uint32_t r = 0; r < in.regionCount; ++r, ++next) {
            const DlsRegion& g = in.regions[r];
            SampleRegionDesc& rd = d->regions[next];
            rd.keyMin = g.keyRange.low;
            rd.keyMax = g.keyRange.high;
            rd.velocityMin = g.velocityRange.low;
            rd.velocityMax = g.velocityRange.high;
        }
    }
    return reinterpret_cast<intptr_t>(d);
}

void freeDlsDescription(DlsBankDescription* description) {
    if (!description) return;
    delete[] description->instruments;
    delete[] description->regions;
    delete description;
}

void DlsCollection::resolveRegions() {
    for (uint32_t i = 0; i < instrumentCount; ++i) {
        DlsInstrument& in = instruments[i];
        for (uint32_t r = 0; r < in.regionCount; ++r) {
            DlsRegion& g = in.regions[r];
            g.wave = cueWave(g.tableIndex);
            g.settings = g.ownSettings ? g.ownSettings : (g.wave ? &g.wave->settings : nullptr);
            if (g.ownSettings) g.ownSettings->clampLoop(g.dataStart ? g.frameCount : (g.wave ? g.wave->frames : 0));
        }
    }
}

// ---- reading ----

namespace {

constexpr uint32_t kColh = riffFourCc("colh");
constexpr uint32_t kVers = riffFourCc("vers");
constexpr uint32_t kPtbl = riffFourCc("ptbl");
constexpr uint32_t kLins = riffFourCc("lins");
constexpr uint32_t kWvpl = riffFourCc("wvpl");
constexpr uint32_t kIns = riffFourCc("ins ");
constexpr uint32_t kInsh = riffFourCc("insh");
constexpr uint32_t kLrgn = riffFourCc("lrgn");
constexpr uint32_t kLart = riffFourCc("lart");
constexpr uint32_t kLar2 = riffFourCc("lar2");
constexpr uint32_t kArt1 = riffFourCc("art1");
constexpr uint32_t kArt2 = riffFourCc("art2");
constexpr uint32_t kRgnh = riffFourCc("rgnh");
constexpr uint32_t kWlnk = riffFourCc("wlnk");
constexpr uint32_t kWsmp = riffFourCc("wsmp");

// The smallest a child of a list can be: its header.
constexpr uint32_t kChunkHeader = 8;
constexpr uint32_t kListHeader = 12;

uint32_t dataSizeOf(const RiffChunkEntry* e) {
    return RiffSource::isContainer(e) ? e->size - 4 : e->size;
}

// Walks the children of the open chunk, calling handle for each; the handler leaves the depth it found.
template <typename F> void forEachChild(RiffSource* s, F handle) {
    while (s->descend() == 0) {
        const int depth = s->depthInUse();
        handle(s->top(0));
        while (s->depthInUse() > depth) s->ascend();
        s->ascend();
    }
}

// A "wsmp" chunk with its loops; false when the chunk is too short for its fixed part.
bool readSampleSettings(RiffSource* s, const RiffChunkEntry* e, DlsSampleSettings* out) {
    if (e->size < 20) return false;
    const uint32_t headerSize = s->readU32();
    out->unityNote = s->readU16();
    out->fineTune = static_cast<int16_t>(s->readU16());
    out->gain = static_cast<int32_t>(s->readU32());
    out->options = s->readU32();
    const uint32_t loops = s->readU32();
    out->loopCount = 0;
    out->loopType = out->loopStart = out->loopLength = 0;
    if (headerSize < 20 || headerSize > e->size) return true;
    s->seek(static_cast<int32_t>(e->start + 8 + headerSize));
    for (uint32_t i = 0; i < loops && s->remainingInChunk() >= 16; ++i) {
        const uint32_t loopSize = s->readU32();
        out->loopType = s->readU32();
        out->loopStart = s->readU32();
        out->loopLength = s->readU32();
        out->loopCount = i + 1;
        if (loopSize > 16) {
            const uint32_t extra = loopSize - 16;
            s->skip(static_cast<int>(extra < s->remainingInChunk() ? extra : s->remainingInChunk()));
        }
    }
    return true;
}

class DlsReader {
public:
    DlsReader(DlsCollection* c, RiffSource* s) : collection(c), source(s) {}

    int readTop();
    bool failed = false;  // out of memory where the load cannot go on

private:
    void readCues(const RiffChunkEntry* e);
    void readInstruments(const RiffChunkEntry* e);
    void readInstrument(DlsInstrument* instrument);
    void readRegions(DlsInstrument* instrument, const RiffChunkEntry* e);
    void readRegion(DlsInstrument* instrument, DlsRegion* region);
    DlsArticulator* readArticulationList();
    void readWavePool(const RiffChunkEntry* e);

    DlsCollection* collection;
    RiffSource* source;
    // The header's count; the collection counts the instruments actually read.
    uint32_t declaredInstruments = 0;
};

int DlsReader::readTop() {
    forEachChild(source, [&](RiffChunkEntry* e) {
        if (e->id == kColh && e->size >= 4) {
            declaredInstruments = source->readU32();
        } else if (e->id == kVers && e->size >= 8) {
            for (uint16_t& v : collection->version) v = source->readU16();
            collection->versionPresent = 1;
        } else if (e->id == kPtbl) {
            readCues(e);
        } else if (RiffSource::isList(e) && e->formType == kLins) {
            readInstruments(e);
        } else if (RiffSource::isList(e) && e->formType == kWvpl) {
            readWavePool(e);
        }
    });
    return 0;
}

void DlsReader::readCues(const RiffChunkEntry* e) {
    if (e->size < 8 || collection->cues) return;
    const uint32_t headerSize = source->readU32();
    uint32_t count = source->readU32();
    if (headerSize < 8 || headerSize > e->size) return;
    const uint32_t room = (e->size - headerSize) / 4;
    if (count > room) count = room;
    collection->cues = new (std::nothrow) DlsCue[count ? count : 1];
    if (!collection->cues) return;
    source->seek(static_cast<int32_t>(e->start + 8 + headerSize));
    for (uint32_t i = 0; i < count; ++i) collection->cues[i].offset = source->readU32();
    collection->cueCount = count;
}

void DlsReader::readInstruments(const RiffChunkEntry* e) {
    if (collection->instruments) return;
    // Every instrument takes at least a list header, so the list's size bounds the count.
    uint32_t count = declaredInstruments;
    const uint32_t room = dataSizeOf(e) / kListHeader;
    if (count > room) count = room;
    collection->instrumentCount = 0;
    if (count == 0) return;
    DlsInstrument* instruments = new (std::nothrow) DlsInstrument[count];
    if (!instruments) return;
    collection->instruments = instruments;
    uint32_t read = 0;
    while (read < count && source->descend() == 0) {
        RiffChunkEntry* child = source->top(0);
        const int depth = source->depthInUse();
        if (RiffSource::isList(child) && child->formType == kIns) {
            instruments[read].collection = collection;
            readInstrument(&instruments[read]);
            ++read;
        }
        while (source->depthInUse() > depth) source->ascend();
        source->ascend();
    }
    collection->instrumentCount = read;
}

void DlsReader::readInstrument(DlsInstrument* instrument) {
    forEachChild(source, [&](RiffChunkEntry* e) {
        if (e->id == kInsh && e->size >= 12) {
            source->readU32();  // the region count comes from the regions actually read
            instrument->bank = source->readU32();
            instrument->program = source->readU32();
        } else if (RiffSource::isList(e) && e->formType == kLrgn) {
            readRegions(instrument, e);
        } else if (RiffSource::isList(e) && (e->formType == kLart || e->formType == kLar2)) {
            if (!instrument->articulator) instrument->articulator = readArticulationList();
        }
    });
}

void DlsReader::readRegions(DlsInstrument* instrument, const RiffChunkEntry* e) {
    if (instrument->regions) return;
    const uint32_t count = dataSizeOf(e) / kListHeader;
    if (count == 0) return;
    DlsRegion* regions = new (std::nothrow) DlsRegion[count];
    if (!regions) return;
    instrument->regions = regions;
    uint32_t read = 0;
    while (read < count && source->descend() == 0) {
        RiffChunkEntry* child = source->top(0);
        const int depth = source->depthInUse();
        if (RiffSource::isList(child)) {
            regions[read].instrument = instrument;
            readRegion(instrument, &regions[read]);
            ++read;
        }
        while (source->depthInUse() > depth) source->ascend();
        source->ascend();
    }
    instrument->regionCount = read;
}

void DlsReader::readRegion(DlsInstrument*, DlsRegion* region) {
    forEachChild(source, [&](RiffChunkEntry* e) {
        if (e->id == kRgnh && e->size >= 12) {
            region->keyRange.low = source->readU16();
            region->keyRange.high = source->readU16();
            region->velocityRange.low = source->readU16();
            region->velocityRange.high = source->readU16();
            region->options = source->readU16();
            region->keyGroup = source->readU16();
        } else if (e->id == kWlnk && e->size >= 12) {
            region->waveLinkOptions = source->readU16();
            region->phaseGroup = source->readU16();
            region->channel = source->readU32();
            region->tableIndex = source->readU32();
        } else if (e->id == kWsmp && !region->ownSettings) {
            DlsSampleSettings settings;
            if (readSampleSettings(source, e, &settings)) region->ownSettings = new (std::nothrow) DlsSampleSettings(settings);
        } else if (RiffSource::isList(e) && (e->formType == kLart || e->formType == kLar2)) {
            if (!region->articulator) region->articulator = readArticulationList();
        }
    });
}

DlsArticulator* DlsReader::readArticulationList() {
    DlsArticulator* articulator = nullptr;
    forEachChild(source, [&](RiffChunkEntry* e) {
        if (articulator || (e->id != kArt1 && e->id != kArt2) || e->size < 8) return;
        if (e->id == kArt2) collection->articulationLevel = 2;
        const uint32_t headerSize = source->readU32();
        uint32_t count = source->readU32();
        if (headerSize < 8 || headerSize > e->size) return;
        const uint32_t room = (e->size - headerSize) / 12;
        if (count > room) count = room;
        articulator = new (std::nothrow) DlsArticulator;
        if (!articulator) return;
        articulator->collection = collection;
        if (count == 0) return;
        articulator->connections = new (std::nothrow) DlsConnection[count];
        if (!articulator->connections) return;
        source->seek(static_cast<int32_t>(e->start + 8 + headerSize));
        for (uint32_t i = 0; i < count; ++i) {
            DlsConnection& c = articulator->connections[i];
            c.source = source->readU16();
            c.control = source->readU16();
            c.destination = source->readU16();
            c.transform = source->readU16();
            c.scale = static_cast<int32_t>(source->readU32());
        }
        articulator->connectionCount = count;
    });
    return articulator;
}

// One "wave" list of the pool.
class DlsWaveReader : public RiffWaveChunkProcessor {
public:
    DlsWaveReader(DlsCollection* c) : collection(c) {}
    int onFormat(RiffChunkEntry* e) override {
        if (e->size < 16) return 0;
        entry.format.formatTag = source->readU16();
        entry.format.channels = source->readU16();
        entry.format.samplesPerSecond = source->readU32();
        entry.format.averageBytesPerSecond = source->readU32();
        entry.format.blockAlign = source->readU16();
        entry.format.bitsPerSample = source->readU16();
        haveFormat = true;
        return 0;
    }
    int onData(RiffChunkEntry* e) override {
        dataEntry = *e;
        haveData = true;
        return 0;
    }
    int onOther(RiffChunkEntry* e) override {
        if (e->id == kWsmp) readSampleSettings(source, e, &entry.settings);
        return 0;
    }
    // After the walk: the pool entry, with its data made playable; false to leave the wave out.
    bool finish();

    DlsPoolEntry entry;

private:
    DlsCollection* collection;
    RiffChunkEntry dataEntry;
    bool haveFormat = false;
    bool haveData = false;
};

bool DlsWaveReader::finish() {
    DlsWaveFormat& f = entry.format;
    // Formats the synth cannot play are left out, so their regions sound nothing instead of noise.
    if (!haveFormat || !haveData || f.channels == 0 || f.bitsPerSample < 8) return false;
    const uint8_t* data = source->base() + dataEntry.start + 8;
    const uint32_t bytes = dataEntry.size;
    entry.dataOffset = static_cast<int32_t>(dataEntry.start + 8);
    if (f.formatTag == kDlsFormatAlaw) {
        if (f.channels > 2) return false;
        const uint32_t frames = bytes / f.channels;
        int16_t* out = static_cast<int16_t*>(qvMalloc((frames ? frames : 1) * sizeof(int16_t)));
        if (!out) return false;
        // One code a frame per channel; a stereo wave keeps its first channel.
        expandG711(1, data, static_cast<int>(frames), out, f.channels, 1);
        if (!collection->keepConverted(out)) {
            qvFree(out);
            return false;
        }
        f.bitsPerSample = 16;
        f.channels = 1;
        f.blockAlign = 2;
        f.averageBytesPerSecond = f.samplesPerSecond * 2;
        entry.data = out;
        entry.frames = static_cast<int32_t>(frames);
        return true;
    }
    if (f.formatTag != kDlsFormatPcm || (f.bitsPerSample != 8 && f.bitsPerSample != 16) || f.channels > 2) return false;
    const uint32_t bytesPerSample = f.bitsPerSample / 8;
    const uint32_t frames = bytes / bytesPerSample / f.channels;
    entry.frames = static_cast<int32_t>(frames);
    entry.data = data;
    const bool misaligned = bytesPerSample == 2 && (reinterpret_cast<uintptr_t>(data) & 1);
    if (f.channels == 2 || misaligned) {
        const size_t used = static_cast<size_t>(frames) * bytesPerSample * f.channels;
        // 16-bit words are only read from even addresses: odd data is first moved.
        void* aligned = nullptr;
        const void* from = data;
        if (misaligned) {
            aligned = qvMalloc(used ? used : 2);
            if (!aligned) return false;
            std::memcpy(aligned, data, used);
            from = aligned;
        }
        void* out = aligned;
        if (f.channels == 2) {
            out = frames ? convertPcmToNewBuffer(from, static_cast<int>(frames), f.bitsPerSample, 2, f.bitsPerSample, 1)
                         : qvMalloc(2);
            if (aligned) qvFree(aligned);
        }
        if (!out) return false;
        if (!collection->keepConverted(out)) {
            qvFree(out);
            return false;
        }
        entry.data = out;
        f.channels = 1;
        f.blockAlign = static_cast<uint16_t>(bytesPerSample);
        f.averageBytesPerSecond = f.samplesPerSecond * bytesPerSample;
    }
    return true;
}

void DlsReader::readWavePool(const RiffChunkEntry* e) {
    const uint32_t poolData = e->start + kListHeader;
    forEachChild(source, [&](RiffChunkEntry* child) {
        if (!RiffSource::isList(child)) return;
        DlsWaveReader wave(collection);
        wave.setSource(source);
        wave.process();
        if (!wave.finish()) return;
        wave.entry.offset = static_cast<int32_t>(child->start - poolData);
        wave.entry.settings.clampLoop(wave.entry.frames);
        if (!collection->appendPoolEntry(wave.entry)) failed = true;
    });
}

}  // namespace

DlsCollection* loadDlsCollection(QssContext* context, const void* data, uint32_t size) {
    // Positions are 32-bit signed throughout the walker.
    if (!data || size < kChunkHeader || size > static_cast<uint32_t>(INT32_MAX)) return nullptr;
    DlsCollection* collection = new (std::nothrow) DlsCollection;
    if (!collection) return nullptr;
    collection->soundContext = context;
    if (!collection->makeDefaults()) {
        delete collection;
        return nullptr;
    }
    RiffMemory memory(data, size);
    if (memory.descend() != 0 || !RiffSource::isContainer(memory.top(0))) {
        delete collection;
        return nullptr;
    }
    DlsReader reader(collection, &memory);
    reader.readTop();
    memory.ascend();
    if (reader.failed) {
        delete collection;
        return nullptr;
    }
    for (uint32_t p = 0; p < collection->poolCount; ++p) {
        const DlsPoolEntry& entry = collection->pool[p];
        for (uint32_t c = 0; c < collection->cueCount; ++c) {
            DlsCue& cue = collection->cues[c];
            if (cue.wave || cue.offset != static_cast<uint32_t>(entry.offset)) continue;
            cue.wave = new (std::nothrow) DlsWaveClass;
            if (!cue.wave) {
                delete collection;
                return nullptr;
            }
            cue.wave->format = entry.format;
            cue.wave->frames = entry.frames;
            cue.wave->data = entry.data;
            cue.wave->dataOffset = entry.dataOffset;
            cue.wave->settings = entry.settings;
        }
    }
    collection->resolveRegions();
    return collection;
}
