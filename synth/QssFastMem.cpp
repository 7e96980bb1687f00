#include "synth/QssFastMem.h"

#include <new>

bool QssFastMem::init(void*, uint32_t) {
    return QvBase::init();
}

void* QssFastMem::alloc(int32_t count, int32_t elementSize, uint32_t) {
    const int64_t bytes = static_cast<int64_t>(count) * elementSize;
    // A size that does not fit a signed 32-bit count is refused rather than wrapped.
    if (count < 0 || elementSize < 0 || bytes > INT32_MAX) return nullptr;
    return qvCalloc(bytes == 0 ? 1 : static_cast<size_t>(bytes), 1);
}

void QssFastMem::free(void* block) {
    if (block) qvFree(block);
}

QssFastMem* createFastMem(void* context, uint32_t flags) {
    QssFastMem* mem = new (std::nothrow) QssFastMem;
    if (!mem) return nullptr;
    if (!mem->init(context, flags)) {
        delete mem;
        return nullptr;
    }
    return mem;
}
