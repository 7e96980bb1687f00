#pragma once
// A document being played. The document makes one when playing starts and deletes it when playing stops. The
// playing file owns the composer and a queue of messages the runtime posts (controller resets, patch changes,
// note-offs, script controllers), keeps the play state the composition unit watches, and drives the composer
// span by span up to the piece's end.

#include <cstdint>

#include "base/QvElementList.h"
#include "midi/QvMidiEventList.h"

class Composer;
class ObRuntimeClass;
class Ombrile_File;
class Ombrile_File_ObjectInstance;

class PlayingFile {
public:
    enum State : int32_t { kNotStarted = 0, kPlaying = 1, kEnded = 2 };

    explicit PlayingFile(Ombrile_File* document);
    virtual ~PlayingFile();
    PlayingFile(const PlayingFile&) = delete;
    PlayingFile& operator=(const PlayingFile&) = delete;

    // Builds the composer (when there is none), enters state 1 and posts all-notes-off and reset-all-
    // controllers on every channel at time 0. False when the queue or the composer cannot be made.
    bool start();
    // Moves the posted messages into the queue and composes the span. The span that reaches the piece's end is
    // composed up to the end and ends play (state 2): the note-offs of everything held are then in the queue,
    // every queued event falls inside the span, and note-ons that would start after it are gone.
    void renderSpan(int64_t barStart, int64_t spanStart, int64_t spanEnd, QvMidiEventList* queue, bool listenAll);
    // State 0. The composer runs its stop hooks, silences its voices and is deleted. With a sink, the note-offs
    // (and channel resets) that silencing posts are moved into it instead of being dropped; whatever else is
    // posted, including what was posted before the stop and never rendered, is deleted.
    void stop(QvMidiEventList* noteOffSink = nullptr);

    // Queues a 1- to 3-byte message on the posted queue (dropped when there is none); data bytes are masked
    // to 7 bits.
    void postMidiEvent(int64_t time, int status, int data1, int data2, int length);

    int64_t pieceEndMs() const;
    void recomputeLength();
    void addRuntimeObject(Ombrile_File_ObjectInstance* instance);
    void removeRuntimeObject(Ombrile_File_ObjectInstance* instance);
    // Rebinds the references to the instance's runtime object by its object type (rules and voices).
    void onInstanceRemoved(Ombrile_File_ObjectInstance* instance);

    void lockDocument();
    void unlockDocument();

    int32_t playState() const { return state; }
    Composer* getComposer() const { return composer; }
    // The composer sets itself here while it builds, so that runtime objects reach it at once.
    void setComposer(Composer* c) { composer = c; }
    Ombrile_File* getDocument() const { return document; }
    QvMidiEventList* getPostedEvents() const { return posted; }
    int64_t getLastSpanStart() const { return lastSpanStart; }
    TQvElementList<ObRuntimeClass>& getMidiInCcListeners() { return midiInCcListeners; }
    TQvElementList<ObRuntimeClass>& getMidiInNoteListeners() { return midiInNoteListeners; }

    // The bend sensitivity last sent per channel (2 until a voice changes it).
    int bendSensitivity(int channel) const;
    void setBendSensitivity(int channel, int value);

private:
    void movePostedInto(QvMidiEventList* queue);
    void finishQueue(QvMidiEventList* queue, int64_t spanEnd);

    Ombrile_File* document;
    TQvElementList<ObRuntimeClass> midiInCcListeners;
    TQvElementList<ObRuntimeClass> midiInNoteListeners;
    int32_t state = kNotStarted;
    int64_t lastSpanStart = 0;
    Composer* composer = nullptr;
    QvMidiEventList* posted = nullptr;
    int32_t rememberedBendSensitivity[16];
};

// Installs the document's playing hooks (start, stop, add, remove and delete runtime objects, length) and the
// sound-system lock, so that documents play through PlayingFile. Call once before any document plays.
void installPlayingFileHooks();

// The lowest MIDI channel in use by the document's playing composer, or -1 (also when it is not playing).
int firstUsedChannel(const Ombrile_File* document);
