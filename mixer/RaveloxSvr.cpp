#include "mixer/RaveloxSvr.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "composer/FxPOmbrile.h"
#include "composer/SharedClock.h"
#include "content/AudioCache.h"
#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"
#include "dsp/MixerMath.h"
#include "fx/FxAdaptorAom.h"
#include "fx/FxNetwork.h"
#include "fx/FxObserver.h"
#include "midi/QssMom.h"
#include "midi/QssMomR.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssAudioCapture.h"
#include "sound/QssContext.h"
#include "sound/QssStreamUnit.h"
#include "sound/QvDeviceAudio.h"
#include "sound/QssWaveServer.h"

namespace {

constexpr int kSkipped = 1;
constexpr int kSilent = 2;

int clampMidi(int v) {
    return v < 0 ? 0 : (v > 127 ? 127 : v);
}

int valueAt(const std::vector<int>& values, size_t i, int otherwise) {
    return i < values.size() ? values[i] : otherwise;
}

// A chain a unit left in a track's record goes on with the block's own record, whose owner gives it back.
void handOnEvents(MomBlockInfo& track, MomBlockInfo* outer) {
    MomEvent* chain = track.events;
    track.events = nullptr;
    if (!chain || !outer) return;
    MomEvent** tail = &outer->events;
    while (*tail) tail = &(*tail)->next;
    *tail = chain;
}

}  // namespace

RaveloxSvr::RaveloxSvr() : ring(kStartRing) {}

RaveloxSvr::~RaveloxSvr() {
    stopPreparationThread();
    {
        SoundLock lock(sound);
        started = false;
        for (int t = 0; t < tracks; ++t) stopTrack(t);
        for (Bound& b : cells) unprepareUnit(b);
    }
    if (adaptor) {
        adaptor->stop();
        adaptor->release();
    }
    if (offlineBound) releaseOfflineMixdown(&binding);
    if (observer) observer->release();
}

bool RaveloxSvr::initServer(QssAppRavelox* owner) {
    if (!owner || !owner->getGrid()) return false;
    app = owner;
    sound = app->getSoundContext();
    clock = app->getSharedClock();
    const AudioGrid* grid = app->getGrid();
    tracks = std::max(0, grid->trackCount);
    cellsPerTrack = std::max(0, grid->cellsPerTrack);
    cells.assign(static_cast<size_t>(tracks * cellsPerTrack), Bound{});
    track.assign(static_cast<size_t>(tracks), Track{});
    queued = std::make_unique<std::atomic<int>[]>(static_cast<size_t>(tracks));
    for (int t = 0; t < tracks; ++t) queued[static_cast<size_t>(t)].store(-1, std::memory_order_relaxed);
    taps = std::vector<CellTap>(static_cast<size_t>(tracks));
    for (int t = 0; t < tracks; ++t) {
        CellTap& tap = taps[static_cast<size_t>(t)];
        tap.server = this;
        tap.track = t;
        if (!tap.ring.reset(kCellEventsPerTrack)) return false;
    }
    for (Track& tr : track) tr.record.size = static_cast<int32_t>(sizeof(MomBlockInfo));
    for (Settings& x : settings) x.track.assign(static_cast<size_t>(tracks), TrackSettings{});
    publishSettings();
    liveMessages.assign(kTapEventsPerBlock, QssMomRLive::Message{});
    tapPool.assign(kTapEventsPerBlock, MomEvent{});
    slots.assign(static_cast<size_t>(tracks + 1), nullptr);
    masterRecord.size = static_cast<int32_t>(sizeof(MomBlockInfo));

    observer = new QssFxPObserver;
    QssFxPOpenRecord open;
    open.userData = sound;
    if (!observer->init(&open)) {
        delete observer;
        observer = nullptr;
        return false;
    }
    QssFxObserverTarget target;
    target.argument = this;
    target.configure = configureCallback;
    target.process = processCallback;
    observer->setObserverTarget(&target);

    binding.format.size = static_cast<int32_t>(sizeof(QssBlockFormat));
    binding.format.sampleRate = app->sampleRate;
    binding.format.channels = app->channelCount;
    binding.observer = observer;
    offline = app->offlineMixdown != 0;
    if (offline) {
        offlineBound = bindOfflineMixdown(&binding);
        return offlineBound;
    }
    if (!sound) return false;
    AomBufferDesc desc;
    desc.format = QssAudioFormat{32, app->sampleRate, app->channelCount, 0};
    QssFxAdaptorRecord record;
    record.buffer = &desc;
    record.unit = observer;
    adaptor = createFxAdaptor(sound, &record);
    if (!adaptor) return false;
    startPreparationThread();
    return true;
}

int RaveloxSvr::configureCallback(QssFxPObserver*, const QssBlockFormat* format, void* argument) {
    return static_cast<RaveloxSvr*>(argument)->configureFormat(format);
}

int RaveloxSvr::processCallback(QssFxPObserver*, int32_t* block, void* argument, void* context) {
    return static_cast<RaveloxSvr*>(argument)->render(block, context);
}

