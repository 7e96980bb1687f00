#include "midi/QvMidiEventList.h"

#include <cstring>
#include <mutex>
#include <new>

#include "base/QvBase.h"
#include "midi/MomBlockPool.h"

namespace {

// Enough for 10,000 events a second queued 1.6 s ahead, twice over; beyond it events come from the general
// allocator, except on an audio thread, which drops them.
constexpr uint32_t kPooledEvents = 32768;

// Never destroyed: events may be deleted by owners that outlive every static object.
MomBlockPool& eventPool() {
    return staticBlockPool<qv_midi_event, sizeof(qv_midi_event), kPooledEvents>();
}

}  // namespace

void* qv_midi_event::operator new(size_t size) noexcept {
    if (size != sizeof(qv_midi_event)) return qvMalloc(size);
    return eventPool().take();
}

void qv_midi_event::operator delete(void* block) noexcept {
    eventPool().give(block);
}

qv_midi_event::qv_midi_event(int64_t t, uint8_t status, uint8_t data1, uint8_t data2, int32_t len)
    : time(t), length(len) {
    bytes[0] = status;
    bytes[1] = data1;
    bytes[2] = data2;
}

qv_midi_event::~qv_midi_event() {
    reset();
}

void qv_midi_event::reset() {
    next = nullptr;
    qvFree(data);
    data = nullptr;
    delete attachment;
    attachment = nullptr;
}

// ---- QvMidiEventList ----

uint64_t QvMidiEventList::droppedEvents() {
    return eventPool().droppedCount();
}

QvMidiEventList::~QvMidiEventList() {
    clear();
}

int32_t QvMidiEventList::getCount() {
    std::lock_guard<QvMutex> guard(lock);
    return count;
}

qv_midi_event* QvMidiEventList::insertSorted(int64_t time, qv_midi_event* event) {
    if (!event) return nullptr;
    std::lock_guard<QvMutex> guard(lock);
    ++count;
    fingers.insert(head, tail, event, time);
    return event;
}

qv_midi_event* QvMidiEventList::addShortEvent(int64_t time, const uint8_t* bytes, int32_t length) {
    if (length > 4 || length < 0 || (length > 0 && !bytes)) return nullptr;
    auto* event = new qv_midi_event();
    if (!event) return nullptr;
    event->length = length;
    if (length > 0) std::memcpy(event->bytes, bytes, static_cast<size_t>(length));
    event->time = time;
    return insertSorted(time, event);
}

qv_midi_event* QvMidiEventList::addEvent(int64_t time, const uint8_t* bytes, int32_t length) {
    if (length <= 4) return addShortEvent(time, bytes, length);
    if (!bytes) return nullptr;
    auto* event = new qv_midi_event();
    if (!event) return nullptr;
    event->length = length;
    event->time = time;
    event->data = static_cast<uint8_t*>(qvCalloc(static_cast<size_t>(length), 1));
    if (!event->data) {
        delete event;
        return nullptr;
    }
    std::memcpy(event->data, bytes, static_cast<size_t>(length));
    std::memcpy(event->bytes, bytes, 4);
    return insertSorted(time, event);
}

qv_midi_event* QvMidiEventList::addMessage(int64_t time, uint8_t status, uint8_t data1, uint8_t data2, int32_t length) {
    const uint8_t bytes[4] = {status, data1, data2, 0};
    return addShortEvent(time, bytes, length);
}

qv_midi_event* QvMidiEventList::takeUntil(int64_t time) {
    std::lock_guard<QvMutex> guard(lock);
    if (!head) return nullptr;
    if (time == -1) {
        qv_midi_event* chain = head;
        head = tail = nullptr;
        count = 0;
        fingers.clear();
        return chain;
    }
    if (head->time > time) return nullptr;
    qv_midi_event* last = head;
    int32_t taken = 1;
    while (last->next && last->next->time <= time) {
        last = last->next;
        ++taken;
    }
    qv_midi_event* chain = head;
    if (!last->next) {
        head = tail = nullptr;
        count = 0;
        fingers.clear();
    } else {
        head = last->next;
        last->next = nullptr;
        count -= taken;
        fingers.forgetUpTo(time);
    }
    return chain;
}

