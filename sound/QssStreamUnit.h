#pragma once
// Stream units: the FX units through which a cell (or a preview) plays a file, one block per
// process call, as 32-bit engine samples (8.24) in the block format the owner hands in at open.
//
// - QssAppLibAudiostream decodes an AU, WAV or Ogg Vorbis file and converts it to the block
//   format through a raw encoder used as a converter. It applies no level of its own.
// - QssAppLibGenericstream is what the mixer opens for any file: an audio stream when the file
//   decodes, else a MIDI stream unit on the file's bytes; it adds play/stop from a position,
//   looping, level ramps, fades and the forwarding of the MIDI-layer operations.
//
// process runs on the audio thread under the sound-system lock, and everything else is to be called
// under the same lock. Buffers are made at open, so process allocates nothing. An audio stream reads
// and decodes its file on a worker of its own, into a ring of blocks at least 500 ms long; process
// only copies the next block out of the ring, and never reads, seeks or waits on the audio thread
// (off it, as in an offline mix-down or a test, it waits for the worker). What would cost work in
// the size of the content on the audio thread (starting looped MIDI content over) is left for
// serviceLoop on the message thread.
//
// The MIDI stream unit lives with the MIDI players, above the sound system. The generic stream
// sees it through QssMidistreamUnit, and reaches its factory through the hook that the MIDI
// side installs (qssSetMidistreamFactory); without one, non-audio files fail to open.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/QvBase.h"
#include "sound/QssDecoder.h"  // QssAudioFormat
#include "sound/QssFxP.h"

class QvStream;
class QssContext;
class QssDecode;
class QssEncode;
class FxPOmbrile;
struct MomEvent;

// ---------------------------------------------------------------------------------------------
// Open records

// What the generic stream hands to createAudiostream (56 bytes).
struct QssAudiostreamOpenRecord {
    int32_t size = 56;
    QssAudioFormat target;  // rate and channels are what the unit delivers (always 32-bit samples)
    const QssFxPOpenRecord* fxOpen = nullptr;
    const QssBlockFormat* blockFormat = nullptr;
    QvStream* stream = nullptr;  // the content, positioned at its start; stays the caller's
    QssContext* context = nullptr;
};
static_assert(sizeof(QssAudiostreamOpenRecord) == 56);

// What createGenericstream takes (96 bytes). The content comes from memory when given, else
// from the stream when given, else from the path through the context's file system.
struct QssGenericstreamOpenRecord {
    int32_t size = 96;
    QvStream* stream = nullptr;    // optional, stays the caller's
    const void* memory = nullptr;  // optional, not owned; must outlive the unit
    int32_t memorySize = 0;
    const char* path = nullptr;        // required, not empty
    void* midiPlayerRecord = nullptr;  // the mixer's 248-byte player record, for the MIDI unit
    const QssFxPOpenRecord* fxOpen = nullptr;
    const QssBlockFormat* blockFormat = nullptr;
    QssContext* context = nullptr;
    const QssAudioFormat* targetFormat = nullptr;
    int32_t midiLevel = 0x1000000;   // 8.24
    int32_t audioLevel = 0x1000000;  // 8.24
    uint8_t renderInPlace = 1;       // 1: render into the output; 0: own buffer added to it
    uint8_t softClip = 0;            // 1: soft-clip the MIDI path
};
static_assert(sizeof(QssGenericstreamOpenRecord) == 96);

// The two small records the generic stream hands to the MIDI factory besides the FX open record.
struct QssMidistreamRecord8 {
    int32_t size = 8;
    int32_t softClip = 0;  // 1: the MIDI unit soft-clips its own output
};
struct QssMidistreamRecord48 {
    int32_t size = 48;
    QssContext* context = nullptr;
    uint8_t reserved[32] = {};
};
static_assert(sizeof(QssMidistreamRecord8) == 8);
static_assert(sizeof(QssMidistreamRecord48) == 48);

// ---------------------------------------------------------------------------------------------
// Audio stream

