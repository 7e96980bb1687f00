#pragma once
// The record in which notes travel inside the composition engine: notes and rests the voices compose, input
// notes queued on listening voices, and the notes of the shared note pool. Records come from a preallocated
// pool so that the audio thread can make and drop them without touching the general allocator.

#include <cstddef>
#include <cstdint>

#include "base/QvElementList.h"

class Voice;
class VoiceHarmonyTable;

class VoiceComposedNote {
public:
    // A duration of this value means the note is held until the voice's next note.
    static constexpr int64_t kHeld = 0x1FFFFF;

    VoiceComposedNote(int32_t documentId, int64_t start, int64_t bar, int64_t offset, int32_t pitch, int64_t duration,
                      uint8_t harmonic, uint8_t noteOn, int32_t velocity, Voice* voice)
        : documentId(documentId),
          start(start),
          bar(bar),
          offset(offset),
          pitch(pitch),
          duration(duration),
          harmonic(harmonic),
          noteOn(noteOn),
          velocity(velocity),
          voice(voice) {}
    virtual ~VoiceComposedNote() = default;
    VoiceComposedNote(const VoiceComposedNote&) = delete;
    VoiceComposedNote& operator=(const VoiceComposedNote&) = delete;

    // From the record pool; null once the pool is exhausted (the general allocator is never asked), and the
    // note is then dropped.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    bool isHeld() const { return duration == kHeld; }
    int64_t end() const { return start + duration; }

    int32_t documentId;  // run-time id of the document whose voice made the note
    int64_t start;       // ticks
    int64_t bar;         // start / bar ticks
    int64_t offset;      // start mod bar ticks
    int32_t pitch;       // MIDI note number
    int64_t duration;    // ticks, or kHeld
    uint8_t harmonic;    // 1 for a note-on others may harmonise with (any channel but 9)
    uint8_t noteOn;      // 1 note on, 0 note off
    int32_t velocity;    // 0..127
    Voice* voice;        // the voice the note belongs to; not owned
    uint64_t tableSeq = 0;  // where the composition's harmony table put it (VoiceHarmonyTable)
};

// A voice's history of composed notes. Every composing voice that harmonises looks through the histories of all
// voices at each event, so the history keeps two facts that let a look skip the notes that cannot sound at a
// tick: whether the notes are in order of start, and a bound no note's duration exceeds. Durations only ever
// shrink once a note is in the history (held notes are closed, listening voices cut what they no longer hear),
// so the bound stays true between the trims that make it exact again.
//
// Add notes through this class's own append, never through a reference to the plain list.
//
// The pool of list nodes that composed-note lists on the audio thread share (the history's own, and a voice's
// listening queue).
const TQvElementList<VoiceComposedNote>::NodeAllocator* composedNoteNodeAllocator();

// On the configuring thread: the pools of note records and their list nodes are grown to hold what the
// configured compositions need together; each adds its estimate once it knows it, and takes it back (a negative
// change) when it goes. The pools never shrink. False when memory was short.
bool composedNotesReserve(int64_t change);
// Notes and list nodes the audio thread could not have because the pools were empty, since the process began.
uint64_t composedNotesDropped();

class ComposedNoteHistory : public TQvElementList<VoiceComposedNote> {
public:
    using Node = TQvElementList<VoiceComposedNote>::Node;

    // The nodes come from a pool, as the notes do, so that composing never reaches the general allocator.
    ComposedNoteHistory();
    ~ComposedNoteHistory() override;
    // Only at the end, through append.
    int insertAfter(VoiceComposedNote* element, const VoiceComposedNote* reference) = delete;

    // The composition's table of what its voices sound, which this history then keeps told of every note it
    // gains or loses (Voice is the history's voice); a history leaves it when its voice leaves the composition.
    void joinTable(VoiceHarmonyTable* table, const Voice* voice);
    void leaveTable();

    int append(VoiceComposedNote* note);
    void clear();
    // A note's duration changes only through these, which keep the composition's table told: every held note
    // (up to a null element, as every walk goes) that starts before `start` ends there; the node's note gets
    // the duration.
    void closeHeldBefore(int64_t start);
    void setDuration(Node* node, int64_t duration);
    // Removes and deletes the notes of bars before `bar`, then makes the order and the bound exact again. Cheap
    // when nothing can be dropped (the same bar as the last trim, and no older note appended since).
    void dropBarsBefore(int64_t bar);

    bool isStartOrdered() const { return startOrdered; }
    int64_t durationBound() const { return maxDuration; }

    // The first note that can still sound at `tick` (its start is later than tick - bound), or null when none
    // can. Only for an ordered history. Walks from where the last look ended, which every voice's looks at
    // nearby ticks keep short.
    Node* firstSoundingAt(int64_t tick) const;

    // The list's removals, which must also forget where the last look ended.
    bool remove(const VoiceComposedNote* note);
    void removeNode(Node* node);
    VoiceComposedNote* removeLast();

private:
    friend class VoiceHarmonyTable;
    // One note at the bound fewer, when the note is one.
    void forgetDuration(const VoiceComposedNote* note);
    // Tells the table of a node about to be unlinked.
    void unlinking(const Node* node);

    mutable Node* lookedAt = nullptr;  // a node of the history, or null
    bool startOrdered = true;
    bool barsOrdered = true;  // no note's bar is below the bar of a note before it
    int64_t maxDuration = 0;
    // Notes appended at the bound's duration, less those trimmed since. Notes that shrink where they stand are
    // not told, so the bound may stay above every duration until a walk makes it exact: still a bound.
    int64_t atBound = 0;
    // No note ahead of a null element has a bar before trimmedTo, and no note appended since the last trim has
    // a bar before lowestAppendedBar: a trim to a bar at or before both has nothing to drop.
    int64_t trimmedTo = INT64_MIN;
    int64_t lowestAppendedBar = INT64_MAX;
    // The table this history keeps told, and what the table needs of it: its voice, the voice's place in the
    // composition, and the notes and null elements it holds that the table does not.
    VoiceHarmonyTable* table = nullptr;
    const Voice* tableVoice = nullptr;
    uint64_t tableOrder = 0;
    int64_t tableMissing = 0;
    int64_t tableNulls = 0;
};
