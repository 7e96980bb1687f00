#pragma once
// How a voice composes its events: start tick, velocity, whether the event sounds (phrases, patterns, repeats,
// percentages), its duration (rhythm rule, ambient timing, pattern, repeated bar or leader), its pitch (the
// harmony routines), then the MIDI messages, the composed-note record, the script hook, the chord levels and the
// followers. Every draw from the engine generator happens in a fixed order: the same seed composes the same music.
//
// Runs on the audio thread under the sound-system lock the composer holds.

#include <cstdint>

#include "base/QvElementList.h"

class Composer;
class Voice;
class VoiceComposedNote;
class ComposedNoteHistory;
class QvMidiEventList;

// Rhythm durations in ticks, indexed like the nine weights of a rhythm rule.
inline constexpr int kVoiceRhythmSlots = 9;
inline constexpr int kVoiceRhythmDurations[kVoiceRhythmSlots] = {240, 180, 120, 90, 60, 45, 30, 20, 15};

// The body of Voice::composeNotes: composes the voice's events of the span [spanStart, spanEnd] (document time)
// into the list at chord level `level` (0 the voice's own line). With a source note exactly one event is made,
// following that note (a leader's note, the previous chord level's, or an input note). Returns the last note
// made, or null.
VoiceComposedNote* composeVoiceNotes(Voice& voice, int64_t spanStart, int64_t spanEnd, QvMidiEventList* list, int level,
                                     VoiceComposedNote* sourceNote, bool followInput, bool chordCall, bool inputCall);

// Appends the note to a voice's history. A held note (duration VoiceComposedNote::kHeld) first closes every
// still-held note of the list that started before it, at its own start. False when no list node was left: the
// note is then deleted.
bool appendComposedNote(ComposedNoteHistory& list, VoiceComposedNote* note);

// How many note records a composer's voices keep at once, at most about: every chord level composes one note
// per sixteenth (the shortest rhythm) of the bars the histories keep (the repeat history, the bar before it,
// the current bar and the one composed ahead), a listening voice queues what its queue limit allows, and the
// shared pool may hold a copy of each. For the configuring thread, to size the pools before anything plays.
int64_t composedNotesEstimate(Composer& composer);

// A follow or chord delay in ticks: d milliseconds (unit 0), d ticks (1), d ticks quantized (3: rounded down to
// a multiple of `quantum` when that is 10, 15 or 20), otherwise d seconds.
int64_t voiceDelayTicks(const Voice& voice, int unit, int64_t d, int quantum);
