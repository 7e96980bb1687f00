#include "composer/ObVoice.h"
#include "composer/VoiceCompose.h"

// Note composition (events, phrases, patterns, repeats, chords and followers) lives with its helpers in
// VoiceCompose.cpp; the voice only forwards.
VoiceComposedNote* Voice::composeNotes(int64_t spanStart, int64_t spanEnd, QvMidiEventList* list, int level,
                                       VoiceComposedNote* sourceNote, bool followInput, bool chordCall,
                                       bool inputCall) {
    return composeVoiceNotes(*this, spanStart, spanEnd, list, level, sourceNote, followInput, chordCall, inputCall);
}
