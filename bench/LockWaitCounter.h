// Counts, on the threads that AllocationCounter.h watches, how often a thread had to wait for a mutex that
// another thread held: on such a thread every pthread mutex lock (the project's locks, the standard library's
// and the runtime's) first tries, and a try that fails is a wait. Include it in exactly one file of a
// benchmark program, after AllocationCounter.h: it replaces pthread_mutex_lock. A sanitizer's runtime has its
// own pthread_mutex_lock to forward to the C library's, so under one nothing is counted (kLockWaitsCounted).
#pragma once

#include <pthread.h>

#include <atomic>

#include "bench/AllocationCounter.h"

inline std::atomic<long> gWatchedLockWaits{0};

#ifdef BENCH_COUNT_HOOKS
constexpr bool kLockWaitsCounted = false;
#else
constexpr bool kLockWaitsCounted = true;

extern "C" {
// The C library's own entry under its older name, which stays exported for compatibility.
int benchLibcMutexLock(pthread_mutex_t* mutex);
__asm__(".symver benchLibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (tWatchedThread) {
        if (pthread_mutex_trylock(mutex) == 0) return 0;
        gWatchedLockWaits.fetch_add(1, std::memory_order_relaxed);
    }
    return benchLibcMutexLock(mutex);
}
}
#endif
