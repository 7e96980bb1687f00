#pragma once
// The constants of the older engine's two scramblers: the body scrambler of the template and play kinds
// and the line scrambler of the text form. Readers and writers of such data must share them; files made
// with other constants do not descramble.

#include <cstdint>

struct LegacyScrambleTable {
    // Bodies: an alphabet of the printable characters in code order; bytes outside it pass unchanged.
    uint8_t alphabetFirst;
    uint8_t alphabetLast;
    uint32_t bodyMultiplier;
    uint32_t bodyAddend;
    int startPacked;  // key position where "UZT" and "UZP" bodies start
    int startPlain;   // and where "uzt" and "uzp" bodies start
    // Text form: the file's own generator, the running sums that each kind of version line starts with,
    // and the bits that each of the eight seed bytes gives.
    uint32_t textMultiplier;
    uint32_t textAddend;
    int32_t sumDevelopment;
    int32_t sumPlay;
    int32_t sumDevelopment14;
    int seedBitShift;  // the four bits (byte >> shift) & 15
};

inline constexpr LegacyScrambleTable kLegacyScramble = {
    0x20, 0x7E, 1664525u, 1013904223u, 1, 2, 22695477u, 1u, 17, 41, 73, 2,
};

inline int legacyAlphabetSize() {
    return kLegacyScramble.alphabetLast - kLegacyScramble.alphabetFirst + 1;
}
inline int legacyAlphabetIndex(uint8_t c) {
    return c >= kLegacyScramble.alphabetFirst && c <= kLegacyScramble.alphabetLast ? c - kLegacyScramble.alphabetFirst
                                                                                  : -1;
}
inline uint8_t legacyKeyByte(uint32_t state, int k) {
    return static_cast<uint8_t>(state >> (8 * k));
}
