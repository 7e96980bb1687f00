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
//
// Everything the audio thread reads is made on the message thread: buffers at configure, the table of bound
// cells by command 4, the FX slots by command 8. Rendering never allocates.

#include <cstdint>
#include <vector>

#include "base/QvRandom.h"
#include "mixer/IRaveloxMixerServer.h"
#include "mixer/RaveloxControls.h"
#include "mixer/RaveloxOfflineMixdown.h"
#include "sound/QssFxP.h"
#include "sound/QssStreamRecord.h"

struct AudioCacheEntry;
struct AudioCacheChunk;
class FxPOmbrile;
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
    ~RaveloxSvr() override;

    // Sizes the tracks from the application's grid and opens the output: an audio-output adaptor at the
    // application's rate and channel count, or, while the offline flag is set, the mix-down binding.
    bool initServer(QssAppRavelox* app) override;
    // 1 start from frame 0 (every track idle, the shared clock started), 2 reset (every cell stopped, the clock
    // cleared), 3 fade out over one block and then silence, 4 bind the application's selected cell, 8 take the
    // FX network of slot `argument`. 0; -999 for other commands or a cell or slot outside the grid.
    int command(int n, intptr_t argument) override;
    // Command 13 of the cells: the track plays the cell next (one slot, the last call wins).
    void queueCell(int track, int cell) override;

    // One block of the format's samples, on the audio thread; context is the caller's process record
    // (MomBlockInfo) or null: event chains the cells' units leave go on in it.
    int render(int32_t* block, void* context);
    // Buffers for a block format (message thread).
    int configureFormat(const QssBlockFormat* format);

    // The master equaliser (not owned; null: none).
    void setMasterEqualiser(QssFxP* unit);
    // While shown, every mixed block is copied into the visualiser buffer (one block long, made on the first
    // show); the message thread reads it under the sound-system lock.
    void showVisualiser(bool shown);
    bool isVisualiserShown() const { return visualiserShown; }
    const std::vector<int32_t>& visualiserBuffer() const { return visualiser; }
    void setRandomSeed(uint32_t seed) { random.setSeed(seed); }

    // The starts so far, oldest first (at most kStartRing of them).
    int startCount() const;
    Start startAt(int index) const;
    int64_t framePosition() const { return position; }
    int64_t barFrames() const { return bar; }
    bool isStarted() const { return started; }
    QssFxPObserver* observerUnit() const { return observer; }
    QssFxAdaptorAom* outputAdaptor() const { return adaptor; }
    RaveloxOutputBinding* outputBinding() { return &binding; }
    const QssBlockFormat& format() const { return blockFormat; }
    // The cell a track plays, or -1.
    int playingCell(int track) const override;

    // A MIDI event a playing cell's stream reported, at the mixer's tick (960 a quarter note).
    struct CellEvent {
        int64_t tick = 0;
        uint8_t bytes[3] = {0, 0, 0};
        uint8_t length = 0;
    };
    static constexpr int kCellEventsPerTrack = 512;
    // Message thread, under the sound-system lock: hands each track's events to fn(track, event) in order and
    // forgets them. Events beyond a track's buffer between two calls are dropped and counted.
    template <typename F>
    void drainCellEvents(F&& fn) {
        for (size_t t = 0; t < taps.size(); ++t) {
            CellTap& tap = taps[t];
            for (int i = 0; i < tap.count; ++i) fn(static_cast<int>(t), tap.events[static_cast<size_t>(i)]);
            tap.count = 0;
        }
    }
    int64_t droppedCellEvents() const { return droppedEvents; }
    // Copies of live input for the tap tracks come from a pool of this many events a block; beyond it they are
    // dropped and counted.
    static constexpr int kTapEventsPerBlock = 1024;
    int64_t droppedTapEvents() const { return droppedTaps; }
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
        bool hasPath = false;
    };
    struct Track {
        State state = State::Idle;
        Kind kind = Kind::Rest;
        int cell = -1;
        int queued = -1;
        int playsLeft = 0;
        int64_t startLine = 0;  // the bar line the cell started from
        int64_t span = 0;       // frames of a loop's or rest's span
        QssFxP* stream = nullptr;
        int32_t previousGain = 0;
        int previousPan = 64;
        MomBlockInfo record{};
        // The chunk the last read of a loop ended in, to read on without walking the list.
        const AudioCacheChunk* chunk = nullptr;
        int64_t chunkStart = 0;  // byte offset of that chunk in the PCM
    };

    // One track's stream reports its events here.
    struct CellTap {
        RaveloxSvr* server = nullptr;
        int track = 0;
        int count = 0;
        std::vector<CellEvent> events;
        uint8_t held[16][128] = {};  // per note: note-ons its cell reported and not yet ended
    };
    // A stopped cell's unit ends its notes inside its renderer without reporting them: the note-offs of what
    // it reported sounding are added for it, so a recording never keeps a note open.
    void closeHeldNotes(CellTap& tap);
    static void cellEventsCallback(void* owner, const MomEvent* events);
    void takeCellEvents(CellTap& tap, const MomEvent* events);
    void observeStream(int t, QssFxP* stream, bool on);
    void armRecording();
    int countIn();
    void afterBlock(const int32_t* block);
    // The live renderer's events due within this block, or null.
    MomEvent* takeLiveInput();
    // A copy of the chain from this block's pool, or null.
    MomEvent* copyLiveInput(const MomEvent* chain);
    bool isTapCopy(const MomEvent* e) const;

    static int configureCallback(QssFxPObserver* observer, const QssBlockFormat* format, void* argument);
    static int processCallback(QssFxPObserver* observer, int32_t* block, void* argument, void* context);

    void startPlayback();
    void resetPlayback();
    int bindSelectedCell();
    int installSlot(intptr_t slot);
    void stopTrack(int t);
    bool eligible(int t, int c) const;
    int targetOf(int t) const;
    int randomEligible(int t);
    void startCell(int t, int c, int64_t line, int64_t p, bool fresh);
    void sequence(int t, int64_t line, int64_t p);
    // Fills the track's buffer with its source; false when the track is silent this block.
    bool renderSource(int t, int64_t p, int32_t* out, MomBlockInfo* outer);
    void readLoop(Track& tr, const Bound& b, int64_t frame, int frames, int32_t* out);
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
    std::vector<QssFxP*> slots;  // 0 global, t + 1 track t
    QssFxP* equaliser = nullptr;
    MomBlockInfo masterRecord{};

    QssBlockFormat blockFormat{};
    std::vector<int32_t> mix;
    std::vector<int32_t> trackBuffer;
    std::vector<int32_t> visualiser;
    bool visualiserShown = false;

    bool started = false;
    bool fadePending = false;
    bool faded = false;
    int64_t position = 0;
    int64_t bar = 88200;
    int64_t lastBarIndex = -1;
    int32_t bpm = 120;
    int32_t previousMaster = 0;
    QvRandom random{1};

    std::vector<Start> ring;
    int64_t starts = 0;

    std::vector<CellTap> taps;
    int64_t droppedEvents = 0;
    RaveloxRecordTap recording;

    std::vector<MomEvent> tapPool;
    int tapUsed = 0;
    MomEvent* liveInput = nullptr;  // this block's, until every track has taken its copy
    int64_t droppedTaps = 0;
};

// Makes RaveloxSvr the application's mixer server from now on.
void installRaveloxServer();
