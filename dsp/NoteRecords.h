#pragma once
// The records that carry one note from the wavetable synth or a network set to a tone
// generator, and the patch, lookup and modulation state of a synth line.

#include <cstdint>

class ZSynthEngine;
class QssMomDls;
struct DlsSampleSettings;

// Marks an articulation value that the instrument does not give; readers use their default.
constexpr int32_t kDlsNotGiven = -201;

// The patch a MIDI channel has selected. The first four bytes are the patch key that the
// bank's instrument lookup takes.
struct ChannelPatchState {
    uint8_t program = 0;
    uint8_t bankMsb = 0;
    uint8_t bankLsb = 0;
    uint8_t drum = 0;
    uint8_t pendingBank = 0;
    int32_t pendingBankLsb = -1;  // -1: no Bank Select LSB since the last Bank Select
    uint8_t drumDefault = 0;      // the channel is a drum channel

    void resetChannelState(uint8_t isDrumChannel);
    void setBankMsb(uint8_t value);
    void setBankLsb(uint8_t value);
    void selectProgram(uint8_t newProgram);
    void assign(const ChannelPatchState& other);
    void build(uint8_t newProgram, uint8_t msb, uint8_t lsb, uint8_t isDrum);

    uint8_t getProgram() const { return program; }
    uint8_t getBankMsb() const { return bankMsb; }
    uint8_t getBankLsb() const { return bankLsb; }
    uint8_t isDrum() const { return drum; }
    const uint8_t* patchKey() const { return &program; }
};

// Which wave a note plays.
struct DlsNoteData {
    int32_t size;
    // Laid out as a WAVEFORMATEX: sample rate at byte 4 (32-bit), bits per sample at byte 14
    // (16-bit; 16 means signed 16-bit samples, anything else unsigned 8-bit).
    const void* waveFormat;
    const DlsSampleSettings* sampleInfo;
    const void* sampleData;
    int32_t sampleFrames;

    DlsNoteData();
    DlsNoteData(const DlsNoteData& other);
    DlsNoteData& operator=(const DlsNoteData& other);
    virtual ~DlsNoteData() = default;

    int32_t waveSampleRate() const;     // 0 without a format block
    int32_t waveBitsPerSample() const;  // 0 without a format block
};

// How the instrument articulates a note; kDlsNotGiven where the bank has nothing.
struct DlsNoteArticulationInfo {
    int32_t size;
    int32_t gain;  // 8.24
    int32_t eg1Delay, eg1Attack, eg1Hold, eg1Decay, eg1Release, eg1Sustain;
    int32_t eg2Delay, eg2Attack, eg2Hold, eg2Decay, eg2Release, eg2Sustain;
    int32_t vibratoRate, vibratoDelay, vibratoToPitch, vibratoModToPitch;
    int32_t lfoRate, lfoDelay, lfoToPitch, lfoModToPitch;
    int32_t filterCutoff, filterQ;
    int32_t pan;
    int32_t peakLevel, releaseRampLevel, releaseRampTime, releaseHoldTime;

    DlsNoteArticulationInfo();
    virtual ~DlsNoteArticulationInfo() = default;
};

// One note with the records that describe it.
struct QSS_FXSYNTH_NOTEINFO {
    int32_t size;
    ZSynthEngine* engine;
    int32_t key;
    int32_t previousKey;  // -1: no previous note on the line
    int32_t velocity;
    DlsNoteData* noteData;
    DlsNoteArticulationInfo* articulation;
    uint8_t drum;
    int32_t transpose;
    QssMomDls* bank;

    QSS_FXSYNTH_NOTEINFO();
    QSS_FXSYNTH_NOTEINFO(const QSS_FXSYNTH_NOTEINFO& other);
    QSS_FXSYNTH_NOTEINFO& operator=(const QSS_FXSYNTH_NOTEINFO& other);
    virtual ~QSS_FXSYNTH_NOTEINFO() = default;
};

// The instrument lookup of one synth line.
class DlsSampleDataLookup {
public:
    ChannelPatchState patch;
    int32_t fromCustom = 0;  // 1: from the renderer's bank map
    int32_t playable = 1;    // 0: the line ignores note-ons
    void* instrument = nullptr;
    QssMomDls* bank = nullptr;

    virtual ~DlsSampleDataLookup() = default;
};

// One line's vibrato and LFO (depths in Q20 semitones, rates in thousandths of a hertz,
// steps and phases in Q20 cycles).
class DlsSampleDataLookupControllers {
public:
    int32_t vibratoDepth = 0;
    int32_t vibratoModDepth = 0;
    int32_t vibratoRate = 0;
    int32_t vibratoStep = 0;
    int32_t vibratoPhase = 0;
    int32_t lfoDepth = 0;
    int32_t lfoModDepth = 0;
    int32_t lfoRate = 0;
    int32_t lfoStep = 0;
    int32_t lfoPhase = 0;

    virtual ~DlsSampleDataLookupControllers() = default;
};

// The process context that the synth hands to every voice it renders.
struct VoiceRenderContext {
    int32_t size = sizeof(VoiceRenderContext);
    int32_t vibratoOffset = 0;  // Q20 semitones
    int32_t lfoOffset = 0;      // Q20 semitones
    int32_t bendOffset = 0;     // Q20 semitones
    int32_t expression = 0;     // 8.24
};
