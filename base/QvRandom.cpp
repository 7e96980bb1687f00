#include "base/QvRandom.h"

#include "base/QvBase.h"

QvRandom::QvRandom(uint32_t seed) {
    if (seed == 0) {
        uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
        seed = low + low;
    }
    state = seed;
}

int QvRandom::nextModulo(int n) {
    qvAssert(n > 0);
    uint32_t r = next();
    if (n <= 0) return 0;
    return static_cast<int>(r % static_cast<uint32_t>(n));
}

int QvRandom::nextBelow(int n) {
    qvAssert(n > 0 && n < 0xFFFFFF);
    uint32_t r = next() >> 8;
    if (n <= 0) return 0;
    return static_cast<int>(r % static_cast<uint32_t>(n));
}

int QvRandom::upTo(int n) {
    // Worked in 64 bits so that the extremes of int neither overflow nor divide by zero.
    if (n >= 1) {
        uint64_t span = static_cast<uint64_t>(n) + 1;
        return static_cast<int>((next() >> 8) % span);
    }
    uint64_t span = static_cast<uint64_t>(-static_cast<int64_t>(n)) + 1;
    return static_cast<int>(-static_cast<int64_t>((next() >> 8) % span));
}

int QvRandom::chooseWeighted(const int32_t* weights, int count) {
    if (!weights || count <= 0) return -1;
    uint64_t sum = 0;
    for (int i = 0; i < count; ++i)
        if (weights[i] > 0) sum += static_cast<uint64_t>(weights[i]);
    if (sum == 0) return -1;
    // The draw lies in [0, sum); entry i owns [total before i, total through i), so a weight of 0 owns
    // nothing and can never be picked, even by a draw of 0.
    uint64_t r = static_cast<uint64_t>(next()) % sum;
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        if (weights[i] <= 0) continue;
        total += static_cast<uint64_t>(weights[i]);
        if (total > r) return i;
    }
    return 0;
}

QvRandom& qvEngineRandom() {
    static QvRandom generator(0);
    return generator;
}

QvRandom& qvVisualRandom() {
    static QvRandom generator(0);
    return generator;
}
