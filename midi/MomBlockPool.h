#pragma once
// A fixed-size block pool whose take and give never allocate, lock or wait, so the audio thread can make and
// free event records. The configuring thread may add storage at any time (`grow`), also while the audio thread
// takes and gives. When every pooled block is out, blocks come from the general allocator, unless the pool is
// told not to or the taking thread renders audio (QvAudioThreadScope): then take gives null and counts the
// drop, and the caller drops what it was making.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

class MomBlockPool {
public:
    MomBlockPool() = default;
    ~MomBlockPool();
    MomBlockPool(const MomBlockPool&) = delete;
    MomBlockPool& operator=(const MomBlockPool&) = delete;

    // Allocates the storage for count blocks (on the configuring thread). False when memory is short.
    bool create(size_t blockSize, uint32_t count);
    // Uses caller-owned storage of count * stride(blockSize) bytes, aligned for pointers, and count free-list
    // links; neither is freed here, so a pool in static storage needs no allocation at all.
    void adopt(void* storage, std::atomic<uint32_t>* links, size_t blockSize, uint32_t count);
    // On the configuring thread: allocates more storage until the pool holds at least `total` blocks. Safe
    // while other threads take and give. False when memory is short or the pool cannot hold that many.
    bool reserve(uint32_t total);
    // Whether an empty pool falls back to the general allocator (the default) or gives null. On an audio thread
    // it never does.
    void setAllocatesWhenEmpty(bool allocates) { allocatesWhenEmpty_.store(allocates, std::memory_order_relaxed); }

    // A block of the block size, not cleared; null when the pool is exhausted and either memory is short or
    // the pool does not fall back to the allocator here.
    void* take();
    // Returns a block of take(); null is accepted.
    void give(void* block);

    bool owns(const void* block) const;
    size_t blockSize() const { return blockSize_; }
    uint32_t capacity() const { return count_.load(std::memory_order_acquire); }
    // Takes the pool could not serve from its blocks (served by the general allocator, or refused).
    uint64_t overflowCount() const { return overflow_.load(std::memory_order_relaxed); }
    // Of those, the takes that gave null.
    uint64_t droppedCount() const { return dropped_.load(std::memory_order_relaxed); }

    static constexpr size_t stride(size_t blockSize) {
        return (blockSize + alignof(void*) - 1) & ~(alignof(void*) - 1);
    }

private:
    // Storage is added in chunks that never move or go while the pool lives; block indices run through the
    // chunks in order, from 1.
    struct Chunk {
        unsigned char* storage = nullptr;
        unsigned char* end = nullptr;  // storage + count * stride
        std::atomic<uint32_t>* links = nullptr;
        uint32_t first = 0;  // index of the chunk's first block
        uint32_t count = 0;
        bool owned = false;
    };
    // Chunks stay below 4 GiB, so that a block's index follows from its offset by one multiplication.
    static constexpr uint64_t kMaxChunkBytes = uint64_t{1} << 32;
    static constexpr int kMaxChunks = 24;

    // Publishes a chunk whose storage and links are set, and puts its blocks on the free list.
    void addChunk(unsigned char* storage, std::atomic<uint32_t>* links, uint32_t count, bool owned);
    const Chunk* chunkOf(uint32_t index) const;
    const Chunk* chunkHolding(const void* block) const;
    void reset();

    size_t blockSize_ = 0;
    size_t stride_ = 0;
    uint64_t strideReciprocal_ = 0;  // 2^32 / stride, rounded up
    Chunk chunks_[kMaxChunks];
    std::atomic<int> chunkCount_{0};
    std::atomic<uint32_t> count_{0};
    std::atomic<bool> allocatesWhenEmpty_{true};
    // Free list of 1-based block indices; each head word carries a change tag against the ABA race.
    std::atomic<uint64_t> head_{0};
    std::atomic<uint64_t> overflow_{0};
    std::atomic<uint64_t> dropped_{0};
    std::mutex growing_;  // one reserve at a time; take and give never touch it
};

// A pool of Count blocks of BlockSize bytes in static storage, linked at first use and never destroyed: blocks
// may be given back by owners that outlive every static object. One pool per Tag.
template <typename Tag, size_t BlockSize, uint32_t Count>
MomBlockPool& staticBlockPool() {
    static MomBlockPool* pool = [] {
        struct Storage {
            alignas(alignof(std::max_align_t)) unsigned char blocks[Count * MomBlockPool::stride(BlockSize)];
            std::atomic<uint32_t> links[Count];
        };
        static Storage storage;
        alignas(MomBlockPool) static unsigned char poolMemory[sizeof(MomBlockPool)];
        auto* p = new (poolMemory) MomBlockPool();
        p->adopt(storage.blocks, storage.links, BlockSize, Count);
        return p;
    }();
    return *pool;
}
