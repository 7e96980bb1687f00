#pragma once
// What a wavetable tone generator asks of the synth engine that sent it a note, when it plays
// an instrument of its own choosing instead of the one the engine prepared (parameters 1340 to
// 1342). The engine lives in a library above this one: it implements this interface and hands
// the FX layer a function that turns the engine pointer a note record carries into it.

#include <cstdint>

#include "dsp/NoteRecords.h"

class IQssToneSynthEngine {
public:
    virtual ~IQssToneSynthEngine() = default;
    // Looks the patch up for a line and fills the lookup; true when it names an instrument.
    virtual bool resolveInstrument(const ChannelPatchState& patch, int force, DlsSampleDataLookup& lookup) = 0;
    // Fills the three note records and the controllers for a key of the looked-up instrument:
    // 0, or a failure code (the note then does not play from these records).
    virtual int prepareNote(DlsSampleDataLookup& lookup, int32_t key, int32_t velocity, int32_t previousKey,
                            DlsNoteData& noteData, DlsNoteArticulationInfo& articulation,
                            QSS_FXSYNTH_NOTEINFO& noteInfo, DlsSampleDataLookupControllers& controllers) = 0;
};

// Turns a note record's engine into its interface; null when it has none.
using QssToneSynthEngineAccess = IQssToneSynthEngine* (*)(ZSynthEngine* engine);
// Installed by the synth library (null withdraws it). Without it a tone generator plays the
// notes as the engine prepared them.
void setToneSynthEngineAccess(QssToneSynthEngineAccess access);
IQssToneSynthEngine* toneSynthEngine(ZSynthEngine* engine);
