#pragma once
// The transport around one piece of MIDI-layer content: a renderer (a proxy over the DLS soft synth) and the
// MIDI-file object that fills its queue, with play, pause, stop, seek, position and duration in
// milliseconds, looping, and a feed of the piece's events to other listeners. Three kinds of content:
// - a Standard MIDI File is written into the queue again from the position at every play and seek;
// - converted content (a module) is taken out of the renderer after loading and kept as the song, which
//   is replayed into the renderer at every play and seek;
// - live content (a composition) composes as the renderer runs; the player starts, stops and positions
//   it and follows its unit's playing state.
//
// Everything runs on the message thread, except the renderer's drained notification: it only marks the
// end of the piece, and the next call of handleEndOfPiece (or of a transport operation) acts on it there.

#include <atomic>
#include <cstdint>

#include "base/QvBase.h"
#include "midi/QssMom.h"
#include "midi/QssMomMidifileMeta.h"
#include "synth/SynthEngine.h"

class QssContext;
class QssMomMidifile;
class QssMomR;
class FxPOmbrile;

struct MidifilePlayerState {
    MomEvent* song;       // converted content, or a plain piece once collectEvents emitted it
    int32_t startOffset;  // renderer position at which song position 0 plays
    int32_t position;     // while stopped, paused or being sought
    int32_t playState;    // 0 stopped, 1 playing, 2 paused
    int32_t duration;
};

// The value is passed to the renderer as its control code 44 when the record reaches it and it is not 0.
struct MidifilePlayOptions {
    int32_t size = static_cast<int32_t>(sizeof(MidifilePlayOptions));
    int32_t loop = 0;
    intptr_t value = 0;
};

// Told about the events the synth plays from a live source.
class IMomMidiEventObserver {
public:
    virtual ~IMomMidiEventObserver() = default;
    virtual void onMidiEvent(void* sender, const MomEvent* chain) = 0;
};

class QssMomMidifilePlayer : public QvBase, public IMomMidiEventObserver {
public:
    enum PlayState : int32_t { kStopped = 0, kPlaying = 1, kPaused = 2 };

    QssMomMidifilePlayer() = default;
    ~QssMomMidifilePlayer() override;

    static QssMomMidifilePlayer* create(StreamOpenRecord* record, const uint8_t* data, int32_t size,
                                        const MidifileLoadOptions* options);

    using QvBase::init;
    virtual bool load(StreamOpenRecord* record, const uint8_t* data, int32_t size, const MidifileLoadOptions* options);
    // Plays once (loop off).
    virtual int32_t play();
    virtual int32_t stop();
    virtual int32_t duration();
    virtual int32_t position();
    // Returns the position.
    virtual int32_t seek(int32_t position);
    virtual int32_t pause();
    // The renderer's control; code 5 (the drained notification) stays the player's.
    virtual intptr_t control(int32_t code, intptr_t value);
    // 1 playing, 2 paused, else 0.
    virtual int32_t state();
    // 7, 8, 18: the file's; 24: 0 for a plain piece, else the file's; others: the renderer's.
    virtual intptr_t query(int32_t code);
    // Copies the piece's events due by time into target; flags: 1 note-ons, 2 text metas, 4 note-offs,
    // 8 programs and bank selects. A time below 1 rewinds. The number the target accepted.
    virtual int32_t collectEvents(QssMom* target, int32_t time, int32_t flags);
    virtual int32_t mapBank(const BankMapEntry* entry);
    virtual int32_t playWithOptions(const MidifilePlayOptions* options);
    // 43: the file's text slots; else 0.
    virtual intptr_t queryItem(int32_t code, intptr_t argument);
    virtual QssMom* renderer() { return renderer_; }
    virtual int sendShortMessage(int32_t message, int32_t time);
    virtual int sendMessageBytes(int status, int data1, int data2, int32_t data3, int32_t time);
    virtual int sendData(intptr_t data, int32_t length, int32_t time);

    void onMidiEvent(void* sender, const MomEvent* chain) override;

    // Acts on an end of the piece the renderer reported: the piece rests paused at its end, or starts again
    // with loop set. True when there was one. Message thread.
    bool handleEndOfPiece();
    bool endPending() const { return endFlag.load(std::memory_order_acquire); }

    QssMomMidifile* file() const { return file_; }
    bool isPlain() const { return plain != 0; }
    bool hasLive() const { return hasLiveSource != 0; }
    QssMomMidifileMeta* meta() const;
    FxPOmbrile* liveUnit() const;
    const MidifilePlayerState* playerState() const { return state_; }

    // The renderer's drained notification (any thread).
    static void endOfPieceHandler(void* unused, MomNotifyPayload* payload);

private:
    enum Command { kStop, kPlay, kPause, kSeek };
    class SynthTap : public IZSynthObserver {
    public:
        explicit SynthTap(QssMomMidifilePlayer& p) : owner(p) {}
        void observe(void*, const MomEvent* events) override { owner.onMidiEvent(&owner, events); }

    private:
        QssMomMidifilePlayer& owner;
    };

    int32_t transport(Command command, int32_t argument);
    void emptyQueue(QssMom* target);
    int32_t silence(int32_t time);
    int32_t replaySong(int32_t from);
    int32_t prime(int32_t at);
    void liveParameter(int32_t code, intptr_t value);
    void releaseAll();

    QssMomMidifile* file_ = nullptr;
    QssMom* renderer_ = nullptr;
    MidifilePlayerState* state_ = nullptr;
    MomEvent* cursor = nullptr;
    int32_t loop = 0;
    void* liveSource = nullptr;
    int32_t hasLiveSource = 0;
    int32_t observerInstalled = 0;
    QssMomR* collector = nullptr;
    QssMomR* songRenderer = nullptr;
    int32_t plain = 0;
    QssContext* soundContext = nullptr;
    SynthTap tap{*this};
    ZSynthObserverRecord observerRecord;
    std::atomic<bool> endFlag{false};
    MidifileLoadOptions loadOptions;
};

// The player for content bytes; null when they cannot be played. The record is the mixer's 248-byte player
// record; the caller keeps the bytes alive while the player lives.
QssMomMidifilePlayer* createMidifilePlayer(StreamOpenRecord* record, const void* data, int32_t size,
                                           const MidifileLoadOptions* options);
