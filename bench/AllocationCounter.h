// Counts heap allocations in a benchmark program: every operator new, and every malloc underneath
// it or beside it. Include it in exactly one file of a benchmark program: it replaces the global
// allocation functions. A thread that marks itself watched (an audio thread) has its allocations
// and frees counted apart as well.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

inline std::atomic<long> gAllocations{0};
inline thread_local bool tInsideNew = false;
inline thread_local bool tWatchedThread = false;
inline std::atomic<long> gWatchedAllocations{0};
inline std::atomic<long> gWatchedFrees{0};

namespace {
inline void countAllocation() {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (tWatchedThread) gWatchedAllocations.fetch_add(1, std::memory_order_relaxed);
}
inline void countFree(const volatile void* p) {
    if (p && tWatchedThread) gWatchedFrees.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// Under a sanitizer the runtime owns malloc and reports each block through its hooks; ThreadSanitizer's
// runtime defines operator new as well, so there the hooks count that too.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_COUNT_HOOKS 1
#endif
#if __has_feature(thread_sanitizer)
#define BENCH_COUNT_HOOKS 1
#define BENCH_RUNTIME_NEW 1
#endif
#endif

#ifdef BENCH_COUNT_HOOKS
#include <sanitizer/allocator_interface.h>
namespace {
void onMalloc(const volatile void*, size_t) {
    if (!tInsideNew) countAllocation();
}
void onFree(const volatile void* p) {
    countFree(p);
}
[[maybe_unused]] const int gHooked = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree);
}  // namespace
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
    if (!tInsideNew) countAllocation();
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t size) {
    countAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t n) {
    countAllocation();
    return __libc_realloc(p, n);
}
void free(void* p) {
    countFree(p);
    __libc_free(p);
}
}
#endif

#ifndef BENCH_RUNTIME_NEW
namespace {
inline void* countedNew(size_t n) {
    countAllocation();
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
