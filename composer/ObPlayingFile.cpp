#include "composer/ObPlayingFile.h"

#include <new>

#include "composer/ObComposer.h"
#include "composer/ObRuntimeClass.h"
#include "piece/OmbrileFile.h"
#include "sound/QssContext.h"

PlayingFile::PlayingFile(Ombrile_File* document) : document(document) {
    midiInCcListeners.setOwnsElements(false);
    midiInNoteListeners.setOwnsElements(false);
    for (int32_t& value : rememberedBendSensitivity) value = 2;
}

PlayingFile::~PlayingFile() {
    stop();
    midiInCcListeners.clear();
    midiInNoteListeners.clear();
}

bool PlayingFile::start() {
    lastSpanStart = 0;
    if (!posted) posted = new (std::nothrow) QvMidiEventList();
    if (!posted) return false;
    if (!composer) {
        lockDocument();
        // The composer binds itself to this playing file while it builds, so runtime objects reach it at once.
        Composer* made = new (std::nothrow) Composer(this, 0);
        if (made) composer = made;
        unlockDocument();
        if (!composer) return false;
    }
    state = kPlaying;
    for (int c = 0; c < 16; ++c) {
        postMidiEvent(0, 0xB0 | c, 123, 0, 3);
        postMidiEvent(0, 0xB0 | c, 121, 0, 3);
    }
    return true;
}

void PlayingFile::movePostedInto(QvMidiEventList* queue) {
    if (!posted || !queue) return;
    posted->moveAllTo(queue);
}

void PlayingFile::renderSpan(int64_t barStart, int64_t spanStart, int64_t spanEnd, QvMidiEventList* queue,
                             bool listenAll) {
    (void)barStart;
    if (!composer || !queue) return;
    lastSpanStart = spanStart;
    movePostedInto(queue);
    if (state == kEnded) return;

    // Only state 1 composes. Play does not restart by itself after the gap: the host learns of the end through
    // the unit and starts again. (Stepping towards a restart time in any other state would never advance.)
    if (state != kPlaying) return;

    const int64_t pieceEnd = composer->pieceEnd;
    const bool reached = pieceEnd <= spanEnd;
    // The span that reaches the end is composed up to the end, its last step before it.
    const int64_t e = reached ? pieceEnd - 1 : spanEnd;
    lockDocument();
    if (e >= spanStart) composer->composeSpan(spanStart, e, queue, listenAll);
    if (reached) {
        state = kEnded;
        composer->stopAll(false, true);
    }
    unlockDocument();
    if (reached) finishQueue(queue, spanEnd);
}

void PlayingFile::finishQueue(QvMidiEventList* queue, int64_t spanEnd) {
    // Nothing reads the queue once play has ended, so the note-offs that answer held notes, and those of notes
    // already sounding, must go out with this block: everything is pulled into the span, and note-ons that
    // would only start after it are dropped, so no note-off can precede its note-on.
    movePostedInto(queue);
    qv_midi_event* chain = queue->takeUntil(-1);
    while (chain) {
        qv_midi_event* event = chain;
        chain = chain->next;
        event->next = nullptr;
        if (event->time > spanEnd) {
            if ((event->bytes[0] & 0xF0) == 0x90 && event->bytes[2] != 0) {
                delete event;
                continue;
            }
            event->time = spanEnd;
        }
        queue->insertSorted(event->time, event);
    }
}

