#include "synth/SynthEngine.h"

#include <cstring>
#include <mutex>
#include <new>

#include "dsp/MixerMath.h"
#include "fx/FxRegistry.h"
#include "fx/FxToneGenerator.h"
#include "midi/QssMomHooks.h"
#include "midi/QssMomRSoft.h"
#include "sound/QssContext.h"
#include "synth/QssFastMem.h"
#include "synth/QssMomDls.h"
#include "synth/SynthFxQueue.h"

namespace {

// Programs 0..118 of General MIDI onto the reduced bank, by blocks.
constexpr struct {
    uint8_t first, last, target;
} kReducedPrograms[] = {
    {0, 7, 0},      {8, 15, 11},    {16, 23, 16},   {24, 31, 27},   {32, 39, 33},   {40, 43, 40},
    {44, 44, 48},   {45, 46, 11},   {47, 47, 114},  {48, 51, 48},   {52, 54, 89},   {55, 55, 114},
    {56, 63, 56},   {64, 71, 66},   {72, 79, 73},   {80, 87, 81},   {88, 103, 89},  {104, 107, 27},
    {108, 108, 11}, {109, 109, 16}, {110, 110, 40}, {111, 111, 66}, {112, 118, 114},
};

// Drum keys 35..81 onto the reduced kit.
constexpr uint8_t kReducedDrums[47] = {36, 36, 75, 40, 54, 40, 45, 42, 45, 42, 45, 46, 45, 50, 49, 50,
                                       51, 51, 51, 54, 46, 75, 49, 46, 51, 62, 64, 62, 64, 64, 62, 64,
                                       75, 75, 70, 70, 42, 46, 70, 46, 75, 75, 75, 62, 64, 42, 46};

bool classAvailable(const char* path, QssContext* context) {
    QssFxPOpenRecord probe;
    probe.probe = 1;
    probe.userData = context;
    return createFxUnit(path, &probe) == 0;
}

IQssToneSynthEngine* engineAccess(ZSynthEngine* engine) {
    return engine;
}

void lockSoundContext(QssContext* context) {
    context->lock();
}
void unlockSoundContext(QssContext* context) {
    context->unlock();
}

}  // namespace

int32_t reducedGmProgram(int32_t program) {
    for (const auto& b : kReducedPrograms)
        if (program >= b.first && program <= b.last) return b.target;
    return -1;
}

int32_t reducedGmDrumKey(int32_t key) {
    return (key < 35 || key > 81) ? -1 : kReducedDrums[key - 35];
}

int32_t synthScaleDepth(int32_t milliCents) {
    if (milliCents == kDlsNotGiven) return 0;
    return static_cast<int32_t>(static_cast<int64_t>(milliCents) * 1024 / 1000 * 1024 / 100);
}

void installSynthEngineAccess() {
    static std::once_flag once;
    std::call_once(once, [] {
        setToneSynthEngineAccess(engineAccess);
        // The render looks instruments up in its owner's bank map while it holds the engine lock, and a bank
        // leaving the map tells the engine under the map's lock: one lock for both, or the two would cross.
        setMomContextLockHooks(lockSoundContext, unlockSoundContext);
    });
}

ZSynthEngine::ZSynthEngine(QssContext* ctx) : context(ctx), fxQueue_(std::make_unique<SynthFxQueue>(*this)) {}

ZSynthEngine::~ZSynthEngine() {
    // Before the lines go: what the queue built or swapped out is released with it.
    fxQueue_.reset();
    freeLines();
    delete notePool;
    if (memory) {
        memory->free(tailBuffer);
        memory->free(monoBuffer);
        memory->free(stereoBuffer);
    }
    if (reverb) reverb->release();
    if (chorus) chorus->release();
    for (int i = 0; i < lineCount_; ++i) {
        if (lineNetworks && lineNetworks[i]) lineNetworks[i]->release();
        if (lineSets && lineSets[i]) lineSets[i]->release();
    }
    qvFree(lineUnits);
    qvFree(lineNetworks);
    qvFree(lineSets);
    if (masterNetwork) masterNetwork->release();
    if (memory) memory->release();
}

