#pragma once
// How a voice chooses or checks the pitch of a sounding event, and how followers and chord levels derive theirs
// from the note they follow.
//
// The scale rule weighs each pitch class relative to the voice's root; every note sounding around the event
// (this composition's harmonising voices, other compositions through the shared clock's pool, held MIDI input)
// multiplies those weights by the harmony rule's weight of the interval up to it. The next-note rule then weighs
// each interval from the level's last pitch, and one interval in -12..+12 is drawn.
//
// Everything here runs on the audio thread under the sound-system lock and draws from the engine generator in a
// fixed order, so the same generator sequence gives the same pitches. Nothing allocates.

#include <cstdint>

#include "composer/SharedClock.h"

class Composer;
class Voice;
class VoiceComposeState;

// ---- Process-wide options (the mixer mirrors its mix options here) ----

// Whether voices harmonise with the notes other playing compositions publish to the shared clock.
void obSetGlobalHarmony(bool on);
bool obGlobalHarmony();
// Whether a given pitch (pattern, repeated bar, follow strategy, input) that the harmonised scale weighs 0 is
// silenced rather than played.
void obSetStrictHarmony(bool on);
bool obStrictHarmony();

// ---- Small pitch helpers ----

// v mod 12 in 0..11, for any sign of v.
inline int obPitchClass(int64_t v) {
    const int64_t r = v % 12;
    return static_cast<int>(r < 0 ? r + 12 : r);
}
// A pitch moved by whole octaves into 0..127 (what a MIDI data byte can carry).
int obFoldPitch(int64_t pitch);

// ---- Per-event pitch state ----

class VoiceHarmony {
public:
    static constexpr int kClasses = 12;
    static constexpr int kIntervals = 25;  // -12..+12

    // The pitch classes (relative to the root) that sounding notes hold; cleared at the start of every event.
    void clearMask();

    // Harmonised scale = the voice's scale rule; then, when the voice harmonises (its "Harmonize?" is set, the
    // document's scale-override lock is clear and its channel is not 9), every sounding note that overlaps the
    // event [tick, tick + dur) is folded in. The composition's own notes come from its table of what its voices
    // sound; a Listening voice walks the histories instead, and closes the held notes of each at the start of
    // the next note.
    void gather(Voice& voice, int64_t tick, int64_t dur);
    // The same from the voices' histories, walked one by one, as while the table is incomplete.
    void gatherFromHistories(Voice& voice, int64_t tick, int64_t dur);

    // One sounding pitch: mask bit of its class, and each scale class scaled by the harmony weight of the
    // interval from it up to the pitch.
    static void addHarmony(const Voice& voice, int otherPitch, int root, uint8_t* mask, int32_t* harmonisedScale);

    // The level's reference pitch before its first note (st.lastPitch is kVoiceNothingComposed on entry): a
    // pitch of the voice's range on a class the scale weighs, or the root when the scale is empty.
    static void chooseStartPitch(const Voice& voice, VoiceComposeState& st);

    // table[i + 12] for intervals i = -12..12 from |lastPitch|: the harmonised scale weight of the target class,
    // times the next-note weight of |i| mod 12 unless the pitch is given.
    void buildIntervalTable(const Voice& voice, int lastPitch, bool pitchGiven);

    // The whole pitch step of a sounding event whose pitch the rules choose or check: gathering, the start
    // pitch when the level has none, the interval table, then either the strict-harmony check of a given pitch
    // (which may clear noteOn; the pitch stays) or the interval draw (an empty table clears noteOn and gives
    // the root). A chosen pitch is fitted into the voice's range and always lies in 0..127.
    void choosePitch(Voice& voice, VoiceComposeState& st, int64_t tick, int64_t dur, bool pitchGiven, bool followInput,
                     int& pitch, bool& noteOn);

    int32_t scale[kClasses] = {};    // the harmonised scale, 8.24
    uint8_t mask[kClasses] = {};     // classes held by sounding notes
    int32_t table[kIntervals] = {};  // interval weights, 8.24

private:
    static constexpr int32_t kUnit = 1 << 24;
    // The harmony rule's weights as one row per class of the other note, read once for all notes of an event.
    struct HarmonyRows {
        // The rows of the voice's rule, kept for the thread until a few other rules have been read after it.
        static const HarmonyRows& of(const Voice& voice);
        int32_t row[kClasses][kClasses];
        bool identity[kClasses];
        bool allIdentity;
    };
    // addHarmony with the rule's rows already read.
    static void foldNote(const HarmonyRows& rows, int otherPitch, int root, uint8_t* mask, int32_t* harmonisedScale);
    // foldNote of each of the notes, in their order.
    static void foldClasses(const HarmonyRows& rows, const SharedClock::Sounding& notes, int root, uint8_t* mask,
                            int32_t* harmonisedScale);
    void gatherFrom(Voice& voice, int64_t tick, int64_t dur, bool useTable);
    // The composition's sounding notes from each harmonising voice's history in turn.
    void walkHistories(Composer& composer, const HarmonyRows& rows, int root, bool listening, int64_t tick,
                       int64_t dur);
};

// ---- Follow strategies ----

// The pitch of a sounding follower or chord event from the pitch it follows. shift and range are the follow or
// chord "Shift/Interval" settings of the level. True with `pitch` set for Interval Within Scale (1) and Semitone
// Shift (2); false for Chordal Harmony (0), which leaves the pitch to the rules (no draw is made). A given pitch
// is fitted into the voice's range and lies in 0..127.
bool voiceFollowPitch(const Voice& voice, int strategy, int shift, int range, int sourcePitch, int& pitch);

// ---- Scale degrees (mode-2 patterns) ----

// The degree-th (from 1) pitch the scale weighs, walking up from the root lowered by octaves to at most
// low + 11. An empty scale gives the lowered root. The result is folded into 0..127.
int voiceDegreeToPitch(const Voice& voice, int root, int degree);
// The degree of a pitch over the same lowered root: the number of weighted classes from the root up to it; 1
// when the scale is empty.
int voicePitchToDegree(const Voice& voice, int root, int pitch);
