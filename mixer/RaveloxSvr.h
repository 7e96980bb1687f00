#pragma once
// The mixer server: an observer unit in the audio-output path (or, during an offline mix-down, in the mix-down's
// binding) that mixes every block of the application's grid. Each block, under the sound-system lock that the
// commands take too, it drives the shared clock, lets every track's sequencer decide at bar lines which cell
// plays, renders the cells (decoded loops from the cache's chunks, stream units through process), applies
// volume and pan, the track and global FX slots, the master equaliser and gain, and soft-clips the sum.
//
// Sequencing is bar by bar. A cell is eligible unless skipped; an eligible cell without content rests a bar per
// play. The target of a track is the first eligible of: the global lock column (a cell index), the track's
// locked cell, the queued cell. Decisions fall in the first block that starts at or after a bar line, with ends checked
// first: an idle track starts its target (else a random eligible cell); a playing track changes to a different target;
// a finished cell gives way to the target, else plays again while plays are left, else to a random choice. A decoded
// loop keeps its phase from the bar line where it started, so late starts, repeats and changes leave no gap.
// A stream keeps it too: its first block renders it one block more and skips what lies before the block's frame, and
// from then on it is heard one render behind, so that content of whole bars ends at a bar line, and is seen to
// have ended, before the block in which that line's decision falls, however far into its block the start fell.
//
// Everything the audio thread reads is made off it: buffers at configure, the table of bound cells by command 4,
// the FX slots by command 8 (the network configured before the lock is taken, swapped under it), and the mix
// settings, which the message thread publishes as one snapshot that each block takes whole. Rendering never
// allocates, and takes no lock but the sound-system lock:
// - A stream cell starts from a unit made ready beforehand (rewound, primed and started, but not yet rendered):
//   the block at the bar line only begins to render it. A unit that stops or ends on the audio thread is only
//   set aside there; it is made ready again off the audio thread (by a preparation thread of the server while
//   a device plays, inline before each block of an offline mix-down, and by the commands). A cell whose unit
//   is not ready at its bar line rests that bar and is counted.
// - Live input arrives through the live renderer's lock-free ring, the cells' events leave through one ring
//   per track, and the mix recording's counters are atomics.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "base/QvRandom.h"
#include "mixer/IRaveloxMixerServer.h"
#include "mixer/RaveloxControls.h"
#include "mixer/RaveloxOfflineMixdown.h"
#include "midi/QssMomRLive.h"
#include "sound/QssFxP.h"
#include "sound/QssStreamRecord.h"

struct AudioCacheEntry;
struct AudioCacheChunk;
class FxPOmbrile;
class AudioCapture;
class QssAppRavelox;
class QssContext;
class QssFxAdaptorAom;
class QssFxPObserver;
class SharedClock;
struct MomEvent;

class RaveloxSvr : public IRaveloxMixerServer {
public:
    // The starts the tests read the sequence from: the latest kStartRing of them.
    static constexpr int kStartRing = 4096;
    struct Start {
        int track = -1;
        int cell = -1;
        int64_t frame = 0;
    };

    RaveloxSvr();
    // Joins the preparation thread, so it is released without the sound-system lock held.
    ~RaveloxSvr() override;

    // Sizes the tracks from the application's grid and opens the output: an audio-output adaptor at the
    // application's rate and channel count, or, while the offline flag is set, the mix-down binding.
    bool initServer(QssAppRavelox* app) override;
    // 1 start from frame 0 (every track idle, the shared clock started), 2 reset (every cell stopped, the clock
    // cleared), 3 fade out over one block and then silence, 4 bind the application's selected cell, 8 take the
    // FX network of slot `argument`. 0; -999 for other commands or a cell or slot outside the grid.
    int command(int n, intptr_t argument) override;
    // Command 13 of the cells: the track plays the cell next (one slot, the last call wins). Takes no lock.
    void queueCell(int track, int cell) override;
    // True once the fading block is rendered, and whenever no other thread renders it (not started, offline).
    bool fadeDone() override;
    // Message thread, without the sound-system lock: configures a network for the output's block format before
    // command 8 installs it. A network that a slot holds now is left alone (the swap reconfigures it if need be).
    void prepareNetwork(QssFxP* network) override;
    // Message thread: the mix settings the blocks read from now on (volumes, pans, mute and solo, locks, tap
    // tracks, FX switches, tempo, master gain), taken from the application as one snapshot.
    void settingsChanged() override;
    // Off the audio thread: makes ready every bound stream unit that is not, so that its cell can start at a
    // bar line. Takes the sound-system lock once per unit.
    void prepareStarts();

