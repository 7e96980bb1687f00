#include "midi/MomBlockPool.h"

#include <new>

#include "base/QvBase.h"

MomBlockPool::~MomBlockPool() {
    reset();
}

void MomBlockPool::reset() {
    if (ownsStorage_) qvFree(storage_);
    if (ownsLinks_) qvFree(nextFree_);
    storage_ = nullptr;
    nextFree_ = nullptr;
    ownsStorage_ = false;
    ownsLinks_ = false;
    count_ = 0;
    head_.store(0, std::memory_order_relaxed);
}

bool MomBlockPool::create(size_t blockSize, uint32_t count) {
    reset();
    blockSize_ = blockSize;
    stride_ = stride(blockSize);
    if (count == 0) return true;
    const uint64_t bytes = static_cast<uint64_t>(stride_) * count;
    if (bytes > SIZE_MAX) return false;
    storage_ = static_cast<unsigned char*>(qvMalloc(static_cast<size_t>(bytes)));
    if (!storage_) return false;
    ownsStorage_ = true;
    auto* links = static_cast<std::atomic<uint32_t>*>(qvMalloc(sizeof(std::atomic<uint32_t>) * count));
    if (!links) {
        reset();
        return false;
    }
    ownsLinks_ = true;
    link(links, count);
    return true;
}

void MomBlockPool::adopt(void* storage, std::atomic<uint32_t>* links, size_t blockSize, uint32_t count) {
    reset();
    blockSize_ = blockSize;
    stride_ = stride(blockSize);
    storage_ = static_cast<unsigned char*>(storage);
    if (storage_ && links) link(links, count);
}

void MomBlockPool::link(std::atomic<uint32_t>* links, uint32_t count) {
    if (count == 0) return;
    nextFree_ = links;
    for (uint32_t i = 0; i < count; ++i) new (&nextFree_[i]) std::atomic<uint32_t>(i + 1 < count ? i + 2 : 0);
    count_ = count;
    head_.store(1, std::memory_order_release);
}

void* MomBlockPool::take() {
    uint64_t head = head_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t index = static_cast<uint32_t>(head);
        if (index == 0) break;
        const uint32_t next = nextFree_[index - 1].load(std::memory_order_relaxed);
        const uint64_t newHead = (((head >> 32) + 1) << 32) | next;
        if (head_.compare_exchange_weak(head, newHead, std::memory_order_acq_rel, std::memory_order_acquire))
            return storage_ + static_cast<size_t>(index - 1) * stride_;
    }
    overflow_.fetch_add(1, std::memory_order_relaxed);
    return qvMalloc(blockSize_);
}

bool MomBlockPool::owns(const void* block) const {
    auto* p = static_cast<const unsigned char*>(block);
    return storage_ && p >= storage_ && p < storage_ + static_cast<size_t>(count_) * stride_;
}

void MomBlockPool::give(void* block) {
    if (!block) return;
    if (!owns(block)) {
        qvFree(block);
        return;
    }
    const uint32_t index =
        static_cast<uint32_t>((static_cast<unsigned char*>(block) - storage_) / static_cast<ptrdiff_t>(stride_)) + 1;
    uint64_t head = head_.load(std::memory_order_relaxed);
    for (;;) {
        nextFree_[index - 1].store(static_cast<uint32_t>(head), std::memory_order_relaxed);
        const uint64_t newHead = (((head >> 32) + 1) << 32) | index;
        if (head_.compare_exchange_weak(head, newHead, std::memory_order_release, std::memory_order_relaxed)) return;
    }
}
