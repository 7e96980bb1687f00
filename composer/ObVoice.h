#pragma once
// The live voice of a playing piece: one generative line bound to a Voice instance of the document. The
// composer creates it, pushes every parameter value into it through the apply callbacks, steps it every 5 ticks
// (`advance`) and asks it to compose the notes of each span (`composeNotes`).
//
// Fields are public: the composer, the channel pool, the patterns, the user controllers and the note composition
// all read and write them directly, under the sound-system lock the composer holds.

#include <cstdint>
#include <memory>

#include "base/QvElementList.h"
#include "base/QvString.h"
#include "composer/ObRuntimeClass.h"
#include "composer/ObRuntimeHelpers.h"
#include "composer/VoiceComposedNote.h"

class Composer;
class PlayingFile;
class NPattern;
class MicroController;
class FJRule;
class HRule;
class RRule;
class SRule;
class QvMidiEventList;
class Ombrile_File_ObjectInstance;
class Ombrile_File_ParameterInstance;

// Voice types ("Voice Type").
enum : int {
    kVoiceRhythmic = 0,
    kVoiceFixedPattern = 1,
    kVoiceAmbient = 2,
    kVoiceFollows = 3,
    kVoiceRepeatBar = 4,
    kVoiceListening = 5,
};

// Time units of the ambient, follow and chord delays.
enum : int {
    kVoiceUnitMilliseconds = 0,
    kVoiceUnitTicks = 1,
    kVoiceUnitSeconds = 2,
    kVoiceUnitQuantizedTicks = 3,
};

// Strategies of followers and chords.
enum : int {
    kVoiceStrategyChordal = 0,
    kVoiceStrategyScaleInterval = 1,
    kVoiceStrategySemitoneShift = 2,
};

inline constexpr int kVoiceChordLevels = 64;
// "lastPitch" before anything was composed.
inline constexpr int kVoiceNothingComposed = -256;

// Composing state of one chord level; level 0 is the voice's own line.
class VoiceComposeState {
public:
    virtual ~VoiceComposeState() = default;

    // Back to the start of a piece whose composer started at `startTime` (time units).
    void reset(int64_t startTime, int64_t timeBase);

    int phase = -1;  // -1 not started, 0 in a phrase, 1 in a gap between phrases
    int phraseTarget = 0;
    int phraseCount = 0;
    int gapTarget = 0;
    int gapCount = 0;
    int lastPitch = kVoiceNothingComposed;  // >= 0 sounding; a rest keeps the negated pitch before it
    int64_t lastNoteTime = 0;
    int64_t lastOnTime = 0;
    int64_t nextTick = 0;
    int64_t barPosition = 0;
    int64_t bar = -1;
    int64_t barElapsed = -1;
    int lastVelocity = 64;
    int64_t lastBar = -1;
};

// The two-byte data of a pitch-bend message for a signed bend value (-8192..8191).
inline uint8_t pitchBendLsb(int value) {
    return static_cast<uint8_t>(value & 0x7F);
}
inline uint8_t pitchBendMsb(int value) {
    return static_cast<uint8_t>(((value + 8192) >> 7) & 0x7F);
}

// Text readers shared by the voice callbacks.
int voiceTypeOfText(const char* text);       // 0..5; unknown texts give 0
int voiceRootOfText(const char* text);       // "?" gives -1, else a MIDI pitch (C 60, C# 61, Ab 56)
int voiceDelayUnitOfText(const char* text);  // 'b' ticks, 's' milliseconds, otherwise whole seconds
int voiceChordUnitOfText(const char* text);  // 'b' ticks, 's' milliseconds, otherwise quantized ticks
int voiceStrategyOfText(const char* text);   // 'c' 0, 'i' 1, otherwise 2
bool voiceYesOfText(const char* text);       // first character 'y' or 'Y'
// "Meter": beats, unit, bar ticks, grid step; a text starting with '?' clears all four (the piece's applies).
ObMetre voiceMeterOfText(const char* text);

class Voice : public ObRuntimeClass {
public:
    Voice(Composer* composer, Ombrile_File_ObjectInstance* instance);
    ~Voice() override;
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    int runtimeKind() const override { return 2; }

