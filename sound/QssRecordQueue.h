#pragma once
// The queue of output blocks that a mix recording takes from the audio thread to the message
// thread: the mixer server copies each block it renders into the queue on the audio thread, and
// the application's periodic update hands the queued blocks to the recording's encoder. One
// producer and one consumer; all blocks are allocated when the queue is made, so pushing neither
// allocates nor waits. A full queue drops the block and counts it.

#include <atomic>
#include <cstdint>
#include <memory>

class QssRecordQueue {
public:
    // capacity blocks of at most blockBytes bytes each; valid() is false when they cannot be had.
    QssRecordQueue(int capacity, int blockBytes);
    ~QssRecordQueue();
    QssRecordQueue(const QssRecordQueue&) = delete;
    QssRecordQueue& operator=(const QssRecordQueue&) = delete;

    bool valid() const { return storage != nullptr; }
    // Audio thread: copies the block (cut to blockBytes); false when the queue is full.
    bool push(const void* data, int bytes);
    // Message thread: hands every queued block to fn in order; the number of blocks.
    template <typename F>
    int drain(F&& fn) {
        int n = 0;
        for (;;) {
            const uint64_t r = readIndex.load(std::memory_order_relaxed);
            if (r == writeIndex.load(std::memory_order_acquire)) return n;
            const uint64_t slot = r % static_cast<uint64_t>(slots);
            fn(storage.get() + static_cast<size_t>(slot) * static_cast<size_t>(bytesPerBlock), sizes[slot]);
            readIndex.store(r + 1, std::memory_order_release);
            ++n;
        }
    }
    // Message thread, with the producer stopped: forgets what is queued.
    void clear();

    int blockBytes() const { return bytesPerBlock; }
    int capacity() const { return slots; }
    int64_t dropped() const { return droppedBlocks.load(std::memory_order_relaxed); }

private:
    int slots;
    int bytesPerBlock;
    std::unique_ptr<uint8_t[]> storage;
    std::unique_ptr<int32_t[]> sizes;
    std::atomic<uint64_t> readIndex{0};
    std::atomic<uint64_t> writeIndex{0};
    std::atomic<int64_t> droppedBlocks{0};
};
