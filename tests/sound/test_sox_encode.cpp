// Files our encoders write, read back by sox: format, length and samples.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/QvStream.h"
#include "sound/QssEncoder.h"
#include "tests/CommandOutput.h"

namespace {

bool haveSox() {
    return haveTool("sox");
}

// Runs a command and answers what it printed, with or without its standard error.
std::string run(const std::string& command, bool withErrors = false) {
    return commandOutput(command + (withErrors ? " 2>&1" : " 2>/dev/null"));
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

std::string tempFolder() {
    std::string t = testing::TempDir() + "ravelox_sox_encode_XXXXXX";
    std::vector<char> name(t.begin(), t.end());
    name.push_back(0);
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

struct Case {
    const char* name;
    const char* type;
    const char* codec;
    int bits;      // target bits
    int channels;  // source and target
    int sourceRate;
    int targetRate;
    int frames;      // source frames
    int tolerance;   // largest difference to the source, in 16-bit units
    int settle = 0;  // frames not compared: ADPCM starts from its smallest step
};

}  // namespace

TEST(SoxReadsOurFiles, FormatLengthAndSamples) {
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    const std::string dir = tempFolder();
    ASSERT_FALSE(dir.empty());
    struct RemoveAfter {
        std::string path;
        ~RemoveAfter() { std::filesystem::remove_all(path); }
    } cleanup{dir};
    const Case cases[] = {
        {"wav16-stereo", "wav", nullptr, 16, 2, 44100, 44100, 5000, 0},
        {"wav8-mono", "wav", nullptr, 8, 1, 22050, 22050, 3001, 255},
        {"wav32-stereo", "wav", nullptr, 32, 2, 48000, 48000, 2048, 0},
        {"ima-mono", "wav", "ima_adpcm", 16, 1, 44100, 44100, 505 * 3 + 9, 300, 16},
        {"ima-stereo", "wav", "ima_adpcm", 16, 2, 44100, 44100, 505 * 3 + 9, 300, 16},
        {"au8-mono", "au", nullptr, 8, 1, 8000, 8000, 1777, 255},
        {"au16-stereo", "au", nullptr, 16, 2, 44100, 44100, 4000, 0},
        {"au32-mono", "au", nullptr, 32, 1, 16000, 16000, 1500, 0},
        {"ulaw-stereo", "au", "ulaw", 16, 2, 8000, 8000, 2500, 400},
        {"alaw-mono", "au", "alaw", 16, 1, 8000, 8000, 2500, 400},
        {"wav16-upsampled", "wav", nullptr, 16, 1, 22050, 44100, 4096, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> pcm(static_cast<size_t>(c.frames) * c.channels);
        for (int i = 0; i < c.frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                pcm[static_cast<size_t>(i) * c.channels + ch] =
                    static_cast<int16_t>(std::lround(12000.0 * std::sin(i * (0.05 + 0.02 * ch))));

        QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
        QssEncoderDesc d;
        d.type = c.type;
        d.codec = c.codec;
        d.target = stream;
        d.sourceFormat = {16, c.sourceRate, c.channels, 0};
        d.targetFormat = {c.bits, c.targetRate, c.channels, 0};
        int blockFrames = 0;
        QssEncode* enc = createEncoder(&blockFrames, &d);
        ASSERT_FALSE(qvIsErrorResult(enc)) << qvPtrToInt(enc);
        for (int done = 0; done < c.frames; done += blockFrames) {
            int n = std::min(blockFrames, c.frames - done);
            std::vector<int16_t> block(pcm.begin() + static_cast<ptrdiff_t>(done) * c.channels,
                                       pcm.begin() + static_cast<ptrdiff_t>(done + n) * c.channels);
            ASSERT_EQ(enc->encode(block.data(), n * c.channels * 2), 0);
        }
        const int64_t written = enc->framesWritten();
        ASSERT_EQ(enc->finish(), 0);
        enc->release();
        int size = 0;
        unsigned char* bytes = stream->contents(&size);
        const std::string path = dir + "/" + c.name + "." + c.type;
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes, 1, static_cast<size_t>(size), f);
        std::fclose(f);
        qvFree(bytes);
        stream->close();

        EXPECT_EQ(std::atoi(run("sox --i -r '" + path + "'").c_str()), c.targetRate);
        EXPECT_EQ(std::atoi(run("sox --i -c '" + path + "'").c_str()), c.channels);
        const int64_t expectedFrames =
            c.sourceRate == c.targetRate ? c.frames : static_cast<int64_t>(c.frames) * c.targetRate / c.sourceRate;
        EXPECT_EQ(std::atoll(run("sox --i -s '" + path + "'").c_str()), expectedFrames);
        EXPECT_EQ(written, expectedFrames);

        // Decoded by sox: 32-bit files hold engine samples (16-bit value << 9), the rest 16-bit scale.
        const bool wide = c.bits == 32 && !c.codec;
        const std::string raw = path + ".raw";
        std::string messages =
            run("sox -V2 '" + path + "' -t raw -e signed -b " + (wide ? "32" : "16") + " -L '" + raw + "'", true);
        // Our AU header has no annotation field, which sox remarks on; anything else is a fault.
        const std::string auRemark = "sox WARN au: header size 24 is too small\n";
        if (messages.starts_with(auRemark)) messages.erase(0, auRemark.size());
        EXPECT_EQ(messages, "");
        std::vector<uint8_t> decoded = readFile(raw);
        const size_t sampleBytes = wide ? 4 : 2;
        ASSERT_EQ(decoded.size(), static_cast<size_t>(expectedFrames) * c.channels * sampleBytes);
        if (c.tolerance < 0) {
            // Doubled rate: every second frame is a source frame.
            for (int i = 0; i < c.frames / 2; ++i) {
                int16_t v;
                std::memcpy(&v, decoded.data() + static_cast<size_t>(2 * i + 1) * 2, 2);
                ASSERT_EQ(v, pcm[i]) << i;
            }
            continue;
        }
        int worst = 0;
        for (size_t i = static_cast<size_t>(c.settle) * c.channels; i < pcm.size(); ++i) {
            int64_t v;
            if (wide) {
                int32_t w;
                std::memcpy(&w, decoded.data() + 4 * i, 4);
                ASSERT_EQ(w % 512, 0) << i;
                v = w / 512;
            } else {
                int16_t s;
                std::memcpy(&s, decoded.data() + 2 * i, 2);
                v = s;
            }
            worst = std::max(worst, static_cast<int>(std::llabs(v - pcm[i])));
        }
        EXPECT_LE(worst, c.tolerance);
    }
}
