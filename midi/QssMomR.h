#pragma once
// The renderer base: the music-object interface over a time-ordered event queue with its own lock.
// Producers send from any thread; the consumer takes the due events block by block. A bare QssMomR is an
// event collector (the composition unit, the synth-layer dialogs and the mixer core drain one).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/QvMutex.h"
#include "midi/MomBlockPool.h"
#include "midi/QssMom.h"
#include "midi/SortedChainFingers.h"
#include "sound/QssContext.h"  // makeObjectName

// Fixed-size blocks for short event records. Blocks of up to an event record's size come from one
// process-wide pool made before anything runs, so the audio thread takes and gives them without reaching
// the allocator, and a chain taken from one music object can be freed through any other.
class QssHeap : public QvBase {
public:
    QssHeap() = default;
    ~QssHeap() override = default;

    using QvBase::init;
    virtual bool init(int32_t blockSize, int32_t blockCount);
    void* alloc();
    void free(void* block);

    int32_t getBlockSize() const { return blockSize; }
    int32_t getBlockCount() const { return blockCount; }
    // The pool shared by every heap; its capacity is fixed, beyond it blocks come from the allocator.
    static MomBlockPool& sharedPool();
    // The records of messages longer than 4 bytes (SysEx, meta texts) that fit kLongEventBytes with their
    // header, made before anything runs as the short ones are; longer ones come from the allocator.
    static constexpr size_t kLongEventBytes = 512;
    static MomBlockPool& longPool();

private:
    int32_t blockSize = 4;
    int32_t blockCount = 1024;
};

QssHeap* createQssHeap(int32_t blockSize, int32_t blockCount);

// Owns one QvMutex; the queue lock and the shared voice limiter's lock.
class MomLockHolder {
public:
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }

private:
    QvMutex mutex;
};

struct MomEventQueue {
    int32_t position = 0;  // never advanced by the base
    MomLockHolder lock;
    int32_t count = 0;
    MomEvent* head = nullptr;
    MomEvent* tail = nullptr;
    SortedChainFingers<MomEvent> fingers;
    QssHeap* heap = nullptr;
};

struct MomNotifyRecord {
    MomNotifyCallback callback;
    MomNotifyPayload* payload;
    int32_t notifyId;
};

class QssMomR : public QssMom {
public:
    // Short-event records a queue keeps ready.
    static constexpr int32_t kPooledEvents = 2400;

    QssMomR() = default;
    ~QssMomR() override;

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

    virtual void clearQueue();
    virtual void attachVoiceLimiter(MomLockHolder* lock, int32_t* instanceCount, int32_t limit, int32_t* activeVoices);
    virtual void notifyIfDrained(int force);
    virtual bool acquireVoice();
    virtual void releaseVoice();

    // The names the composition engine uses for sendMessageBytes and freeEventChain.
    int queueMessage(int status, int data1, int data2, int32_t data3, int32_t time) {
        return sendMessageBytes(status, data1, data2, data3, time);
    }
    void freeEvents(MomEvent* chain) { freeEventChain(chain); }

    // Message length by status byte: 3 for 0x80-0xBF and 0xE0, 2 for 0xC0 and 0xD0, 4 otherwise.
    static int32_t messageLength(uint32_t status);
    // The bits of a packed short message that its length covers; the rest travel as the event's upper bits.
    static uint32_t lengthMask(int32_t length);

protected:
    int queueInsert(int32_t time, intptr_t data, int32_t length, uint32_t upper);
    QssContext* soundContext() const { return context; }
    int32_t queuedCount();

private:
    MomEventQueue* queue = nullptr;
    MomNotifyRecord* notifyRecord = nullptr;
    int32_t notifyMode = 0;
    MomNotifyPayload* notifyPayload = nullptr;
    int32_t* instanceCount = nullptr;
    int32_t voiceLimit = 0;
    int32_t* activeVoices = nullptr;
    int32_t holdingVoice = 0;
    MomLockHolder* limiterLock = nullptr;
    int32_t drainedNotify = 0;
    QssContext* context = nullptr;
    // Set from the message thread while the audio thread takes events; no lock guards them.
    std::atomic<int32_t> scaleMode{0};  // 0 off, 1 active, 2 armed
    std::atomic<float> scaleFactor{1.0f};
    std::atomic<int32_t> scaleOrigin{0};
    std::atomic<int32_t> scaleRebase{0};
};

QssMomR* createMomRenderer(QssContext* context, StreamOpenRecord* record);

