#include "composer/VoiceComposedNote.h"

#include <atomic>
#include <mutex>
#include <new>

#include "base/QvBase.h"
#include "midi/MomBlockPool.h"

namespace {

using NoteNode = TQvElementList<VoiceComposedNote>::Node;

// What the pools hold before any piece asks for more: a small piece never reaches the configuring thread's
// allocator at all. Every kept note has a node.
constexpr uint32_t kStaticNotes = 8192;
constexpr uint32_t kStaticNodes = 16384;

// Never destroyed: notes and lists may be dropped by owners that outlive every static object. An empty pool
// gives null: the audio thread never falls back to the allocator, it drops the note.
MomBlockPool& makePool(MomBlockPool& pool) {
    pool.setAllocatesWhenEmpty(false);
    return pool;
}
MomBlockPool& notePool() {
    static MomBlockPool& pool =
        makePool(staticBlockPool<VoiceComposedNote, sizeof(VoiceComposedNote), kStaticNotes>());
    return pool;
}
MomBlockPool& nodePool() {
    static MomBlockPool& pool = makePool(staticBlockPool<NoteNode, sizeof(NoteNode), kStaticNodes>());
    return pool;
}

void* takeNode() {
    return nodePool().take();
}
void giveNode(void* block) {
    nodePool().give(block);
}

constexpr TQvElementList<VoiceComposedNote>::NodeAllocator kNodeAllocator{takeNode, giveNode};

std::mutex& demandLock() {
    static std::mutex m;
    return m;
}
int64_t gDemand = 0;  // notes the configured compositions asked for, under demandLock

}  // namespace

void* VoiceComposedNote::operator new(size_t size) noexcept {
    if (size != sizeof(VoiceComposedNote)) return qvMalloc(size);
    return notePool().take();
}

void VoiceComposedNote::operator delete(void* block) noexcept {
    notePool().give(block);
}

bool composedNotesReserve(int64_t change) {
    std::lock_guard<std::mutex> guard(demandLock());
    gDemand += change;
    if (gDemand < 0) gDemand = 0;
    const int64_t want = gDemand > UINT32_MAX / 2 ? UINT32_MAX / 2 : gDemand;
    // The static blocks serve what lists and notes outside any piece's estimate take.
    const bool notes = notePool().reserve(static_cast<uint32_t>(want + kStaticNotes));
    const bool nodes = nodePool().reserve(static_cast<uint32_t>(want + kStaticNodes));
    return notes && nodes;
}

uint64_t composedNotesDropped() {
    return notePool().overflowCount() + nodePool().overflowCount();
}

const TQvElementList<VoiceComposedNote>::NodeAllocator* composedNoteNodeAllocator() {
    return &kNodeAllocator;
}

ComposedNoteHistory::ComposedNoteHistory() {
    setNodeAllocator(&kNodeAllocator);
}

int ComposedNoteHistory::append(VoiceComposedNote* note) {
    lock();
    const Node* tail = lastNode();
    if (!note || (tail && (!tail->element || note->start < tail->element->start))) startOrdered = false;
    if (note && note->duration > maxDuration) maxDuration = note->duration;
    if (note && note->bar < lowestAppendedBar) lowestAppendedBar = note->bar;
    const int r = TQvElementList<VoiceComposedNote>::append(note);
    unlock();
    return r;
}

void ComposedNoteHistory::clear() {
    lock();
    lookedAt = nullptr;
    TQvElementList<VoiceComposedNote>::clear();
    startOrdered = true;
    maxDuration = 0;
    trimmedTo = INT64_MIN;
    lowestAppendedBar = INT64_MAX;
    unlock();
}

void ComposedNoteHistory::dropBarsBefore(int64_t bar) {
    lock();
    if (bar <= trimmedTo && bar <= lowestAppendedBar) {
        unlock();
        return;
    }
    lookedAt = nullptr;
    bool ordered = true;
    int64_t bound = 0;
    const VoiceComposedNote* previous = nullptr;
    for (Node* n = firstNode(); n;) {
        Node* next = n->next;
        VoiceComposedNote* note = n->element;
        if (!note) {
            // A null element ends the walk, as it ends every walk of the history: what lies behind it was not
            // seen, so the old bound stays and the order is unknown.
            ordered = false;
            if (maxDuration > bound) bound = maxDuration;
            break;
        }
        if (note->bar < bar) {
            removeNodeLocked(n);
            delete note;
        } else {
            if (previous && note->start < previous->start) ordered = false;
            if (note->duration > bound) bound = note->duration;
            previous = note;
        }
        n = next;
    }
    startOrdered = ordered;
    maxDuration = bound;
    trimmedTo = bar;
    lowestAppendedBar = INT64_MAX;
    unlock();
}

ComposedNoteHistory::Node* ComposedNoteHistory::firstSoundingAt(int64_t tick) const {
    // A note that starts at or before tick - bound has ended by tick; so has every note before it. In an ordered
    // history no element is null, and the answer is the first note that starts after that.
    int64_t from;
    if (__builtin_sub_overflow(tick, maxDuration, &from)) from = INT64_MIN;
    Node* n = lookedAt ? lookedAt : lastNode();
    if (!n) return nullptr;
    Node* first;
    if (n->element->start > from) {
        while (n->prev && n->prev->element->start > from) n = n->prev;
        first = n;
    } else {
        while (n && n->element->start <= from) n = n->next;
        first = n;
    }
    lookedAt = first ? first : lastNode();
    return first;
}

bool ComposedNoteHistory::remove(const VoiceComposedNote* note) {
    lock();
    lookedAt = nullptr;
    const bool removed = TQvElementList<VoiceComposedNote>::remove(note);
    unlock();
    return removed;
}

void ComposedNoteHistory::removeNode(Node* node) {
    lock();
    lookedAt = nullptr;
    TQvElementList<VoiceComposedNote>::removeNode(node);
    unlock();
}

VoiceComposedNote* ComposedNoteHistory::removeLast() {
    lock();
    lookedAt = nullptr;
    VoiceComposedNote* note = TQvElementList<VoiceComposedNote>::removeLast();
    unlock();
    return note;
}
