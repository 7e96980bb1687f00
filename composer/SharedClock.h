#pragma once
// One clock per process-wide context: the position in ticks (60 a beat) and the tempo of whatever plays, so that
// tempo-synchronised units and compositions agree on time, and a pool of the notes playing compositions publish
// so that compositions in other cells harmonise with them.
//
// The mixer drives the clock while a mix plays (start(true), position and tempo every block, then
// dropEndedBefore(position - 60)); a composition unit follows it when nothing else drives it, and then trims the
// pool itself, so a composition that plays outside a mixer does not grow the pool without bound.
//
// The pool is a fixed array of note pointers ordered by end time (held notes at the back), made once at
// construction: publishing and dropping on the audio thread never allocate beyond the note records' own pool.
// Dropping from the front only moves the array's start; the live part is moved back to the array's start when
// a note must be added behind its end. When the array is full the note that ends first makes room. No lock of
// its own: callers hold the sound-system lock.

#include <cstdint>

#include "base/QvSongClock.h"

class QvContext;
class VoiceComposedNote;

class SharedClock : public QvSongClock {
public:
    static constexpr int kPoolCapacity = 4096;

    // Registers itself as the context's shared clock (when the context has none).
    explicit SharedClock(QvContext* context);
    ~SharedClock();
    SharedClock(const SharedClock&) = delete;
    SharedClock& operator=(const SharedClock&) = delete;

    // Clears when running, then running with the given driver.
    void start(bool drivenByMixer);
    // Deletes every pooled note; not running, not driven.
    void clear();
    void setPosition(int64_t ticks) { position = ticks; }
    void setTempo(int32_t bpm) { tempo = bpm; }
    bool isDrivenByMixer() const { return drivenByMixer != 0; }
    bool isRunning() const { return running != 0; }
    // Unless the mixer drives the clock: position and tempo, and the notes that ended more than a beat before
    // the position are dropped.
    void follow(int64_t ticks, int32_t bpm);

    // Publishes a copy of a harmonic note-on, shifted by startOffset ticks and cut at lengthTicks.
    void publishNote(const VoiceComposedNote* note, int64_t lengthTicks, int64_t startOffset);
    // Removes and deletes, from the front, every note whose end is at or before t.
    void dropEndedBefore(int64_t t);

    int64_t getPosition() const { return position; }
    int32_t getTempo() const { return tempo; }
    int64_t songPosition() const override { return position; }
    int32_t songTempo() const override { return tempo; }
    QvContext* getContext() const { return context; }

    // The pool in order of end time; held notes last.
    int noteCount() const { return count; }
    VoiceComposedNote* noteAt(int index) const { return index >= 0 && index < count ? pool[index] : nullptr; }
    VoiceComposedNote* const* begin() const { return pool; }
    VoiceComposedNote* const* end() const { return pool + count; }
    // The end tick of each pooled note, beside the pool, so that a look for the notes still sounding at a tick
    // reads one array instead of every note.
    const int64_t* noteEnds() const { return ends; }
    // An index before which every pooled note ends before t (the notes from there on may or may not).
    int firstEndingAtOrAfter(int64_t t) const;

    // The pooled notes that may sound somewhere in [t0, t1], in pool order: indices [first, last) and then
    // [back, noteCount()). Every other note ends before t0 or starts after t1, so a look at what sounds in a
    // span reads the notes near it rather than every note composed ahead of it.
    struct Candidates {
        int first;
        int last;
        int back;
    };
    Candidates candidatesFor(int64_t t0, int64_t t1) const;

    // The pooled notes of documents other than docId that sound somewhere in [t0, t1] (they end at or after t0
    // and start at or before t1): their pitch classes (0..11) in pool order, and the set of those classes as
    // bits. Every voice of a composition that harmonises asks this for each of its events, and the voices of
    // one composition mostly ask for the same spans while only that composition publishes; so the last few
    // answers are kept, and a change of the pool drops only the answers it can alter. The classes stay valid
    // until the pool next changes.
    struct Sounding {
        const uint8_t* classes;
        int count;
        uint16_t set;
    };
    Sounding soundingOthers(int32_t docId, int64_t t0, int64_t t1);

private:
    struct Answer {
        bool valid = false;
        int32_t docId = 0;
        int64_t t0 = 0;
        int64_t t1 = 0;
        uint64_t lastUse = 0;
        int count = 0;
        uint16_t set = 0;
        uint8_t* classes = nullptr;  // kPoolCapacity entries in answerStore
    };
    static constexpr int kAnswers = 8;
    // Drops the answers a note of that document and span may be part of.
    void forgetAnswersWith(int32_t docId, int64_t start, int64_t end);
    void forgetAnswers();

    void insertAt(int index, VoiceComposedNote* note);
    void removeFront(int n);
    // An index in [from, ordered] before which every note of the ordered front ends at or before t.
    int firstEndingAfter(int64_t t, int from) const;

    QvContext* context;
    uint8_t running = 0;
    uint8_t drivenByMixer = 0;
    int64_t position = 0;
    int32_t tempo = 60;
    VoiceComposedNote** poolStore = nullptr;
    int64_t* endStore = nullptr;
    VoiceComposedNote** pool = nullptr;  // the live part: poolStore + the number dropped since the last move
    int64_t* ends = nullptr;
    int count = 0;
    int ordered = 0;  // the front of the pool whose ends are known to be in order
    int capacity = 0;
    int64_t durationBound = 0;  // no pooled note lasts longer (held notes count as held)
    Answer answers[kAnswers];
    uint8_t* answerStore = nullptr;
    uint64_t answerUses = 0;
};
