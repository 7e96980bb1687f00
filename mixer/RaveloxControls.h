#pragma once
// What the mixer server hands from the audio thread to the message thread besides sound: the cells' note-ons for
// the visualiser (a bounded queue of packed values) and the mix recording's blocks (filled to the encoder's block
// and queued whole). Both are made on the message thread; the audio thread only copies into what exists.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class QssRecordQueue;

// Mute and solo of a stored mix: 2 solo, any other non-zero value mutes.
namespace ravelox {
constexpr int kSolo = 2;
// Whether the track of `states[t]` is heard: not muted, and no other track soloed.
bool trackSounds(const std::vector<int>& states, int t);
}  // namespace ravelox

// One producer (the audio thread), one consumer (the periodic update). A full queue drops the value and counts
// it: the producer never waits.
class RaveloxNoteQueue {
public:
    explicit RaveloxNoteQueue(int capacity);
    bool push(int32_t value);
    bool pop(int32_t* value);
    int capacity() const { return slots; }
    int64_t dropped() const { return droppedValues.load(std::memory_order_relaxed); }
    // With the producer stopped.
    void clear();

private:
    int slots;
    std::unique_ptr<int32_t[]> values;
    std::atomic<uint64_t> readIndex{0};
    std::atomic<uint64_t> writeIndex{0};
    std::atomic<int64_t> droppedValues{0};
};

// The mix recording's side of the server: the rendered frames gather in one block of the encoder's length, and
// each full block joins the record queue. Armed and flushed under the sound-system lock.
class RaveloxRecordTap {
public:
    // Message thread: the queue (not owned) and the encoder's frames per block; the block buffer is made here.
    void arm(QssRecordQueue* queue, int encoderFrames, int channels);
    void disarm();
    bool armed() const { return queue != nullptr; }
    // Audio thread: the frames of one rendered block (interleaved 32-bit samples).
    void add(const int32_t* samples, int frames);
    // The partly filled block joins the queue as it is.
    void flushPartial();
    int pendingFrames() const { return filled; }

private:
    void push(int frames);

    QssRecordQueue* queue = nullptr;
    std::vector<int32_t> block;
    int blockFrames = 0;
    int channels = 0;
    int filled = 0;
};