class QssAppLibAudiostream : public QssFxP {
public:
    enum State : int { kStopped = 1, kPlaying = 3 };

    QssAppLibAudiostream() = default;
    ~QssAppLibAudiostream() override;

    const char* getName() const override { return "QssAppLibAudiostream"; }

    using QssFxP::init;
    // The format comes from open: 0.
    int configure(const QssBlockFormat* format) override;
    // Hands out the ring's next block; the end of the file, a short read or a decoder error
    // completes the block with zeros and stops the unit. On the audio thread an empty ring gives a
    // block of zeros, counted (droppedBlocks). 0.
    int process(int32_t* block, void* info) override;
    intptr_t info(int code) override;

    // True when the decoder, the converter and the buffers are ready; the unit is then stopped.
    virtual bool open(const QssAudiostreamOpenRecord* record);
    // Plays on from where the decoder stands (play after the end stops again at once), the ring filled
    // before it returns. Play, stop and seek wait for the worker's read under way, if any.
    virtual void play();
    virtual void stop();
    // Milliseconds.
    virtual int seek(int ms);
    // Of what process has handed out, in milliseconds.
    virtual int position();
    // Looped, the worker starts over at the end of the file, so the next block begins with its first frame.
    void setLooping(bool looping);
    virtual int state();
    virtual int duration();
    // ".au", ".wav", ".ogg", ".?" for another decoder, null without one.
    virtual const char* kindText();

    // Read-outs for owners and tests.
    QssDecode* decoder() const { return decoder_; }
    const QssAudioFormat& decoderFormat() const { return decoderFormat_; }
    int converterFrames() const { return converterFrames_; }
    int totalFrames() const { return totalFrames_; }
    int framesRemaining() const { return framesRemaining_; }
    int overflowCapacity() const { return static_cast<int>(overflowCapacity_); }
    // Blocks of the ring, and how many process found missing on the audio thread since open.
    int ringBlocks() const { return slots_; }
    int64_t droppedBlocks() const { return dropped_.load(std::memory_order_relaxed); }
    // The ring holds at least this much of the file ahead of what is heard.
    static constexpr int kAheadMs = 500;

    // The converter's output hook (fwrite-like; the last argument is the unit).
    static size_t converterOutput(const void* data, size_t size, size_t count, void* unit);

private:
    size_t takeConverted(const unsigned char* data, size_t n);
    // One block of the block format from the decoder; true when it is the last (it then ends in zeros
    // where the file ended). Under control_.
    bool decodeBlock(unsigned char* out);
    void resetDecoded();
    // The ring forgets its blocks: under control_, with no process running (the sound-system lock).
    void clearRing();
    void startWorker();
    void workerLoop();
    // The next block into the ring, which has room for it; at the end a looped file starts over, any
    // other stops the worker. Under control_.
    void produceBlock();

    // The worker's side: the decoder, the converter and what they have pending.
    std::mutex control_;
    std::condition_variable wake_;
    std::thread worker_;
    bool quit_ = false;
    bool looping_ = false;
    std::atomic<bool> producing_{false};
    std::unique_ptr<QvStream> source_;  // reads the caller's stream in large pieces
    // The ring: slots_ blocks, each with whether it ends the content.
    std::vector<int32_t> ring_;
    std::vector<uint8_t> slotEnds_;
    int slots_ = 0;
    std::atomic<uint32_t> written_{0};
    std::atomic<uint32_t> taken_{0};
    std::atomic<int64_t> dropped_{0};
    int positionBaseMs_ = 0;
    std::atomic<int64_t> heardFrames_{0};

    QssDecode* decoder_ = nullptr;
    QssAudioFormat decoderFormat_;
    QssEncode* converter_ = nullptr;
    int converterFrames_ = 0;
    int bytesPerFrame_ = 0;
    unsigned char* decodeBuffer_ = nullptr;
    size_t decodeCapacity_ = 0;
    int pendingFrames_ = 0;
    unsigned char* overflow_ = nullptr;
    size_t overflowCapacity_ = 0;
    size_t overflowPending_ = 0;
    size_t overflowRead_ = 0;
    unsigned char* output_ = nullptr;  // the block of the running process call
    size_t needed_ = 0;
    size_t writeOffset_ = 0;
    int state_ = kStopped;
    int totalFrames_ = 0;
    std::atomic<int> framesRemaining_{0};
};

