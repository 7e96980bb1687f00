// Shared by the decoder fuzz targets: opens a byte buffer as an audio file, reads it block by block,
// seeks, reads again, and decodes it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/QvStream.h"
#include "sound/QssDecoder.h"

inline void driveDecoder(const uint8_t* data, size_t size) {
    QvStream_ReadOnly_MemoryBlock* stream = createMemoryBlockStream(data, static_cast<int>(size));
    if (!stream) return;
    QssAudioFormat format;
    DecoderOpenResult r = openAudioDecoder(stream, 257, &format, nullptr);
    if (!qvIsErrorResult(r.decoder) && r.decoder) {
        // One block buffer for every input: clearing megabytes per input would cost more than decoding.
        static std::vector<uint8_t> block;
        if (block.size() < static_cast<size_t>(r.code)) block.resize(static_cast<size_t>(r.code));
        const int frameBytes = format.bitsPerSample / 8 * format.channels;
        for (int i = 0; i < 4096; ++i) {
            int n = r.decoder->readBlock(block.data());
            if (n <= 0) break;
            if (n > r.decoder->framesPerBlock() || n * frameBytes > r.code) __builtin_trap();
        }
        const int total = r.decoder->totalFrames();
        if (total > 0 && r.decoder->seek(total / 2) >= 0) r.decoder->readBlock(block.data());
        r.decoder->release();
    }
    if (stream->seek(0, 0) == 0) {
        int frames = 0;
        void* pcm = decodeFileToMemory(stream, &format, &frames, nullptr);
        if (!qvIsErrorResult(pcm)) qvFree(pcm);
    }
    stream->close();
}

// Inputs of another type get the magic in front, so every input reaches the decoder under test.
inline void driveDecoderWithMagic(const uint8_t* data, size_t size, const uint8_t* magic, size_t magicSize,
                                  int type) {
    if (sniffAudioType(data, static_cast<int>(size)) == type) {
        driveDecoder(data, size);
        return;
    }
    std::vector<uint8_t> framed(magic, magic + magicSize);
    framed.insert(framed.end(), data, data + size);
    driveDecoder(framed.data(), framed.size());
}