void ZSynthEngine::lock() {
    if (context)
        context->lock();
    else
        ownLock.lock();
}

void ZSynthEngine::unlock() {
    if (context)
        context->unlock();
    else
        ownLock.unlock();
}

int ZSynthEngine::init(QssMomRSoft* ownerRenderer, StreamOpenRecord* record) {
    volumeTable = volumeGainTable();
    owner = ownerRenderer;
    if (!record) return -999;
    momReadOpenRecord(record, &openRecord);
    if (openRecord.soundContext) context = openRecord.soundContext;
    constexpr size_t kBits = offsetof(StreamOpenRecord, format) + offsetof(QssStreamAudioFormat, bitsPerSample);
    if (momRecordHasField(record, kBits, 4)) record->format.bitsPerSample = 32;
    openRecord.format.bitsPerSample = 32;
    blockFrames = openRecord.format.blockFrames;
    sampleRate = openRecord.format.sampleRate;
    channels = openRecord.format.channels == 1 ? 1 : 2;
    if (sampleRate < slicesPerSecond) return -999;
    sliceMs = 1000 / slicesPerSecond;
    sliceFrames = sampleRate / slicesPerSecond;
    sliceSamples = sliceFrames * channels;

    memory = createFastMem(context, 0);
    if (!memory) return -998;
    monoBuffer = static_cast<int32_t*>(memory->alloc(sliceFrames, 4, 0));
    if (channels == 2) stereoBuffer = static_cast<int32_t*>(memory->alloc(2 * sliceFrames, 4, 0));
    tailBuffer = static_cast<int32_t*>(memory->alloc(sliceSamples, 4, 0));
    if (!monoBuffer || (channels == 2 && !stereoBuffer) || !tailBuffer) return -998;

    const int32_t bits = openRecord.effectFlags;
    const bool filterClass = classAvailable("filter", context);
    dlsFilterAllowed = (filterClass && (bits & 1) && !(bits & 2)) ? 1 : 0;
    ccFilterAllowed = (filterClass && !(bits & 4)) ? 1 : 0;
    dryFilterOn = (!dlsFilterAllowed && !(bits & 2)) ? 1 : 0;
    chorusOn = ((bits & 16) && classAvailable("chorus", context)) ? 1 : 0;
    reverbOn = ((bits & 8) && classAvailable("reverb", context)) ? 1 : 0;
    if (reverbOn) {
        reverb = QssMomRSoftDls1Mixer::create("reverb", sliceFrames, channels, sampleRate, context);
        if (!reverb) reverbOn = 0;
    }
    if (chorusOn) {
        chorus = QssMomRSoftDls1Mixer::create("chorus", sliceFrames, channels, sampleRate, context);
        if (!chorus) chorusOn = 0;
    }
    if (reverb && chorus) chorusToReverb = 0;

    maxPolyphony = polyphony = openRecord.polyphony > 0 ? openRecord.polyphony : 64;
    spMidi = openRecord.spMidi == 1 ? 1 : 0;
    reducedGm = openRecord.reducedGm;
    if (!openRecord.dlsBank) return -999;
    dlsBank = openRecord.dlsBank;

    installSynthEngineAccess();
    notePool = new (std::nothrow) ZSynthDlsNotePool(maxPolyphony, sampleRate, sliceFrames, context);
    if (!notePool || !notePool->valid()) return -998;
    return setLineCount(kDefaultLines);
}

void ZSynthEngine::freeLines() {
    if (!lines) return;
    for (int i = 0; i < lineCount_; ++i) delete lines[i];
    qvFree(lines);
    lines = nullptr;
}

namespace {

// The arrays of one set of lines: the lines and, per line, the attached unit, network and network set.
struct LineArrays {
    ZSynthInstrument** lines = nullptr;
    QssFxP** units = nullptr;
    QssFxP** networks = nullptr;
    QssFxP** sets = nullptr;

