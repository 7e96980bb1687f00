#include "composer/SharedClock.h"

#include <cstring>
#include <new>

#include "base/QvContext.h"
#include "composer/ObTime.h"
#include "composer/VoiceComposedNote.h"

SharedClock::SharedClock(QvContext* context) : context(context) {
    pool = new (std::nothrow) VoiceComposedNote*[kPoolCapacity];
    capacity = pool ? kPoolCapacity : 0;
    if (context && !context->getSharedService()) context->setSharedService(this);
}

SharedClock::~SharedClock() {
    if (context && context->getSharedService() == this) context->setSharedService(nullptr);
    clear();
    delete[] pool;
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
    count -= n;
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
    pool[index] = note;
    ++count;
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
        int i = 0;
        while (i < count && pool[i]->end() < end) ++i;
        insertAt(i, copy);
        return;
    }
    // A held note closes every held note that started before it: those end where it starts.
    for (int i = 0; i < count; ++i) {
        VoiceComposedNote* other = pool[i];
        if (other->isHeld() && other->start < copy->start) other->duration = copy->start - other->start;
    }
    insertAt(count, copy);
}

void SharedClock::dropEndedBefore(int64_t t) {
    int n = 0;
    while (n < count && pool[n]->end() <= t) ++n;
    removeFront(n);
}
