#pragma once
// The older engine's reader of Standard MIDI Files: every event as a compact record in per-track record
// blocks, a tempo map from ticks to milliseconds, the file's texts and the programs and drum notes it uses.

#include <cstdint>
#include <string>

#include "legacy/UlvList.h"

struct ZEngine;

class SimpleMidiCommand : public ZBaseObject {
public:
    uint8_t status = 0;
    uint8_t channel = 0;  // 255 for meta and SysEx events
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    int32_t time = 0;  // ms
};

class SysexMidiCommand : public SimpleMidiCommand {
public:
    ~SysexMidiCommand() override;
    void clearData();
    uint16_t length = 0;  // with the leading 0xF0
    uint8_t* data = nullptr;
};

class MidiCommand : public SysexMidiCommand {};

// 0 note-off, 1 note-on, 2 polyphonic pressure, 3 controller, 4 program change, 5 channel pressure,
// 6 pitch bend, 7 meta, 8 SysEx, 9 anything else.
int messageKind(uint8_t status);
int messageKind(const SimpleMidiCommand* record);

class MidiCommandArrayNode : public ZBaseObject {
public:
    static constexpr int kBlockBytes = 3200;
    static constexpr int kRecordBytes = static_cast<int>(sizeof(MidiCommand));
    static constexpr int kRecords = kBlockBytes / kRecordBytes;
    // A new block is chained when fewer than this many bytes remain.
    static constexpr int kReserve = 48;

    bool full() const { return kBlockBytes - bytesUsed < kReserve || count >= kRecords; }

    int32_t count = 0;
    int32_t bytesUsed = 0;
    MidiCommand records[kRecords];
};

class BPMMapNode : public ZBaseObject {
public:
    BPMMapNode(int32_t bpm, int32_t tick, int32_t tempo, float time) : bpm(bpm), tick(tick), tempo(tempo), time(time) {}
    int32_t bpm;
    int32_t tick;
    int32_t tempo;  // microseconds per quarter note
    float time;     // ms at tick
};

// One "MTrk" chunk.
class Mtrk : public ZBaseObject {
public:
    MidiCommand* newRecord();

    UlvList blocks{deleteEngineObject};
    MidiCommandArrayNode* currentBlock = nullptr;
    MidiCommand* currentRecord = nullptr;
    uint8_t hasEvents = 0;  // a note-on, a program change or a reverb or chorus parameter message
};

class MtrkMidiEventWalker {
public:
    explicit MtrkMidiEventWalker(Mtrk* track);
    MtrkMidiEventWalker(const MtrkMidiEventWalker& other);
    MtrkMidiEventWalker& operator=(const MtrkMidiEventWalker& other);
    virtual ~MtrkMidiEventWalker() = default;

    MidiCommand* current() const { return record; }
    MidiCommand* next();

    Mtrk* track;
    UlvListWalker blockWalker;
    MidiCommandArrayNode* block = nullptr;
    MidiCommand* record = nullptr;
    int32_t index = 0;
};

class MidiFileImport : public ZBaseObject {
public:
    static constexpr int kPathLimit = 263;
    static constexpr int kNameLimit = 254;
    static constexpr int kTextLimit = 31999;
    static constexpr int kMetaBufferSize = 400;

    explicit MidiFileImport(ZEngine* owner);
    ~MidiFileImport() override;

    // Reads the file; always 1. The outcome is in status and succeeded; an error stops the read and keeps
    // what was read. With scanOnly events are parsed but not kept.
    int readMidiFile(const char* path, bool scanOnly);
    // The same over bytes in memory (the file's contents); path names it for the fallback name.
    int readMidiData(const char* path, const uint8_t* bytes, int64_t size, bool scanOnly);

    ZEngine* owner;
    std::string path;
    uint64_t* programUse;  // 128 channel masks
    uint64_t* drumUse;
    std::string copyright;
    std::string name;
    std::string text;
    std::string status;
    int32_t succeeded = 0;
    UlvList tempoMap{deleteEngineObject};
    UlvList tracks{deleteEngineObject};
    float maxTime = 1.0f;
    int32_t division = 60;
    int32_t format = 0;
    int32_t headerTracks = 0;

private:
    void reset();
    bool feed(uint8_t byte);
    bool feedHeaderEnd();
    void startChannelMessage(uint8_t status);
    bool dataByte(uint8_t byte);
    void endOfTrack();
    void finishTexts();
    // The outcome of a read that took every byte: "SUCCESS" or the error of where the data stopped.
    std::string endOfDataStatus() const;
    bool finishEvent();
    bool fail(const std::string& message);
    void handleText(int type);
    void addCopyright(const char* more);
    BPMMapNode* segmentFor(int32_t tick);

    bool scanOnly_ = false;
    int state_ = 0;
    int fieldBytes_ = 0;
    uint8_t statusByte_ = 0;
    int expected_ = 0;
    int dataRead_ = 0;
    int metaType_ = 0;
    uint32_t metaLength_ = 0;
    uint32_t metaRead_ = 0;
    char meta_[kMetaBufferSize];
    char chunkId_[4];
    uint32_t headerLength_ = 0;
    uint32_t headerRead_ = 0;
    bool headerDone_ = false;
    bool smpte_ = false;
    int64_t maxTracks_ = 0x7FFFFFFF;
    int64_t tracksRead_ = 0;
    int64_t trackLength_ = 0;
    int64_t trackBytes_ = 0;
    bool inTrack_ = false;
    uint32_t tempoAccumulator_ = 0;
    int32_t bpm_ = 120;
    uint32_t delta_ = 0;
    int64_t tick_ = 0;
    float time_ = 0.0f;
    BPMMapNode* segment_ = nullptr;
    int32_t segmentIndex_ = -1;
    Mtrk* track_ = nullptr;
    MidiCommand* record_ = nullptr;
    MidiCommand scratch_;
    uint64_t sysexLength_ = 0;  // up to five 7-bit bytes: 35 bits
    uint32_t sysexRead_ = 0;
};
