// Counts heap allocations in a benchmark program: every operator new, and every malloc underneath
// it or beside it. Include it in exactly one file of a benchmark program: it replaces the global
// allocation functions.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

inline std::atomic<long> gAllocations{0};
inline thread_local bool tInsideNew = false;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_COUNT_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define BENCH_COUNT_TSAN 1
#endif
#endif

#if defined(BENCH_COUNT_ASAN) || defined(BENCH_COUNT_TSAN)
#include <sanitizer/allocator_interface.h>
namespace {
void onMalloc(const volatile void*, size_t) {
    if (!tInsideNew) gAllocations.fetch_add(1, std::memory_order_relaxed);
}
void onFree(const volatile void*) {}
[[maybe_unused]] const int gHooked = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree);
}  // namespace
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
    if (!tInsideNew) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void* p) {
    __libc_free(p);
}
}
#endif

// ThreadSanitizer's runtime defines the allocation operators itself, and its hooks see what they allocate.
#ifndef BENCH_COUNT_TSAN
namespace {
inline void* countedNew(size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    tInsideNew = true;
    void* p = std::malloc(n ? n : 1);
    tInsideNew = false;
    return p;
}
}  // namespace

void* operator new(size_t n) {
    if (void* p = countedNew(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return countedNew(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return countedNew(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
#endif
