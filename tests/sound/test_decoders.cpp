// Decoders, sniffing, G.711 expansion, whole-file decoding, the codec registry and the
// file helpers, on files built byte by byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvStream.h"
#include "base/QvString.h"
#include "sound/DecodeToMemory.h"
#include "sound/G711.h"
#include "sound/QssCodecRegistry.h"
#include "sound/QssContext.h"
#include "sound/QssDecoder.h"
#include "sound/QssDecoderAu.h"
#include "sound/QssDecoderWav.h"
#include "sound/QssEncoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putBe32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
void putText(Bytes& b, const char* t) {
    b.insert(b.end(), t, t + std::strlen(t));
}

Bytes fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Bytes b;
    put16(b, tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, static_cast<uint16_t>(channels * bits / 8));
    put16(b, bits);
    return b;
}

// A RIFF file of the given chunks, each padded to an even size.
struct Riff {
    Bytes b{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    Riff& chunk(const char* id, const Bytes& body, uint32_t declared = 0xFFFFFFFFu) {
        putText(b, id);
        put32(b, declared == 0xFFFFFFFFu ? static_cast<uint32_t>(body.size()) : declared);
        b.insert(b.end(), body.begin(), body.end());
        if (body.size() & 1) b.push_back(0);
        return *this;
    }
    Bytes bytes() const {
        Bytes r = b;
        uint32_t n = static_cast<uint32_t>(r.size() - 8);
        for (int i = 0; i < 4; ++i) r[4 + i] = static_cast<uint8_t>(n >> (8 * i));
        return r;
    }
};

Bytes pcmWav(uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data) {
    return Riff().chunk("fmt ", fmtBody(1, channels, rate, bits)).chunk("data", data).bytes();
}

Bytes au(uint32_t offset, uint32_t size, uint32_t encoding, uint32_t rate, uint32_t channels, const Bytes& tail) {
    Bytes b;
    putText(b, ".snd");
    for (uint32_t v : {offset, size, encoding, rate, channels}) putBe32(b, v);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

struct Decoded {
    int status = 0;
    QssAudioFormat format;
    int blockBytes = 0;
    int total = 0;
    std::vector<int> blocks;  // frames of every readBlock until 0
    Bytes pcm;
    std::vector<int16_t> s16() const {
        std::vector<int16_t> v(pcm.size() / 2);
        std::memcpy(v.data(), pcm.data(), v.size() * 2);
        return v;
    }
};

Decoded decode(const Bytes& file, int framesPerBlock = 1000) {
    Decoded d;
    QvStream_ReadOnly_MemoryBlock* s = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
    DecoderOpenResult r = openAudioDecoder(s, framesPerBlock, &d.format, nullptr);
    if (qvIsErrorResult(r.decoder)) {
        d.status = r.code;
        EXPECT_EQ(qvPtrToInt(r.decoder), r.code);
        EXPECT_EQ(r.mime, nullptr);
        s->close();
        return d;
    }
    d.blockBytes = r.code;
    d.total = r.decoder->totalFrames();
    Bytes block(static_cast<size_t>(r.code));
    const int frameBytes = d.format.bitsPerSample / 8 * d.format.channels;
    for (int guard = 0; guard < 100000; ++guard) {
        int n = r.decoder->readBlock(block.data());
        if (n <= 0) break;
        d.blocks.push_back(n);
        d.pcm.insert(d.pcm.end(), block.begin(), block.begin() + n * frameBytes);
    }
    r.decoder->release();
    s->close();
    return d;
}

Bytes ramp16(int samples, int start = -1000, int step = 7) {
    Bytes b;
    for (int i = 0; i < samples; ++i) put16(b, static_cast<uint16_t>(static_cast<int16_t>(start + i * step)));
    return b;
}

TEST(Sniff, RecognisesContainersByTheirFirstBytes) {
    Bytes ogg(35, 0);
    std::memcpy(ogg.data(), "OggS", 4);
    std::memcpy(ogg.data() + 29, "vorbis", 6);
    Bytes theora = ogg;
    std::memcpy(theora.data() + 29, "theora", 6);
    const struct {
        Bytes bytes;
        int kind;
    } cases[] = {
        {{'.', 's', 'n', 'd'}, 0},
        {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, 1},
        {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'A', 'V', 'I', ' '}, -1},
        {ogg, 2},
        {Bytes(ogg.begin(), ogg.end() - 1), -1},  // the decisive byte is the 35th
        {theora, -1},
        {{0xFF, 0xF1, 0x50, 0x80}, 4},
        {{'A', 'D', 'I', 'F'}, 4},
        {{0xFF, 0xFB, 0x90, 0x00}, 3},
        {{'I', 'D', '3', 4}, 3},
        {{0xFF, 0xFB, 0x90}, -1},  // fewer than 4 bytes decide nothing else
        {Bytes(40, 0), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sniffAudioType(c.bytes.data(), static_cast<int>(c.bytes.size())), c.kind) << c.bytes.size();
}

TEST(OpenAudioDecoder, RefusesWhatItCannotDecodeWithTheStatus) {
    Bytes mp3{0xFF, 0xFB, 0x90, 0x00};
    mp3.resize(400, 0x55);
    Bytes aac{0xFF, 0xF1, 0x50, 0x80};
    aac.resize(400, 0x55);
    Bytes id3{'I', 'D', '3', 3, 0};
    id3.resize(400, 0);
    Bytes ogg(200, 0);
    std::memcpy(ogg.data(), "OggS", 4);
    std::memcpy(ogg.data() + 29, "vorbis", 6);  // right magic, no valid pages
    const struct {
        const char* name;
        Bytes bytes;
        int status;
    } cases[] = {
        {"snd only", {'.', 's', 'n', 'd'}, -998},
        {"mp3", mp3, -998},
        {"id3", id3, -998},
        {"aac", aac, -998},
        {"ogg garbage", ogg, -998},
        {"unknown", Bytes(100, 'x'), -996},
        {"empty", {}, -996},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes).status, c.status) << c.name;
}

TEST(OpenAudioDecoder, ReportsBlockSizeMimeAndKind) {
    Bytes file = pcmWav(2, 44100, 16, ramp16(2 * 3000));
    QvStream_ReadOnly_MemoryBlock* s = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
    QssAudioFormat format;
    int record[10] = {40, 7};
    DecoderOpenResult r = openAudioDecoder(s, 0, &format, record);
    ASSERT_FALSE(qvIsErrorResult(r.decoder));
    EXPECT_EQ(r.code, 1024 * 4);
    EXPECT_STREQ(r.mime, "audio/wav");
    EXPECT_STREQ(r.decoder->text(1), "audio/wav");
    EXPECT_EQ(r.decoder->text(2), nullptr);
    EXPECT_EQ(r.decoder->kind(), 1);
    EXPECT_EQ(format, (QssAudioFormat{16, 44100, 2, 0}));
    EXPECT_EQ(r.decoder->totalFrames(), 3000);
    r.decoder->release();
    s->close();
}

TEST(WavDecoder, DeliversExactlyTheDataChunkAndSkipsWhatSurroundsIt) {
    const Bytes samples = ramp16(2 * 2500);
    Bytes odd{1, 2, 3};  // odd size: a pad byte follows
    Bytes longFact;
    put32(longFact, 2500);
    put32(longFact, 0xDEADBEEF);  // longer than the 4 bytes read
    Bytes file = Riff()
                     .chunk("junk", odd)
                     .chunk("fmt ", fmtBody(1, 2, 22050, 16))
                     .chunk("fact", longFact)
                     .chunk("data", samples)
                     .chunk("LIST", Bytes(64, 0x7F))
                     .bytes();
    Decoded d = decode(file);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.total, 2500);
    EXPECT_EQ(d.blocks, (std::vector<int>{1000, 1000, 500}));
    EXPECT_EQ(d.pcm, samples);
}