int RaveloxSvr::configureFormat(const QssBlockFormat* format) {
    if (!format || format->samples <= 0 || format->channels < 1) return -999;
    SoundLock lock(sound);
    blockFormat = *format;
    // Cell units render blocks of the application's length; from now on that is the output's, and the buffers
    // are never smaller than a block of either, so a unit made for the old length cannot write past them.
    const size_t appSamples = static_cast<size_t>(std::max(0, app->blockFrames)) * static_cast<size_t>(std::max(1, format->channels));
    app->blockFrames = format->frames;
    const size_t n = std::max(static_cast<size_t>(format->samples), appSamples);
    mix.assign(n, 0);
    trackBuffer.assign(n, 0);
    tailBuffer.assign(n, 0);
    aheadBuffers.assign(n * static_cast<size_t>(tracks), 0);
    for (int t = 0; t < tracks; ++t) {
        Track& tr = track[static_cast<size_t>(t)];
        tr.ahead = aheadBuffers.data() + n * static_cast<size_t>(t);
        // What was rendered ahead for the old length is of no use to the new one.
        tr.tailFrames = 0;
        if (tr.split >= format->frames) tr.split = 0;
    }
    if (!visualiser.empty()) visualiser.assign(n, 0);
    for (QssFxP* slot : slots)
        if (slot) slot->configure(&blockFormat);
    if (equaliser) equaliser->configure(&blockFormat);
    return 0;
}

void RaveloxSvr::setMasterEqualiser(QssFxP* unit) {
    SoundLock lock(sound);
    equaliser = unit;
    if (equaliser && blockFormat.samples > 0) equaliser->configure(&blockFormat);
}

void RaveloxSvr::showVisualiser(bool shown) {
    SoundLock lock(sound);
    if (shown && visualiser.size() != static_cast<size_t>(std::max(0, blockFormat.samples)))
        visualiser.assign(static_cast<size_t>(std::max(0, blockFormat.samples)), 0);
    visualiserShown = shown;
}

// ---- Commands ----

int RaveloxSvr::command(int n, intptr_t argument) {
    settingsChanged();
    SoundLock lock(sound);
    switch (n) {
        case kStart:
            startPlayback();
            return 0;
        case kReset:
            resetPlayback();
            return 0;
        case kFadeOut:
            if (started && !faded) {
                fadePending = true;
                blocksAfterFade = 0;
                ringBlocks = blocksAheadOfTheDevice();
            }
            return 0;
        case kBindSelectedCell: {
            const int r = bindSelectedCell();
            if (started) prepareStarts();
            return r;
        }
        case kInstallFxSlot:
            return installSlot(argument);
        case kFlushRecording:
            recording.flushPartial();
            return 0;
        case kBarSync:
            return countIn();
        default:
            return -999;
    }
}

void RaveloxSvr::startPlayback() {
    for (int t = 0; t < tracks; ++t) {
        stopTrack(t);
        Track& tr = track[static_cast<size_t>(t)];
        queued[static_cast<size_t>(t)].store(-1, std::memory_order_relaxed);
        tr.previousGain = volumeGainTable()[clampMidi(valueAt(app->trackVolume, static_cast<size_t>(t), 127))];
        tr.previousPan = clampMidi(valueAt(app->trackPan, static_cast<size_t>(t), 64));
    }
    position.store(0, std::memory_order_relaxed);
    lastBarIndex = -1;
    starts = 0;
    fadePending = faded = false;
    previousMaster = app->masterGain;
    // What the cells reported before this start is of no use to a recording of it (the commands come from the
    // thread that drains the rings).
    drainCellEvents([](int, const CellEvent&) {});
    for (CellTap& tap : taps) std::memset(tap.held, 0, sizeof tap.held);
    armRecording();
    if (clock) clock->start(true);
    started = true;
    // Ready before the output starts: starting it may render the first blocks at once.
    prepareStarts();
    if (offline)
        prepareOfflineMixdown();
    else if (adaptor)
        adaptor->start();
}

void RaveloxSvr::resetPlayback() {
    started = false;
    recording.disarm();
    fadePending = false;
    for (int t = 0; t < tracks; ++t) {
        stopTrack(t);
        queued[static_cast<size_t>(t)].store(-1, std::memory_order_relaxed);
    }
    for (Bound& b : cells) unprepareUnit(b);
    if (clock) clock->clear();
    if (offline)
        resetOfflineMixdown();
    else if (adaptor)
        adaptor->stop();
}

int RaveloxSvr::bindSelectedCell() {
    mm_cellinfo* cell = app->selectedCell();
    const AudioGrid* grid = app->getGrid();
    if (!cell || !grid) return -999;
    const int t = app->trackOfRow(app->selectedRow);
    const int c = app->selectedColumn - grid->firstTrackColumn;
    if (t < 0 || t >= tracks || c < 0 || c >= cellsPerTrack) return -999;
    Track& tr = track[static_cast<size_t>(t)];
    const CellVariableData& d = cell->data;
    Bound& b = bound(t, c);
    // An edit of the cell's settings while it plays (its repeats, its skip state, where its stream starts)
    // binds the same content again: the play goes on, and the sequencer reads the new settings from its next
    // bar line on.
    const bool sameContent = b.entry == d.cacheEntry && b.unit == d.contentUnit && b.sample == d.memorySample &&
                             b.missing == d.missing && b.hasPath == d.contentPath.isNotEmpty() &&
                             (b.skipState == kSilent) == (d.skipState == kSilent);
    if (sameContent) {
        // A unit made ready from the old start position is made ready again from the new one.
        if (b.streamSkipMs != d.streamSkipMs && b.ready) unprepareUnit(b);
    } else if (tr.cell == c && tr.state != State::Idle) {
        // The units bound so far may go as soon as this returns.
        stopTrack(t);
        queued[static_cast<size_t>(t)].store(-1, std::memory_order_relaxed);
    }
    b.entry = d.cacheEntry;
    b.unit = d.contentUnit;
    b.sample = d.memorySample;
    b.skipState = d.skipState;
    b.missing = d.missing;
    b.repeatCount = d.repeatCount;
    b.repeatRange = d.repeatRange;
    b.streamSkipMs = d.streamSkipMs;
    b.hasPath = d.contentPath.isNotEmpty();
    b.frames = 0;
    if (!sameContent) b.ready = b.inUse = b.spent = false;
    if (b.entry && b.entry->kind == AudioCacheEntry::kDecoded && app->getAudioCache()) {
        const AudioCacheFormat& cf = app->getAudioCache()->format();
        b.frames = audioCacheEntryFrames(b.entry, cf);
        b.loopChannels = b.entry->channels > 0 ? b.entry->channels : cf.channels;
        b.loopBytesPerSample = cf.bits == 32 ? 4 : 2;
    }
    return 0;
}

