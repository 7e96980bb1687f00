#include "legacy/MidiImportPlayer.h"

#include <cstring>

#include "base/QvBase.h"
#include "base/QvPlatform.h"
#include "legacy/UlvString.h"
#include "legacy/ZEngine.h"

namespace {

constexpr int32_t kControlEventKind = 4;
constexpr int32_t kNoteReportKind = 1;

int noteWord(int note) {
    return note >> 4 > 7 ? 7 : note >> 4;
}

}  // namespace

MidiFileImportPlayer::MidiFileImportPlayer(ZEngine* engine) : MidiFileImport(engine), engine(engine) {}

MidiFileImportPlayer::~MidiFileImportPlayer() {
    // The engine must not keep walkers into tracks that go with the player.
    stop();
}

void MidiFileImportPlayer::sendNote(int32_t, int, int, int) {}
void MidiFileImportPlayer::sendData(int32_t, const MidiCommand*) {}
void MidiFileImportPlayer::sendMessage(int32_t, int, int, int) {}
void MidiFileImportPlayer::sendMessageEx(int32_t, int32_t, int, int, int) {}
uint32_t MidiFileImportPlayer::clock() {
    return 0;
}
int MidiFileImportPlayer::prepare(UlvList*) {
    return 0;
}

bool MidiFileImportPlayer::isNoteSounding(int channel, int note) const {
    if (channel < 0 || channel > 15 || note < 0) return false;
    return (noteMask[channel][noteWord(note)] >> (note & 15)) & 1u;
}

int32_t MidiFileImportPlayer::start() {
    std::memset(activeCount, 0, sizeof activeCount);
    std::memset(noteMask, 0, sizeof noteMask);
    static const uint8_t kControllerFill[4] = {127, 64, 127, 127};
    for (int t = 0; t < 4; ++t) std::memset(controllerTables[t], kControllerFill[t], sizeof controllerTables[t]);
    stateWords[0] = 1;
    stateWords[1] = 0;
    startOffset = 0;
    if (!engine) return 0;
    engine->importPlaying = 0;
    int32_t count = 0;
    UlvListWalker w(&tracks);
    while (Mtrk* t = nextAs<Mtrk>(w)) count += t->hasEvents ? 1 : 0;
    engine->walkerCount = count;
    prepareResult = prepare(&tracks);
    for (int32_t& m : markers) m = -1;
    if (count == 0) return 0;
    auto** walkers = static_cast<MtrkMidiEventWalker**>(allocateZeroed(static_cast<size_t>(count), sizeof(MtrkMidiEventWalker*)));
    if (!walkers) {
        engine->walkerCount = 0;
        return 0;
    }
    playing = 1;
    engine->importPlaying = 1;
    int32_t i = 0;
    w.rewind();
    while (Mtrk* t = nextAs<Mtrk>(w)) {
        if (t->hasEvents) walkers[i++] = new MtrkMidiEventWalker(t);
    }
    engine->walkers = walkers;
    return 1;
}

void MidiFileImportPlayer::stop() {
    if (!playing) return;
    for (int channel = 0; channel < 16; ++channel) {
        if (activeCount[channel] == 0) continue;
        for (int word = 0; word < 8; ++word) {
            for (int bit = 0; bit < 16; ++bit) {
                if (!((noteMask[channel][word] >> bit) & 1u)) continue;
                SimpleMidiCommand off;
                off.status = static_cast<uint8_t>(0x80 + channel);
                off.channel = static_cast<uint8_t>(channel);
                off.data1 = static_cast<uint8_t>(word * 16 + bit);
                off.data2 = 0;
                playCommand(&off);
            }
        }
    }
    playing = 0;
    if (engine) {
        engine->importPlaying = 0;
        if (engine->walkers) {
            for (int32_t i = 0; i < engine->walkerCount; ++i) delete engine->walkers[i];
            qvFree(engine->walkers);
            engine->walkers = nullptr;
        }
        engine->walkerCount = 0;
        engine->postEvent(engine->controlTarget, kControlEventKind, nullptr, 4, 0, 0, 0);
        engine->midiFileState = 0;
        engine->postEvent(engine->controlTarget, kControlEventKind, nullptr, 5, 0, 0, 0);
    }
    stateWords[0] = 1;
    stateWords[1] = 0;
    startOffset = 0;
}

void MidiFileImportPlayer::playCommand(const SimpleMidiCommand* record) {
    if (!record) return;
    int channel = record->status & 0x0F;
    int note = record->data1;
    uint32_t bit = 1u << (note & 15);
    if (messageKind(record) == 1) {
        noteMask[channel][noteWord(note)] |= bit;
        ++activeCount[channel];
    } else {
        noteMask[channel][noteWord(note)] &= ~bit;
        if (activeCount[channel] > 0) --activeCount[channel];
    }
    if (engine && engine->noteReportTarget && engine->noteReportFlag == 1)
        engine->postEvent(engine->noteReportTarget, kNoteReportKind, nullptr, static_cast<uint8_t>(channel),
                          static_cast<uint8_t>(note), record->data2, 64);
    sendNote(record->time - startOffset, record->status, record->data1, record->data2);
}

void MidiFileImportPlayerSdrive::sendNote(int32_t time, int status, int data1, int data2) {
    if (!engine || !engine->midiDriver) return;
    const uint8_t bytes[3] = {static_cast<uint8_t>(status), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2)};
    engine->midiDriver(engine->midiDriverContext, time, bytes, 3);
}

void MidiFileImportPlayerSdrive::sendData(int32_t time, const MidiCommand* record) {
    if (!engine || !engine->midiDriver || !record) return;
    if (record->data && record->length > 0) {
        engine->midiDriver(engine->midiDriverContext, time, record->data, record->length);
    } else {
        const uint8_t bytes[3] = {record->status, record->data1, record->data2};
        engine->midiDriver(engine->midiDriverContext, time, bytes, 3);
    }
}

void MidiFileImportPlayerSdrive::sendMessage(int32_t time, int status, int data1, int data2) {
    sendNote(time, status, data1, data2);
}

void MidiFileImportPlayerSdrive::sendMessageEx(int32_t, int32_t time, int status, int data1, int data2) {
    sendNote(time, status, data1, data2);
}

uint32_t MidiFileImportPlayerSdrive::clock() {
    return qvGetTimeMs();
}