TEST(WavDecoder, WidensAndRecentresSampleWidths) {
    // 8-bit: unsigned bytes become signed.
    Decoded d8 = decode(pcmWav(1, 8000, 8, {0x80, 0x00, 0xFF, 0x81}));
    ASSERT_EQ(d8.status, 0);
    EXPECT_EQ(d8.format.bitsPerSample, 8);
    EXPECT_EQ(d8.pcm, (Bytes{0x00, 0x80, 0x7F, 0x01}));

    // 24-bit: the upper two bytes of each sample, handed out as 16-bit.
    Decoded d24 =
        decode(pcmWav(2, 48000, 24, {0x11, 0x34, 0x12, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x99, 0xCD, 0xAB}));
    ASSERT_EQ(d24.status, 0);
    EXPECT_EQ(d24.format, (QssAudioFormat{16, 48000, 2, 0}));
    EXPECT_EQ(d24.total, 2);
    EXPECT_EQ(d24.s16(), (std::vector<int16_t>{0x1234, static_cast<int16_t>(0x80FF), 0, static_cast<int16_t>(0xABCD)}));

    // 32-bit passes as the file holds it.
    Bytes s32;
    put32(s32, 0x01000000);
    put32(s32, 0xFF000000);
    Decoded d32 = decode(pcmWav(1, 44100, 32, s32));
    ASSERT_EQ(d32.status, 0);
    EXPECT_EQ(d32.format.bitsPerSample, 32);
    EXPECT_EQ(d32.pcm, s32);
}

