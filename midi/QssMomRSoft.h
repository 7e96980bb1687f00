#pragma once
// The base of the renderers that synthesise in software: the play position in frames and the millisecond
// clock queued events fall due against, an optional event source driven once per block, and the bank map.

#include "midi/QssMomR.h"

struct DlsInstrument;

// The audio block format handed to an attached source: size 24, rate, channels, frames, samples, bytes.
struct MomSourceFormat {
    int32_t size;
    int32_t sampleRate;
    int32_t channels;
    int32_t blockFrames;
    int32_t blockSamples;
    int32_t blockBytes;
};

// Something that produces a block's events itself (the composition-piece music object attaches this way).
class IMomEventSource {
public:
    virtual ~IMomEventSource() = default;
    virtual int configure(const MomSourceFormat* format) = 0;
    // 0: block produced, more follows; 1: block produced, finished; anything else: nothing to render.
    virtual int process(int32_t* buffer, MomBlockInfo* info) = 0;
    virtual intptr_t query(int32_t code) = 0;
};

class QssMomRSoft : public QssMomR {
public:
    QssMomRSoft() = default;
    ~QssMomRSoft() override;

    using QssMomR::init;
    bool init(QssContext* context, StreamOpenRecord* record) override;
    int32_t position() override;
    intptr_t query(int32_t code) override;
    intptr_t control(int32_t code, intptr_t value) override;
    int32_t start() override;
    void reset() override;
    void render(int32_t* buffer, MomBlockInfo* info) override;
    intptr_t processBlock(int32_t* buffer, MomBlockInfo* info) override;
    int32_t mapBank(const BankMapEntry* entry) override;

    // An instrument of the first mapped bank that holds the (possibly remapped) key, or null.
    virtual DlsInstrument* findInstrument(PatchKey* key);
    // Called for every entry mapBank removes.
    virtual int onBankRemoved(const BankMapEntry* entry);

    int64_t framePosition() const { return framePos; }
    int32_t blockFrames() const { return format.blockFrames; }
    int32_t sampleRateHz() const { return sampleRate; }

private:
    struct MapNode {
        BankMapEntry entry;
        MapNode* next;
    };
    class MapGuard;
    void removeEntries(int32_t flags, QssMomDls* bank);

    int32_t blockMs = 0;
    MapNode* mapHead = nullptr;
    MapNode* mapTail = nullptr;
    QssStreamAudioFormat format{};
    int32_t sampleRate = 0;
    int64_t framePos = 0;
    IMomEventSource* source = nullptr;
    int32_t initialised = 0;
    int32_t renderEveryBlock = 0;
    QssContext* context = nullptr;
    QvMutex ownMapLock;  // used when no sound-context lock can be had
};
