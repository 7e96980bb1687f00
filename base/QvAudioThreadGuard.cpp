#include "base/QvAudioThreadGuard.h"

#include <atomic>

#include "base/QvThread.h"

namespace {
std::atomic<int64_t> lockWaits{0};
std::atomic<int64_t> fileReads{0};
std::atomic<QvAudioThreadObserver> observer{nullptr};
}  // namespace

int64_t qvAudioThreadLockWaits() {
    return lockWaits.load(std::memory_order_relaxed);
}

int64_t qvAudioThreadFileReads() {
    return fileReads.load(std::memory_order_relaxed);
}

void qvSetAudioThreadObserver(QvAudioThreadObserver o) {
    observer.store(o, std::memory_order_release);
}

void qvCountAudioThreadLockWait() {
    lockWaits.fetch_add(1, std::memory_order_relaxed);
}

void qvCountAudioThreadFileRead() {
    if (QvAudioThreadScope::active()) fileReads.fetch_add(1, std::memory_order_relaxed);
}

void qvTellAudioThreadObserver(bool rendering) {
    if (QvAudioThreadObserver o = observer.load(std::memory_order_acquire)) o(rendering);
}
