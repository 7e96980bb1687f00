#pragma once
// The music-object interface: producers send timed MIDI messages into a music object, ask it to render
// audio blocks and take events back out of it. Stream units and players hold a proxy (QssMomP) and never
// name the concrete renderer behind it.

#include <cstddef>
#include <cstdint>

#include "base/QvBase.h"
#include "sound/QssStreamRecord.h"

class QssContext;  // the sound-system context; this layer only carries it and takes its lock through hooks
class QssMomDls;   // a DLS bank object, looked up through a hook (see QssMomRSoft.h)

// One queued message. A message of up to 4 bytes sits in `word`, first byte lowest, bytes beyond its length
// zero; a longer one occupies `length` bytes from `bytes` on, the record then being allocated with room.
//
// A short message is sent as one packed word whose top byte is the port and whose bit 16 marks a program
// change that asks for a DLS patch. Masking the word to the message length would lose both, so the bits
// above the length travel in `upper`; momEventMessage gives the word back whole.
struct MomEvent {
    int32_t time;    // ms on the sender's time base
    uint32_t upper;  // bits of a packed short message above its length (port byte, DLS-patch flag); else 0
    MomEvent* next;
    int32_t length;
    union {
        uint32_t word;
        uint8_t bytes[4];
    };
};
static_assert(offsetof(MomEvent, word) + 4 == sizeof(MomEvent), "long messages extend the record in place");

// The message bytes of any length (the inline array only covers the first four).
inline const uint8_t* momEventBytes(const MomEvent* e) {
    return reinterpret_cast<const uint8_t*>(e) + offsetof(MomEvent, word);
}
inline uint8_t* momEventBytes(MomEvent* e) {
    return reinterpret_cast<uint8_t*>(e) + offsetof(MomEvent, word);
}
// The packed word as it was sent: status in bits 0-7, data in 8-15 and 16-23, port in 24-31.
inline uint32_t momEventMessage(const MomEvent* e) {
    return e->word | e->upper;
}
inline int momEventPort(const MomEvent* e) {
    return static_cast<int>(momEventMessage(e) >> 24);
}


// An entry of a software renderer's bank map: extra DLS banks, with bank and program remapping, that the
// synth consults before the General MIDI bank. flags: bit 0 add, bit 1 remove; the values in use are
// 5 (add, matches every request), 9 (add, matches the source bank), 23 (add, matches source bank and program),
// and 6, 10, 22 (remove; a given bank selects that bank's entries, null selects all).
struct BankMapEntry {
    int32_t size;
    QssMomDls* bank;  // not owned by the map
    int32_t flags;
    int32_t targetBank;  // bank MSB in bits 8 and up, bank LSB in bits 0-6
    int32_t targetProgram;
    int32_t sourceBank;  // bank MSB * 128 + bank LSB
    int32_t sourceProgram;
};

// The synth's instrument request; findInstrument writes the bank the instrument was found in.
struct PatchKey {
    uint8_t program;
    uint8_t bankMsb;
    uint8_t bankLsb;
    uint8_t drum;
    QssMomDls* foundBank;
};

class QssMom : public QvBase {
public:
    QssMom() = default;
    ~QssMom() override = default;

    using QvBase::init;
    virtual bool init(QssContext* context, StreamOpenRecord* record);
    // Packed message: status bits 0-7, data 1 bits 8-15, data 2 bits 16-23 (port 24-31). 0, or -998.
    virtual int sendShortMessage(int32_t message, int32_t time) = 0;
    virtual int sendMessageBytes(int status, int data1, int data2, int32_t data3, int32_t time) = 0;
    // Up to 4 bytes: data carries them packed, first byte lowest; longer: data points to the bytes.
    virtual int sendData(intptr_t data, int32_t length, int32_t time) = 0;
    virtual int32_t position() = 0;
    virtual intptr_t query(int32_t code) = 0;
    virtual intptr_t control(int32_t code, intptr_t value) = 0;
    virtual int32_t start() = 0;
    virtual void reset() = 0;
    virtual void render(int32_t* buffer, MomBlockInfo* info) = 0;
    virtual intptr_t processBlock(int32_t* buffer, MomBlockInfo* info) = 0;
    virtual MomEvent* takeEvents(int32_t time, intptr_t unused1, intptr_t unused2) = 0;
    virtual void setTimeScale(int32_t factor) = 0;
    virtual void rebaseTimeScale() = 0;
    virtual int32_t sendEventChain(const MomEvent* first) = 0;
    virtual void freeEventChain(MomEvent* first) = 0;
    virtual int32_t mapBank(const BankMapEntry* entry) = 0;
};

// A music object that owns one renderer made by the renderer factory and forwards every operation to it.
class QssMomP : public QssMom {
public:
    QssMomP() = default;
    ~QssMomP() override;

    using QssMom::init;
    bool init(QssContext* context, StreamOpenRecord* record) override;
    int sendShortMessage(int32_t message, int32_t time) override;
    int sendMessageBytes(int status, int data1, int data2, int32_t data3, int32_t time) override;
    int sendData(intptr_t data, int32_t length, int32_t time) override;
    int32_t position() override;
    intptr_t query(int32_t code) override;
    intptr_t control(int32_t code, intptr_t value) override;
    int32_t start() override;
    void reset() override;
    void render(int32_t* buffer, MomBlockInfo* info) override;
    intptr_t processBlock(int32_t* buffer, MomBlockInfo* info) override;
    MomEvent* takeEvents(int32_t time, intptr_t unused1, intptr_t unused2) override;
    void setTimeScale(int32_t factor) override;
    void rebaseTimeScale() override;
    int32_t sendEventChain(const MomEvent* first) override;
    void freeEventChain(MomEvent* first) override;
    int32_t mapBank(const BankMapEntry* entry) override;

    QssMom* inner() const { return inner_; }

private:
    QssMom* inner_ = nullptr;
};

// Builds the renderer behind every proxy. The General MIDI bank and the DLS soft-synth renderer install the
// builder that does the real work; without one no renderer can be made.
class QssMomRFactory : public QvBase {
public:
    using Builder = QssMom* (*)(StreamOpenRecord* record);

    using QvBase::init;
    virtual bool init(void* unused);
    virtual bool unsupported();
    // A new initialised renderer for the record, or null.
    virtual QssMom* createRenderer(StreamOpenRecord* record);

    static void setBuilder(Builder builder);
    static Builder builder();
};

QssMomP* createMomProxy(QssContext* context, StreamOpenRecord* record);
QssMomRFactory* createMomRendererFactory(StreamOpenRecord* record);
inline QssMomRFactory* createMomRFactory(StreamOpenRecord* record) { return createMomRendererFactory(record); }
