#pragma once
// A temporary documents folder with a process-wide and a sound-system context over it, and WAV files written
// through our own encoder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "sound/QssContext.h"
#include "sound/QssEncoder.h"
#include "tests/StreamBytes.h"
#include "tests/TempContextsFixture.h"

class ContentFixture : public TempContextsFixture {
protected:
    ContentFixture() : TempContextsFixture("ravelox_content") {}

    void writeFile(const std::string& relative, const std::string& bytes) {
        const std::filesystem::path p = std::filesystem::path(root) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    // 16-bit PCM frames (interleaved) as a WAV file.
    std::string wavBytes(const std::vector<int16_t>& pcm, int channels, int rate) {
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

    static std::vector<int16_t> tone(int frames, int channels, int amplitude = 8000) {
        std::vector<int16_t> v(static_cast<size_t>(frames) * channels);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                v[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(((i * (7 + c)) % 200 - 100) * amplitude / 100);
        return v;
    }
};
