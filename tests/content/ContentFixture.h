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
#include "tests/TempContextsFixture.h"
#include "tests/WavBytes.h"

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
        return wavFileBytes(pcm, channels, rate);
    }

    static std::vector<int16_t> tone(int frames, int channels, int amplitude = 8000) {
        std::vector<int16_t> v(static_cast<size_t>(frames) * channels);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                v[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(((i * (7 + c)) % 200 - 100) * amplitude / 100);
        return v;
    }
};
