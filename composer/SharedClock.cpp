#include "composer/SharedClock.h"

#include <cstring>
#include <new>

#include "base/QvContext.h"
#include "composer/ObTime.h"
#include "composer/VoiceComposedNote.h"

SharedClock::SharedClock(QvContext* context) : context(context) {
    // Twice the capacity, so that the live part moves back to the start at most once per capacity of notes.
    poolStore = new (std::nothrow) VoiceComposedNote*[2 * kPoolCapacity];
    endStore = new (std::nothrow) int64_t[2 * kPoolCapacity];
    pool = poolStore;
    ends = endStore;
    answerStore = new (std::nothrow) uint8_t[static_cast<size_t>(kAnswers) * kPoolCapacity];
    capacity = pool && ends && answerStore ? kPoolCapacity : 0;
    for (int i = 0; i < kAnswers && answerStore; ++i) answers[i].classes = answerStore + size_t(i) * kPoolCapacity;
    if (context && !context->getSharedService()) {
        context->setSharedService(this);
        context->setSongClock(this);
    }
}

SharedClock::~SharedClock() {
    if (context && context->getSharedService() == this) {
        context->setSharedService(nullptr);
        context->setSongClock(nullptr);
    }
    clear();
    delete[] poolStore;
    delete[] endStore;
    delete[] answerStore;
}

void SharedClock::start(bool drivenByMixerFlag) {
    if (running) clear();
    running = 1;
    drivenByMixer = drivenByMixerFlag ? 1 : 0;
}

void SharedClock::clear() {
    removeFront(count);
    running = 0;
    drivenByMixer = 0;
}

void SharedClock::follow(int64_t ticks, int32_t bpm) {
    if (drivenByMixer) return;
    position = ticks;
    tempo = bpm;
    // Nobody else trims the pool while no mixer drives the clock: keep what a listener may still hear.
    dropEndedBefore(ticks - kObTicksPerBeat);
}

void SharedClock::removeFront(int n) {
    if (n <= 0) return;
    if (n > count) n = count;
    for (int i = 0; i < n; ++i) {
        forgetAnswersWith(pool[i]->documentId, pool[i]->start, ends[i]);
        delete pool[i];
    }
    pool += n;
    ends += n;
    count -= n;
    ordered = ordered > n ? ordered - n : 0;
    if (count == 0) {
        pool = poolStore;
        ends = endStore;
        durationBound = 0;
    }
}

