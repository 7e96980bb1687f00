// Lets a test make the next array allocations fail: the buffers that units allocate come from
// the nothrow array form of new (qvMalloc). Include it in exactly one file of a test program:
// it replaces the global array allocation functions (all of them, so that the pairs match).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

inline std::atomic<int> gFailArrayAllocations{0};

// While alive, every array allocation fails.
struct ArrayAllocationsFail {
    ArrayAllocationsFail() { gFailArrayAllocations.store(1); }
    ~ArrayAllocationsFail() { gFailArrayAllocations.store(0); }
};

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