void RaveloxSvr::prepareNetwork(QssFxP* network) {
    if (!network || blockFormat.samples <= 0 || network->blockFormat().bytes == blockFormat.bytes) return;
    // A network a block may be rendering is configured by the swap, under the lock.
    if (std::find(slots.begin(), slots.end(), network) != slots.end()) return;
    network->configure(&blockFormat);
}

int RaveloxSvr::installSlot(intptr_t slot) {
    if (slot < 0 || slot >= static_cast<intptr_t>(slots.size())) return -999;
    QssFxP* network = app->slotNetwork(static_cast<int>(slot));
    // Prepared off the lock as a rule; a caller that did not (or a format that changed since) pays for it here.
    if (network && blockFormat.samples > 0 && network->blockFormat().bytes != blockFormat.bytes)
        network->configure(&blockFormat);
    slots[static_cast<size_t>(slot)] = network;
    return 0;
}

int RaveloxSvr::blocksAheadOfTheDevice() const {
    // The device's ring of rendered blocks, then the wave buffers queued to the backend.
    auto* device = dynamic_cast<QvDeviceAudioLinux*>(sound ? sound->getAudioDevice() : nullptr);
    const uint32_t block = device ? device->bytesPerBlock16() : 0;
    if (block == 0) return 1;
    uint64_t bytes = device->outputRingSize();
    if (const QvSoundServerWaveOut* player = device->playbackServer())
        bytes += uint64_t{player->bytesPerBuffer()} * static_cast<uint64_t>(std::max(0, player->bufferCount()));
    return static_cast<int>(std::clamp<uint64_t>((bytes + block - 1) / block, 1, 1024));
}

bool RaveloxSvr::fadeDone() {
    SoundLock lock(sound);
    if (!started || offline) return true;
    return faded ? blocksAfterFade >= ringBlocks : !fadePending;
}

// Without the sound-system lock: the block takes the cell at its next decision.
void RaveloxSvr::queueCell(int t, int c) {
    if (t < 0 || t >= tracks || c < 0 || c >= cellsPerTrack) return;
    queued[static_cast<size_t>(t)].store(c, std::memory_order_relaxed);
}

void RaveloxSvr::stopTrack(int t, bool audioThread) {
    Track& tr = track[static_cast<size_t>(t)];
    observeStream(t, tr.stream, false);
    if (static_cast<size_t>(t) < taps.size()) closeHeldNotes(taps[static_cast<size_t>(t)]);
    if (tr.stream && tr.cell >= 0) {
        Bound& b = bound(t, tr.cell);
        if (audioThread) {
            unitSetAside(b);
        } else {
            if (auto* g = dynamic_cast<QssAppLibGenericstream*>(tr.stream))
                g->stop();
            else if (auto* m = dynamic_cast<QssMidistreamUnit*>(tr.stream))
                m->stop();
            b.inUse = b.ready = b.spent = false;
        }
    }
    tr.stream = nullptr;
    tr.state = State::Idle;
    tr.cell = -1;
    tr.chunk = nullptr;
    // A block may still hear the end of a stream that finished by itself; a stop by command silences it.
    if (!audioThread) tr.tailFrames = 0;
}

int RaveloxSvr::playingCell(int t) const {
    if (t < 0 || t >= tracks) return -1;
    SoundLock lock(sound);
    const Track& tr = track[static_cast<size_t>(t)];
    return tr.state == State::Playing ? tr.cell : -1;
}

std::string RaveloxSvr::boundPath(int t, int c) const {
    if (t < 0 || t >= tracks || c < 0 || c >= cellsPerTrack) return {};
    SoundLock lock(sound);
    const AudioCacheEntry* entry = bound(t, c).entry;
    return entry ? entry->path : "";
}

// ---- Sequencing ----

bool RaveloxSvr::eligible(int t, int c) const {
    return c >= 0 && c < cellsPerTrack && bound(t, c).skipState != kSkipped;
}

int RaveloxSvr::targetOf(int t) const {
    const int lockColumn = now->globalLock;
    if (lockColumn >= 0 && lockColumn < cellsPerTrack && eligible(t, lockColumn)) return lockColumn;
    const int locked = now->track[static_cast<size_t>(t)].locked;
    if (eligible(t, locked)) return locked;
    const int next = queued[static_cast<size_t>(t)].load(std::memory_order_relaxed);
    if (eligible(t, next)) return next;
    return -1;
}

int RaveloxSvr::randomEligible(int t) {
    int count = 0;
    for (int c = 0; c < cellsPerTrack; ++c)
        if (eligible(t, c)) ++count;
    if (count == 0) return -1;
    int pick = random.nextBelow(count);
    for (int c = 0; c < cellsPerTrack; ++c)
        if (eligible(t, c) && pick-- == 0) return c;
    return -1;
}

