// The base context's MIDI-input window, kept here because its list is this folder's class.
#include "base/QvContext.h"
#include "midi/QvMidiEventList.h"

void QvContext::resetMidiInput() {
    if (midiInputList) midiInputList->clear();
    setMidiInputWindow(0, 0);
}

void QvContext::endMidiInput() {
    if (midiInputTaken) {
        QvMidiEventList::deleteEvents(static_cast<qv_midi_event*>(midiInputTaken));
        midiInputTaken = nullptr;
    }
    resetMidiInput();
}