    bool allocate(int count) {
        const auto n = static_cast<size_t>(count);
        units = static_cast<QssFxP**>(qvCalloc(n, sizeof(QssFxP*)));
        networks = static_cast<QssFxP**>(qvCalloc(n, sizeof(QssFxP*)));
        sets = static_cast<QssFxP**>(qvCalloc(n, sizeof(QssFxP*)));
        lines = static_cast<ZSynthInstrument**>(qvCalloc(n, sizeof(ZSynthInstrument*)));
        return units && networks && sets && lines;
    }
    // Deletes the lines (null entries are fine) and frees the arrays; the FX are not released.
    void free(int count) {
        for (int i = 0; lines && i < count; ++i) delete lines[i];
        qvFree(lines);
        qvFree(units);
        qvFree(networks);
        qvFree(sets);
        *this = LineArrays();
    }
};

}  // namespace

int ZSynthEngine::setLineCount(int count) {
    if (count < 1 || !notePool) return -999;
    // Everything the new lines need is made before the lock is taken: the render never waits for it, and a
    // failure leaves the old lines playing.
    LineArrays made;
    if (!made.allocate(count)) {
        made.free(count);
        return -998;
    }
    for (int i = 0; i < count; ++i) {
        made.lines[i] = new (std::nothrow)
            ZSynthInstrument(this, i, sampleRate, channels, sliceFrames, notePool, notePool->slotCount());
        const int rc = made.lines[i] ? made.lines[i]->init() : -998;
        if (rc != 0) {
            made.free(count);
            return rc;
        }
    }

    LineArrays old{lines, lineUnits, lineNetworks, lineSets};
    const int oldCount = lineCount_;
    {
        Lock guard(*this);
        for (int i = 0; i < oldCount; ++i) {
            old.lines[i]->detach();
            if (i >= count) continue;
            made.units[i] = old.units[i];
            made.networks[i] = old.networks[i];
            made.sets[i] = old.sets[i];
        }
        for (int i = 0; i < count; ++i) {
            ZSynthInstrument* l = made.lines[i];
            resolveInstrument(l->patch, l->forceCustomLookup, l->lookup);
            l->attachFx(made.units[i], made.networks[i], made.sets[i]);
        }
        lines = made.lines;
        lineUnits = made.units;
        lineNetworks = made.networks;
        lineSets = made.sets;
        lineCount_ = count;
    }
    // The old lines are out of the render's reach: what they held goes now, off the lock. The networks and sets
    // of lines beyond the new count are the ones not carried over.
    for (int i = count; i < oldCount; ++i) {
        if (old.networks[i]) old.networks[i]->release();
        if (old.sets[i]) old.sets[i]->release();
    }
    old.free(oldCount);
    return 0;
}

bool ZSynthEngine::lookupThroughOwner(const ChannelPatchState& patch, DlsSampleDataLookup& lookup) {
    if (!owner) return false;
    PatchKey key{patch.program, patch.bankMsb, patch.bankLsb, patch.drum, nullptr};
    DlsInstrument* found = owner->findInstrument(&key);
    if (!found) return false;
    lookup.instrument = found;
    lookup.bank = key.foundBank;
    lookup.fromCustom = 1;
    return true;
}