int64_t RaveloxSvr::ticksAt(int64_t p) const {
    const int32_t rate = blockFormat.sampleRate > 0 ? blockFormat.sampleRate : 1;
    return p * bpm / rate;
}

void RaveloxSvr::recordStart(int t, int c, int64_t p) {
    ring[static_cast<size_t>(starts % kStartRing)] = Start{t, c, p};
    ++starts;
}

int RaveloxSvr::startCount() const {
    SoundLock lock(sound);
    return static_cast<int>(std::min<int64_t>(starts, kStartRing));
}

int64_t RaveloxSvr::barFrames() const {
    SoundLock lock(sound);
    return bar;
}

bool RaveloxSvr::isStarted() const {
    SoundLock lock(sound);
    return started;
}

RaveloxSvr::Start RaveloxSvr::startAt(int index) const {
    SoundLock lock(sound);
    if (index < 0 || index >= startCount()) return Start{};
    const int64_t first = starts - startCount();
    return ring[static_cast<size_t>((first + index) % kStartRing)];
}

void RaveloxSvr::startComposition(FxPOmbrile* unit, int64_t ticks) {
    unit->setMixerStart(ticks);
}

// The stream unit a cell plays through, or null (a decoded loop, a rest).
QssFxP* RaveloxSvr::streamOf(const Bound& b) {
    const bool content = b.hasPath && b.skipState != kSilent && !b.missing;
    if (!content || (b.entry && b.entry->kind == AudioCacheEntry::kDecoded && b.entry->chunks.head)) return nullptr;
    return b.sample ? b.sample : b.unit;
}

// fresh: a new choice (plays drawn again); otherwise one more play of the same cell.
void RaveloxSvr::startCell(int t, int c, int64_t line, int64_t p, bool fresh) {
    Track& tr = track[static_cast<size_t>(t)];
    if (tr.stream && (fresh || tr.cell != c)) stopTrack(t, true);
    Bound& b = bound(t, c);
    if (fresh) {
        const int range = b.repeatRange < 0 ? 0 : b.repeatRange;
        tr.playsLeft = std::max(1, b.repeatCount) + random.upTo(range) - 1;
    } else {
        --tr.playsLeft;
    }
    // Taken, unless the message thread queued another cell meanwhile.
    int taken = c;
    queued[static_cast<size_t>(t)].compare_exchange_strong(taken, -1, std::memory_order_relaxed);
    tr.state = State::Playing;
    tr.cell = c;
    tr.startLine = line;
    tr.chunk = nullptr;
    tr.stream = nullptr;
    recordStart(t, c, p);

    const bool content = b.hasPath && b.skipState != kSilent && !b.missing;
    QssFxP* stream = streamOf(b);
    tr.kind = Kind::Rest;
    tr.span = bar;
    if (content && b.entry && b.entry->kind == AudioCacheEntry::kDecoded && b.entry->chunks.head) {
        tr.kind = Kind::Loop;
        const int64_t bars = std::max<int64_t>(1, (b.frames + bar / 2) / bar);
        tr.span = bars * bar;
    } else if (stream && !b.ready) {
        // Ready in time as a rule; a unit that is not rests this bar rather than prime on this thread.
        late.fetch_add(1, std::memory_order_relaxed);
        requestPreparation();
    } else if (stream) {
        // Rewound, primed and started beforehand: from this block on it is rendered, nothing more.
        b.ready = false;
        b.inUse = true;
        tr.kind = Kind::Stream;
        tr.stream = stream;
        // In phase with the bar line: the frames before this block's are skipped, as a late loop skips them.
        const int64_t into = p - line;
        tr.lookAhead = !now->track[static_cast<size_t>(t)].tap;
        tr.split = tr.lookAhead && into > 0 && into < blockFormat.frames ? static_cast<int>(into) : 0;
        tr.catchUp = tr.lookAhead;
        FxPOmbrile* composition = nullptr;
        if (auto* g = dynamic_cast<QssAppLibGenericstream*>(stream))
            composition = g->midiCompositionUnit();
        else if (auto* m = dynamic_cast<QssMidistreamUnit*>(stream))
            composition = m->compositionUnit();
        if (composition) startComposition(composition, ticksAt(p - tr.split));
        observeStream(t, stream, true);
    }
}

// ---- Stream units made ready off the audio thread ----

void RaveloxSvr::prepareUnit(Bound& b) {
    QssFxP* stream = streamOf(b);
    if (!stream || b.ready || b.inUse) return;
    const int at = stream == b.sample ? b.streamSkipMs : 0;
    // A unit the audio thread set aside is stopped here, so that every start is from the same clean state.
    if (auto* g = dynamic_cast<QssAppLibGenericstream*>(stream)) {
        if (b.spent) g->stop();
        // The mixer repeats the cell itself, so the stream never loops.
        g->setLoop(0);
        g->playAt(0, at);
    } else if (auto* m = dynamic_cast<QssMidistreamUnit*>(stream)) {
        if (b.spent) m->stop();
        m->seek(at);
        m->play(0);
    }
    b.spent = false;
    b.ready = true;
    prepared.fetch_add(1, std::memory_order_relaxed);
}

void RaveloxSvr::unprepareUnit(Bound& b) {
    if (!b.ready && !b.spent) return;
    if (QssFxP* stream = streamOf(b)) {
        if (auto* g = dynamic_cast<QssAppLibGenericstream*>(stream))
            g->stop();
        else if (auto* m = dynamic_cast<QssMidistreamUnit*>(stream))
            m->stop();
    }
    b.ready = b.spent = false;
}

void RaveloxSvr::unitSetAside(Bound& b) {
    b.inUse = false;
    b.ready = false;
    b.spent = true;
    requestPreparation();
}