    // ---- Stepping ----
    // Once per composer step: user envelopes, damper release, both user controllers, micro pitch.
    // progress is the piece's elapsed percentage in 8.24.
    void advance(int64_t time, int64_t tick, int32_t progress, QvMidiEventList* list);
    // Composes this voice's events of the span; the note composition fills this in. Returns the last note made.
    VoiceComposedNote* composeNotes(int64_t spanStart, int64_t spanEnd, QvMidiEventList* list, int level,
                                    VoiceComposedNote* sourceNote, bool followInput, bool chordCall, bool inputCall);

    // ---- MIDI routines ----
    // Note-offs for every level holding a pitch, at latestNoteTime() + 1 into the playing file's queue; with
    // flag false the pass is made twice. lastPitch is kept.
    void allNotesOff(bool flag);
    int64_t latestNoteTime() const;
    void sendPitchBend(int64_t time, int value, QvMidiEventList* list);
    void sendBendRange(int64_t time, QvMidiEventList* list);
    // Sends bank select and program change when there is a channel (not 9) and "Use Patch?" is set.
    void sendPatch();
    void sendControllers();  // portamento, harmonic content, reverb, chorus, damper
    void updateMicroPitch(int64_t time, int64_t tick, QvMidiEventList* list);
    void updateMicroVolume(int64_t time, int64_t tick);
    void updateMicroDelay();

    // ---- Pitch and time helpers ----
    int rootPitch() const;
    // The voice's meter when set, else the piece's.
    const ObMetre& meterOf() const;
    int barTicks() const { return meterOf().barTicks; }
    int fitToRange(int pitch) const;
    // Milliseconds to ticks at the piece's current tempo (negative when the tempo is unknown).
    int64_t ticksFromMs(int64_t ms) const;
    int64_t unitsFromMs(int64_t ms) const;

    // ---- Follow and repeat names ----
    // Resolves followName / repeatName now (the composer calls this once it is ready).
    void resolveFollowName();
    void resolveRepeatName();
    // Forgets every reference to `gone` (followedVoice, repeatVoice, followers) before it is deleted.
    void forgetVoice(Voice* gone);

    // ---- Input notes ----
    // Notes that may wait in the listening queue at once: MIDI input and scripts feed it, the composer takes it
    // span by span, and a script must not make it grow without bound.
    static constexpr int kListeningQueueLimit = 256;
    // Appends the note (owned from here on); a full queue deletes it instead. False when the note was dropped.
    bool queueListeningNote(VoiceComposedNote* note);

    // ---- The apply callback ----
    // Pushes one changed value into the voice; parameters are told apart by the row's id.
    void applyParameter(Ombrile_File_ParameterInstance* value);

    // The voice that owns the controllers of this voice's channel (the pool's owner table), or null.
    Voice* channelOwner() const;
    void makeChannelOwnerIfFree();
    PlayingFile* playing() const;
    void post(int64_t time, int status, int data1, int data2, int length);

    // ---- Data ----
    int64_t lastDamperBar = -1;
    Composer* composer;
    int voiceType = kVoiceRhythmic;
    int voiceRoot = -1;
    TQvElementList<VoiceComposedNote> listeningQueue;  // owning
    int heldInputPitch = -1;
    int midiChannel = -1;
    bool autoChannel = false;
    bool channelSharing = false;
    int patch = -1;
    bool mute = false;
    int voiceId;
    int pitch = 0;
    int pitchRange = 0;

    int phraseLength = 0;
    int phraseLengthRange = 0;
    int phraseGaps = 0;
    int phraseGapsRange = 0;
    int phraseNoteRestPercent = 0;

    int ambientUnit = kVoiceUnitMilliseconds;
    int ambientGapMin = 0;
    int ambientGapRange = 0;
    int ambientDuration = 0;
    int ambientDurationRange = 0;

    bool damperRelease = false;
    int damperValue = -1;
    int portamentoValue = -1;
    int reverbValue = -1;
    int chorusValue = -1;
    int harmonicContentValue = -1;

    bool envelope1Enabled = false;
    int envelope1Controller = 7;
    bool envelope2Enabled = false;
    int envelope2Controller = 10;
    bool usePatch = false;

    TQvElementList<Voice> followers;  // not owning
    QvString followName;
    Voice* followedVoice = nullptr;

    int followShift = 0;
    int followShiftRange = 0;
    int followDelayUnit = kVoiceUnitMilliseconds;
    int followDelay = 0;
    int followStrategy = kVoiceStrategyChordal;
    int followPercent = 0;
    int followDelayRange = 0;