void QvMidiEventList::clear() {
    qv_midi_event* chain;
    {
        std::lock_guard<QvMutex> guard(lock);
        chain = head;
        head = tail = nullptr;
        count = 0;
        fingers.clear();
    }
    deleteEvents(chain);
}

void QvMidiEventList::moveAllTo(QvMidiEventList* other) {
    if (!other || other == this) return;
    std::lock_guard<QvMutex> guard(lock);
    while (head) {
        qv_midi_event* event = head;
        head = event->next;
        event->next = nullptr;
        other->insertSorted(event->time, event);
    }
    tail = nullptr;
    count = 0;
    fingers.clear();
}

void QvMidiEventList::deleteEvents(qv_midi_event* chain) {
    while (chain) {
        qv_midi_event* next = chain->next;
        delete chain;
        chain = next;
    }
}

// ---- MidiNoteStateTable ----

void MidiNoteStateTable::clear() {
    std::memset(counts, 0, sizeof(counts));
    std::memset(states, 0, sizeof(states));
}

void MidiNoteStateTable::setNoteState(int state, int channel, int note) {
    uint8_t& current = states[channel][note];
    if (state == 1 && current == 0) {
        ++counts[channel];
    } else if (state != 1 && current == 1) {
        if (--counts[channel] < 0) counts[channel] = 0;
    }
    current = static_cast<uint8_t>(state);
}

void MidiNoteStateTable::trackMessage(const uint8_t* message) {
    if (!message) return;
    const uint8_t status = message[0];
    const uint8_t note = message[1];
    // A note number with its top bit set comes from a broken message and names no note.
    if (note >= 128) return;
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;
    if (kind == 0x90 && message[2] > 0)
        setNoteState(1, channel, note);
    else if (kind == 0x80 || kind == 0x90)
        setNoteState(0, channel, note);
}

const char* midiNoteName(int note) {
    static const char* const kNames[128] = {
        "C-1", "C#-1", "D-1", "D#-1", "E-1", "F-1", "F#-1", "G-1", "G#-1", "A-1", "A#-1", "B-1", "C0",  "C#0", "D0",
        "D#0", "E0",   "F0",  "F#0",  "G0",  "G#0", "A0",   "A#0", "B0",   "C1",  "C#1",  "D1",  "D#1", "E1",  "F1",
        "F#1", "G1",   "G#1", "A1",   "A#1", "B1",  "C2",   "C#2", "D2",   "D#2", "E2",   "F2",  "F#2", "G2",  "G#2",
        "A2",  "A#2",  "B2",  "C3",   "C#3", "D3",  "D#3",  "E3",  "F3",   "F#3", "G3",   "G#3", "A3",  "A#3", "B3",
        "C4",  "C#4",  "D4",  "D#4",  "E4",  "F4",  "F#4",  "G4",  "G#4",  "A4",  "A#4",  "B4",  "C5",  "C#5", "D5",
        "D#5", "E5",   "F5",  "F#5",  "G5",  "G#5", "A5",   "A#5", "B5",   "C6",  "C#6",  "D6",  "D#6", "E6",  "F6",
        "F#6", "G6",   "G#6", "A6",   "A#6", "B6",  "C7",   "C#7", "D7",   "D#7", "E7",   "F7",  "F#7", "G7",  "G#7",
        "A7",  "A#7",  "B7",  "C8",   "C#8", "D8",  "D#8",  "E8",  "F8",   "F#8", "G8",   "G#8", "A8",  "A#8", "B8",
        "C9",  "C#9",  "D9",  "D#9",  "E9",  "F9",  "F#9",  "G9"};
    if (note < 0 || note >= 128) return "?";
    return kNames[note];
}