TEST(WavDecoder, RefusesBrokenHeadersAndChunkTables) {
    const Bytes data = ramp16(100);
    Bytes hugeSkip = Riff().bytes();
    putText(hugeSkip, "junk");
    put32(hugeSkip, 0x80000000u);  // a negative skip if taken as signed
    Bytes fmtAfter = Riff().chunk("junk", Bytes(4, 0)).bytes();
    putText(fmtAfter, "fmt ");
    put32(fmtAfter, 0xFFFFFFF0u);
    Bytes ext = fmtBody(0xFFFE, 2, 48000, 24);
    put16(ext, 22);
    put16(ext, 24);
    put32(ext, 3);
    for (uint8_t v : {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
        ext.push_back(v);  // IEEE float sub-format
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"data before fmt", Riff().chunk("data", data).chunk("fmt ", fmtBody(1, 1, 8000, 16)).bytes()},
        {"no data", Riff().chunk("fmt ", fmtBody(1, 1, 8000, 16)).bytes()},
        {"ms adpcm", Riff().chunk("fmt ", fmtBody(2, 1, 8000, 4)).chunk("data", data).bytes()},
        {"float", Riff().chunk("fmt ", fmtBody(3, 1, 8000, 32)).chunk("data", data).bytes()},
        {"extensible float", Riff().chunk("fmt ", ext).chunk("data", data).bytes()},
        {"0 channels", Riff().chunk("fmt ", fmtBody(1, 0, 8000, 16)).chunk("data", data).bytes()},
        {"0 bits", Riff().chunk("fmt ", fmtBody(1, 1, 8000, 0)).chunk("data", data).bytes()},
        {"12 bits", Riff().chunk("fmt ", fmtBody(1, 1, 8000, 12)).chunk("data", data).bytes()},
        {"0 rate", Riff().chunk("fmt ", fmtBody(1, 1, 0, 16)).chunk("data", data).bytes()},
        {"short fmt", Riff().chunk("fmt ", Bytes(10, 1)).chunk("data", data).bytes()},
        {"huge skip", hugeSkip},
        {"fmt past the end", fmtAfter},
        {"65535 channels of 32 bits", Riff().chunk("fmt ", fmtBody(1, 65535, 8000, 32)).chunk("data", data).bytes()},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.file).status, -998) << c.name;

    // Every cut inside the header fails; a cut inside the audio plays what is there.
    const Bytes whole = pcmWav(1, 8000, 16, data);
    for (size_t n = 12; n < 44; ++n) EXPECT_EQ(decode(Bytes(whole.begin(), whole.begin() + n)).status, -998) << n;
    Decoded cut = decode(Bytes(whole.begin(), whole.begin() + 44 + 51));
    ASSERT_EQ(cut.status, 0);
    EXPECT_EQ(cut.total, 25);
    EXPECT_EQ(cut.pcm, Bytes(data.begin(), data.begin() + 50));
}

