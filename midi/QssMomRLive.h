#pragma once
// Hand-overs between one producing and one consuming thread that neither locks nor allocates once made:
// - QssMomRRing, a bounded first-in first-out ring of plain records;
// - QssMomRLive, the renderer that takes touches and keys on the message thread and hands them to the audio
//   thread through such a ring, so the block that plays them never takes the queue lock of QssMomR.
//
// Each side may be taken by more than one thread in turn, as long as something orders them (the sound-system
// lock, say): the ring only needs that no two threads push, or two pop, at the same time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "midi/QssMomR.h"

template <typename T>
class QssMomRRing {
public:
    QssMomRRing() = default;
    QssMomRRing(const QssMomRRing&) = delete;
    QssMomRRing& operator=(const QssMomRRing&) = delete;

    // Room for at least `capacity` records (rounded up to a power of two); what was queued is gone. Before
    // either side runs. False when memory is short (the ring then holds nothing).
    bool reset(size_t capacity) {
        size_t n = 1;
        while (n < capacity) n <<= 1;
        slots.reset(new (std::nothrow) T[n]);
        mask = slots ? n - 1 : 0;
        head.store(0, std::memory_order_relaxed);
        tail.store(0, std::memory_order_relaxed);
        return slots != nullptr;
    }
    size_t capacity() const { return slots ? mask + 1 : 0; }
    // Records queued; exact on either side, a moment's view on any other thread.
    size_t size() const { return tail.load(std::memory_order_acquire) - head.load(std::memory_order_acquire); }

    // Producer: false when the ring is full (the record is not queued).
    bool push(const T& value) {
        const size_t t = tail.load(std::memory_order_relaxed);
        if (!slots || t - head.load(std::memory_order_acquire) > mask) return false;
        slots[t & mask] = value;
        tail.store(t + 1, std::memory_order_release);
        return true;
    }
    // Consumer: the oldest record, or null when none is queued; it stays queued until pop.
    const T* front() const {
        const size_t h = head.load(std::memory_order_relaxed);
        if (h == tail.load(std::memory_order_acquire)) return nullptr;
        return &slots[h & mask];
    }
    // Consumer: forgets the oldest record (after front gave one).
    void pop() { head.store(head.load(std::memory_order_relaxed) + 1, std::memory_order_release); }
    // Consumer: hands every queued record to fn, oldest first, and forgets them. The number handed.
    template <typename F>
    size_t drain(F&& fn) {
        size_t n = 0;
        for (const T* v = front(); v; v = front(), ++n) {
            fn(*v);
            pop();
        }
        return n;
    }

private:
    std::unique_ptr<T[]> slots;
    size_t mask = 0;
    alignas(64) std::atomic<size_t> head{0};  // next to pop; the consumer's
    alignas(64) std::atomic<size_t> tail{0};  // next to push; the producer's
};

class QssMomRLive : public QssMomR {
public:
    // Short messages the ring holds; beyond it, messages are dropped and counted.
    static constexpr size_t kCapacity = 1024;

    struct Message {
        int32_t time = 0;
        uint32_t word = 0;  // packed as sent: status in bits 0-7
        uint32_t upper = 0;
        int32_t length = 0;
    };

    QssMomRLive() = default;
    ~QssMomRLive() override = default;

    using QssMomR::init;
    bool init(QssContext* context, StreamOpenRecord* record) override;
    // Producer: short messages go to the ring (-1 when it is full); longer ones to the base queue, which
    // nobody on the audio thread reads.
    int sendShortMessage(int32_t message, int32_t time) override;
    int sendMessageBytes(int status, int data1, int data2, int32_t data3, int32_t time) override;
    // 0: the messages queued, in the ring and the base queue together.
    intptr_t query(int32_t code) override;

    // Consumer: hands every message due by `time` (ms) to fn(const Message&), oldest first, and forgets it.
    // A message not yet due holds back the ones queued after it: touches are sent in time order.
    template <typename F>
    int takeDue(int32_t time, F&& fn) {
        int n = 0;
        for (const Message* m = ring.front(); m && m->time <= time; m = ring.front(), ++n) {
            fn(*m);
            ring.pop();
        }
        return n;
    }
    // Consumer: forgets everything queued.
    void discardQueued() {
        ring.drain([](const Message&) {});
    }
    uint64_t droppedMessages() const { return dropped.load(std::memory_order_relaxed); }

private:
    int push(uint32_t word, int32_t time);

    QssMomRRing<Message> ring;
    std::atomic<uint64_t> dropped{0};
};

// The live renderer of the mixer; null when it cannot be made.
QssMomRLive* createLiveRenderer(QssContext* context);