    // One block of the format's samples, on the audio thread; context is the caller's process record
    // (MomBlockInfo) or null: event chains the cells' units leave go on in it.
    int render(int32_t* block, void* context);
    // Buffers for a block format (message thread).
    int configureFormat(const QssBlockFormat* format);

    // The master equaliser (not owned; null: none), configured for the block format now and at every new one.
    void setMasterEqualiser(QssFxP* unit) override;
    // While shown, every mixed block is copied into the visualiser buffer (one block long, made on the first
    // show); the message thread reads it under the sound-system lock.
    void showVisualiser(bool shown) override;
    bool isVisualiserShown() const { return visualiserShown; }
    const std::vector<int32_t>& visualiserBuffer() const override { return visualiser; }
    void setRandomSeed(uint32_t seed) { random.setSeed(seed); }

    // The starts so far, oldest first (at most kStartRing of them). From any thread.
    int startCount() const;
    Start startAt(int index) const;
    int64_t framePosition() const { return position.load(std::memory_order_relaxed); }
    // The gain of the track that the last block played with (for the thread that renders the blocks).
    int32_t blockTrackGain(int track) const {
        return track >= 0 && static_cast<size_t>(track) < now->track.size() ? now->track[static_cast<size_t>(track)].gain : 0;
    }
    int64_t barFrames() const;
    bool isStarted() const;
    QssFxPObserver* observerUnit() const { return observer; }
    QssFxAdaptorAom* outputAdaptor() const { return adaptor; }
    RaveloxOutputBinding* outputBinding() { return &binding; }
    const QssBlockFormat& format() const { return blockFormat; }
    // The cell a track plays now, or -1. From any thread: it takes the sound-system lock.
    int playingCell(int track) const override;
    // The path of the loop or content bound for a cell ("" when none). From any thread: it takes the sound-system lock.
    std::string boundPath(int track, int cell) const;
    // Bar lines at which a stream cell rested because its unit was not ready in time.
    int64_t lateStarts() const { return late.load(std::memory_order_relaxed); }
    // Stream units made ready so far.
    int64_t preparedUnits() const { return prepared.load(std::memory_order_relaxed); }

    // A MIDI event a playing cell's stream reported, at the mixer's tick (960 a quarter note).
    struct CellEvent {
        int64_t tick = 0;
        uint8_t bytes[3] = {0, 0, 0};
        uint8_t length = 0;
    };
    static constexpr int kCellEventsPerTrack = 512;
    // Message thread, with or without the sound-system lock: hands each track's events to fn(track, event) in
    // order and forgets them. Events beyond a track's ring between two calls are dropped and counted.
    template <typename F>
    void drainCellEvents(F&& fn) {
        for (size_t t = 0; t < taps.size(); ++t)
            taps[t].ring.drain([&](const CellEvent& e) { fn(static_cast<int>(t), e); });
    }
    int64_t droppedCellEvents() const { return droppedEvents.load(std::memory_order_relaxed); }
    // Live input taken for the tap tracks, and the copies each tap track gets, come from pools of this many events
    // a block; beyond them they are dropped and counted.
    static constexpr int kTapEventsPerBlock = 1024;
    int64_t droppedTapEvents() const { return droppedTaps.load(std::memory_order_relaxed); }
    const RaveloxRecordTap& recordTap() const { return recording; }

protected:
    // A composition starts at the mixer's tick.
    virtual void startComposition(FxPOmbrile* unit, int64_t ticks);

private:
    enum class State { Idle, Playing, Done };
    enum class Kind { Rest, Loop, Stream };