TEST(WavDecoder, ReadsExtensiblePcm) {
    Bytes ext = fmtBody(0xFFFE, 1, 44100, 16);
    put16(ext, 22);
    put16(ext, 16);
    put32(ext, 4);
    for (uint8_t v : {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
        ext.push_back(v);
    const Bytes data = ramp16(300);
    Decoded d = decode(Riff().chunk("fmt ", ext).chunk("data", data).bytes());
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.pcm, data);
}

TEST(Decoders, SeekMovesToTheFrame) {
    const Bytes data = ramp16(2 * 2000);
    const Bytes files[] = {pcmWav(2, 8000, 16, data), au(24, static_cast<uint32_t>(data.size()), 3, 8000, 2, [&] {
                               Bytes be = data;
                               for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
                               return be;
                           }())};
    for (const Bytes& file : files) {
        QvStream_ReadOnly_MemoryBlock* s = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
        QssAudioFormat format;
        DecoderOpenResult r = openAudioDecoder(s, 100, &format, nullptr);
        ASSERT_FALSE(qvIsErrorResult(r.decoder));
        Bytes block(static_cast<size_t>(r.code));
        EXPECT_EQ(r.decoder->seek(1234), 1234);
        EXPECT_EQ(r.decoder->position(), 1234);
        ASSERT_EQ(r.decoder->readBlock(block.data()), 100);
        EXPECT_EQ(0, std::memcmp(block.data(), data.data() + 1234 * 4, block.size()));
        EXPECT_EQ(r.decoder->position(), 1334);
        r.decoder->release();
        s->close();
    }
}

TEST(AuDecoder, DecodesEveryEncoding) {
    const struct {
        uint32_t encoding;
        Bytes file;
        int bits;
        Bytes expected;  // host-order PCM
    } cases[] = {
        {2, {0x80, 0x7F, 0x00}, 8, {0x80, 0x7F, 0x00}},
        {3, {0x12, 0x34, 0xFF, 0xFE}, 16, {0x34, 0x12, 0xFE, 0xFF}},
        {5, {0x01, 0x02, 0x03, 0x04}, 32, {0x04, 0x03, 0x02, 0x01}},
        {1, {0x00, 0x01, 0xFF, 0x7F}, 16, {}},
        {27, {0x00, 0x01, 0xD5, 0x55}, 16, {}},
    };
    for (const auto& c : cases) {
        Decoded d = decode(au(24, static_cast<uint32_t>(c.file.size()), c.encoding, 8000, 1, c.file));
        ASSERT_EQ(d.status, 0) << c.encoding;
        EXPECT_EQ(d.format, (QssAudioFormat{c.bits, 8000, 1, 0}));
        if (!c.expected.empty()) {
            EXPECT_EQ(d.pcm, c.expected) << c.encoding;
        } else {
            std::vector<int16_t> want;
            for (uint8_t code : c.file)
                want.push_back(c.encoding == 27 ? g711AlawToLinear(code) : g711UlawToLinear(code));
            EXPECT_EQ(d.s16(), want) << c.encoding;
        }
    }
}

TEST(AuDecoder, HonoursTheDataOffsetAndAnOpenSize) {
    Bytes tail = {'n', 'o', 't', 'e', 0, 0, 0, 0};  // an annotation, not audio
    const Bytes audio = {0x00, 0x10, 0x00, 0x20, 0x00, 0x30};
    tail.insert(tail.end(), audio.begin(), audio.end());
    Decoded d = decode(au(32, 0xFFFFFFFFu, 3, 11025, 1, tail));
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.total, 3);
    EXPECT_EQ(d.s16(), (std::vector<int16_t>{0x10, 0x20, 0x30}));

    // A declared size larger than the file counts only what is there.
    EXPECT_EQ(decode(au(24, 1000000, 3, 11025, 1, audio)).total, 3);

    // A smaller one ends the audio: what follows it is never played, nor after a seek.
    for (uint32_t encoding : {1u, 3u}) {
        SCOPED_TRACE(encoding);
        Bytes trailed = audio;
        trailed.insert(trailed.end(), 3000, 0x5A);
        const Bytes file = au(24, 4, encoding, 11025, 1, trailed);
        const int frames = encoding == 3 ? 2 : 4;
        Decoded d2 = decode(file, 2);
        ASSERT_EQ(d2.status, 0);
        EXPECT_EQ(d2.total, frames);
        EXPECT_EQ(d2.blocks, std::vector<int>(static_cast<size_t>(frames / 2), 2));

        QvStream_ReadOnly_MemoryBlock* s = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
        QssAudioFormat format;
        DecoderOpenResult r = openAudioDecoder(s, 100, &format, nullptr);
        ASSERT_FALSE(qvIsErrorResult(r.decoder));
        Bytes block(static_cast<size_t>(r.code));
        EXPECT_EQ(r.decoder->seek(1), 1);
        EXPECT_EQ(r.decoder->readBlock(block.data()), frames - 1);
        EXPECT_EQ(r.decoder->readBlock(block.data()), 0);
        r.decoder->release();
        s->close();
    }
}

