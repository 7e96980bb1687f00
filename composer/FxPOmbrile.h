#pragma once
// The FX unit through which a composition plays in real time (class path "qss/fx/p/ombrile/class"). The MIDI
// layer opens it with the piece data and calls process once per audio block; each block's wall-clock duration
// becomes a span of document time that the document composes, and every MIDI event that falls due is queued, in
// milliseconds, into the unit's renderer. The unit makes no audio: the renderer's events leave through the
// block's process record to the synth that follows.
//
// Every operation that touches the document holds the recursive sound-system lock.

#include <cstddef>
#include <cstdint>

#include "composer/ObTime.h"
#include "midi/QssMom.h"
#include "midi/QvMidiEventList.h"
#include "sound/QssFxP.h"

class QvContext;
class QssContext;
class QssMomR;
class Ombrile_File;

// The block record the MIDI layer hands to process.
struct OmbrileProcessRecord {
    MomEvent* incoming = nullptr;   // the block's input events (time, next, length, up to 4 bytes), or null
    uint8_t inputDrivesVoices = 0;  // 1: incoming notes play through the voices
    MomEvent* outgoing = nullptr;   // replaced each block by the events taken from the renderer
};

// Receives each due event: its bytes (status first, 4 of them), the callback argument and its document time.
using OmbrileEmitCallback = void (*)(const uint8_t* bytes, void* argument, int64_t time);

class FxPOmbrile : public QssFxP {
public:
    static constexpr const char* kClassPath = "qss/fx/p/ombrile/class";

    enum Parameter : int {
        kParamIgnored = 10,
        kParamStart = 14,
        kParamStop = 15,
    };
    enum Info : int {
        kInfoPieceLength = 9,
        kInfoElapsed = 10,
        kInfoUnit = 16,
        kInfoFinished = 17,
    };

    explicit FxPOmbrile(QvContext* context);
    ~FxPOmbrile() override;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    // record: an OmbrileProcessRecord, or null.
    int process(int32_t* buffer, void* record) override;
    int setParameter(int id, intptr_t value) override;
    intptr_t info(int code) override;
    // Builds a new document from the data; false (the old document stays) when it is not valid.
    virtual bool open(const void* data, int size);
    virtual bool isStarted();

    // ---- Direct operations of the mixer application ----
    void setRootIndex(int n);
    void setPitchOffset(int n);
    void setHarmonizeWithOthers(bool on);
    void setOthersHarmonizeWithMe(bool on);
    void setMixerStart(int64_t ticks);
    void disableScaleOverride();
    void setScaleOverride(bool enable, const char* text);
    void setHarmonyOverride(bool enable, const char* text);
    bool setPieceParameter(int id, const char* text);
    void setTempo(int bpm);
    void setGlobalRoot(const char* text);

    // Queues an event due at a document time into the renderer (at its time in milliseconds).
    static void emitEvent(const uint8_t* bytes, void* unit, int64_t time);

    Ombrile_File* getFile() const { return document; }
    QssMomR* getRenderer() const { return renderer; }
    QvMidiEventList* getPendingEvents() const { return pending; }
    double getPosition() const { return clock.position(); }
    double getBlockDuration() const { return clock.blockDuration(); }
    const QssBlockFormat& getFormat() const { return formatRecord; }
    // The span the latest process composed (document time).
    int64_t lastSpanStart() const { return spanStartUnits; }
    int64_t lastSpanEnd() const { return spanEndUnits; }
    int64_t lastBarStart() const { return barStartUnits; }

private:
    void lock();
    void unlock();
    void zeroBuffer(int32_t* buffer);
    // Stops the playing file with its silencing messages queued in the renderer for the next block.
    void silenceDocument();
    // Hands the silencing messages to the record of a block that plays nothing else.
    void deliverSilence(void* record);
    int64_t pieceEndMsLocked() const;
    // Grows the note pools to what the playing composer's voices need, replacing this unit's earlier share.
    void reserveNotesLocked();

    QvContext* context;
    QssContext* soundContext;
    QssFxPOpenRecord openRecord{};
    QssBlockFormat formatRecord{0, 0, 0, 0, 0, 0};
    Ombrile_File* document = nullptr;
    QvMidiEventList* pending = nullptr;
    // Position and block duration in milliseconds, and the spans they give.
    ObSpanClock clock;
    QssMomR* renderer = nullptr;
    int32_t pieceLength = 0;
    int32_t started = 0;
    int64_t reservedNotes = 0;  // this unit's share of the note pools
    int32_t ended = 0;
    bool silencePending = false;

    // Incoming events of the block, copied out of the record; made at init so that process never allocates.
    QvMidiEventList* input = nullptr;
    int64_t spanStartUnits = 0;
    int64_t spanEndUnits = 0;
    int64_t barStartUnits = 0;
};

// Installs the composition runtime's hooks into the document model and the runtime classes (playing files,
// apply handlers, the script bridge, the older engine behind legacy imports) and hands the FX unit registry the
// unit's constructor, so that networks can make composition units. Once per process; the program calls it at start-up, the unit's constructor too.
void installCompositionRuntime();

// The forwarder other parts reach the unit's document through.
Ombrile_File* fxPOmbrileGetFile(FxPOmbrile* unit);

// One block of the document: routes the incoming events (to listening voices, or to the composer's input table
// and the midi-in script hooks), renders the span through the playing file, then hands every pending event due
// by spanEnd to the emit callback (cancelled note-ons are dropped). Runs under the sound-system lock.
void ombrileProcessSpan(Ombrile_File* document, int64_t barStart, int64_t spanStart, int64_t spanEnd,
                        OmbrileEmitCallback emit, void* argument, QvMidiEventList* pending, qv_midi_event* incoming,
                        bool inputDrivesVoices);