void PlayingFile::stop(QvMidiEventList* noteOffSink) {
    state = kNotStarted;
    // What was posted but never rendered is stale (the resets of the start among it); the emitted-note table
    // answers every note that already left, so only what silencing posts from here on is handed over.
    if (posted && noteOffSink) posted->clear();
    lockDocument();
    if (composer) {
        composer->shutdown();
        Composer* gone = composer;
        delete gone;
        composer = nullptr;
    }
    unlockDocument();
    if (!posted) return;
    if (noteOffSink) {
        for (qv_midi_event* chain = posted->takeUntil(-1); chain;) {
            qv_midi_event* event = chain;
            chain = chain->next;
            event->next = nullptr;
            const int kind = event->bytes[0] & 0xF0;
            const bool silences =
                kind == 0x80 || (kind == 0x90 && event->bytes[2] == 0) ||
                (kind == 0xB0 && (event->bytes[1] == 123 || event->bytes[1] == 121 || event->bytes[1] == 64));
            if (silences)
                noteOffSink->insertSorted(event->time, event);
            else
                delete event;
        }
    }
    delete posted;
    posted = nullptr;
}

void PlayingFile::postMidiEvent(int64_t time, int status, int data1, int data2, int length) {
    if (!posted) return;
    Composer::postMessage(posted, time, status, data1, data2, length);
}

int64_t PlayingFile::pieceEndMs() const {
    return composer ? composer->pieceEndMs() : 0;
}

void PlayingFile::recomputeLength() {
    if (composer) composer->computeLength();
}

void PlayingFile::addRuntimeObject(Ombrile_File_ObjectInstance* instance) {
    if (composer) composer->createRuntimeObject(instance);
}

void PlayingFile::removeRuntimeObject(Ombrile_File_ObjectInstance* instance) {
    if (composer) composer->removeRuntimeObject(instance, false);
}

void PlayingFile::onInstanceRemoved(Ombrile_File_ObjectInstance* instance) {
    if (composer) composer->onInstanceRemoved(instance);
}

void PlayingFile::lockDocument() {
    if (document) document->lockSoundSystem();
}

void PlayingFile::unlockDocument() {
    if (document) document->unlockSoundSystem();
}

int PlayingFile::bendSensitivity(int channel) const {
    return channel >= 0 && channel < 16 ? rememberedBendSensitivity[channel] : 2;
}

void PlayingFile::setBendSensitivity(int channel, int value) {
    if (channel >= 0 && channel < 16) rememberedBendSensitivity[channel] = value;
}

// ---------------------------------------------------------------------------------------------------------
// The document's playing hooks

namespace {

PlayingFile* hookStart(Ombrile_File* document) {
    PlayingFile* file = new (std::nothrow) PlayingFile(document);
    if (!file) return nullptr;
    if (!file->start()) {
        delete file;
        return nullptr;
    }
    return file;
}

void hookStop(PlayingFile* file) {
    delete file;
}

void hookAdd(PlayingFile* file, Ombrile_File_ObjectInstance* instance) {
    if (file) file->addRuntimeObject(instance);
}

void hookRemove(PlayingFile* file, Ombrile_File_ObjectInstance* instance) {
    if (!file) return;
    file->removeRuntimeObject(instance);
    file->onInstanceRemoved(instance);
}

// An instance deleted during play still runs its stop hook before it goes.
void hookDelete(ObRuntimeClass* object) {
    ObRuntimeClass::destroy(object);
}

void hookLength(PlayingFile* file) {
    if (file) file->recomputeLength();
}

void soundLock(QssContext* context) {
    if (context) context->lock();
}

void soundUnlock(QssContext* context) {
    if (context) context->unlock();
}

}  // namespace

void installPlayingFileHooks() {
    OmbrilePlayingHooks hooks;
    hooks.startPlayingFile = hookStart;
    hooks.stopPlayingFile = hookStop;
    hooks.addRuntimeObject = hookAdd;
    hooks.removeRuntimeObject = hookRemove;
    hooks.deleteRuntimeObject = hookDelete;
    hooks.computeLength = hookLength;
    setOmbrilePlayingHooks(hooks);
    setOmbrileSoundLockHooks(soundLock, soundUnlock);
}

int firstUsedChannel(const Ombrile_File* document) {
    PlayingFile* file = document ? document->getPlayingFile() : nullptr;
    Composer* composer = file ? file->getComposer() : nullptr;
    return composer ? composer->channelPool().firstUsedChannel() : -1;
}
