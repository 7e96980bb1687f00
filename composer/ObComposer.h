#pragma once
// The live state of one playing piece. The composer builds a runtime object for every object instance of the
// document (rules first, then the piece, then the voices), steps the voices through time in steps of 5 ticks,
// runs the bar triggers, lets the voices compose span by span into the playing file's event queue, and silences
// everything when the piece stops. It also hands out the MIDI channels through its channel pool.
//
// Everything here runs under the sound-system lock (the playing file and the composition unit hold it).

#include <cstdint>

#include "base/QvElementList.h"
#include "composer/MidiChannelPool.h"
#include "composer/VoiceHarmonyTable.h"
#include "midi/QvMidiEventList.h"

class PlayingFile;
class Ombrile_File;
class Ombrile_File_ObjectInstance;
class ObRuntimeClass;
class Piece;
class Voice;
class BaseRule;
class FJRule;
class HRule;
class RRule;
class SRule;
class SharedClock;

// Notes held per channel: 16 counts, then a flag per (channel, note). A note-on with velocity above 0 is "on";
// a note-off, or a note-on with velocity 0, is "off".
using HeldNoteTable = MidiNoteStateTable;

class Composer {
public:
    // The composer step in ticks.
    static constexpr int64_t kStepTicks = 5;

    // Builds every runtime object of the document and computes the piece length. The playing file's composer
    // reference points at this composer while the objects are built.
    Composer(PlayingFile* playingFile, int64_t start);
    virtual ~Composer();
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    // ---- Runtime objects ----
    // Makes the instance's runtime object, applies its parameters (one of several alternative values at
    // random), installs its script hooks.
    void createRuntimeObject(Ombrile_File_ObjectInstance* instance);
    // Drops the instance's runtime object from its list; with deleteIt the object is deleted and unbound.
    void removeRuntimeObject(Ombrile_File_ObjectInstance* instance, bool deleteIt);
    // Rebinds what referred to the instance's runtime object, which is about to be deleted.
    void onInstanceRemoved(Ombrile_File_ObjectInstance* instance);
    // Kind 2 next-note, 3 harmony, 4 rhythm, 5 scale: the rule of that name (ignoring case), else one of the
    // rules before the hidden override rule at random; null when there is none.
    BaseRule* findRule(const char* name, int kind);
    // The first voice whose instance name equals the name exactly, or null.
    Voice* findVoiceByName(const char* name) const;

    // ---- Time ----
    void computeLength();
    // Steps and composes the span [spanStart, spanEnd] of document time into the queue.
    void composeSpan(int64_t spanStart, int64_t spanEnd, QvMidiEventList* queue, bool listenAll);
    // Note-offs for everything the voices hold and every emitted note still held; the emitted table is cleared.
    void stopAll(bool resetControllers, bool voiceFlag);
    // Runs the stop hooks of the piece and the voices and silences everything, before any object is
    // destroyed. Idempotent; the destructor calls it when nobody did.
    void shutdown();
    void trimBarHistory();

    // ---- Channels ----
    // The voice's current channel (when it has one) is released first, so re-applying never leaks a count.
    int allocateChannel(Voice* voice, int requested, int patch);
    // Releases the voice's channel; when the channel is left without users, posts all-notes-off and reset-all-
    // controllers on it. Only releases a channel the voice holds; the voice's channel becomes -1.
    void releaseChannel(Voice* voice, int channel);
    MidiChannelPool& channelPool() { return channels; }

    // ---- Messages ----
    // Queues a 1- to 3-byte message; data bytes are masked to 7 bits.
    static void postMessage(QvMidiEventList* queue, int64_t time, int status, int data1, int data2, int length);
    // Queues the voice id so that its note-ons still waiting in the event queue are withdrawn at the next span.
    void cancelVoiceNotes(int32_t voiceId);

    // ---- Context ----
    void lock();
    void unlock();
    SharedClock* sharedClock() const;
    int64_t unitsPerMinute() const;
    int64_t timeBase() const;
    int barTicks() const;
    int64_t pieceEndMs() const;
    int64_t elapsedMs() const;

    PlayingFile* getPlayingFile() const { return playingFile; }
    Ombrile_File* getDocument() const { return document; }
    Piece* getPiece() const { return piece; }
    TQvElementList<Voice>& getVoices() { return voices; }
    // What the voices in the list sound: each voice's history joins it as the voice joins the list.
    VoiceHarmonyTable& harmonyTable() { return harmony; }
    TQvElementList<FJRule>& getNextNoteRules() { return nextNoteRules; }
    TQvElementList<HRule>& getHarmonyRules() { return harmonyRules; }
    TQvElementList<RRule>& getRhythmRules() { return rhythmRules; }
    TQvElementList<SRule>& getScaleRules() { return scaleRules; }
    HeldNoteTable& midiInHeldNotes() { return midiInHeld; }
    HeldNoteTable& emittedHeldNotes() { return emittedHeld; }
    bool isReady() const { return ready; }
    bool isShutDown() const { return shutDown; }

    // ---- State (read by the playing file, the unit and the scripts) ----
    int32_t bar = 0;  // 1-based, 0 before the first step
    int32_t id;
    int64_t start;
    int32_t progress = 0;  // 8.24 percent, 0..100
    int64_t startTicks;
    int64_t time;             // document time of the next step
    int64_t lengthTicks = 0;  // whole bars
    int64_t lengthAndGapTicks = 0;
    int64_t pieceEnd = 0;  // document time
    int64_t restartTime = 0;

private:
    void bindHooks(Ombrile_File_ObjectInstance* instance, ObRuntimeClass* object);
    void runBarHooks();
    void composeVoicesOfType(int type, int64_t spanStart, int64_t spanEnd, QvMidiEventList* queue, bool listenAll);
    void consumeListeningQueue(Voice* voice, int64_t spanStart, QvMidiEventList* queue, bool listenAll);
    void withdrawCancelledNotes(QvMidiEventList* queue);
    void reapplyParameter(ObRuntimeClass* object, int parameterId);

    TQvElementList<SRule> scaleRules;
    TQvElementList<HRule> harmonyRules;
    TQvElementList<RRule> rhythmRules;
    TQvElementList<FJRule> nextNoteRules;
    TQvElementList<Voice> voices;
    VoiceHarmonyTable harmony;
    bool ready = false;
    bool shutDown = false;
    // Voice ids whose waiting note-ons are withdrawn at the next span; each id at most once.
    static constexpr int kCancelCapacity = 256;
    int32_t cancelled[kCancelCapacity] = {};
    int cancelledCount = 0;
    bool cancelAll = false;  // the queue overflowed: withdraw every waiting note-on once
    MidiChannelPool channels;
    Piece* piece = nullptr;
    HeldNoteTable midiInHeld{};
    HeldNoteTable emittedHeld{};
    PlayingFile* playingFile;
    Ombrile_File* document;
};