    // What command 4 bound for one cell.
    struct Bound {
        AudioCacheEntry* entry = nullptr;
        QssFxP* unit = nullptr;    // MIDI, composition or synth-layer stream unit
        QssFxP* sample = nullptr;  // file stream of a streamed audio file
        int skipState = 0;
        int missing = 0;
        int repeatCount = 1;
        int repeatRange = 0;
        int streamSkipMs = 0;
        int64_t frames = 0;  // of a decoded loop
        int loopChannels = 0;       // of a decoded loop's PCM
        int loopBytesPerSample = 2;
        bool hasPath = false;
        // A stream unit is ready (rewound, primed, started, not yet rendered), or rendered by a track, or neither:
        // then it waits to be made ready off the audio thread. Under the sound-system lock.
        bool ready = false;
        bool inUse = false;
        bool spent = false;  // set aside by the audio thread as it was: stopped before it is made ready
    };
    struct Track {
        State state = State::Idle;
        Kind kind = Kind::Rest;
        int cell = -1;
        int playsLeft = 0;
        int64_t startLine = 0;  // the bar line the cell started from
        int64_t span = 0;       // frames of a loop's or rest's span
        QssFxP* stream = nullptr;
        // A stream's look-ahead: its latest render, of which frames [split, block) open the next block and
        // frames [0, split) close this one. The first block of a play renders twice.
        int32_t* ahead = nullptr;
        int split = 0;
        bool catchUp = false;
        bool lookAhead = false;  // not on a tap track
        int tailFrames = 0;  // of an ended stream's latest render from frame tailFrom on, heard in the next block
        int tailFrom = 0;
        int32_t previousGain = 0;
        int previousPan = 64;
        MomBlockInfo record{};
        // The chunk the last read of a loop ended in, to read on without walking the list.
        const AudioCacheChunk* chunk = nullptr;
        int64_t chunkStart = 0;  // byte offset of that chunk in the PCM
    };

    // One track's stream reports its events here. The audio thread and the message thread's commands push
    // (under the sound-system lock), the message thread drains.
    struct CellTap {
        RaveloxSvr* server = nullptr;
        int track = 0;
        QssMomRRing<CellEvent> ring;
        uint8_t held[16][128] = {};  // per note: note-ons its cell reported and not yet ended
        int64_t heardFrom = 0;       // of the render that reports now
    };
    void pushCellEvent(CellTap& tap, const CellEvent& e);

    // The mix settings as one block reads them.
    struct TrackSettings {
        int32_t gain = 0;  // volume through the gain table; 0 while muted or another track is soloed
        int pan = 64;
        int locked = -1;
        bool tap = false;
        bool fxOff = false;
    };
    struct Settings {
        int32_t bpm = 120, beats = 4, unit = 4;
        int32_t masterGain = 1 << 24;
        int globalLock = -1;
        bool globalFxOff = false;
        std::vector<TrackSettings> track;
    };
    // Three snapshots: the audio thread reads one, the message thread fills another, the third is the latest
    // published, handed over by one exchange each way.
    void publishSettings();
    const Settings& takeSettings();
    Settings settings[3];
    std::mutex publishing;  // message thread side only: settingsChanged may come from more than one caller
    int writing = 1;
    int reading = 0;
    std::atomic<int> latest{2};
    static constexpr int kFresh = 4;
    const Settings* now = &settings[0];  // this block's

    // Making stream units ready.
    static QssFxP* streamOf(const Bound& b);
    void prepareUnit(Bound& b);
    // A ready or set-aside unit is stopped (the mix stopped or goes).
    void unprepareUnit(Bound& b);
    void unitSetAside(Bound& b);
    void requestPreparation();
    void preparationLoop();
    void startPreparationThread();
    void stopPreparationThread();
    std::thread preparer;
    std::atomic<uint32_t> preparationRequests{0};  // counted up by the audio thread when a unit waits
    uint32_t servedRequests = 0;                   // of an offline mix-down, which prepares before its blocks
    std::atomic<bool> preparerStopping{false};
    std::atomic<int64_t> late{0};
    std::atomic<int64_t> prepared{0};
    // A stopped cell's unit ends its notes inside its renderer without reporting them: the note-offs of what
    // it reported sounding are added for it, so a recording never keeps a note open.
    void closeHeldNotes(CellTap& tap);
    static void cellEventsCallback(void* owner, const MomEvent* events);
    void takeCellEvents(CellTap& tap, const MomEvent* events);
    void observeStream(int t, QssFxP* stream, bool on);
    void armRecording();
    int countIn();
    void afterBlock(const int32_t* block);
    // Takes the live renderer's messages due within this block into the block's list; keep false forgets them.
    void takeLiveInput(bool keep);
    // A chain of copies of this block's live messages from the block's pool, or null.
    MomEvent* copyLiveInput();
    bool isTapCopy(const MomEvent* e) const;

