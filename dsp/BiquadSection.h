#pragma once
// One second-order section run over a block with its history carried across blocks. The
// input and output buffers each have two writable words in front of their first sample:
// the IIR kernel reads the previous two inputs and outputs of the section from there.

#include <cstdint>

struct BiquadHistory {
    int32_t x1, x2, y1, y2;
};

// Puts the history in front of in and out, filters frames samples from in into out with the
// feedback a (a[0] not read) and feed-forward b coefficients, and keeps the last two inputs
// and outputs as the new history. in and out must not overlap.
void runBiquadSection(const int32_t* a, const int32_t* b, BiquadHistory* history, int32_t* in, int32_t* out,
                      int frames);