void RaveloxSvr::prepareStarts() {
    // One unit at a time, so that a block due meanwhile waits for one unit's work at most.
    for (Bound& b : cells) {
        SoundLock lock(sound);
        if (!started) return;
        prepareUnit(b);
    }
}

void RaveloxSvr::requestPreparation() {
    preparationRequests.fetch_add(1, std::memory_order_release);
    preparationRequests.notify_one();
}

void RaveloxSvr::startPreparationThread() {
    preparerStopping.store(false, std::memory_order_relaxed);
    preparer = std::thread([this] { preparationLoop(); });
}

// Woken by the audio thread right after the block that set a unit aside, so it works while no block is due.
void RaveloxSvr::preparationLoop() {
    while (!preparerStopping.load(std::memory_order_acquire)) {
        const uint32_t seen = preparationRequests.load(std::memory_order_acquire);
        prepareStarts();
        preparationRequests.wait(seen, std::memory_order_acquire);
    }
}

void RaveloxSvr::stopPreparationThread() {
    if (!preparer.joinable()) return;
    preparerStopping.store(true, std::memory_order_release);
    requestPreparation();
    preparer.join();
}

// ---- The mix settings, published whole ----

void RaveloxSvr::settingsChanged() {
    if (!app) return;
    std::lock_guard<std::mutex> hold(publishing);
    publishSettings();
}