bool ZSynthEngine::resolveInstrument(const ChannelPatchState& patch, int force, DlsSampleDataLookup& lookup) {
    lookup.patch.assign(patch);
    lookup.fromCustom = 0;
    if (!(lookupMode == 7 && force == 0) && lookupThroughOwner(patch, lookup)) return true;

    PatchKey key{patch.program, patch.bankMsb, patch.bankLsb, patch.drum, nullptr};
    if (key.bankMsb == 120 && key.bankLsb == 0) {
        key.bankMsb = 0;
    } else if (key.bankMsb == 121 && key.bankLsb <= 9) {
        if (lookupMode == 8 && key.bankLsb != 0) {
            lookup.instrument = nullptr;
            lookup.bank = nullptr;
            return true;
        }
        key.bankMsb = key.bankLsb = 0;
    } else if (lookupMode == 8 && (key.bankMsb || key.bankLsb)) {
        lookup.instrument = nullptr;
        lookup.bank = nullptr;
        return false;
    }
    if (reducedGm == 1) {
        key.bankMsb = key.bankLsb = 0;
        if (key.drum) {
            key.program = 0;
        } else if (key.program > 118) {
            lookup.playable = 0;
        } else {
            key.program = static_cast<uint8_t>(reducedGmProgram(key.program));
            lookup.playable = 1;
        }
    }
    DlsInstrument* found = dlsBank ? dlsBank->findInstrument(&key, 1) : nullptr;
    lookup.instrument = found;
    lookup.bank = found ? dlsBank : nullptr;
    return found != nullptr;
}

int ZSynthEngine::prepareNote(DlsSampleDataLookup& lookup, int32_t key, int32_t velocity, int32_t previous,
                              DlsNoteData& noteData, DlsNoteArticulationInfo& articulation,
                              QSS_FXSYNTH_NOTEINFO& noteInfo, DlsSampleDataLookupControllers& ctl) {
    noteInfo = QSS_FXSYNTH_NOTEINFO();
    noteInfo.engine = this;
    const bool drum = lookup.patch.isDrum() != 0;
    int32_t regionKey = key;
    if (drum) {
        if (reducedGm == 1 && !lookup.fromCustom) {
            regionKey = reducedGmDrumKey(key);
            if (regionKey < 0) return -1;
        }
    } else {
        regionKey = key - keyOffset;
    }
    articulation = DlsNoteArticulationInfo();
    noteData = DlsNoteData();
    QssMomDls* bank = lookup.bank ? lookup.bank : dlsBank;
    auto* instrument = static_cast<DlsInstrument*>(lookup.instrument);
    constexpr int kFillFlags = 0x3D;
    int result = -999;
    if (drum) {
        DlsSampleDataLookup drumLookup;
        if (resolveInstrument(lookup.patch, 0, drumLookup) && drumLookup.instrument) {
            QssMomDls* drumBank = drumLookup.bank ? drumLookup.bank : dlsBank;
            result = drumBank->fillNote(static_cast<DlsInstrument*>(drumLookup.instrument), regionKey, velocity,
                                        &noteData, kFillFlags, &articulation);
            if (result != 0 && dlsBank) {
                PatchKey plain{lookup.patch.program, lookup.patch.bankMsb, lookup.patch.bankLsb, 1, nullptr};
                DlsInstrument* again = dlsBank->findInstrument(&plain, 1);
                result = again ? dlsBank->fillNote(again, regionKey, velocity, &noteData, kFillFlags, &articulation)
                               : -999;
                bank = dlsBank;
            } else {
                bank = drumBank;
            }
        }
    } else if (bank && instrument) {
        result = bank->fillNote(instrument, regionKey, velocity, &noteData, kFillFlags, &articulation);
    }
    articulation.peakLevel = 100;
    articulation.releaseRampLevel = articulation.releaseRampTime = articulation.releaseHoldTime = 0;

    ctl.vibratoDepth = synthScaleDepth(articulation.vibratoToPitch);
    ctl.vibratoModDepth = synthScaleDepth(articulation.vibratoModToPitch);
    ctl.vibratoRate = articulation.vibratoRate == kDlsNotGiven ? 0 : articulation.vibratoRate;
    ctl.vibratoStep = static_cast<int32_t>(static_cast<int64_t>(sliceFrames) * (1 << 20) / sampleRate *
                                           ctl.vibratoRate / 1000);
    ctl.vibratoPhase = 0;
    ctl.lfoDepth = synthScaleDepth(articulation.lfoToPitch);
    ctl.lfoModDepth = synthScaleDepth(articulation.lfoModToPitch);
    ctl.lfoRate = articulation.lfoRate == kDlsNotGiven ? 0 : articulation.lfoRate;
    ctl.lfoStep =
        static_cast<int32_t>(static_cast<int64_t>(sliceFrames) * (1 << 20) / sampleRate * ctl.lfoRate / 1000);
    ctl.lfoPhase = 0;

    noteInfo.key = key;
    noteInfo.previousKey = previous;
    noteInfo.transpose = transpose;
    noteInfo.velocity = velocity;
    noteInfo.noteData = &noteData;
    noteInfo.articulation = &articulation;
    noteInfo.drum = drum ? 1 : 0;
    noteInfo.bank = bank;
    return result;
}