TEST(AuDecoder, RefusesBrokenHeaders) {
    const Bytes audio(16, 0);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"encoding 4", au(24, 16, 4, 8000, 1, audio)},
        {"encoding 0", au(24, 16, 0, 8000, 1, audio)},
        {"0 channels", au(24, 16, 3, 8000, 0, audio)},
        {"0 rate", au(24, 16, 3, 0, 1, audio)},
        {"huge channels", au(24, 16, 5, 8000, 0xFFFFFFFFu, audio)},
        {"offset past the end", au(0x7FFFFFF0u, 16, 3, 8000, 1, audio)},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.file).status, -998) << c.name;

    // Every cut inside the header fails: before the magic is whole nothing is recognised.
    const Bytes whole = au(24, 16, 3, 8000, 1, audio);
    for (size_t n = 0; n < 24; ++n)
        EXPECT_EQ(decode(Bytes(whole.begin(), whole.begin() + n)).status, n < 4 ? -996 : -998) << n;
}

TEST(G711, ExpandsTheStandardValues) {
    const struct {
        int law;
        uint8_t code;
        int16_t value;
    } cases[] = {
        {1, 0x00, -5504},  {1, 0x01, -5248},  {1, 0xD5, 8}, {1, 0x55, -8}, {1, 0xAA, 32256},
        {0, 0x00, -32124}, {0, 0x01, -31100}, {0, 0xFF, 0}, {0, 0x7F, 0},  {0, 0x80, 32124},
    };
    for (const auto& c : cases) {
        int16_t out = 1;
        expandG711(c.law, &c.code, 1, &out, 1, 1);
        EXPECT_EQ(out, c.value) << c.law << " " << int(c.code);
    }
    // The expanders mirror around zero.
    for (int c = 0; c < 128; ++c) {
        EXPECT_EQ(g711UlawTable[c], -g711UlawTable[c + 128]);
        EXPECT_EQ(g711AlawTable[c], -g711AlawTable[c + 128]);
    }
}

TEST(G711, ChangesTheChannelCountOnTheWay) {
    const uint8_t codes[] = {0x00, 0x01, 0x02, 0x03};
    int16_t out[6] = {9, 9, 9, 9, 9, 9};
    expandG711(0, codes, 2, out, 1, 2);
    EXPECT_EQ(std::vector<int16_t>(out, out + 5), (std::vector<int16_t>{-32124, -32124, -31100, -31100, 9}));

    int16_t mono[3] = {9, 9, 9};
    expandG711(1, codes, 2, mono, 2, 1);
    EXPECT_EQ(std::vector<int16_t>(mono, mono + 3),
              (std::vector<int16_t>{g711AlawToLinear(0x00), g711AlawToLinear(0x02), 9}));
}

