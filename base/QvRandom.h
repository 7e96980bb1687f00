#pragma once
// The program's linear congruential generator. Its sequence is part of what a composition sounds like, so
// the constants and the order of draws must never change.

#include <cstdint>

class QvRandom {
public:
    // A seed of 0 derives one from the generator's own address.
    explicit QvRandom(uint32_t seed = 0);

    void setSeed(uint32_t s) { state = s; }
    uint32_t getState() const { return state; }

    // state := state * 1664525 + 1013904223 (mod 2^32); returns the new state.
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state;
    }
    // next() mod n, unsigned. n <= 0 draws and gives 0.
    int nextModulo(int n);
    // (next() >> 8) mod n, unsigned: the weak low 8 bits are never used. n <= 0 draws and gives 0.
    int nextBelow(int n);
    // 0..n both included; for n <= 0 a value from n to 0.
    int upTo(int n);
    // An index drawn with probability proportional to its weight; -1 when the weights sum to 0. Entries of
    // weight 0 (or below) are never chosen.
    int chooseWeighted(const int32_t* weights, int count);

private:
    uint32_t state;
};

// The generator of the composition engine (voices, rules, composer), used on the audio thread.
QvRandom& qvEngineRandom();
// The generator of the visualisers and the lyric generator, used on the message thread.
QvRandom& qvVisualRandom();
