#pragma once
// G.711 A-law and µ-law expansion to 16-bit linear samples.

#include <cstdint>

// The standard expansion tables, indexed by the code byte.
extern const int16_t g711AlawTable[256];
extern const int16_t g711UlawTable[256];

inline int16_t g711AlawToLinear(uint8_t code) {
    return g711AlawTable[code];
}
inline int16_t g711UlawToLinear(uint8_t code) {
    return g711UlawTable[code];
}

// law != 0 selects A-law, 0 µ-law. count is in frames: codes per source
// channel, samples per target channel; exactly count × targetChannels samples
// are written.
//  - equal channel counts: one code per sample (count × channels codes);
//  - 1 source, 2 target: each code twice, left then right (count codes);
//  - any other layout: output sample k takes code 2k, so for 2 → 1 the first
//    channel of every frame (the caller supplies 2 × count × targetChannels codes).
void expandG711(int law, const uint8_t* codes, int count, int16_t* out, int sourceChannels, int targetChannels);

// The name the decoders know the expander by; same contract.
inline void g711ToLinear(int law, const uint8_t* codes, int count, int16_t* out, int sourceChannels,
                         int targetChannels) {
    expandG711(law, codes, count, out, sourceChannels, targetChannels);
}
