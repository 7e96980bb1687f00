#include "dsp/PcmFormat.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

inline int16_t u8ToS16(uint8_t b) {
    return static_cast<int16_t>(static_cast<uint16_t>((b << 8) ^ 0x8000));
}
inline uint8_t s16ToU8(int16_t s) {
    return static_cast<uint8_t>(((s >> 8) ^ 0x80) & 0xFF);
}

template <typename In, typename Out, Out (*Conv)(In)>
void convertChannels(const In* src, Out* dst, int samples, int inCh, int outCh) {
    if (inCh == outCh) {
        for (int i = 0; i < samples; ++i) dst[i] = Conv(src[i]);
    } else if (inCh == 1) {
        for (int i = 0; i < samples; ++i) dst[2 * i] = dst[2 * i + 1] = Conv(src[i]);
    } else {
        for (int i = 0; i < samples / 2; ++i) dst[i] = Conv(src[2 * i]);
    }
}

inline uint8_t same8(uint8_t b) {
    return b;
}
inline int16_t same16(int16_t s) {
    return s;
}

bool validFormat(int bits, int channels) {
    return (bits == 8 || bits == 16) && (channels == 1 || channels == 2);
}

}  // namespace

void convertPcmFormat(const void* source, void* destination, int sourceSamples, int sourceBits, int sourceChannels,
                      int destinationBits, int destinationChannels) {
    if (!source || !destination || sourceSamples <= 0) return;
    if (!validFormat(sourceBits, sourceChannels) || !validFormat(destinationBits, destinationChannels)) return;
    if (sourceBits == 8) {
        auto* src = static_cast<const uint8_t*>(source);
        if (destinationBits == 8)
            convertChannels<uint8_t, uint8_t, same8>(src, static_cast<uint8_t*>(destination), sourceSamples,
                                                     sourceChannels, destinationChannels);
        else
            convertChannels<uint8_t, int16_t, u8ToS16>(src, static_cast<int16_t*>(destination), sourceSamples,
                                                       sourceChannels, destinationChannels);
    } else {
        auto* src = static_cast<const int16_t*>(source);
        if (destinationBits == 8)
            convertChannels<int16_t, uint8_t, s16ToU8>(src, static_cast<uint8_t*>(destination), sourceSamples,
                                                       sourceChannels, destinationChannels);
        else
            convertChannels<int16_t, int16_t, same16>(src, static_cast<int16_t*>(destination), sourceSamples,
                                                      sourceChannels, destinationChannels);
    }
}

void* convertPcmToNewBuffer(const void* source, int frames, int sourceBits, int sourceChannels, int destinationBits,
                            int destinationChannels) {
    if (!source || frames <= 0) return nullptr;
    if (!validFormat(sourceBits, sourceChannels) || !validFormat(destinationBits, destinationChannels)) return nullptr;
    const uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(destinationChannels) *
                           static_cast<uint64_t>(destinationBits == 16 ? 2 : 1);
    if (bytes > SIZE_MAX || static_cast<int64_t>(frames) * sourceChannels > INT32_MAX) return nullptr;
    // Same allocator as qvMalloc, so that the caller's qvFree matches it.
    void* buffer = ::operator new[](static_cast<size_t>(bytes), std::nothrow);
    if (!buffer) return nullptr;
    std::memset(buffer, 0, static_cast<size_t>(bytes));
    convertPcmFormat(source, buffer, frames * sourceChannels, sourceBits, sourceChannels, destinationBits,
                     destinationChannels);
    return buffer;
}
