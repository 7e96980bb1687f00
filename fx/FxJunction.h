#pragma once
// The merge points of an FX network. During a block the network clears each junction, feeds it
// the bus as it was after each node named in its inputs (addInput, with that input's gain), and
// when the junction's own turn comes its process puts the sum on the bus. Junctions allocate only
// in configure; clear, addInput and process run on the audio thread.

#include <cstdint>

#include "sound/QssFxP.h"

// Audio junction: sums whole blocks into a buffer of its own.
class QssFxMJ : public QssFxP {
public:
    QssFxMJ() = default;
    ~QssFxMJ() override;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    // Keeps the format and allocates a sum block of its bytes per block: 0, or -998.
    int configure(const QssBlockFormat* format) override;
    // Copies the sum over the block; without a sum block the block is cleared. 0.
    int process(int32_t* block, void* info) override;
    // The first input since clear replaces the sum with block x gain, later ones add to it.
    void addInput(const int32_t* source, int gain) override;

    // Silence and no inputs: the network calls this before every audio phase.
    void clear();

    int inputCount() const { return count; }
    const QssBlockFormat& junctionFormat() const { return own; }

private:
    int samples() const;

    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    int32_t* sum = nullptr;
    int32_t sumBytes = 0;
    int count = 0;
};

// Controller junction: sums single control values.
class QssFxMJC : public QssFxP {
public:
    QssFxMJC() = default;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    // Writes the sum into the one-value block. 0.
    int process(int32_t* block, void* info) override;
    // (value x gain) >> 24; the first input since clear replaces the sum, later ones add to it.
    void addInput(const int32_t* value, int gain) override;
    // 6 answers 1 (a controller); every other code 0, the levels and the user data included.
    intptr_t info(int code) override;

    // Sum 0 and no inputs: the network calls this before every controller phase.
    void clear();

    int32_t value() const { return sum; }
    int inputCount() const { return count; }

private:
    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    int32_t sum = 0;
    int count = 0;
};