// Writes through the system's own encoder into memory.
Bytes encodeToMemory(const char* type, const char* codec, QssAudioFormat source, QssAudioFormat target, Bytes& input) {
    QvStream_ReadWrite_Memory* out = createMemoryStream(0);
    QssEncoderDesc desc;
    desc.target = out;
    desc.type = type;
    desc.codec = codec;
    desc.sourceFormat = source;
    desc.targetFormat = target;
    int frames = 4096;
    QssEncode* enc = createEncoder(&frames, &desc);
    EXPECT_FALSE(qvIsErrorResult(enc)) << type;
    Bytes file;
    if (!qvIsErrorResult(enc)) {
        const int frameBytes = source.bitsPerSample / 8 * source.channels;
        for (size_t at = 0; at < input.size(); at += static_cast<size_t>(frames) * frameBytes) {
            size_t n = std::min(input.size() - at, static_cast<size_t>(frames) * frameBytes);
            EXPECT_EQ(enc->encode(input.data() + at, static_cast<int>(n)), 0);
        }
        enc->release();
        int size = 0;
        unsigned char* c = out->contents(&size);
        file.assign(c, c + size);
        qvFree(c);
    }
    out->close();
    return file;
}

// The encoder leaves the size field 0 until it is finished: a recording cut off before that (a crash, a full
// disk) still plays to its end, as a size of 0xFFFFFFFF does.
TEST(AuDecoder, AnUnfinishedRecordingPlaysToTheEndOfTheFile) {
    Bytes input;
    for (int i = 0; i < 100; ++i) put16(input, static_cast<uint16_t>(i * 311));
    const Bytes expected = input;  // the encoder swaps its input in place
    const QssAudioFormat fmt{16, 8000, 1, 0};
    QvStream_ReadWrite_Memory* out = createMemoryStream(0);
    QssEncoderDesc desc;
    desc.target = out;
    desc.type = "au";
    desc.sourceFormat = fmt;
    desc.targetFormat = fmt;
    int frames = 4096;
    QssEncode* enc = createEncoder(&frames, &desc);
    ASSERT_FALSE(qvIsErrorResult(enc));
    ASSERT_EQ(enc->encode(input.data(), static_cast<int>(input.size())), 0);
    int size = 0;
    unsigned char* c = out->contents(&size);  // the writer is never finished
    const Bytes file(c, c + size);
    qvFree(c);
    enc->release();
    out->close();
    ASSERT_EQ(file.size(), 24u + 200u);
    ASSERT_EQ(Bytes(file.begin() + 8, file.begin() + 12), (Bytes{0, 0, 0, 0}));
    Decoded d = decode(file);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.total, 100);
    EXPECT_EQ(d.pcm, expected);
}

TEST(Decoders, ReadBackWhatTheEncodersWrite) {
    Bytes s8, s16, s32, lawA, lawU;
    for (int i = 0; i < 600; ++i) {
        s8.push_back(static_cast<uint8_t>(i * 37));
        put16(s16, static_cast<uint16_t>(i * 997));
        put32(s32, static_cast<uint32_t>((i - 300) * 55555));
    }
    // Every code's value compresses back to its code, so the whole table survives a round trip.
    for (int c = 0; c < 256; ++c) {
        put16(lawA, static_cast<uint16_t>(g711AlawTable[c]));
        put16(lawU, static_cast<uint16_t>(g711UlawTable[c == 0x7F ? 0xFF : c]));  // 0x7F is zero, written as 0xFF
    }
    const struct {
        const char* type;
        const char* codec;
        int bits;
        const Bytes& input;
    } cases[] = {
        {"au", nullptr, 8, s8},   {"au", nullptr, 16, s16}, {"au", nullptr, 32, s32},  {"au", "alaw", 16, lawA},
        {"au", "ulaw", 16, lawU}, {"wav", nullptr, 8, s8},  {"wav", nullptr, 16, s16}, {"wav", nullptr, 32, s32},
    };
    for (const auto& c : cases) {
        const QssAudioFormat fmt{c.bits, 22050, 2, 0};
        Bytes input = c.input;  // the encoders convert their input in place
        Decoded d = decode(encodeToMemory(c.type, c.codec, fmt, fmt, input));
        ASSERT_EQ(d.status, 0) << c.type << " " << c.bits;
        EXPECT_EQ(d.format, fmt) << c.type << " " << c.bits;
        ASSERT_EQ(d.pcm.size(), c.input.size());
        size_t at = std::mismatch(d.pcm.begin(), d.pcm.end(), c.input.begin()).first - d.pcm.begin();
        EXPECT_EQ(at, d.pcm.size()) << c.type << " " << (c.codec ? c.codec : "") << " " << c.bits;
    }
}

