#include "dsp/NoteRecords.h"

#include <cstring>

void ChannelPatchState::resetChannelState(uint8_t isDrumChannel) {
    program = bankMsb = bankLsb = pendingBank = 0;
    drum = drumDefault = isDrumChannel;
    pendingBankLsb = -1;
}

void ChannelPatchState::setBankMsb(uint8_t value) {
    pendingBank = value;
    pendingBankLsb = -1;
}

void ChannelPatchState::setBankLsb(uint8_t value) {
    pendingBankLsb = value;
}

void ChannelPatchState::selectProgram(uint8_t newProgram) {
    program = newProgram;
    if (pendingBankLsb == -1) {
        // A Bank Select without its LSB lands in the LSB byte.
        bankMsb = 0;
        bankLsb = pendingBank;
    } else {
        bankMsb = pendingBank;
        bankLsb = static_cast<uint8_t>(pendingBankLsb);
    }
    drum = drumDefault;
}

void ChannelPatchState::assign(const ChannelPatchState& other) {
    if (&other == this) return;
    program = other.program;
    bankMsb = other.bankMsb;
    bankLsb = other.bankLsb;
    drum = other.drum;
    pendingBank = other.pendingBank;
    pendingBankLsb = other.pendingBankLsb;
    drumDefault = other.drumDefault;
}

void ChannelPatchState::build(uint8_t newProgram, uint8_t msb, uint8_t lsb, uint8_t isDrum) {
    program = newProgram;
    bankMsb = msb;
    bankLsb = lsb;
    drum = isDrum;
    pendingBank = msb;
    pendingBankLsb = lsb;
    drumDefault = isDrum;
}

DlsNoteData::DlsNoteData()
    : size(sizeof(DlsNoteData)), waveFormat(nullptr), sampleInfo(nullptr), sampleData(nullptr), sampleFrames(0) {}

DlsNoteData::DlsNoteData(const DlsNoteData& other) : DlsNoteData() {
    *this = other;
}

DlsNoteData& DlsNoteData::operator=(const DlsNoteData& other) {
    size = other.size;
    waveFormat = other.waveFormat;
    sampleInfo = other.sampleInfo;
    sampleData = other.sampleData;
    sampleFrames = other.sampleFrames;
    return *this;
}

int32_t DlsNoteData::waveSampleRate() const {
    if (!waveFormat) return 0;
    uint32_t rate;
    std::memcpy(&rate, static_cast<const uint8_t*>(waveFormat) + 4, sizeof rate);
    return static_cast<int32_t>(rate);
}

int32_t DlsNoteData::waveBitsPerSample() const {
    if (!waveFormat) return 0;
    uint16_t bits;
    std::memcpy(&bits, static_cast<const uint8_t*>(waveFormat) + 14, sizeof bits);
    return bits;
}

DlsNoteArticulationInfo::DlsNoteArticulationInfo()
    : size(sizeof(DlsNoteArticulationInfo)),
      gain(0),
      eg1Delay(0),
      eg1Attack(0),
      eg1Hold(0),
      eg1Decay(0),
      eg1Release(0),
      eg1Sustain(0),
      eg2Delay(0),
      eg2Attack(0),
      eg2Hold(0),
      eg2Decay(0),
      eg2Release(0),
      eg2Sustain(0),
      vibratoRate(0),
      vibratoDelay(0),
      vibratoToPitch(0),
      vibratoModToPitch(0),
      lfoRate(0),
      lfoDelay(0),
      lfoToPitch(0),
      lfoModToPitch(0),
      filterCutoff(0),
      filterQ(0),
      pan(0),
      peakLevel(0),
      releaseRampLevel(0),
      releaseRampTime(0),
      releaseHoldTime(0) {}

QSS_FXSYNTH_NOTEINFO::QSS_FXSYNTH_NOTEINFO()
    : size(sizeof(QSS_FXSYNTH_NOTEINFO)),
      engine(nullptr),
      key(0),
      previousKey(0),
      velocity(0),
      noteData(nullptr),
      articulation(nullptr),
      drum(0),
      transpose(0),
      bank(nullptr) {}

QSS_FXSYNTH_NOTEINFO::QSS_FXSYNTH_NOTEINFO(const QSS_FXSYNTH_NOTEINFO& other) : QSS_FXSYNTH_NOTEINFO() {
    *this = other;
}

QSS_FXSYNTH_NOTEINFO& QSS_FXSYNTH_NOTEINFO::operator=(const QSS_FXSYNTH_NOTEINFO& other) {
    size = other.size;
    engine = other.engine;
    key = other.key;
    previousKey = other.previousKey;
    velocity = other.velocity;
    noteData = other.noteData;
    articulation = other.articulation;
    drum = other.drum;
    transpose = other.transpose;
    bank = other.bank;
    return *this;
}