void RaveloxSvr::publishSettings() {
    Settings& w = settings[writing];
    w.bpm = app->tempo.bpm;
    w.beats = app->tempo.beats;
    w.unit = app->tempo.unit;
    w.masterGain = app->masterGain;
    w.globalLock = app->globalLockColumn;
    w.globalFxOff = valueAt(app->fxDisabled, 0, 0) == 1;
    const int32_t* gains = volumeGainTable();
    for (size_t t = 0; t < w.track.size(); ++t) {
        TrackSettings& x = w.track[t];
        const int i = static_cast<int>(t);
        x.gain = app->trackSounds(i) ? gains[clampMidi(valueAt(app->trackVolume, t, 127))] : 0;
        x.pan = clampMidi(valueAt(app->trackPan, t, 64));
        x.locked = valueAt(app->trackLocked, t, -1);
        x.tap = app->isTapTrack(i);
        x.fxOff = valueAt(app->fxDisabled, t + 1, 0) == 1;
    }
    writing = latest.exchange(writing | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

// The reading side: one thread at a time (the blocks, under the sound-system lock).
const RaveloxSvr::Settings& RaveloxSvr::takeSettings() {
    if (latest.load(std::memory_order_relaxed) & kFresh)
        reading = latest.exchange(reading, std::memory_order_acq_rel) & ~kFresh;
    now = &settings[reading];
    return *now;
}

void RaveloxSvr::sequence(int t, int64_t line, int64_t p) {
    Track& tr = track[static_cast<size_t>(t)];
    if (tr.state == State::Playing && tr.kind != Kind::Stream && p >= tr.startLine + tr.span) tr.state = State::Done;
    const int target = targetOf(t);
    switch (tr.state) {
        case State::Idle: {
            const int c = target >= 0 ? target : randomEligible(t);
            if (c >= 0) startCell(t, c, line, p, true);
            break;
        }
        case State::Playing:
            if (target >= 0 && target != tr.cell) startCell(t, target, line, p, true);
            break;
        case State::Done:
            if (target >= 0) {
                startCell(t, target, line, p, true);
            } else if (tr.playsLeft > 0 && eligible(t, tr.cell)) {
                startCell(t, tr.cell, line, p, false);
            } else {
                const int c = randomEligible(t);
                if (c >= 0)
                    startCell(t, c, line, p, true);
                else
                    stopTrack(t, true);
            }
            break;
    }
}

// ---- Rendering ----

bool RaveloxSvr::streamEnded(QssFxP* unit) const {
    if (auto* g = dynamic_cast<QssAppLibGenericstream*>(unit)) return g->state() == 1;
    if (auto* m = dynamic_cast<QssMidistreamUnit*>(unit)) return m->info(QssMidistreamUnit::kInfoEnded) == 1;
    return false;
}

void RaveloxSvr::readLoop(Track& tr, const Bound& b, int64_t frame, int frames, int32_t* out) const {
    const int sourceChannels = b.loopChannels;
    const int bytesPerSample = b.loopBytesPerSample;
    const int64_t frameBytes = static_cast<int64_t>(sourceChannels) * bytesPerSample;
    const int channels = blockFormat.channels;
    int64_t offset = frame * frameBytes;
    if (!tr.chunk || offset < tr.chunkStart) {
        tr.chunk = b.entry->chunks.head;
        tr.chunkStart = 0;
    }
    int32_t frameSamples[2] = {0, 0};
    for (int i = 0; i < frames; ++i, offset += frameBytes) {
        while (tr.chunk && offset >= tr.chunkStart + tr.chunk->bytes) {
            tr.chunkStart += tr.chunk->bytes;
            tr.chunk = tr.chunk->next;
        }
        for (int ch = 0; ch < sourceChannels && ch < 2; ++ch) {
            int64_t at = offset + ch * bytesPerSample;
            // A frame may straddle two chunks.
            const AudioCacheChunk* k = tr.chunk;
            int64_t kStart = tr.chunkStart;
            while (k && at >= kStart + k->bytes) {
                kStart += k->bytes;
                k = k->next;
            }
            int32_t s = 0;
            if (k) {
                const auto* bytes = static_cast<const unsigned char*>(k->data) + (at - kStart);
                if (bytesPerSample == 2) {
                    int16_t v;
                    std::memcpy(&v, bytes, 2);
                    s = v * 512;
                } else {
                    std::memcpy(&s, bytes, 4);
                }
            }
            frameSamples[ch] = s;
        }
        if (sourceChannels == 1) frameSamples[1] = frameSamples[0];
        if (channels == 1) {
            out[i] = sourceChannels == 1
                         ? frameSamples[0]
                         : static_cast<int32_t>((static_cast<int64_t>(frameSamples[0]) + frameSamples[1]) / 2);
        } else {
            out[2 * i] = frameSamples[0];
            out[2 * i + 1] = frameSamples[1];
        }
    }
}

bool RaveloxSvr::renderStream(int t, int32_t* into, MomBlockInfo* outer, bool input, int64_t heardFrom) {
    Track& tr = track[static_cast<size_t>(t)];
    taps[static_cast<size_t>(t)].heardFrom = heardFrom;
    std::memset(into, 0, static_cast<size_t>(blockFormat.samples) * sizeof(int32_t));
    const bool tap = input && now->track[static_cast<size_t>(t)].tap;
    tr.record.events = tap ? copyLiveInput() : nullptr;
    tr.record.inputDrivesVoices = tap ? 1 : 0;
    tr.stream->process(into, &tr.record);
    tr.record.inputDrivesVoices = 0;
    // The copies are this block's; a unit that left them in the record must not hand them on.
    if (isTapCopy(tr.record.events)) tr.record.events = nullptr;
    handOnEvents(tr.record, outer);
    if (!streamEnded(tr.stream)) return true;
    tr.state = State::Done;
    // The unit outlives this server; it must not report to it any longer.
    observeStream(t, tr.stream, false);
    tr.stream = nullptr;
    unitSetAside(bound(t, tr.cell));
    return false;
}

bool RaveloxSvr::renderSource(int t, int64_t p, int32_t* out, MomBlockInfo* outer) {
    Track& tr = track[static_cast<size_t>(t)];
    const int channels = blockFormat.channels;
    // The last render of a stream that ended is heard before a new play of the track takes the look-ahead.
    const int tail = tr.tailFrames;
    tr.tailFrames = 0;
    if (tail > 0)
        std::memcpy(tailBuffer.data(), tr.ahead + static_cast<ptrdiff_t>(tr.tailFrom) * channels,
                    static_cast<size_t>(tail) * channels * sizeof(int32_t));
    bool sounding = renderPlay(t, p, out, outer);
    if (tail > 0) {
        if (!sounding) std::memset(out, 0, static_cast<size_t>(blockFormat.samples) * sizeof(int32_t));
        mixAddScaled(tail * channels, out, tailBuffer.data(), kFixedOne24);
        sounding = true;
    }
    return sounding;
}

bool RaveloxSvr::renderPlay(int t, int64_t p, int32_t* out, MomBlockInfo* outer) {
    Track& tr = track[static_cast<size_t>(t)];
    if (tr.state != State::Playing || tr.kind == Kind::Rest) return false;
    const int frames = blockFormat.frames;
    const int channels = blockFormat.channels;
    if (tr.kind == Kind::Stream) {
        // A tap track is played live: it is heard as it renders, with no look-ahead to wait through.
        if (!tr.lookAhead) {
            renderStream(t, out, outer, true, 0);
            return true;
        }
        const int s = tr.split;
        const size_t frameBytes = static_cast<size_t>(channels) * sizeof(int32_t);
        bool live = true, input = true;
        if (tr.catchUp) {
            tr.catchUp = false;
            input = false;
            live = renderStream(t, tr.ahead, outer, true, -s);
        }
        std::memcpy(out, tr.ahead + static_cast<ptrdiff_t>(s) * channels, static_cast<size_t>(frames - s) * frameBytes);
        if (live) {
            const bool on = renderStream(t, tr.ahead, outer, input, frames - s);
            std::memcpy(out + static_cast<ptrdiff_t>(frames - s) * channels, tr.ahead, static_cast<size_t>(s) * frameBytes);
            if (!on) {
                tr.tailFrames = frames - s;
                tr.tailFrom = s;
            }
        } else {
            std::memset(out + static_cast<ptrdiff_t>(frames - s) * channels, 0, static_cast<size_t>(s) * frameBytes);
        }
        return true;
    }
    const Bound& b = bound(t, tr.cell);
    int64_t at = (p - tr.startLine) % tr.span;
    int i = 0;
    while (i < frames) {
        const int len = static_cast<int>(std::min<int64_t>(frames - i, tr.span - at));
        const int audible = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(len, b.frames - at)));
        if (audible > 0) readLoop(tr, b, at, audible, out + static_cast<ptrdiff_t>(i) * channels);
        if (audible < len)
            std::memset(out + static_cast<ptrdiff_t>(i + audible) * channels, 0,
                        static_cast<size_t>(len - audible) * channels * sizeof(int32_t));
        i += len;
        at += len;
        if (at >= tr.span) at = 0;
    }
    return true;
}

// From full level at the first frame down to exactly 0 at the last.
void RaveloxSvr::fadeOut(int32_t* out) const {
    const int frames = blockFormat.frames;
    const int channels = blockFormat.channels;
    for (int k = 0; k < frames; ++k) {
        const int32_t g = frames > 1 ? static_cast<int32_t>(int64_t{kFixedOne24} * (frames - 1 - k) / (frames - 1)) : 0;
        for (int ch = 0; ch < channels; ++ch) {
            int32_t& s = out[static_cast<ptrdiff_t>(k) * channels + ch];
            s = mulFixed24(s, g);
        }
    }
}

