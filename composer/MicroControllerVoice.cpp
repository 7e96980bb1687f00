// The voice side of the user controller, kept apart from the core so that the core links without a voice.
#include "composer/MicroController.h"
#include "composer/ObComposer.h"
#include "composer/ObVoice.h"

void MicroController::attach(Voice* owner) {
    voice = owner;
    playingFile = owner ? owner->playing() : nullptr;
}

void MicroController::update(int64_t time, int64_t tick, QvMidiEventList* list) {
    if (!voice) return;
    const Composer* composer = voice->composer;
    const int32_t timeBase = composer ? static_cast<int32_t>(composer->timeBase()) : 960;
    const int32_t unitsPerMinute = composer ? static_cast<int32_t>(composer->unitsPerMinute()) : 0;
    updateWith(time, tick, list, voice->midiChannel, timeBase, unitsPerMinute);
}
