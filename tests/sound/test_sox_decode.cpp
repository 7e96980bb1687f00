// Our decoders against an independent implementation: files made by sox and oggenc, decoded by
// us and by sox.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/QvBase.h"
#include "base/QvStream.h"
#include "sound/QssDecoder.h"
#include "tests/CommandOutput.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool have(const char* tool) {
    return haveTool(tool);
}

int run(const std::string& cmd) {
    int r = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(r) ? WEXITSTATUS(r) : -1;
}

Bytes readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

struct Decoded {
    int status = 0;
    QssAudioFormat format;
    int total = 0;
    Bytes pcm;
};

Decoded decodeFile(const std::string& path) {
    Decoded d;
    Bytes file = readFile(path);
    QvStream_ReadOnly_MemoryBlock* s = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
    void* pcm = decodeFileToMemory(s, &d.format, &d.total, nullptr);
    s->close();
    if (qvIsErrorResult(pcm)) {
        d.status = qvPtrToInt(pcm);
        return d;
    }
    const size_t bytes = static_cast<size_t>(d.total) * d.format.channels * (d.format.bitsPerSample / 8);
    d.pcm.assign(static_cast<uint8_t*>(pcm), static_cast<uint8_t*>(pcm) + bytes);
    qvFree(pcm);
    return d;
}

std::vector<int> samples(const Bytes& pcm, int bits) {
    std::vector<int> v;
    for (size_t i = 0; i + bits / 8 <= pcm.size(); i += bits / 8) {
        if (bits == 8)
            v.push_back(static_cast<int8_t>(pcm[i]));
        else if (bits == 16)
            v.push_back(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8)));
        else
            v.push_back(static_cast<int32_t>(pcm[i] | (pcm[i + 1] << 8) | (pcm[i + 2] << 16) |
                                             (static_cast<uint32_t>(pcm[i + 3]) << 24)));
    }
    return v;
}

struct SoxFiles : ::testing::Test {
    void SetUp() override {
        if (!have("sox")) GTEST_SKIP() << "sox is not installed";
        char tmpl[] = "/tmp/soxdecXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        if (!dir.empty()) run("rm -rf '" + dir + "'");
    }
    std::string dir;
};