TEST(WavDecoder, DecodesImaAdpcmOfTheEncoderAndSeeksInsideBlocks) {
    Bytes tone;
    for (int i = 0; i < 2 * 3000; ++i)
        put16(tone, static_cast<uint16_t>(static_cast<int16_t>(std::lround(8000 * std::sin(i / 2 * 0.3 + (i & 1))))));
    const QssAudioFormat fmt{16, 8000, 2, 0};
    Bytes input = tone;
    const Bytes file = encodeToMemory("wav", "ima_adpcm", fmt, fmt, input);
    Decoded d = decode(file, 777);  // blocks that do not line up with the file's
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.format, fmt);
    ASSERT_EQ(d.total, 3000);
    ASSERT_EQ(d.pcm.size(), tone.size());
    std::vector<int16_t> got = d.s16();
    int worst = 0;
    // The coder starts on its smallest step and needs a few dozen frames to catch up with the tone.
    for (size_t i = 2 * 40; i < got.size(); ++i) {
        int16_t want;
        std::memcpy(&want, tone.data() + 2 * i, 2);
        worst = std::max(worst, std::abs(got[i] - want));
    }
    EXPECT_LT(worst, 800);

    QvStream_ReadOnly_MemoryBlock* s = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
    QssAudioFormat format;
    DecoderOpenResult r = openAudioDecoder(s, 100, &format, nullptr);
    ASSERT_FALSE(qvIsErrorResult(r.decoder));
    Bytes block(static_cast<size_t>(r.code));
    for (int frame : {1234, 505, 0, 2990}) {
        EXPECT_EQ(r.decoder->seek(frame), frame);
        const int n = r.decoder->readBlock(block.data());
        ASSERT_EQ(n, std::min(100, 3000 - frame)) << frame;
        EXPECT_EQ(0, std::memcmp(block.data(), d.pcm.data() + frame * 4, static_cast<size_t>(n) * 4)) << frame;
    }
    r.decoder->release();
    s->close();
}

TEST(DecodeFileToMemory, HoldsTheWholeFileAndEightSpareBytes) {
    EXPECT_EQ(qvPtrToInt(decodeFileToMemory(nullptr, nullptr, nullptr, nullptr)), -999);
    const Bytes garbage(64, 'z');
    QvStream_ReadOnly_MemoryBlock* g = createMemoryBlockStream(garbage.data(), 64);
    int frames = 5;
    EXPECT_EQ(qvPtrToInt(decodeFileToMemory(g, nullptr, &frames, nullptr)), -998);
    g->close();

    const Bytes data = ramp16(2 * 12345, -30000, 5);
    const Bytes file = pcmWav(2, 32000, 16, data);
    QvStream_ReadOnly_MemoryBlock* s = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
    QssAudioFormat format{99, 99, 99, 99};
    void* pcm = decodeFileToMemory(s, &format, &frames, nullptr);
    s->close();
    ASSERT_FALSE(qvIsErrorResult(pcm));
    EXPECT_EQ(frames, 12345);
    EXPECT_EQ(format, (QssAudioFormat{16, 32000, 2, 0}));
    EXPECT_EQ(0, std::memcmp(pcm, data.data(), data.size()));
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(pcm) + data.size(), static_cast<uint8_t*>(pcm) + data.size() + 8),
              Bytes(8, 0));
    qvFree(pcm);
}

