#pragma once
// The per-channel work buffers of the filter and the equaliser: four buffers of one block's
// frames, each with two spare words in front for a biquad section's history.

#include <cstdint>

struct FxScratchBuffers {
    static constexpr int kCount = 4;

    FxScratchBuffers() = default;
    ~FxScratchBuffers() { release(); }
    FxScratchBuffers(const FxScratchBuffers&) = delete;
    FxScratchBuffers& operator=(const FxScratchBuffers&) = delete;

    // Frees the buffers and makes four zeroed ones for frames samples. False when one cannot be
    // had: the buffers made before it stay, the rest are null.
    bool allocate(int frames);
    void release();
    // True when all four exist.
    bool ready() const;
    // Zeroes the samples and the history words of every buffer that exists.
    void clear();

    int32_t* buffer[kCount] = {nullptr, nullptr, nullptr, nullptr};  // first sample; two words before it
    int frames = 0;
};
