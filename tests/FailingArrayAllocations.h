// Lets a test make the next array allocations fail: the buffers that units allocate come from
// the nothrow array form of new (qvMalloc). Include it in exactly one file of a test program:
// it replaces the global array allocation functions (all of them, so that the pairs match).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

// ThreadSanitizer's runtime defines the allocation functions itself, so there they cannot be replaced and
// the tests that need failing allocations skip.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RAVELOX_RUNTIME_OWNS_NEW 1
#endif
#endif

#define SKIP_UNLESS_ARRAY_ALLOCATIONS_CAN_FAIL()                                                   \
    do {                                                                                          \
        if (!kArrayAllocationsCanFail) GTEST_SKIP() << "the sanitizer runtime owns the allocation functions"; \
    } while (0)

inline std::atomic<int> gFailArrayAllocations{0};

// While alive, every array allocation fails.
struct ArrayAllocationsFail {
    ArrayAllocationsFail() { gFailArrayAllocations.store(1); }
    ~ArrayAllocationsFail() { gFailArrayAllocations.store(0); }
};

#ifdef RAVELOX_RUNTIME_OWNS_NEW
inline constexpr bool kArrayAllocationsCanFail = false;
#else
inline constexpr bool kArrayAllocationsCanFail = true;
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    if (gFailArrayAllocations.load()) return nullptr;
    return std::malloc(n ? n : 1);
}
void* operator new[](size_t n) {
    if (void* p = operator new[](n, std::nothrow)) return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#endif
