#pragma once
// The writer side of the older engine's piece forms, for tests: 7-bit packing, the body scrambler and the
// scrambled lines of the text form, all from the reader's own constant table.

#include <cstdint>
#include <string>
#include <vector>

#include "legacy/PieceFileIo.h"
#include "legacy/ScrambleTable.h"

namespace legacy_test {

// Eight 7-bit characters into every seven bytes, most significant bit first.
inline std::string packSevenBit(const std::string& text) {
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (unsigned char c : text) {
        acc = (acc << 7) | (c & 0x7F);
        bits += 7;
        while (bits >= 8) {
            out.push_back(static_cast<char>((acc >> (bits - 8)) & 0xFF));
            bits -= 8;
        }
    }
    if (bits > 0) out.push_back(static_cast<char>((acc << (8 - bits)) & 0xFF));
    return out;
}

// The seed's four bytes, then every alphabet character shifted up by the key byte.
inline std::string scrambleBody(const std::string& plain, uint32_t seed, int start) {
    std::string out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(seed >> (8 * i)));
    uint32_t state = seed;
    int size = legacyAlphabetSize();
    int k = start;
    for (unsigned char c : plain) {
        int index = legacyAlphabetIndex(c);
        if (index >= 0) c = static_cast<unsigned char>(kLegacyScramble.alphabetFirst + (index + legacyKeyByte(state, k)) % size);
        out.push_back(static_cast<char>(c));
        if (++k > 3) {
            k = 0;
            state = state * kLegacyScramble.bodyMultiplier + kLegacyScramble.bodyAddend;
        }
    }
    return out;
}

// A whole body-form file of the kind around the record text.
inline std::string writeBodyForm(int kind, const std::string& records, uint32_t seed = 0x5A17C0DEu) {
    std::string header = kLegacyPieceHeaders[kind];
    switch (kind) {
        case kLegacyPlainBody:
        case kLegacyBodyDevelopment: return header + records;
        case kLegacyPackedDevelopment: return header + packSevenBit(records);
        case kLegacyPackedTemplate:
        case kLegacyPackedPlay:
            // Packed bodies carry 7-bit characters only, the seed included.
            return header + packSevenBit(scrambleBody(records, seed & 0x7F7F7F7Fu, kLegacyScramble.startPacked));
        default: return header + scrambleBody(records, seed, kLegacyScramble.startPlain);
    }
}

// A text-form piece: the version line, eight seed bytes, then the lines scrambled byte by byte.
inline std::string writeTextForm(const std::string& versionLine, const std::vector<std::string>& lines,
                                 uint32_t seed = 0x1234ABCDu) {
    std::string out = versionLine + "\n";
    for (int i = 0; i < 8; ++i) {
        unsigned nibble = (seed >> (28 - 4 * i)) & 0xFu;
        out.push_back(static_cast<char>(0x40 | (nibble << kLegacyScramble.seedBitShift)));
    }
    int32_t sum = versionLine.find("Play") != std::string::npos ? kLegacyScramble.sumPlay : kLegacyScramble.sumDevelopment;
    if (versionLine.find("Development") != std::string::npos && versionLine.find("1.4") != std::string::npos)
        sum = kLegacyScramble.sumDevelopment14;
    uint32_t state = seed;
    int counter = 0;
    for (const std::string& line : lines) {
        for (char c : line + "\n") {
            if (++counter > 3) {
                state = state * kLegacyScramble.textMultiplier + kLegacyScramble.textAddend;
                counter = 0;
            }
            sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(static_cast<int8_t>(legacyKeyByte(state, counter))));
            out.push_back(static_cast<char>(static_cast<uint8_t>(c) + static_cast<uint32_t>(sum)));
        }
    }
    return out;
}

inline const char* kDevelopment13 = "ULVAK Zell Development File Version 1.3";
inline const char* kPlay13 = "ULVAK Zell Play File Version 1.3";
inline const char* kDevelopment14 = "ULVAK Zell Development File Version 1.4";

}  // namespace legacy_test
