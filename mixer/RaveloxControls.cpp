#include "mixer/RaveloxControls.h"

#include <algorithm>
#include <cstring>

#include "sound/QssRecordQueue.h"

namespace ravelox {

bool trackSounds(const std::vector<int>& states, int t) {
    if (t < 0 || static_cast<size_t>(t) >= states.size()) return false;
    const int own = states[static_cast<size_t>(t)];
    if (own == kSolo) return true;
    if (own != 0) return false;
    return std::find(states.begin(), states.end(), kSolo) == states.end();
}

}  // namespace ravelox

RaveloxNoteQueue::RaveloxNoteQueue(int capacity)
    : slots(capacity < 1 ? 1 : capacity), values(new int32_t[static_cast<size_t>(slots)]) {}

bool RaveloxNoteQueue::push(int32_t value) {
    const uint64_t w = writeIndex.load(std::memory_order_relaxed);
    if (w - readIndex.load(std::memory_order_acquire) >= static_cast<uint64_t>(slots)) {
        droppedValues.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    values[w % static_cast<uint64_t>(slots)] = value;
    writeIndex.store(w + 1, std::memory_order_release);
    return true;
}

bool RaveloxNoteQueue::pop(int32_t* value) {
    const uint64_t r = readIndex.load(std::memory_order_relaxed);
    if (r == writeIndex.load(std::memory_order_acquire)) return false;
    if (value) *value = values[r % static_cast<uint64_t>(slots)];
    readIndex.store(r + 1, std::memory_order_release);
    return true;
}

void RaveloxNoteQueue::clear() { readIndex.store(writeIndex.load(std::memory_order_acquire), std::memory_order_release); }

void RaveloxRecordTap::arm(QssRecordQueue* q, int encoderFrames, int channelCount) {
    disarm();
    if (!q || encoderFrames <= 0 || channelCount < 1) return;
    blockFrames = encoderFrames;
    channels = channelCount;
    block.assign(static_cast<size_t>(blockFrames) * static_cast<size_t>(channels), 0);
    queue = q;
}

void RaveloxRecordTap::disarm() {
    queue = nullptr;
    filled = 0;
}

void RaveloxRecordTap::push(int frames) {
    if (frames > 0) queue->push(block.data(), frames * channels * static_cast<int>(sizeof(int32_t)));
    filled = 0;
}

void RaveloxRecordTap::add(const int32_t* samples, int frames) {
    if (!queue || !samples) return;
    while (frames > 0) {
        const int n = std::min(frames, blockFrames - filled);
        std::memcpy(block.data() + static_cast<size_t>(filled) * channels, samples,
                    static_cast<size_t>(n) * channels * sizeof(int32_t));
        filled += n;
        samples += static_cast<ptrdiff_t>(n) * channels;
        frames -= n;
        if (filled == blockFrames) push(filled);
    }
}

void RaveloxRecordTap::flushPartial() {
    if (queue) push(filled);
}
