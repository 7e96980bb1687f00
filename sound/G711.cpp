#include "sound/G711.h"

#include <array>
#include <cstddef>

namespace {

// Code bytes are stored inverted (µ-law) or with alternate bits flipped
// (A-law) so that silence does not look like a run of zero bytes on the wire.
constexpr int16_t alawExpand(uint8_t code) {
    int a = code ^ 0x55;
    int mantissa = (a & 0x0F) << 4;
    int segment = (a & 0x70) >> 4;
    if (segment == 0)
        mantissa += 8;
    else
        mantissa = (mantissa + 0x108) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) ? mantissa : -mantissa);
}

constexpr int16_t ulawExpand(uint8_t code) {
    int u = ~code & 0xFF;
    int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

template <int16_t (*F)(uint8_t)>
constexpr std::array<int16_t, 256> makeTable() {
    std::array<int16_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = F(static_cast<uint8_t>(i));
    return t;
}

constexpr std::array<int16_t, 256> kAlaw = makeTable<alawExpand>();
constexpr std::array<int16_t, 256> kUlaw = makeTable<ulawExpand>();

static_assert(kAlaw[0x00] == -5504 && kAlaw[0x01] == -5248 && kAlaw[0xD5] == 8);
static_assert(kUlaw[0x00] == -32124 && kUlaw[0x01] == -31100 && kUlaw[0xFF] == 0 && kUlaw[0x7F] == 0);

}  // namespace

const int16_t g711AlawTable[256] = {
#define R(i) kAlaw[i], kAlaw[i + 1], kAlaw[i + 2], kAlaw[i + 3], kAlaw[i + 4], kAlaw[i + 5], kAlaw[i + 6], kAlaw[i + 7]
    R(0),   R(8),   R(16),  R(24),  R(32),  R(40),  R(48),  R(56),  R(64),  R(72),  R(80),
    R(88),  R(96),  R(104), R(112), R(120), R(128), R(136), R(144), R(152), R(160), R(168),
    R(176), R(184), R(192), R(200), R(208), R(216), R(224), R(232), R(240), R(248),
#undef R
};

const int16_t g711UlawTable[256] = {
#define R(i) kUlaw[i], kUlaw[i + 1], kUlaw[i + 2], kUlaw[i + 3], kUlaw[i + 4], kUlaw[i + 5], kUlaw[i + 6], kUlaw[i + 7]
    R(0),   R(8),   R(16),  R(24),  R(32),  R(40),  R(48),  R(56),  R(64),  R(72),  R(80),
    R(88),  R(96),  R(104), R(112), R(120), R(128), R(136), R(144), R(152), R(160), R(168),
    R(176), R(184), R(192), R(200), R(208), R(216), R(224), R(232), R(240), R(248),
#undef R
};

void expandG711(int law, const uint8_t* codes, int count, int16_t* out, int sourceChannels, int targetChannels) {
    if (!codes || !out || count <= 0 || targetChannels <= 0) return;
    const int16_t* table = law ? g711AlawTable : g711UlawTable;
    const size_t frames = static_cast<size_t>(count);
    if (sourceChannels == targetChannels) {
        const size_t n = frames * static_cast<size_t>(targetChannels);
        for (size_t i = 0; i < n; ++i) out[i] = table[codes[i]];
    } else if (sourceChannels == 1 && targetChannels == 2) {
        for (size_t i = 0; i < frames; ++i) {
            int16_t v = table[codes[i]];
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
    } else {
        const size_t n = frames * static_cast<size_t>(targetChannels);
        for (size_t i = 0; i < n; ++i) out[i] = table[codes[2 * i]];
    }
}
