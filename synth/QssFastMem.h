#pragma once
// The zero-filled block provider the synth engine takes its sample buffers from. It keeps no
// record of the blocks it hands out: each belongs to its taker until given back with free.

#include <cstdint>

#include "base/QvBase.h"

class QssFastMem : public QvBase {
public:
    QssFastMem() = default;
    ~QssFastMem() override = default;

    using QvBase::init;
    // Both arguments are ignored; completes the two-phase construction. true.
    bool init(void* context, uint32_t flags);
    // count x elementSize zeroed bytes, or null (no memory, or a negative or overflowing size).
    void* alloc(int32_t count, int32_t elementSize, uint32_t flags);
    // Null is accepted.
    void free(void* block);
};

QssFastMem* createFastMem(void* context, uint32_t flags);
