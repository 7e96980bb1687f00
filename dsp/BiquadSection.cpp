#include "dsp/BiquadSection.h"

#include "dsp/Kernels.h"

void runBiquadSection(const int32_t* a, const int32_t* b, BiquadHistory* history, int32_t* in, int32_t* out,
                      int frames) {
    if (frames <= 0) return;
    in[-2] = history->x2;
    in[-1] = history->x1;
    out[-2] = history->y2;
    out[-1] = history->y1;
    const IirJob job{in, out, a, b, 2, 2, frames};
    iirFilterBlock(&job);
    // With one frame, index -1 is the old newest value: the history words double as the block.
    history->x1 = in[frames - 1];
    history->x2 = in[frames - 2];
    history->y1 = out[frames - 1];
    history->y2 = out[frames - 2];
}