// New unit opened on the record; null (the unit deleted) when open fails.
QssAppLibAudiostream* createAudiostream(const QssAudiostreamOpenRecord* record);

// ---------------------------------------------------------------------------------------------
// The MIDI stream unit as the generic stream uses it

class QssMidistreamUnit : public QssFxP {
public:
    // info(kInfoEnded) answers 1 once the content has finished.
    static constexpr int kInfoEnded = 17;

    ~QssMidistreamUnit() override = default;

    // loop: 1 asks the player to loop. The player's result.
    virtual int play(uint8_t loop) = 0;
    virtual int stop() = 0;
    virtual int seek(int position) = 0;
    virtual int position() = 0;
    virtual int duration() = 0;
    virtual intptr_t send(intptr_t a, intptr_t b) = 0;
    virtual intptr_t query(int id) = 0;
    virtual intptr_t call(intptr_t a, intptr_t b, intptr_t c) = 0;
    // ".mid", ".wembric", ".mod", ".ombrile", ".?"; null without a player.
    virtual const char* kindText() = 0;
    virtual FxPOmbrile* compositionUnit() = 0;
    virtual void* player() = 0;
    virtual intptr_t rendererValue() = 0;
    // The renderer's state or the composition's share form; false without either.
    virtual bool writeState(QvStream* stream) = 0;
    // The player's renderer interface, or null.
    virtual void* renderer() = 0;

    // Told each block's event list (audio thread, under the sound-system lock) before the unit clears it: the
    // mixer keeps the cells' notes for the visualiser and the MIDI recording. Null removes it.
    using EventObserver = void (*)(void* owner, const MomEvent* events);
    void setEventObserver(EventObserver observer, void* owner) {
        eventObserver = observer;
        eventObserverOwner = owner;
    }

protected:
    void notifyEvents(const MomEvent* events) const {
        if (eventObserver && events) eventObserver(eventObserverOwner, events);
    }

private:
    EventObserver eventObserver = nullptr;
    void* eventObserverOwner = nullptr;
};

// Makes and opens a MIDI stream unit on content bytes (the data stay the caller's); null when
// the content cannot be played.
using QssMidistreamFactory = QssMidistreamUnit* (*)(const QssMidistreamRecord8* record8, const QssFxPOpenRecord* fxOpen,
                                                    const QssBlockFormat* blockFormat, const void* data, int size,
                                                    void* playerRecord, const QssMidistreamRecord48* extra);
// Installed by the MIDI side at start-up (tests install their own); null removes it.
void qssSetMidistreamFactory(QssMidistreamFactory factory);
// Through the installed factory; null without one.
QssMidistreamUnit* createMidistream(const QssMidistreamRecord8* record8, const QssFxPOpenRecord* fxOpen,
                                    const QssBlockFormat* blockFormat, const void* data, int size, void* playerRecord,
                                    const QssMidistreamRecord48* extra);

// ---------------------------------------------------------------------------------------------
// Generic stream

// Told when MIDI content has played to its end.
class IQssStreamEndListener {
public:
    virtual ~IQssStreamEndListener() = default;
    virtual void streamEnded(class QssAppLibGenericstream* unit) = 0;
};

class QssAppLibGenericstream : public QssFxP {
public:
    QssAppLibGenericstream() = default;
    ~QssAppLibGenericstream() override;

    const char* getName() const override { return "QssAppLibGenericstream"; }

    using QssFxP::init;
    // The format comes from open: 0.
    int configure(const QssBlockFormat* format) override;
    // Fills (or, without render in place, adds into) one block; 1 when it added its own buffer
    // into the output, else 0.
    int process(int32_t* block, void* info) override;
    intptr_t info(int code) override;