int SharedClock::firstEndingAfter(int64_t t, int from) const {
    int lo = from;
    int hi = ordered;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (ends[mid] <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

SharedClock::Candidates SharedClock::candidatesFor(int64_t t0, int64_t t1) const {
    const int first = firstEndingAtOrAfter(t0);
    // A note of the ordered front that ends after t1 + bound starts after t1, and so does every later one.
    int64_t latest;
    if (__builtin_add_overflow(t1, durationBound, &latest)) latest = INT64_MAX;
    return {first, firstEndingAfter(latest, first), ordered};
}

int SharedClock::firstEndingAtOrAfter(int64_t t) const {
    // A binary search of the ordered front; every note before the answer ends before t.
    int lo = 0;
    int hi = ordered;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (ends[mid] < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void SharedClock::insertAt(int index, VoiceComposedNote* note) {
    if (count == capacity) {
        if (capacity == 0) {
            delete note;
            return;
        }
        // Full: the note that ends first makes room (it is the one least likely to still sound).
        removeFront(1);
        if (index > 0) --index;
    }
    if (pool + count == poolStore + 2 * capacity) {
        std::memmove(poolStore, pool, static_cast<size_t>(count) * sizeof(VoiceComposedNote*));
        std::memmove(endStore, ends, static_cast<size_t>(count) * sizeof(int64_t));
        pool = poolStore;
        ends = endStore;
    }
    std::memmove(pool + index + 1, pool + index, static_cast<size_t>(count - index) * sizeof(VoiceComposedNote*));
    std::memmove(ends + index + 1, ends + index, static_cast<size_t>(count - index) * sizeof(int64_t));
    forgetAnswersWith(note->documentId, note->start, note->end());
    pool[index] = note;
    ends[index] = note->end();
    ++count;
    if (note->duration > durationBound) durationBound = note->duration;
    // A note placed inside the ordered front (before the first note that ends no earlier, where publishing puts
    // it) keeps the front ordered; one placed just after it in order lengthens it.
    if (index < ordered) {
        ++ordered;
    } else if (index == ordered && (index == 0 || ends[index - 1] <= ends[index])) {
        ordered = index + 1;
        while (ordered < count && ends[ordered] >= ends[ordered - 1]) ++ordered;
    }
}

void SharedClock::publishNote(const VoiceComposedNote* note, int64_t lengthTicks, int64_t startOffset) {
    if (!note || note->harmonic != 1 || note->noteOn != 1) return;
    if (note->start >= lengthTicks) return;
    int64_t d = note->duration;
    const bool held = note->isHeld();
    if (!held && note->start + d > lengthTicks) d = lengthTicks - note->start;
    auto* copy = new VoiceComposedNote(note->documentId, note->start + startOffset, -1, -1, note->pitch, d,
                                       note->harmonic, note->noteOn, note->velocity, note->voice);
    if (!copy) return;
    if (!held) {
        const int64_t end = copy->end();
        int i = firstEndingAtOrAfter(end);
        while (i < count && ends[i] < end) ++i;
        insertAt(i, copy);
        return;
    }
    // A held note closes every held note that started before it: those end where it starts.
    for (int i = 0; i < count; ++i) {
        VoiceComposedNote* other = pool[i];
        if (other->isHeld() && other->start < copy->start) {
            forgetAnswers();
            other->duration = copy->start - other->start;
            ends[i] = other->end();
            if (i < ordered) ordered = i;
        }
    }
    insertAt(count, copy);
}

void SharedClock::dropEndedBefore(int64_t t) {
    int n = 0;
    while (n < count && ends[n] <= t) ++n;
    if (n == 0) return;
    removeFront(n);
    // Exact again, so that one long note does not widen every later look once it has gone.
    durationBound = 0;
    for (int i = 0; i < count; ++i)
        if (pool[i]->duration > durationBound) durationBound = pool[i]->duration;
}

void SharedClock::forgetAnswers() {
    for (Answer& a : answers) a.valid = false;
}

void SharedClock::forgetAnswersWith(int32_t docId, int64_t start, int64_t end) {
    for (Answer& a : answers)
        if (a.valid && a.docId != docId && end >= a.t0 && start <= a.t1) a.valid = false;
}

SharedClock::Sounding SharedClock::soundingOthers(int32_t docId, int64_t t0, int64_t t1) {
    if (!answerStore) return {nullptr, 0, 0};
    Answer* slot = &answers[0];
    for (Answer& a : answers) {
        if (a.valid && a.docId == docId && a.t0 == t0 && a.t1 == t1) {
            a.lastUse = ++answerUses;
            return {a.classes, a.count, a.set};
        }
        if (!a.valid || (slot->valid && a.lastUse < slot->lastUse)) slot = &a;
    }
    Answer& a = *slot;
    a.valid = true;
    a.docId = docId;
    a.t0 = t0;
    a.t1 = t1;
    a.lastUse = ++answerUses;
    a.count = 0;
    a.set = 0;
    const Candidates c = candidatesFor(t0, t1);
    auto gather = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (ends[i] < t0) continue;
            const VoiceComposedNote* n = pool[i];
            if (n->documentId == docId || n->start > t1) continue;
            const int64_t r = n->pitch % 12;
            const uint8_t pc = static_cast<uint8_t>(r < 0 ? r + 12 : r);
            a.classes[a.count++] = pc;
            a.set = static_cast<uint16_t>(a.set | 1u << pc);
        }
    };
    gather(c.first, c.last);
    gather(c.back, count);
    return {a.classes, a.count, a.set};
}
