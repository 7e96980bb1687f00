#include "base/QvBase.h"

#include <cstdlib>
#include <cstring>
#include <new>

bool qvIsErrorCode(int value) { return value >= QV_ERROR_CODE_MIN && value <= -1; }
bool qvIsErrorCodeImpl(int value) { return qvIsErrorCode(value); }

bool qvIsErrorResult(intptr_t value) { return value != 0 && value >= QV_ERROR_CODE_MIN && value <= -1; }
bool qvIsErrorResultImpl(intptr_t value) { return qvIsErrorResult(value); }

void* qvMalloc(size_t n) { return ::operator new[](n == 0 ? 1 : n, std::nothrow); }

void* qvCalloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    size_t n = count * size;
    void* p = qvMalloc(n);
    if (p) std::memset(p, 0, n == 0 ? 1 : n);
    return p;
}

// The sanitizer records a stack for every delete, even of null: most frees here are of nothing.
void qvFree(void* p) {
    if (p) ::operator delete[](p);
}

void* qvRealloc(void* p, size_t oldSize, size_t newSize) {
    void* q = qvMalloc(newSize);
    if (!q) {
        qvAssert(false);
        return nullptr;
    }
    if (p) {
        std::memcpy(q, p, oldSize < newSize ? oldSize : newSize);
        qvFree(p);
    }
    return q;
}

void qvFillInt32(void* buffer, int32_t value, size_t byteCount) {
    if (value == 0) {
        std::memset(buffer, 0, byteCount);
        return;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i + 4 <= byteCount; i += 4) std::memcpy(bytes + i, &value, 4);
}
void qvFillInt32B(void* buffer, int32_t value, size_t byteCount) { qvFillInt32(buffer, value, byteCount); }

bool QvBase::init() {
    refCount = 1;
    return true;
}

void QvBase::retain() {
    qvAssert(refCount.load(std::memory_order_relaxed) >= 1);
    refCount.fetch_add(1, std::memory_order_relaxed);
}

void QvBase::releaseNoDelete() {
    int n = refCount.load(std::memory_order_relaxed);
    while (n > 0 && !refCount.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
    }
}

void QvBase::release() {
    int n = refCount.load(std::memory_order_relaxed);
    while (n > 0 && !refCount.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
    }
    if (n == 1) delete this;
}

int QvBase::getRefCount() const { return refCount.load(std::memory_order_relaxed); }

const char* QvBase::getName() const { return "QvBase"; }