    // True when the content opened as audio or as MIDI.
    virtual bool open(const QssGenericstreamOpenRecord* record);
    // The status of the last open: 0, -999 or -998.
    int openStatus() const { return openStatus_; }

    virtual int play(int position);
    // position -1 keeps the current position. The loop byte reaches the MIDI player only.
    virtual int playAt(uint8_t loop, int position);
    virtual int stop();
    virtual int playingCount();
    // 1 stopped, 3 playing.
    virtual int state();
    virtual int seek(int position);
    virtual int position();
    // 8.24 gain, reached across the next block.
    virtual int setLevel(int32_t level);
    // 0..127 through the volume table (values outside are clamped).
    virtual int setLevelMidi(int volume);
    virtual int duration();
    virtual void setFadeIn(int ms);
    // Fades over the `length` ms that end at `end`; a fade longer than `end` starts at 0.
    virtual void setFadeOut(int end, int length);
    virtual void setLoop(uint8_t loop);
    // Message thread, under the sound-system lock: starts looped MIDI content over once process found its
    // end (until then the stream is silent). True when it did. Audio content starts over inside process.
    bool serviceLoop();
    bool restartDue() const { return restartDue_.load(std::memory_order_acquire); }
    // The text pointer as the value of the unit's setParameter (MIDI unit first). 0.
    int setParameterText(int id, const char* text) override;
    virtual intptr_t getInfo(int id);
    virtual intptr_t midiSend(intptr_t a, intptr_t b);
    virtual intptr_t midiQuery(int id);
    virtual intptr_t midiCall(intptr_t a, intptr_t b, intptr_t c);
    virtual const char* kindText();
    virtual FxPOmbrile* midiCompositionUnit();
    virtual void* midiPlayer();
    virtual bool midiWriteState(QvStream* stream);
    virtual void* renderer();
    virtual intptr_t midiRendererValue();

    void setEndListener(IQssStreamEndListener* listener) { endListener_ = listener; }

    QssAppLibAudiostream* audioUnit() const { return audio_; }
    QssMidistreamUnit* midiUnit() const { return midi_; }
    bool loops() const { return loop_ != 0; }
    int fadeInLength() const { return fadeInLength_; }
    int fadeOutStart() const { return fadeOutStart_; }
    int fadeOutLength() const { return fadeOutLength_; }
    int fadeOutRemaining() const { return fadeOutRemaining_; }
    int32_t levelTarget() const { return midi_ ? midiTarget_ : audioTarget_; }

private:
    int openSteps(const QssGenericstreamOpenRecord* record);
    // Fades, level ramp and soft clip of one rendered block.
    void shapeBlock(int32_t* target, int32_t* output, int position, int32_t* current, int32_t wanted, bool clip);

    QvStream* ownStream_ = nullptr;
    unsigned char* loaded_ = nullptr;
    QssAppLibAudiostream* audio_ = nullptr;
    uint8_t audioPlaying_ = 0;
    QssMidistreamUnit* midi_ = nullptr;
    uint8_t midiPlaying_ = 0;
    int32_t* ownBuffer_ = nullptr;
    QssBlockFormat block_{24, 0, 0, 0, 0, 0};
    int32_t midiTarget_ = 0;
    int32_t midiCurrent_ = 0;
    int32_t audioTarget_ = 0;
    int32_t audioCurrent_ = 0;
    int fadeInLength_ = 0;
    int fadeInRemaining_ = 0;
    int fadeInElapsed_ = 0;
    int fadeOutStart_ = 0;
    int fadeOutLength_ = 0;
    int fadeOutRemaining_ = 0;
    int fadeOutElapsed_ = 0;
    int duration_ = 0;
    uint8_t loop_ = 0;
    uint8_t renderInPlace_ = 1;
    uint8_t softClip_ = 0;
    int openStatus_ = 0;
    IQssStreamEndListener* endListener_ = nullptr;
    std::atomic<bool> restartDue_{false};
};

// New unit opened on the 96-byte record; null (the unit deleted) when open fails.
QssAppLibGenericstream* createGenericstream(const void* openRecord);
