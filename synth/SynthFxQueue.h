#pragma once
// The marker texts that carry FX networks into a synth-layer render (an effects text, a line set) arrive on the
// audio thread as the render reaches them. There they are only copied into one of a few slots made ahead; a
// worker builds and configures the networks, and a later render swaps them in under the engine lock, handing
// the units they replace back to the worker, which releases them. A network edit that follows a build waits
// in the queue behind it, so that it reaches the network it was written for. Off the audio thread (an offline
// render, a test) the texts run where they arrive.

#include <atomic>
#include <cstddef>
#include <cstdint>

class QssContext;
class QssFxP;
class ZSynthEngine;

class SynthFxQueue {
public:
    static constexpr int kSlots = 8;
    static constexpr int kTextBytes = 8192;
    static constexpr int kUnits = 64;   // networks one text may build
    static constexpr int kLines = 128;  // lines whose formats a build knows

    // Message thread, as the engine is made; the worker serves it until it goes.
    explicit SynthFxQueue(ZSynthEngine& engine);
    ~SynthFxQueue();
    SynthFxQueue(const SynthFxQueue&) = delete;
    SynthFxQueue& operator=(const SynthFxQueue&) = delete;

    // Audio thread: takes a marker text (its bytes after the meta type) that builds networks, or one that edits
    // them while a build waits ahead of it; false when it is neither and runs where it is. A text too long for
    // a slot, or one with every slot taken, is dropped and counted.
    bool offer(const char* text, int length);
    // Audio thread, under the engine lock, before a render: swaps in what the worker built and runs the
    // edits behind it, in the order they came.
    void install();
    int64_t droppedTexts() const { return dropped_.load(std::memory_order_relaxed); }
    // Texts taken and not yet swapped in or run.
    int waiting() const { return tail_ - head_; }

    // The worker's round over this queue: builds what was asked, releases what was swapped out.
    void serve();

private:
    enum State : int { kFree, kAsked, kBuilt, kSwapped };
    enum Kind : int { kEffects, kLineSet, kEdit };
    struct Made {
        int line = 0;  // -1: the master network
        bool set = false;
        QssFxP* unit = nullptr;
    };
    struct Slot {
        std::atomic<int> state{kFree};
        int kind = kEffects;
        int length = 0;
        char text[kTextBytes];
        // The engine's formats as the text arrived.
        QssContext* context = nullptr;
        int sampleRate = 0, sliceFrames = 0, channels = 0, blockFrames = 0, lines = 0;
        uint8_t lineChannels[kLines] = {};
        bool clearAll = false;
        int made = 0;
        Made units[kUnits];
        // What the swap replaced, for the worker to release.
        int retiredCount = 0;
        QssFxP* retired[kUnits + kLines + 1] = {};
    };
    void build(Slot& slot);
    void swapIn(Slot& slot);
    void releaseUnits(Slot& slot);

    ZSynthEngine& engine_;
    Slot slots_[kSlots];
    int head_ = 0;  // audio thread: the oldest slot still to install
    int tail_ = 0;  // audio thread: the next slot to take
    std::atomic<int64_t> dropped_{0};
};
