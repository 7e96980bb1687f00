#pragma once
// The wavetable tone generator: one voice that plays a wave (a DLS wave of the synth's bank, or
// one that a derived generator builds) into the block it is given. Pitch comes from the key
// against the wave's unity note, fine tune and rate, glides between notes, and takes vibrato,
// LFO and bend from the synth's per-block context; the wave loops as its sample settings say;
// the amplitude follows an envelope controller (curved segments) ramped linearly across each
// block; a note that starts on a sounding voice fades the old one out over one block.
//
// Waves come from DLS banks, which are outside data: loop points are bounded by the wave's
// frames (a loop end past the wave is pulled back to its end, a loop of no length plays the
// wave once), and the playing position is brought back inside a wave it no longer fits.
//
// It renders mono into the first frames of the block and, for a two-channel format, spreads the
// result to both channels. In controller mode it produces one value per block instead.

#include <cstdint>

#include "dsp/Kernels.h"
#include "dsp/NoteRecords.h"
#include "sound/QssFxP.h"

class QssFxPCEnvelope;

// Q20 semitones (signed) to a Q20 frequency ratio through a twelve-step table with linear
// interpolation; saturates instead of overflowing far above the audible range.
int32_t pitchRatioFromSemitones(int32_t semitones);
// The frequency of a MIDI key in Hz x 4096 (key 60 is 261.62 Hz); 0 for a negative key.
int32_t keyFrequency(int32_t key);

class QssFxPTg : public QssFxP {
public:
    enum Param : int {
        kParamControllerMode = 6,
        kParamAddMode = 13,
        kParamSwitchWave = 22,
        kParamNoteOn = 512,
        kParamNoteOff = 513,
        kParamReset = 514,
        kParamFastStop = 515,
        kParamPortamento = 1026,
        kParamPortamentoMod = 1027,
        kParamFrequency = 1028,  // thousandths of a hertz
        kParamFrequencyMod = 1029,
        kParamKeyTracking = 1030,
        kParamUseEnvelope = 1031,
        kParamSemitone = 1033,
        kParamOctave = 1034,
        kParamDetune = 1035,
        kParamDropBank = 1060,
        kParamLevel = 1281,
        kParamPhaseOffset = 1282,
        kParamLevelMod = 1292,
        kParamUseEngineNotes = 1340,
        kParamOwnBank = 1341,
        kParamOwnProgram = 1342,
    };
    enum Info : int {
        kInfoFinished = 515,
        kInfoReleased = 516,
        kInfoSounding = 519,
        kInfoHeld = 520,
        kInfoKey = 1024,
        kInfoPosition = 1036,
    };

    QssFxPTg();
    ~QssFxPTg() override;

    using QssFxP::init;
    // Keeps the sound-system context and makes the envelope through the registry: false without one.
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    // 0 no wave, 1 playing, 2 finished. info is read as a VoiceRenderContext when its size field
    // says it is one; otherwise the pitch offsets are 0 and the expression is 1.0.
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    intptr_t info(int code) override;

    // Releases the note and ends the envelope within the next block; the voice counts as free.
    virtual void fastStop();

    const SampleCursor& playCursor() const { return cursor; }
    const SampleCursor& fadingCursor() const { return fadeCursor; }
    int32_t currentPlaybackStep() const { return currentStep; }
    int32_t targetPlaybackStep() const { return targetStep; }
    int32_t noteFrequency() const { return frequency; }
    QssFxPCEnvelope* envelopeUnit() const { return envelope; }

protected:
    void noteOn(const QSS_FXSYNTH_NOTEINFO* record);
    void noteOff();
    void reset();
    void switchWave(const QSS_FXSYNTH_NOTEINFO* record);
    void beginFade();
    void takeWave(const QSS_FXSYNTH_NOTEINFO* record);
    void computeStep();
    int32_t stepFor(int32_t hz4096, int32_t unity, uint32_t rateRatio) const;
    int render(int32_t* block, const VoiceRenderContext& context, bool& wrote);
    void clearOutput(int32_t* block) const;
    bool placeCursor(SampleCursor& c, int32_t end) const;

    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    int32_t framesPerCall = 0;
    int32_t controllerMode = 0;
    int32_t keyTracking = 1;
    int32_t useEnvelope = 1;
    int32_t useEngineNotes = 1;
    int32_t ownBank = 0;
    int32_t ownProgram = 0;
    int32_t modPending = 0;
    int32_t levelMod = kUnity;
    int32_t portamentoMod = kUnity;
    int32_t frequencyMod = kUnity;
    DlsNoteData note;
    const void* data = nullptr;
    const void* bank = nullptr;
    const void* oldData = nullptr;
    const void* oldBank = nullptr;
    int32_t length = 0;   // frames of the wave
    int32_t loopEnd = 0;  // end index while the loop applies
    int32_t frequency = 0;       // Hz x 4096
    int32_t startFrequency = 0;  // Hz x 4096
    int32_t currentStep = 0;     // Q20 wave frames per output frame
    int32_t targetStep = 0;
    int32_t portamento = 1 << 20;  // Q20 glide fraction per block
    int32_t portamentoNow = 1 << 20;
    int32_t level = kUnity;
    int32_t levelNow = kUnity;
    int32_t previousLevel = kUnity;
    int32_t phaseOffset = 0;  // 8.24 fraction of the wave
    int32_t octave = 0;
    int32_t semitone = 0;
    int32_t detune = 0;
    int32_t key = 0;
    int32_t velocity = 0;
    int32_t velocityGain = 0;
    uint8_t newNote = 0;
    uint8_t sounding = 0;
    int32_t lastExpression = kUnity;
    int32_t vibratoDelayFrames = 0;
    int32_t lfoDelayFrames = 0;
    int32_t noteGain = kUnity;
    QssFxPCEnvelope* envelope = nullptr;
    SampleCursor cursor{};
    SampleCursor fadeCursor{};
    uint8_t oldIs16Bit = 0;
    int32_t framesSinceNoteOn = 0;
    uint8_t held = 0;
    uint8_t finished = 1;
    int32_t drum = 0;
    int32_t outputRate = 0;
    int32_t fadePending = 0;
    int32_t addMode = 0;
    void* context = nullptr;
    uint8_t selfResolve = 0;
    DlsNoteData ownNoteData;
    DlsNoteArticulationInfo ownArticulation;
    QSS_FXSYNTH_NOTEINFO ownNoteInfo;
    DlsSampleDataLookup ownLookup;
    DlsSampleDataLookupControllers ownControllers;
};