TEST(Codecs, AnswersKindsAndBuildsTheFilter) {
    Codecs codecs;
    QvString filter;
    codecs.buildFileFilter(filter);
    EXPECT_STREQ(filter.c_str(), "*.au;*.wav;*.ogg;*.ombrile;*.wembric;*.mod;*.mid;*.kar");
    const struct {
        const char* ext;
        int midi;
        bool audio;
    } cases[] = {{"mid", 1, false}, {"MID", 1, false}, {"Kar", 1, false},      {"ombrile", 1, false},
                 {"ogg", 0, true},  {"WAV", 0, true},  {"feedback", 0, false}, {"", 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(codecs.isMidiFileKind(c.ext), c.midi) << c.ext;
        EXPECT_EQ(codecs.isAudioFileKind(c.ext), c.audio) << c.ext;
    }
    codecs.addDecoder("OGG");
    codecs.addDecoder("flac");
    QvString again;
    codecs.buildFileFilter(again);
    EXPECT_STREQ(again.c_str(), "*.au;*.wav;*.ogg;*.flac;*.ombrile;*.wembric;*.mod;*.mid;*.kar");
}

struct FileHelpers : ::testing::Test {
    void SetUp() override {
        char tmpl[] = "/tmp/decodersXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        setenv("RAVELOX_DOCUMENTS", dir.c_str(), 1);
        base = new QvContext("Ravelox");
        sound = new QssContext;
        ASSERT_TRUE(sound->init(base));
    }
    void TearDown() override {
        delete sound;
        delete base;
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string write(const char* name, const Bytes& b) {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (b.size()) std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return path;
    }
    std::string dir;
    QvContext* base = nullptr;
    QssContext* sound = nullptr;
};

TEST_F(FileHelpers, LoadFileToMemoryTerminatesAndLeavesCallerStreamsOpen) {
    int size = -1;
    EXPECT_EQ(loadFileToMemory("x", &size, nullptr, nullptr), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(loadFileToMemory((dir + "/absent.bin").c_str(), &size, sound, nullptr), nullptr);

    const std::string path = write("five.bin", {'h', 'e', 'l', 'l', 'o'});
    unsigned char* b = loadFileToMemory(path.c_str(), &size, sound, nullptr);
    ASSERT_FALSE(qvIsErrorResult(b));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(size, 5);
    EXPECT_STREQ(reinterpret_cast<char*>(b), "hello");
    qvFree(b);

    // A plain file stream of 0 bytes, given by the caller: one NUL byte, and the stream stays usable.
    const std::string empty = write("empty.bin", {});
    QvStream_ReadOnly_File* f = createFileReadStream(QvFile(base, empty.c_str()));
    ASSERT_NE(f, nullptr);
    b = loadFileToMemory(nullptr, &size, sound, f);
    ASSERT_FALSE(qvIsErrorResult(b));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(b[0], 0);
    qvFree(b);
    EXPECT_EQ(f->seek(0, 0), 0);
    f->close();
}

TEST_F(FileHelpers, DecodeToMemoryGivesRawPcmInADataBlock) {
    const Bytes data = ramp16(2 * 1000);
    const Bytes file = pcmWav(2, 44100, 16, data);
    QvStream_ReadOnly_MemoryBlock* s = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
    QssEncoderDesc desc;
    desc.context = sound;
    desc.targetFormat = {16, 44100, 2, 0};
    QssDecodeRequest request;
    request.source = s;
    request.encoder = &desc;
    request.limitChannels = 1;
    QssDataBlock block;
    int size = -1;
    EXPECT_EQ(decodeToMemory(&request, &size, &block), &block);
    s->close();
    ASSERT_NE(block.data, nullptr);
    EXPECT_EQ(size, 4000);
    EXPECT_EQ(request.frames, 1000);
    EXPECT_EQ(0, std::memcmp(block.data, data.data(), 4000));
    EXPECT_EQ(static_cast<uint8_t*>(block.data)[4000], 0);
    sound->freeAudioData(&block);

    // A source no decoder accepts.
    const Bytes junk(100, 'j');
    QvStream_ReadOnly_MemoryBlock* j = createMemoryBlockStream(junk.data(), 100);
    request.source = j;
    decodeToMemory(&request, &size, &block);
    j->close();
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(size, 0);
}

}  // namespace