    int chordDepth = 1;
    int chordPitchOffset = 0;
    int chordDelay = 0;
    int chordDepthPercent = 0;
    int chordDelayUnit = kVoiceUnitMilliseconds;
    int chordVelocityFactor = 0;
    int chordDelayRange = 0;
    int chordDepthRange = 0;
    int chordStrategy = kVoiceStrategyChordal;
    int chordShift = 0;
    int chordShiftRange = 0;

    int repeatBarsPercent = 0;
    int repeatBarHistory = 0;
    int repeatBarHistoryRange = 0;
    int repeatForBarsSetting = 0;  // "Repeat For Bars"
    int repeatForBarsRange = 0;

    Voice* repeatVoice = nullptr;  // none: the voice repeats itself
    QvString repeatName;

    FJRule* nextNoteRule = nullptr;
    HRule* harmonyRule = nullptr;
    RRule* rhythmRule = nullptr;
    SRule* scaleRule = nullptr;

    int bankMsb = 0;
    bool bankMsbGiven = false;
    int bankLsb = 0;
    bool bankLsbGiven = false;
    bool drumPatch = true;
    ObMetre meter{0, 0, 0, 0};  // all zero: the piece's meter applies

    // 101-point 16.16 envelopes owned by the parameter values; null until applied.
    const int32_t* volumeEnvelope = nullptr;
    const int32_t* panEnvelope = nullptr;
    const int32_t* velocityEnvelope = nullptr;
    const int32_t* velocityRangeEnvelope = nullptr;
    const int32_t* velocityChangeEnvelope = nullptr;
    const int32_t* velocityChangeRangeEnvelope = nullptr;

    NPattern* currentPattern = nullptr;  // owned
    NPattern* pendingPattern = nullptr;  // owned; taken over at the next bar

    int patternsUsePercent = 0;
    int mutationFactor = 0;
    int mutateBars = 0;
    int mutateBarsRange = 0;
    bool mutationOfRhythm = false;
    bool harmonize = true;

    VoiceComposeState states[kVoiceChordLevels];
    ComposedNoteHistory composedNotes;  // owning, in time order
    std::unique_ptr<MicroController> controllers[2];

    bool ccInsteadOfNote = false;
    int ccNoteOnValue = 0;
    bool ccForNoteOnVelocity = false;
    int ccNoteOnVelocity = 0;
    bool ccForNoteOff = false;
    int ccNoteOffValue = 0;

    int lastEnvelope1Value = -1;
    int lastEnvelope2Value = -1;
    int repeating = 0;
    int repeatForBars = 0;
    int barsRepeated = 0;
    int barsBack = 1;
    int chordLevels = -1;
    int topChordLevel = -1;
    bool patternActive = true;
    int mutateCountdown = 0;

    int bendSensitivity = 2;
    int bendOffset = 0;

    int microPitchChange = 0;
    int microPitchRange = 0;
    int microPitchUpdate = 0;
    int microPitchUpdateRange = 0;
    int lastBendSent = 0;
    int64_t nextMicroPitchTick = 0;
    int microPitch = 0;

    int microVolumeChange = 0;
    int microVolumeRange = 0;
    int microVolumeUpdate = 0;
    int microVolumeUpdateRange = 0;
    int64_t nextMicroVolumeTick = 0;
    int microVolume = 0;

    int microDelayChange = 0;
    int microDelayOffset = 0;
    int microDelayRange = 0;
    int microDelay = 0;
    int64_t microDelayTime = 0;

    int articulation = -1;
    int articulationMinimum = 100;
    int articulationRange = 0;
    int articulationChange = 0;
    int articulationChangeRange = 0;

private:
    void applyMidiChannel(int value);
    void applyPatch(const char* text);
    void applyVoiceType(const char* text);
    void applyMute(bool on);
    void applyFollowName(const char* text);
    void applyRepeatName(const char* text);
    void applyRule(const char* text, int kind, int parameterId);
    bool wouldLoop(Voice* candidate, bool followChain) const;
    void leaveLeader();
};

// The voice part of the parameter table's handlers: installs the voice setter, keeping the other handlers.
void installVoiceApplyHandler();
// The handler itself: ignores changes for runtime objects that are not voices.
void applyVoiceParameter(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value);
