#pragma once
// The one queue of time-stamped MIDI events: producers add in any order of time, a consumer (usually the audio
// thread) takes everything that is due, in time order. Also the note-state table and MIDI note names.

#include <cstddef>
#include <cstdint>

#include "base/QvMutex.h"
#include "midi/SortedChainFingers.h"

// An object a producer hangs on an event (the composition engine's note descriptor); deleted with the event.
class QvMidiEventAttachment {
public:
    virtual ~QvMidiEventAttachment() = default;
};

// One MIDI message with its time. Events made by the list come from a process-wide preallocated pool, so
// producers and consumers on the audio thread neither allocate nor free for messages of up to 4 bytes.
class qv_midi_event {
public:
    qv_midi_event() = default;
    qv_midi_event(int64_t time, uint8_t status, uint8_t data1, uint8_t data2, int32_t length);
    virtual ~qv_midi_event();
    qv_midi_event(const qv_midi_event&) = delete;
    qv_midi_event& operator=(const qv_midi_event&) = delete;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Drops the heap copy and the attachment, as the destructor does, so the record can be reused.
    void reset();

    int64_t time = 0;
    qv_midi_event* next = nullptr;
    int32_t length = 0;
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint8_t* data = nullptr;  // all bytes when length > 4, owned
    QvMidiEventAttachment* attachment = nullptr;
    int32_t tag = 0;
    uint8_t cancelled = 0;
};

class QvMidiEventList {
public:
    QvMidiEventList() = default;
    virtual ~QvMidiEventList();
    QvMidiEventList(const QvMidiEventList&) = delete;
    QvMidiEventList& operator=(const QvMidiEventList&) = delete;

    // Links a ready-made event (next null) after every queued event of an equal or earlier time. An event
    // close to the latest costs little however many are queued.
    qv_midi_event* insertSorted(int64_t time, qv_midi_event* event);
    // 0 to 4 bytes; null for a longer message or when no event can be made.
    qv_midi_event* addShortEvent(int64_t time, const uint8_t* bytes, int32_t length);
    // Any length; a long message keeps all bytes in data and its first four inline as well.
    qv_midi_event* addEvent(int64_t time, const uint8_t* bytes, int32_t length);
    qv_midi_event* addMessage(int64_t time, uint8_t status, uint8_t data1, uint8_t data2, int32_t length);
    // Detaches the leading events due at time (-1: all); the chain is the caller's, freed with deleteEvents.
    qv_midi_event* takeUntil(int64_t time);
    void clear();
    // Every event goes into other through its insertSorted, in chain order; this list is left empty.
    void moveAllTo(QvMidiEventList* other);
    static void deleteEvents(qv_midi_event* chain);
    // Events that could not be made because the event pool was empty on an audio thread (or memory was short).
    static uint64_t droppedEvents();

    int32_t getCount();
    qv_midi_event* getHead() const { return head; }
    QvMutex& getLock() { return lock; }

private:
    QvMutex lock;
    int32_t count = 0;
    qv_midi_event* head = nullptr;
    qv_midi_event* tail = nullptr;
    SortedChainFingers<qv_midi_event> fingers;
};

// Which notes sound, per channel; guarded by its owner.
struct MidiNoteStateTable {
    int32_t counts[16];
    uint8_t states[16][128];

    void clear();
    void setNoteState(int state, int channel, int note);
    // Note-on with velocity > 0 sets the note on; note-off or note-on with velocity 0 sets it off.
    void trackMessage(const uint8_t* message);
};

// "C-1" for 0 up to "G9" for 127; "?" outside 0..127.
const char* midiNoteName(int note);
