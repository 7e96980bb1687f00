#pragma once
// Small helpers the effect units share: saturating 8.24 products and ratios, the bounded copy of
// a unit's open record, and a scoped hold on the sound-system lock of a unit's context.

#include <cstdint>
#include <cstring>

#include "dsp/FixedMath.h"
#include "fx/FxContextLock.h"
#include "sound/QssFxP.h"

// (a * b) >> 24 held within 32 bits, for coefficient products that can grow past them.
inline int32_t mulFixed24Saturated(int32_t a, int32_t b) {
    return saturate32((static_cast<int64_t>(a) * b) >> 24);
}

// a * 2^24 / b of a 64-bit numerator, held within 32 bits; a zero divisor saturates by the sign.
inline int32_t ratio24Saturated(int64_t a, int32_t b) {
    if (b == 0) return a > 0 ? INT32_MAX : (a < 0 ? INT32_MIN : 0);
    const __int128 q = static_cast<__int128>(a) * (int64_t{1} << 24) / b;
    return q > INT32_MAX ? INT32_MAX : (q < INT32_MIN ? INT32_MIN : static_cast<int32_t>(q));
}

// Copies at most the bytes the caller's record says it holds; the rest stays zero.
inline void copyOpenRecord(const QssFxPOpenRecord* record, QssFxPOpenRecord* copy) {
    std::memset(static_cast<void*>(copy), 0, sizeof(*copy));
    if (!record) return;
    size_t n = record->size > 0 ? static_cast<size_t>(record->size) : 0;
    std::memcpy(static_cast<void*>(copy), record, n < sizeof(*copy) ? n : sizeof(*copy));
}

// Holds the sound-system lock of a unit's context (its user data) for a scope; a unit opened
// without a context holds nothing.
class UnitContextLock {
public:
    explicit UnitContextLock(void* context) : held(static_cast<QssContext*>(context)) { lockUnitContext(held); }
    ~UnitContextLock() { unlockUnitContext(held); }
    UnitContextLock(const UnitContextLock&) = delete;
    UnitContextLock& operator=(const UnitContextLock&) = delete;

private:
    QssContext* held;
};
