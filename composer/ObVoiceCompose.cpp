#include "composer/ObVoice.h"

// Note composition (events, phrases, patterns, repeats, chords and followers) lives here. Until it is in place a
// voice composes nothing: its clock, controllers and drifts still run through advance().
VoiceComposedNote* Voice::composeNotes(int64_t /*spanStart*/, int64_t /*spanEnd*/, QvMidiEventList* /*list*/,
                                       int /*level*/, VoiceComposedNote* /*sourceNote*/, bool /*followInput*/,
                                       bool /*chordCall*/, bool /*inputCall*/) {
    return nullptr;
}
