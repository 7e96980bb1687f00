#include "composer/VoiceComposedNote.h"

#include <atomic>
#include <mutex>
#include <new>

#include "base/QvBase.h"
#include "composer/VoiceHarmonyTable.h"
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

ComposedNoteHistory::~ComposedNoteHistory() {
    leaveTable();
}

void ComposedNoteHistory::joinTable(VoiceHarmonyTable* harmonyTable, const Voice* voice) {
    if (harmonyTable) harmonyTable->join(*this, voice);
}

void ComposedNoteHistory::leaveTable() {
    if (table) table->leave(*this);
}

void ComposedNoteHistory::closeHeldBefore(int64_t start) {
    lock();
    for (Node* n = firstNode(); n && n->element; n = n->next) {
        const VoiceComposedNote* note = n->element;
        if (note->duration == VoiceComposedNote::kHeld && note->start < start) setDuration(n, start - note->start);
    }
    unlock();
}

void ComposedNoteHistory::setDuration(Node* node, int64_t duration) {
    if (!node || !node->element) return;
    node->element->duration = duration;
    if (table) table->durationChanged(node);
}

void ComposedNoteHistory::unlinking(const Node* node) {
    if (table && node) table->removing(*this, node);
}

int ComposedNoteHistory::append(VoiceComposedNote* note) {
    lock();
    const Node* tail = lastNode();
    if (!note || (tail && (!tail->element || note->start < tail->element->start))) startOrdered = false;
    if (note && tail && tail->element && note->bar < tail->element->bar) barsOrdered = false;
    if (note && note->duration > maxDuration) {
        maxDuration = note->duration;
        atBound = 1;
    } else if (note && note->duration == maxDuration) {
        ++atBound;
    }
    if (note && note->bar < lowestAppendedBar) lowestAppendedBar = note->bar;
    const int r = TQvElementList<VoiceComposedNote>::append(note);
    if (r == 0 && table) table->added(*this, lastNode());
    unlock();
    return r;
}

void ComposedNoteHistory::clear() {
    lock();
    for (const Node* n = firstNode(); table && n; n = n->next) unlinking(n);
    lookedAt = nullptr;
    TQvElementList<VoiceComposedNote>::clear();
    startOrdered = true;
    barsOrdered = true;
    maxDuration = 0;
    atBound = 0;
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
    if (startOrdered && barsOrdered) {
        // The old bars are the front of the list: only they are walked. Removing notes keeps the order, and the
        // bound stays exact while a note of that duration is left.
        for (Node* n = firstNode(); n && n->element->bar < bar;) {
            Node* next = n->next;
            VoiceComposedNote* note = n->element;
            forgetDuration(note);
            unlinking(n);
            removeNodeLocked(n);
            delete note;
            n = next;
        }
        if (atBound == 0) {
            maxDuration = 0;
            for (const Node* n = firstNode(); n; n = n->next) {
                if (n->element->duration > maxDuration) {
                    maxDuration = n->element->duration;
                    atBound = 1;
                } else if (n->element->duration == maxDuration) {
                    ++atBound;
                }
            }
        }
        trimmedTo = bar;
        lowestAppendedBar = INT64_MAX;
        unlock();
        return;
    }
    bool ordered = true;
    bool barOrder = true;
    int64_t bound = 0;
    int64_t boundCount = 0;
    const VoiceComposedNote* previous = nullptr;
    for (Node* n = firstNode(); n;) {
        Node* next = n->next;
        VoiceComposedNote* note = n->element;
        if (!note) {
            // A null element ends the walk, as it ends every walk of the history: what lies behind it was not
            // seen, so the old bound stays and the order is unknown.
            ordered = false;
            barOrder = false;
            if (maxDuration > bound) {
                bound = maxDuration;
                boundCount = 1;
            }
            break;
        }
        if (note->bar < bar) {
            unlinking(n);
            removeNodeLocked(n);
            delete note;
        } else {
            if (previous && note->start < previous->start) ordered = false;
            if (previous && note->bar < previous->bar) barOrder = false;
            if (note->duration > bound) {
                bound = note->duration;
                boundCount = 1;
            } else if (note->duration == bound) {
                ++boundCount;
            }
            previous = note;
        }
        n = next;
    }
    startOrdered = ordered;
    barsOrdered = barOrder;
    maxDuration = bound;
    atBound = boundCount;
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

void ComposedNoteHistory::forgetDuration(const VoiceComposedNote* note) {
    if (note && note->duration >= maxDuration && atBound > 0) --atBound;
}

bool ComposedNoteHistory::remove(const VoiceComposedNote* note) {
    lock();
    for (const Node* n = firstNode(); table && n; n = n->next)
        if (n->element == note) unlinking(n);
    lookedAt = nullptr;
    const bool removed = TQvElementList<VoiceComposedNote>::remove(note);
    // Every node holding the note went; the count only needs to stay at or above the notes at the bound.
    if (removed) forgetDuration(note);
    unlock();
    return removed;
}

void ComposedNoteHistory::removeNode(Node* node) {
    lock();
    unlinking(node);
    lookedAt = nullptr;
    if (node) forgetDuration(node->element);
    TQvElementList<VoiceComposedNote>::removeNode(node);
    unlock();
}

VoiceComposedNote* ComposedNoteHistory::removeLast() {
    lock();
    unlinking(lastNode());
    lookedAt = nullptr;
    VoiceComposedNote* note = TQvElementList<VoiceComposedNote>::removeLast();
    forgetDuration(note);
    unlock();
    return note;
}