int RaveloxSvr::render(int32_t* block, void* context) {
    if (!block) return 0;
    // An offline mix-down renders on the message thread: what the message thread and the preparation thread do
    // between the blocks while a device plays is done here, before each block.
    if (offline) {
        settingsChanged();
        const uint32_t requests = preparationRequests.load(std::memory_order_acquire);
        if (requests != servedRequests) {
            servedRequests = requests;
            prepareStarts();
        }
    }
    SoundLock lock(sound);
    const int samples = blockFormat.samples;
    if (samples <= 0 || !app) return 0;
    const Settings& set = takeSettings();
    if (!started || faded) {
        if (faded && blocksAfterFade < ringBlocks) ++blocksAfterFade;
        // Touches while nothing plays sound nowhere; they must not pile up for the next start.
        takeLiveInput(false);
        std::memset(block, 0, static_cast<size_t>(samples) * sizeof(int32_t));
        return 0;
    }
    bpm = set.bpm > 0 ? set.bpm : 120;
    const int64_t barNow = samplesPerBar(blockFormat.sampleRate, bpm, set.beats, set.unit);
    if (barNow > 0) bar = barNow;
    const int64_t p = position.load(std::memory_order_relaxed);
    if (clock) {
        const int64_t ticks = ticksAt(p);
        clock->setPosition(ticks);
        clock->setTempo(bpm);
        clock->dropEndedBefore(ticks - 60);
    }
    const int64_t barIndex = p / bar;
    const bool decision = barIndex != lastBarIndex;
    lastBarIndex = barIndex;
    const int64_t line = barIndex * bar;

    int32_t* out = mix.data();
    int32_t* buf = trackBuffer.data();
    std::memset(out, 0, static_cast<size_t>(samples) * sizeof(int32_t));
    auto* outer = static_cast<MomBlockInfo*>(context);
    takeLiveInput(true);
    tapUsed = 0;
    for (int t = 0; t < tracks; ++t) {
        Track& tr = track[static_cast<size_t>(t)];
        const TrackSettings& ts = set.track[static_cast<size_t>(t)];
        if (decision) sequence(t, line, p);
        // A muted track goes on in time at gain 0, so it comes back in step.
        const int32_t gain = ts.gain;
        const int pan = ts.pan;
        QssFxP* fx = ts.fxOff ? nullptr : slots[static_cast<size_t>(t + 1)];
        const bool sounding = renderSource(t, p, buf, outer);
        if (!sounding && !fx) {
            tr.previousGain = gain;
            tr.previousPan = pan;
            continue;
        }
        if (!sounding) std::memset(buf, 0, static_cast<size_t>(samples) * sizeof(int32_t));
        if (blockFormat.channels == 2)
            panGainRamp(samples, buf, pan, tr.previousPan, gain, tr.previousGain);
        else
            rampGain(samples, buf, tr.previousGain, gain);
        tr.previousGain = gain;
        tr.previousPan = pan;
        if (fx) {
            fx->process(buf, &tr.record);
            handOnEvents(tr.record, outer);
        }
        mixAddScaled(samples, out, buf, kFixedOne24);
    }
    QssFxP* global = slots.empty() ? nullptr : slots[0];
    if (global && !set.globalFxOff) {
        global->process(out, &masterRecord);
        handOnEvents(masterRecord, outer);
    }
    if (equaliser) equaliser->process(out, nullptr);
    const int32_t master = set.masterGain;
    rampGain(samples, out, previousMaster, master);
    previousMaster = master;
    softClipBlock(out, samples);
    if (fadePending) {
        fadeOut(out);
        fadePending = false;
        faded = true;
    }
    std::memcpy(block, out, static_cast<size_t>(samples) * sizeof(int32_t));
    if (visualiserShown && visualiser.size() == static_cast<size_t>(samples))
        std::memcpy(visualiser.data(), out, static_cast<size_t>(samples) * sizeof(int32_t));
    afterBlock(out);
    position.store(p + blockFormat.frames, std::memory_order_relaxed);
    return 0;
}

// ---- Live input for the tap tracks ----

