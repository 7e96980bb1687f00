#pragma once
// The audio-thread guard of a test program: from the moment it is made, every heap allocation and free on a
// thread while it renders audio (QvAudioThreadScope) is counted, besides the lock waits and file reads that
// base counts there in every build. Include it in exactly one file of a test program: it replaces the global
// allocation functions (bench/AllocationCounter.h).

#include <cstdint>

#include "base/QvAudioThreadGuard.h"
#include "bench/AllocationCounter.h"

namespace audioguard {

struct Counts {
    long allocations = 0;
    long frees = 0;
    int64_t lockWaits = 0;
    int64_t fileReads = 0;
};

inline Counts now() {
    return Counts{gWatchedAllocations.load(), gWatchedFrees.load(), qvAudioThreadLockWaits(), qvAudioThreadFileReads()};
}

// What happened on the audio thread since it was made.
class Guard {
public:
    Guard() : start(now()) {
        qvSetAudioThreadObserver([](bool rendering) { tWatchedThread = rendering; });
    }
    ~Guard() { qvSetAudioThreadObserver(nullptr); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    Counts counts() const {
        const Counts n = now();
        return Counts{n.allocations - start.allocations, n.frees - start.frees, n.lockWaits - start.lockWaits,
                      n.fileReads - start.fileReads};
    }

private:
    Counts start;
};

}  // namespace audioguard
