#include "sound/QssRecordQueue.h"

#include <cstring>
#include <new>

QssRecordQueue::QssRecordQueue(int capacity, int blockBytes)
    : slots(capacity > 0 ? capacity : 0), bytesPerBlock(blockBytes > 0 ? blockBytes : 0) {
    const uint64_t total = static_cast<uint64_t>(slots) * static_cast<uint64_t>(bytesPerBlock);
    if (total == 0 || total > INT32_MAX) return;
    sizes.reset(new (std::nothrow) int32_t[static_cast<size_t>(slots)]());
    if (sizes) storage.reset(new (std::nothrow) uint8_t[static_cast<size_t>(total)]);
}

QssRecordQueue::~QssRecordQueue() = default;

bool QssRecordQueue::push(const void* data, int bytes) {
    if (!storage || !data || bytes <= 0) return false;
    const uint64_t w = writeIndex.load(std::memory_order_relaxed);
    if (w - readIndex.load(std::memory_order_acquire) >= static_cast<uint64_t>(slots)) {
        droppedBlocks.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    if (bytes > bytesPerBlock) bytes = bytesPerBlock;
    const uint64_t slot = w % static_cast<uint64_t>(slots);
    std::memcpy(storage.get() + static_cast<size_t>(slot) * static_cast<size_t>(bytesPerBlock), data,
                static_cast<size_t>(bytes));
    sizes[slot] = bytes;
    writeIndex.store(w + 1, std::memory_order_release);
    return true;
}

void QssRecordQueue::clear() {
    readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release);
}
