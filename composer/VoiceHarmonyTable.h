#pragma once
// What the voices of one composition sound, kept in one place: every harmonic note-on their histories hold, in
// one array ordered by start. Each history tells the table as it gains or loses a note, so a note event finds
// the notes around it with one search instead of walking every voice and locking every history.
//
// Harmony folds the notes in the order the voices come in the composition, and each voice's notes in the order
// of its history (an 8.24 product truncates, so the order shows in the weights); the table keeps both orders
// beside the start. It keeps each note's end and pitch too, so that a look reads the table alone: a history
// that changes the duration of a note it holds (closing a held note, a listening voice cutting what it no
// longer hears) tells the table, and nothing else changes a note once it is in a history.
//
// The table holds what it was sized for (on the configuring thread). A note it has no room for, or a history
// that holds a null element (which ends every walk of it), makes it incomplete until that note or element goes;
// while it is incomplete the voices' histories are walked as before. Like everything the composer holds, it is
// used under the sound-system lock.

#include <cstddef>
#include <cstdint>

#include "base/QvElementList.h"

class ComposedNoteHistory;
class Voice;
class VoiceComposedNote;

class VoiceHarmonyTable {
public:
    using Node = TQvElementList<VoiceComposedNote>::Node;
    static constexpr int kDefaultCapacity = 1024;

    VoiceHarmonyTable();
    ~VoiceHarmonyTable();
    VoiceHarmonyTable(const VoiceHarmonyTable&) = delete;
    VoiceHarmonyTable& operator=(const VoiceHarmonyTable&) = delete;

    // On the configuring thread: room for at least `notes` notes. False when memory is short (the table keeps
    // what it had).
    bool reserve(int64_t notes);
    int capacity() const { return capacity_; }

    // From the histories: a history joins with every note it holds, and leaves with them.
    void join(ComposedNoteHistory& history, const Voice* voice);
    void leave(ComposedNoteHistory& history);
    // Just after the node was linked at the history's end, just before a node is unlinked, and just after the
    // node's note got another duration.
    void added(ComposedNoteHistory& history, const Node* node);
    void removing(ComposedNoteHistory& history, const Node* node);
    void durationChanged(const Node* node);

    // While one lives (a composition step), the answers of soundingClasses are kept for a few spans and kept up
    // as notes come, go and change; anything that may change which voices harmonise calls voicesChanged, which
    // drops them. Outside a pass every look reads the table.
    class Pass {
    public:
        explicit Pass(VoiceHarmonyTable& t) : table(t) { ++table.passes; }
        ~Pass() {
            if (--table.passes == 0) table.voicesChanged();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

    private:
        VoiceHarmonyTable& table;
    };
    void voicesChanged();

    // Every note of the histories is in it: none missing for want of room, and no history with a null element.
    bool complete() const { return missing == 0 && nullElements == 0; }
    int noteCount() const { return count - dead; }

    // Calls fold(pitch) for every note of a harmonising voice (its "Harmonize?" set and a channel other than 9)
    // that sounds somewhere in [tick, tick + dur), in the order of the voices and then of their histories.
    template <typename Fold>
    void forEachSounding(int64_t tick, int64_t dur, Fold&& fold);
    // The pitch classes (pitch mod 12, as bits) of those notes.
    uint16_t soundingClasses(int64_t tick, int64_t dur);

private:
    // What a look reads, apart from what the table needs to keep the entries: the two run side by side.
    struct Sounding {
        int64_t start;
        int64_t end;
        const Voice* voice;  // null: the note went (the entry waits for the next compaction)
        int32_t pitch;
    };
    struct Link {
        const Node* node;
        const ComposedNoteHistory* history;
        uint64_t order;  // the voice's place in the composition (high bits), then the note's in the history
    };
    static constexpr int kNoteOrderBits = 40;
    static constexpr uint64_t kNoteOrderMask = (uint64_t{1} << kNoteOrderBits) - 1;

    // One span's answer, as notes sounding in it per class.
    struct Answer {
        bool valid = false;
        int64_t tick = 0;
        int64_t dur = 0;
        int64_t end = 0;
        uint64_t lastUse = 0;
        int32_t counts[12] = {};
    };
    static constexpr int kAnswers = 4;
    bool counted(const Sounding& s, const Answer& a) const;
    // Every kept answer learns of an entry that starts or stops counting (+1 or -1).
    void tellAnswers(const Sounding& s, int change);

    // The index of the first entry that may sound at tick.
    int firstCandidate(int64_t tick) const;
    bool sounds(const Sounding& s, int64_t tick) const;
    // The entries that sound in [tick, tick + dur), into `scratch`; their number.
    int collect(int64_t tick, int64_t dur);
    void sortCollected(int n);
    void compact();
    void drop(int index);
    // The entry of the node, whose note starts at `start`; -1 when the table does not hold it.
    int find(const Node* node, int64_t start) const;
    // Drops every entry of the history, and what it counted as missing or null.
    void dropAll(ComposedNoteHistory& history);

    Sounding* sounding = nullptr;
    Link* links = nullptr;
    int32_t* scratch = nullptr;
    int capacity_ = 0;
    int count = 0;  // entries in use, dead ones included
    int dead = 0;
    int64_t durationBound = 0;  // no entry's note lasts longer
    uint64_t nextVoiceOrder = 1;
    uint64_t nextNoteOrder = 0;
    int64_t missing = 0;       // notes left out for want of room
    int64_t nullElements = 0;  // null elements in the histories that joined
    int passes = 0;
    Answer answers[kAnswers];
    uint64_t answerUses = 0;
};

template <typename Fold>
void VoiceHarmonyTable::forEachSounding(int64_t tick, int64_t dur, Fold&& fold) {
    const int n = collect(tick, dur);
    sortCollected(n);
    for (int i = 0; i < n; ++i) fold(sounding[scratch[i]].pitch);
}
