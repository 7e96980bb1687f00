#pragma once
// A fixed-size block pool whose take and give never allocate, lock or wait, so the audio thread can make and
// free event records. When every pooled block is out, blocks come from the general allocator instead.

#include <atomic>
#include <cstddef>
#include <cstdint>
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

    // A block of the block size, not cleared; null only when the pool is exhausted and memory is short.
    void* take();
    // Returns a block of take(); null is accepted.
    void give(void* block);

    bool owns(const void* block) const;
    size_t blockSize() const { return blockSize_; }
    uint32_t capacity() const { return count_; }
    // Blocks that had to come from the general allocator because the pool was empty.
    uint64_t overflowCount() const { return overflow_.load(std::memory_order_relaxed); }

    static constexpr size_t stride(size_t blockSize) {
        return (blockSize + alignof(void*) - 1) & ~(alignof(void*) - 1);
    }

private:
    void link(std::atomic<uint32_t>* links, uint32_t count);
    void reset();

    unsigned char* storage_ = nullptr;
    bool ownsStorage_ = false;
    bool ownsLinks_ = false;
    size_t blockSize_ = 0;
    size_t stride_ = 0;
    uint32_t count_ = 0;
    // Free list of 1-based block indices; each head word carries a change tag against the ABA race.
    std::atomic<uint32_t>* nextFree_ = nullptr;
    std::atomic<uint64_t> head_{0};
    std::atomic<uint64_t> overflow_{0};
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