int32_t ZSynthEngine::setMasterVolume(int v) {
    Lock guard(*this);
    masterGain = volumeTable[v < 0 ? 0 : (v > 127 ? 127 : v)];
    return masterGain;
}

void ZSynthEngine::setDryFilter(bool on) {
    Lock guard(*this);
    dryFilterOn = on ? 1 : 0;
}

void ZSynthEngine::setTranspose(int semitones) {
    Lock guard(*this);
    transpose = semitones;
}

void ZSynthEngine::setKeyOffset(int key) {
    Lock guard(*this);
    keyOffset = key;
}

void ZSynthEngine::setOwnerMirrored(bool mirrored) {
    Lock guard(*this);
    ownerMirrored = mirrored ? 1 : 0;
}

void ZSynthEngine::setLookupMode(int mode) {
    Lock guard(*this);
    lookupMode = mode;
    relookupInstruments();
}

void ZSynthEngine::muteLine(int index, bool isMuted) {
    Lock guard(*this);
    if (ZSynthInstrument* l = line(index)) l->muted = isMuted ? 1 : 0;
}

void ZSynthEngine::setBlockObserver(const ZSynthObserverRecord* record) {
    Lock guard(*this);
    blockObserver = record ? *record : ZSynthObserverRecord();
}

void ZSynthEngine::setEventObserver(const ZSynthObserverRecord* record) {
    Lock guard(*this);
    eventObserver = record ? *record : ZSynthObserverRecord();
}

void ZSynthEngine::configureBlockUnit(QssFxP* unit, int32_t& readyFrames) const {
    readyFrames = 0;
    if (!unit || blockFrames < 1) return;
    const QssBlockFormat format{24, sampleRate, channels, blockFrames, blockFrames * channels,
                                blockFrames * channels * 4};
    if (unit->configure(&format) == 0) readyFrames = blockFrames;
}

void ZSynthEngine::setPostUnit(QssFxP* unit) {
    Lock guard(*this);
    postUnit = unit;
    configureBlockUnit(postUnit, postUnitReady);
}

int ZSynthEngine::setBlockFrames(int frames) {
    if (frames < 1) return -999;
    Lock guard(*this);
    blockFrames = frames;
    configureBlockUnit(masterNetwork, masterNetworkReady);
    configureBlockUnit(postUnit, postUnitReady);
    return 0;
}

int ZSynthEngine::setLineUnit(int index, QssFxP* unit) {
    Lock guard(*this);
    ZSynthInstrument* l = line(index);
    if (!l) return -999;
    lineUnits[index] = unit;
    l->attachFx(lineUnits[index], lineNetworks[index], lineSets[index]);
    return 0;
}

int ZSynthEngine::setLineNetwork(int index, QssFxP* network) {
    Lock guard(*this);
    ZSynthInstrument* l = line(index);
    if (!l) return -999;
    if (network) network->retain();
    if (lineNetworks[index]) lineNetworks[index]->release();
    lineNetworks[index] = network;
    l->attachFx(lineUnits[index], lineNetworks[index], lineSets[index]);
    return 0;
}