TEST_F(SoxFiles, DecodeToTheSamplesSoxDecodes) {
    // A chirp with a little noise covers every code range; -D keeps sox from dithering.
    const struct {
        const char* name;
        const char* options;  // sox output options for the file
        int channels;
        int ourBits;    // what our decoder hands out
        int soxBits;    // width sox decodes to for the comparison
        int shift;      // sox value >> shift is our value
        int tolerance;  // the rounding the format allows between two decoders
    } cases[] = {
        {"w8.wav", "-b 8 -e unsigned-integer", 1, 8, 8, 0, 0},
        {"w16.wav", "-b 16 -e signed-integer", 2, 16, 16, 0, 0},
        {"w24.wav", "-b 24 -e signed-integer", 2, 16, 32, 16, 0},
        {"w24m.wav", "-b 24 -e signed-integer", 1, 16, 32, 16, 0},
        {"ima.wav", "-e ima-adpcm", 1, 16, 16, 0, 1},
        {"imas.wav", "-e ima-adpcm", 2, 16, 16, 0, 1},
        {"a8.au", "-b 8 -e signed-integer", 2, 8, 8, 0, 0},
        {"a16.au", "-b 16 -e signed-integer", 1, 16, 16, 0, 0},
        {"a32.au", "-b 32 -e signed-integer", 2, 32, 32, 0, 0},
        {"mu.au", "-e mu-law", 1, 16, 16, 0, 0},
        {"al.au", "-e a-law", 2, 16, 16, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/" + c.name;
        const std::string raw = file + ".raw";
        ASSERT_EQ(run("sox -D -r 22050 -n -c " + std::to_string(c.channels) + " " + c.options + " '" + file +
                      "' synth 0.7 sine 100-9000 synth whitenoise amod 0.6 0.2 vol 0.9"),
                  0);
        ASSERT_EQ(
            run("sox -D '" + file + "' -t raw -e signed-integer -b " + std::to_string(c.soxBits) + " '" + raw + "'"),
            0);
        Decoded ours = decodeFile(file);
        ASSERT_EQ(ours.status, 0);
        EXPECT_EQ(ours.format, (QssAudioFormat{c.ourBits, 22050, c.channels, 0}));
        std::vector<int> want = samples(readFile(raw), c.soxBits);
        std::vector<int> got = samples(ours.pcm, c.ourBits);
        // The stated length; sox also hands out the padding of a last ADPCM block.
        ASSERT_EQ(got.size(), static_cast<size_t>(15435 * c.channels));
        ASSERT_GE(want.size(), got.size());
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - (want[i] >> c.shift)));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST_F(SoxFiles, OggencFilesDecodeToTheirLengthAndTone) {
    if (!have("oggenc")) GTEST_SKIP() << "oggenc is not installed";
    const struct {
        int rate, channels;
        double seconds, hz;
    } cases[] = {{44100, 2, 1.5, 1000.0}, {22050, 1, 0.75, 440.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        const std::string wav = dir + "/tone.wav", ogg = dir + "/tone.ogg";
        ASSERT_EQ(run("sox -D -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) + " -b 16 '" +
                      wav + "' synth " + std::to_string(c.seconds) + " sine " + std::to_string(c.hz) + " vol 0.5"),
                  0);
        ASSERT_EQ(run("oggenc -Q -q 4 -o '" + ogg + "' '" + wav + "'"), 0);
        Decoded d = decodeFile(ogg);
        ASSERT_EQ(d.status, 0);
        EXPECT_EQ(d.format, (QssAudioFormat{16, c.rate, c.channels, 0}));
        const int frames = static_cast<int>(std::lround(c.seconds * c.rate));
        EXPECT_EQ(d.total, frames);

        // The tone: zero crossings of the first channel count its frequency; the level its amplitude.
        std::vector<int> s = samples(d.pcm, 16);
        int crossings = 0;
        double energy = 0;
        for (int i = 1; i < frames; ++i) {
            const int a = s[static_cast<size_t>(i - 1) * c.channels], b = s[static_cast<size_t>(i) * c.channels];
            if ((a < 0) != (b < 0)) ++crossings;
            energy += static_cast<double>(b) * b;
        }
        EXPECT_NEAR(crossings / 2.0 / c.seconds, c.hz, c.hz * 0.01);
        EXPECT_NEAR(std::sqrt(energy / frames), 0.5 * 32767 / std::sqrt(2.0), 600);
    }
}

TEST_F(SoxFiles, OggSeekLandsOnTheFrame) {
    if (!have("oggenc")) GTEST_SKIP() << "oggenc is not installed";
    const std::string wav = dir + "/s.wav", ogg = dir + "/s.ogg";
    ASSERT_EQ(run("sox -D -n -r 44100 -c 2 -b 16 '" + wav + "' synth 2 sine 300 vol 0.5"), 0);
    ASSERT_EQ(run("oggenc -Q -o '" + ogg + "' '" + wav + "'"), 0);
    Bytes file = readFile(ogg);
    QvStream_ReadOnly_MemoryBlock* s = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
    QssAudioFormat format;
    DecoderOpenResult r = openAudioDecoder(s, 512, &format, nullptr);
    ASSERT_FALSE(qvIsErrorResult(r.decoder));
    EXPECT_STREQ(r.mime, "application/ogg");
    EXPECT_EQ(r.decoder->kind(), 2);
    EXPECT_EQ(r.code, 512 * 4);
    Bytes block(static_cast<size_t>(r.code));
    EXPECT_EQ(r.decoder->seek(44100), 44100);
    EXPECT_EQ(r.decoder->position(), 44100);
    EXPECT_EQ(r.decoder->readBlock(block.data()), 512);
    EXPECT_EQ(r.decoder->position(), 44100 + 512);
    int frames = 0, n;
    while ((n = r.decoder->readBlock(block.data())) > 0) frames += n;
    EXPECT_EQ(frames, 88200 - 44100 - 512);
    r.decoder->release();
    s->close();
}

TEST_F(SoxFiles, CutAndDamagedOggHeadersFailWithAStatus) {
    if (!have("oggenc")) GTEST_SKIP() << "oggenc is not installed";
    const std::string wav = dir + "/c.wav", ogg = dir + "/c.ogg";
    ASSERT_EQ(run("sox -D -n -r 22050 -c 2 -b 16 '" + wav + "' synth 1 sine 500 vol 0.5"), 0);
    ASSERT_EQ(run("oggenc -Q -o '" + ogg + "' '" + wav + "'"), 0);
    const Bytes file = readFile(ogg);
    // The header pages are those before the first page with a granule position.
    size_t headerEnd = 0;
    for (size_t at = 0; at + 27 <= file.size();) {
        ASSERT_EQ(0, std::memcmp(file.data() + at, "OggS", 4));
        uint64_t granule = 0;
        for (int i = 7; i >= 0; --i) granule = granule << 8 | file[at + 6 + static_cast<size_t>(i)];
        if (granule != 0) {
            headerEnd = at;
            break;
        }
        const size_t segments = file[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += file[at + 27 + i];
        at += 27 + segments + body;
    }
    ASSERT_GT(headerEnd, 58u);
    const Decoded whole = decodeFile(ogg);
    ASSERT_EQ(whole.status, 0);
    ASSERT_EQ(whole.total, 22050);

    const auto decodeBytes = [&](const Bytes& bytes) {
        const std::string path = dir + "/cut.ogg";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return decodeFile(path);
    };
    // Cut inside the headers: nothing plays (whole-file decoding reports every refusal as -998).
    for (size_t n : {size_t{0}, size_t{20}, size_t{34}, size_t{35}, size_t{57}, size_t{58}, size_t{100}, headerEnd / 2,
                     headerEnd - 1}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(decodeBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n))).status, -998);
    }
    // Cut inside the audio: what is there plays, and never more than the whole file.
    for (size_t n : {headerEnd + 200, (headerEnd + file.size()) / 2, file.size() - 1}) {
        SCOPED_TRACE(n);
        const Decoded d = decodeBytes(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_EQ(d.status, 0);
        EXPECT_LE(d.total, whole.total);
        EXPECT_EQ(d.pcm, Bytes(whole.pcm.begin(), whole.pcm.begin() + static_cast<std::ptrdiff_t>(d.pcm.size())));
    }
    // A damaged setup header fails its page checksum: the stream has no decoder set-up.
    Bytes damaged = file;
    for (size_t i = headerEnd - 40; i < headerEnd - 20; ++i) damaged[i] ^= 0x5A;
    EXPECT_EQ(decodeBytes(damaged).status, -998);
}

}  // namespace