    static int configureCallback(QssFxPObserver* observer, const QssBlockFormat* format, void* argument);
    static int processCallback(QssFxPObserver* observer, int32_t* block, void* argument, void* context);

    void startPlayback();
    void resetPlayback();
    int bindSelectedCell();
    int installSlot(intptr_t slot);
    // On the audio thread the unit is only set aside; elsewhere (commands, the destructor) it is also stopped.
    void stopTrack(int t, bool audioThread = false);
    bool eligible(int t, int c) const;
    int targetOf(int t) const;
    int randomEligible(int t);
    void startCell(int t, int c, int64_t line, int64_t p, bool fresh);
    void sequence(int t, int64_t line, int64_t p);
    // Fills the track's buffer with its source; false when the track is silent this block.
    bool renderSource(int t, int64_t p, int32_t* out, MomBlockInfo* outer);
    bool renderPlay(int t, int64_t p, int32_t* out, MomBlockInfo* outer);
    // One block of the track's stream into `into` (its look-ahead, or the track's buffer); false once the stream
    // has ended. input: the block's live input goes with it (a tap track's). heardFrom: frames from this block's
    // start to where the render's first frame is heard, which dates the events it reports.
    bool renderStream(int t, int32_t* into, MomBlockInfo* outer, bool input, int64_t heardFrom);
    void readLoop(Track& tr, const Bound& b, int64_t frame, int frames, int32_t* out) const;
    bool streamEnded(QssFxP* unit) const;
    void fadeOut(int32_t* out) const;
    Bound& bound(int t, int c) { return cells[static_cast<size_t>(t * cellsPerTrack + c)]; }
    const Bound& bound(int t, int c) const { return cells[static_cast<size_t>(t * cellsPerTrack + c)]; }
    int64_t ticksAt(int64_t p) const;
    void recordStart(int t, int c, int64_t p);

    QssAppRavelox* app = nullptr;
    QssContext* sound = nullptr;
    SharedClock* clock = nullptr;
    QssFxPObserver* observer = nullptr;
    QssFxAdaptorAom* adaptor = nullptr;
    RaveloxOutputBinding binding;
    bool offline = false;
    bool offlineBound = false;  // the offline binding was handed over

    int tracks = 0;
    int cellsPerTrack = 0;
    std::vector<Bound> cells;
    std::vector<Track> track;
    std::unique_ptr<std::atomic<int>[]> queued;  // per track, -1: none; the message thread queues without the lock
    std::vector<QssFxP*> slots;  // 0 global, t + 1 track t
    QssFxP* equaliser = nullptr;
    MomBlockInfo masterRecord{};

    QssBlockFormat blockFormat{};
    std::vector<int32_t> mix;
    std::vector<int32_t> trackBuffer;
    std::vector<int32_t> aheadBuffers;  // one block per track
    std::vector<int32_t> tailBuffer;
    std::vector<int32_t> visualiser;
    bool visualiserShown = false;

    bool started = false;
    bool fadePending = false;
    bool faded = false;
    // Silent blocks rendered since the fade: the device's ring holds blocks rendered before the fade, so the
    // fade has reached the device only once as many blocks followed it as the ring holds.
    int blocksAfterFade = 0;
    int ringBlocks = 1;
    int blocksAheadOfTheDevice() const;
    std::atomic<int64_t> position{0};
    int64_t bar = 88200;
    int64_t lastBarIndex = -1;
    int32_t bpm = 120;
    int32_t previousMaster = 0;
    QvRandom random{1};

    std::vector<Start> ring;
    int64_t starts = 0;

    std::vector<CellTap> taps;
    std::atomic<int64_t> droppedEvents{0};
    RaveloxRecordTap recording;
    // The microphone capture whose hold the count-in releases, as command 13 found it.
    AudioCapture* countInCapture = nullptr;

    std::vector<QssMomRLive::Message> liveMessages;  // this block's
    int liveCount = 0;
    std::vector<MomEvent> tapPool;
    int tapUsed = 0;
    std::atomic<int64_t> droppedTaps{0};
};

// Makes RaveloxSvr the application's mixer server from now on.
void installRaveloxServer();