int ZSynthEngine::setLineSet(int index, QssFxP* set) {
    Lock guard(*this);
    ZSynthInstrument* l = line(index);
    if (!l) return -999;
    l->allSoundOff();
    if (set) set->retain();
    if (lineSets[index]) lineSets[index]->release();
    lineSets[index] = set;
    l->attachFx(lineUnits[index], lineNetworks[index], lineSets[index]);
    return 0;
}

QssFxP* ZSynthEngine::swapLineNetwork(int index, QssFxP* network) {
    ZSynthInstrument* l = line(index);
    if (!l) return network;
    QssFxP* old = lineNetworks[index];
    lineNetworks[index] = network;
    l->swapFx(network, lineSets[index]);
    return old;
}

QssFxP* ZSynthEngine::swapLineSet(int index, QssFxP* set) {
    ZSynthInstrument* l = line(index);
    if (!l) return set;
    l->allSoundOff();
    QssFxP* old = lineSets[index];
    lineSets[index] = set;
    l->swapFx(lineNetworks[index], set);
    return old;
}

QssFxP* ZSynthEngine::swapMasterNetwork(QssFxP* network, int32_t configuredFrames) {
    QssFxP* old = masterNetwork;
    masterNetwork = network;
    masterNetworkReady = network && configuredFrames == blockFrames ? blockFrames : 0;
    return old;
}

void ZSynthEngine::setMasterNetwork(QssFxP* network) {
    Lock guard(*this);
    if (network) network->retain();
    if (masterNetwork) masterNetwork->release();
    masterNetwork = network;
    configureBlockUnit(masterNetwork, masterNetworkReady);
}

int ZSynthEngine::countVoices(int kind) {
    Lock guard(*this);
    return notePool ? notePool->countVoices(kind) : 0;
}

void ZSynthEngine::waveReleased(const void* data) {
    Lock guard(*this);
    for (int i = 0; i < lineCount_; ++i) lines[i]->waveReleased(data);
}

void ZSynthEngine::refreshInstruments() {
    Lock guard(*this);
    for (int i = 0; i < lineCount_; ++i) {
        ZSynthInstrument* l = lines[i];
        void* instrument = l->lookup.instrument;
        QssMomDls* bank = l->lookup.bank;
        resolveInstrument(l->patch, l->forceCustomLookup, l->lookup);
        if (instrument != l->lookup.instrument || bank != l->lookup.bank) {
            l->allNotesOff();
            l->allSoundOff();
        }
    }
}

void ZSynthEngine::relookupInstruments() {
    Lock guard(*this);
    for (int i = 0; i < lineCount_; ++i) resolveInstrument(lines[i]->patch, lines[i]->forceCustomLookup, lines[i]->lookup);
}

void ZSynthEngine::setOwnerTimeScale(int32_t value) {
    Lock guard(*this);
    if (value > 1000 && owner) owner->setTimeScale(value);
}

void ZSynthEngine::rebaseOwnerTimeScale() {
    Lock guard(*this);
    if (owner) owner->rebaseTimeScale();
}

void ZSynthEngine::reset() {
    Lock guard(*this);
    for (int i = 0; i < lineCount_; ++i) {
        lines[i]->allNotesOff();
        lines[i]->allSoundOff();
        lines[i]->resetControllers();
    }
    dryFilterState = SynthLowPassState();
    if (tailBuffer) std::memset(tailBuffer, 0, static_cast<size_t>(sliceSamples) * 4);
    tailFrames = tailRead = slicePosition = sliceTime = 0;
    if (chorus) chorus->setParameter(514, 0);
    if (reverb) reverb->setParameter(514, 0);
    for (int i = 0; i < lineCount_; ++i) {
        if (lineUnits[i]) lineUnits[i]->setParameter(514, 0);
        if (lineNetworks[i]) lineNetworks[i]->setParameter(514, 0);
    }
    if (postUnit) postUnit->setParameter(514, 0);
    if (masterNetwork) masterNetwork->setParameter(514, 0);
}
