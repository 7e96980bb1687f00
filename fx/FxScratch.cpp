#include "fx/FxScratch.h"

#include <cstring>

#include "base/QvBase.h"

namespace {
constexpr int kHistoryWords = 2;
}

bool FxScratchBuffers::allocate(int count) {
    release();
    if (count < 0) return false;
    frames = count;
    for (int32_t*& b : buffer) {
        auto* block = static_cast<int32_t*>(qvCalloc(static_cast<size_t>(count) + kHistoryWords, sizeof(int32_t)));
        if (!block) return false;
        b = block + kHistoryWords;
    }
    return true;
}

void FxScratchBuffers::release() {
    for (int32_t*& b : buffer) {
        if (b) qvFree(b - kHistoryWords);
        b = nullptr;
    }
    frames = 0;
}

bool FxScratchBuffers::ready() const {
    for (const int32_t* b : buffer)
        if (!b) return false;
    return true;
}

void FxScratchBuffers::clear() {
    for (int32_t* b : buffer)
        if (b) std::memset(b - kHistoryWords, 0, (static_cast<size_t>(frames) + kHistoryWords) * sizeof(int32_t));
}