void RaveloxSvr::takeLiveInput(bool keep) {
    liveCount = 0;
    QssMomRLive* renderer = app->liveRenderer();
    if (!renderer) return;
    const int32_t rate = blockFormat.sampleRate > 0 ? blockFormat.sampleRate : 1;
    const int64_t blockMs = int64_t{blockFormat.frames} * 1000 / rate;
    const int64_t due = std::min<int64_t>(int64_t{app->currentRenderTime()} + blockMs, INT32_MAX - 1);
    renderer->takeDue(static_cast<int32_t>(std::max<int64_t>(due, 0)), [&](const QssMomRLive::Message& m) {
        if (!keep) return;
        if (liveCount >= static_cast<int>(liveMessages.size())) {
            droppedTaps.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        liveMessages[static_cast<size_t>(liveCount++)] = m;
    });
}

MomEvent* RaveloxSvr::copyLiveInput() {
    MomEvent* head = nullptr;
    MomEvent** tail = &head;
    for (int i = 0; i < liveCount; ++i) {
        if (tapUsed >= static_cast<int>(tapPool.size())) {
            droppedTaps.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        const QssMomRLive::Message& m = liveMessages[static_cast<size_t>(i)];
        MomEvent& copy = tapPool[static_cast<size_t>(tapUsed++)];
        copy.time = m.time;
        copy.upper = m.upper;
        copy.length = m.length;
        copy.word = m.word;
        copy.next = nullptr;
        *tail = &copy;
        tail = &copy.next;
    }
    return head;
}

bool RaveloxSvr::isTapCopy(const MomEvent* e) const {
    if (!e || tapPool.empty()) return false;
    const MomEvent* first = tapPool.data();
    return e >= first && e < first + tapPool.size();
}

// ---- What leaves the mix besides sound ----

void RaveloxSvr::observeStream(int t, QssFxP* stream, bool on) {
    QssMidistreamUnit* midi = dynamic_cast<QssMidistreamUnit*>(stream);
    if (!midi)
        if (auto* g = dynamic_cast<QssAppLibGenericstream*>(stream)) midi = g->midiUnit();
    if (!midi || t < 0 || static_cast<size_t>(t) >= taps.size()) return;
    if (on)
        midi->setEventObserver(cellEventsCallback, &taps[static_cast<size_t>(t)]);
    else
        midi->setEventObserver(nullptr, nullptr);
}

void RaveloxSvr::cellEventsCallback(void* owner, const MomEvent* events) {
    auto* tap = static_cast<CellTap*>(owner);
    tap->server->takeCellEvents(*tap, events);
}

void RaveloxSvr::pushCellEvent(CellTap& tap, const CellEvent& e) {
    if (!tap.ring.push(e)) droppedEvents.fetch_add(1, std::memory_order_relaxed);
}

void RaveloxSvr::takeCellEvents(CellTap& tap, const MomEvent* events) {
    const int32_t rate = blockFormat.sampleRate > 0 ? blockFormat.sampleRate : 1;
    const int64_t heard = std::max<int64_t>(0, position.load(std::memory_order_relaxed) + tap.heardFrom);
    const int64_t tick = heard * bpm * 16 / rate;
    RaveloxNoteQueue* notes = app->noteQueue();
    for (const MomEvent* e = events; e; e = e->next) {
        if (e->length < 1 || e->length > 3) continue;
        const uint8_t status = e->bytes[0];
        if (visualiserShown && notes && (status & 0xF0) == 0x90 && e->length == 3 && e->bytes[2] > 0)
            notes->push(e->bytes[1] * 256 + e->bytes[2]);
        CellEvent out;
        out.tick = tick;
        out.length = static_cast<uint8_t>(e->length);
        for (int i = 0; i < 3; ++i) out.bytes[i] = i < e->length ? e->bytes[i] : 0;
        pushCellEvent(tap, out);
        const int kind = status & 0xF0;
        if ((kind == 0x90 || kind == 0x80) && e->length == 3) {
            uint8_t& held = tap.held[status & 0x0F][e->bytes[1] & 0x7F];
            if (kind == 0x90 && e->bytes[2] > 0) {
                if (held < 255) ++held;
            } else if (held > 0) {
                --held;
            }
        }
    }
}

void RaveloxSvr::closeHeldNotes(CellTap& tap) {
    const int32_t rate = blockFormat.sampleRate > 0 ? blockFormat.sampleRate : 1;
    const int64_t tick = position.load(std::memory_order_relaxed) * bpm * 16 / rate;
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key) {
            for (; tap.held[channel][key] > 0; --tap.held[channel][key]) {
                CellEvent out;
                out.tick = tick;
                out.length = 3;
                out.bytes[0] = static_cast<uint8_t>(0x80 | channel);
                out.bytes[1] = static_cast<uint8_t>(key);
                out.bytes[2] = 0;
                pushCellEvent(tap, out);
            }
        }
}

void RaveloxSvr::armRecording() {
    QssRecordQueue* queue = app->mixRecordQueue();
    const int frames = app->mixRecordEncoderFrames();
    if (queue && frames > 0)
        recording.arm(queue, frames, blockFormat.channels > 0 ? blockFormat.channels : app->channelCount);
    else
        recording.disarm();
}

int RaveloxSvr::countIn() {
    const int32_t rate = blockFormat.sampleRate > 0 ? blockFormat.sampleRate : app->sampleRate;
    const int64_t barLength = samplesPerBar(rate, app->tempo.bpm > 0 ? app->tempo.bpm : 120, app->tempo.beats, app->tempo.unit);
    if (barLength <= 0) return -999;
    const int64_t toLine = (barLength - position.load(std::memory_order_relaxed) % barLength) % barLength;
    const int64_t frames = toLine + int64_t{std::max(0, app->options.micrec.countdownbarszero)} * barLength;
    countInCapture = app->micCapture();
    app->countInFrames.store(frames > INT32_MAX ? INT32_MAX : static_cast<int>(frames), std::memory_order_relaxed);
    return 0;
}

namespace {
// Lowers a counter the message thread may set meanwhile by frames, to no less than 0; the value left.
int countDown(std::atomic<int>& counter, int frames) {
    int left = counter.load(std::memory_order_relaxed);
    while (left > 0 && !counter.compare_exchange_weak(left, std::max(0, left - frames), std::memory_order_relaxed)) {
    }
    return left > 0 ? std::max(0, left - frames) : -1;
}
}  // namespace

void RaveloxSvr::afterBlock(const int32_t* block) {
    const int frames = blockFormat.frames;
    if (countDown(app->countInFrames, frames) == 0 && countInCapture) countInCapture->releaseHold();
    countDown(app->recordFramesLeft, frames);
    recording.add(block, frames);
}

namespace {
IRaveloxMixerServer* makeRaveloxServer() {
    return new RaveloxSvr;
}
}  // namespace

void installRaveloxServer() {
    setMixerServerFactory(makeRaveloxServer);
}
