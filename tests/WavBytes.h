#pragma once
// WAV files written through our own encoder, for tests that put audio content on disk.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/QvStream.h"
#include "sound/QssEncoder.h"
#include "tests/StreamBytes.h"

// 16-bit PCM frames (interleaved) as a WAV file.
inline std::string wavFileBytes(const std::vector<int16_t>& pcm, int channels, int rate) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    QssEncoderDesc d;
    d.target = stream;
    d.type = "wav";
    d.sourceFormat = {16, rate, channels, 0};
    d.targetFormat = {16, rate, channels, 0};
    int blockFrames = 0;
    QssEncode* enc = createEncoder(&blockFrames, &d);
    EXPECT_FALSE(qvIsErrorResult(enc));
    const int frames = static_cast<int>(pcm.size()) / channels;
    for (int done = 0; done < frames; done += blockFrames) {
        const int n = frames - done < blockFrames ? frames - done : blockFrames;
        std::vector<int16_t> block(pcm.begin() + static_cast<std::ptrdiff_t>(done) * channels,
                                   pcm.begin() + static_cast<std::ptrdiff_t>(done + n) * channels);
        EXPECT_EQ(enc->encode(block.data(), n * channels * 2), 0);
    }
    enc->finish();
    enc->release();
    std::string out = streamBytes(stream);
    stream->close();
    return out;
}
