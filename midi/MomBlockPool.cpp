#include "midi/MomBlockPool.h"

#include <mutex>
#include <new>

#include "base/QvBase.h"
#include "base/QvThread.h"

MomBlockPool::~MomBlockPool() {
    reset();
}

void MomBlockPool::reset() {
    const int n = chunkCount_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        Chunk& c = chunks_[i];
        if (c.owned) {
            qvFree(c.storage);
            qvFree(c.links);
        }
        c = Chunk();
    }
    chunkCount_.store(0, std::memory_order_release);
    count_.store(0, std::memory_order_release);
    head_.store(0, std::memory_order_relaxed);
}

bool MomBlockPool::create(size_t blockSize, uint32_t count) {
    reset();
    blockSize_ = blockSize;
    stride_ = stride(blockSize);
    strideReciprocal_ = stride_ ? ((uint64_t{1} << 32) + stride_ - 1) / stride_ : 0;
    return reserve(count);
}

void MomBlockPool::adopt(void* storage, std::atomic<uint32_t>* links, size_t blockSize, uint32_t count) {
    reset();
    blockSize_ = blockSize;
    stride_ = stride(blockSize);
    strideReciprocal_ = stride_ ? ((uint64_t{1} << 32) + stride_ - 1) / stride_ : 0;
    if (static_cast<uint64_t>(stride_) * count >= kMaxChunkBytes) return;
    if (storage && links && count > 0) addChunk(static_cast<unsigned char*>(storage), links, count, false);
}

bool MomBlockPool::reserve(uint32_t total) {
    std::lock_guard<std::mutex> guard(growing_);
    const uint32_t have = count_.load(std::memory_order_acquire);
    if (total <= have) return true;
    if (chunkCount_.load(std::memory_order_acquire) >= kMaxChunks || stride_ == 0) return false;
    // At least doubling keeps the chunks few however the demand grows.
    uint32_t add = total - have;
    if (add < have) add = have;
    if (add > UINT32_MAX - have) add = UINT32_MAX - have;
    if (static_cast<uint64_t>(stride_) * add >= kMaxChunkBytes) add = static_cast<uint32_t>((kMaxChunkBytes - 1) / stride_);
    if (add < total - have) return false;
    const uint64_t bytes = static_cast<uint64_t>(stride_) * add;
    if (bytes > SIZE_MAX) return false;
    auto* storage = static_cast<unsigned char*>(qvMalloc(static_cast<size_t>(bytes)));
    auto* links = static_cast<std::atomic<uint32_t>*>(qvMalloc(sizeof(std::atomic<uint32_t>) * add));
    if (!storage || !links) {
        qvFree(storage);
        qvFree(links);
        return false;
    }
    addChunk(storage, links, add, true);
    return true;
}

void MomBlockPool::addChunk(unsigned char* storage, std::atomic<uint32_t>* links, uint32_t count, bool owned) {
    const int n = chunkCount_.load(std::memory_order_relaxed);
    const uint32_t first = count_.load(std::memory_order_relaxed) + 1;
    Chunk& c = chunks_[n];
    c.storage = storage;
    c.end = storage + static_cast<size_t>(count) * stride_;
    c.links = links;
    c.first = first;
    c.count = count;
    c.owned = owned;
    // The chunk's blocks are linked to each other; the last one to whatever is free now.
    for (uint32_t i = 0; i + 1 < count; ++i) new (&links[i]) std::atomic<uint32_t>(first + i + 1);
    new (&links[count - 1]) std::atomic<uint32_t>(0);
    chunkCount_.store(n + 1, std::memory_order_release);
    count_.store(first - 1 + count, std::memory_order_release);
    uint64_t head = head_.load(std::memory_order_relaxed);
    for (;;) {
        links[count - 1].store(static_cast<uint32_t>(head), std::memory_order_relaxed);
        const uint64_t newHead = (((head >> 32) + 1) << 32) | first;
        if (head_.compare_exchange_weak(head, newHead, std::memory_order_release, std::memory_order_relaxed)) return;
    }
}

const MomBlockPool::Chunk* MomBlockPool::chunkOf(uint32_t index) const {
    const int n = chunkCount_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        const Chunk& c = chunks_[i];
        if (index >= c.first && index - c.first < c.count) return &c;
    }
    return nullptr;
}

const MomBlockPool::Chunk* MomBlockPool::chunkHolding(const void* block) const {
    auto* p = static_cast<const unsigned char*>(block);
    const int n = chunkCount_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        const Chunk& c = chunks_[i];
        if (p >= c.storage && p < c.end) return &c;
    }
    return nullptr;
}

void* MomBlockPool::take() {
    uint64_t head = head_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t index = static_cast<uint32_t>(head);
        if (index == 0) break;
        const Chunk* c = chunkOf(index);
        const uint32_t at = index - c->first;
        const uint32_t next = c->links[at].load(std::memory_order_relaxed);
        const uint64_t newHead = (((head >> 32) + 1) << 32) | next;
        if (head_.compare_exchange_weak(head, newHead, std::memory_order_acq_rel, std::memory_order_acquire))
            return c->storage + static_cast<size_t>(at) * stride_;
    }
    overflow_.fetch_add(1, std::memory_order_relaxed);
    if (allocatesWhenEmpty_.load(std::memory_order_relaxed) && !QvAudioThreadScope::active())
        if (void* block = qvMalloc(blockSize_)) return block;
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
}

bool MomBlockPool::owns(const void* block) const {
    return chunkHolding(block) != nullptr;
}

void MomBlockPool::give(void* block) {
    if (!block) return;
    const Chunk* c = chunkHolding(block);
    if (!c) {
        qvFree(block);
        return;
    }
    const auto offset = static_cast<uint64_t>(static_cast<unsigned char*>(block) - c->storage);
    const auto at = static_cast<uint32_t>((offset * strideReciprocal_) >> 32);
    const uint32_t index = c->first + at;
    uint64_t head = head_.load(std::memory_order_relaxed);
    for (;;) {
        c->links[at].store(static_cast<uint32_t>(head), std::memory_order_relaxed);
        const uint64_t newHead = (((head >> 32) + 1) << 32) | index;
        if (head_.compare_exchange_weak(head, newHead, std::memory_order_release, std::memory_order_relaxed)) return;
    }
}
