#include "composer/SharedClock.h"

#include <cstring>
#include <new>

#include "base/QvContext.h"
#include "composer/ObTime.h"
#include "composer/VoiceComposedNote.h"

SharedClock::SharedClock(QvContext* context) : context(context) {
    pool = new (std::nothrow) VoiceComposedNote*[kPoolCapacity];
    ends = new (std::nothrow) int64_t[kPoolCapacity];
    capacity = pool && ends ? kPoolCapacity : 0;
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
    delete[] pool;
    delete[] ends;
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
    for (int i = 0; i < n; ++i) delete pool[i];
    std::memmove(pool, pool + n, static_cast<size_t>(count - n) * sizeof(VoiceComposedNote*));
    std::memmove(ends, ends + n, static_cast<size_t>(count - n) * sizeof(int64_t));
    count -= n;
    ordered = ordered > n ? ordered - n : 0;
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
    std::memmove(pool + index + 1, pool + index, static_cast<size_t>(count - index) * sizeof(VoiceComposedNote*));
    std::memmove(ends + index + 1, ends + index, static_cast<size_t>(count - index) * sizeof(int64_t));
    pool[index] = note;
    ends[index] = note->end();
    ++count;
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
    removeFront(n);
}
