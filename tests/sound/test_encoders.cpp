#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "sound/G711.h"
#include "sound/QssDecoder.h"
#include "sound/QssEncoder.h"

namespace {

QssAudioFormat fmt(int bits, int rate, int channels) {
    QssAudioFormat f;
    f.bitsPerSample = bits;
    f.sampleRate = rate;
    f.channels = channels;
    return f;
}

QssEncoderDesc describe(const char* type, QvStream* target, QssAudioFormat source, QssAudioFormat targetFormat,
                        const char* codec = nullptr) {
    QssEncoderDesc d;
    d.type = type;
    d.target = target;
    d.sourceFormat = source;
    d.targetFormat = targetFormat;
    d.codec = codec;
    return d;
}

std::vector<int16_t> tone(int frames, int channels, double amplitude = 12000.0) {
    std::vector<int16_t> v(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(std::lround(amplitude * std::sin(i * (0.05 + 0.03 * c))));
    return v;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// Runs one encoder into a memory stream, feeding `pcm` in blocks of the reported size, and
// answers the file. The caller's block is copied per call: encoders may change it in place.
struct Encoded {
    int blockFrames = 0;
    int finishStatus = 0;
    std::vector<uint8_t> file;
};

Encoded encodeAll(QssEncoderDesc d, const void* pcm, int frames, int requestFrames = 0) {
    Encoded out;
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    d.target = stream;
    int blockFrames = requestFrames;
    QssEncode* enc = createEncoder(&blockFrames, &d);
    EXPECT_FALSE(qvIsErrorResult(enc)) << qvPtrToInt(enc);
    if (qvIsErrorResult(enc)) {
        stream->close();
        return out;
    }
    out.blockFrames = blockFrames;
    const int frameBytes = d.sourceFormat.channels * d.sourceFormat.bitsPerSample / 8;
    std::vector<uint8_t> block;
    for (int done = 0; done < frames; done += blockFrames) {
        int n = frames - done < blockFrames ? frames - done : blockFrames;
        const auto* from = static_cast<const uint8_t*>(pcm) + static_cast<size_t>(done) * frameBytes;
        block.assign(from, from + static_cast<size_t>(n) * frameBytes);
        EXPECT_EQ(enc->encode(block.data(), n * frameBytes), 0);
    }
    out.finishStatus = enc->finish();
    enc->release();
    int size = 0;
    unsigned char* bytes = stream->contents(&size);
    out.file.assign(bytes, bytes + size);
    qvFree(bytes);
    stream->close();
    return out;
}

struct Decoded {
    QssAudioFormat format;
    int frames = -1;
    std::vector<uint8_t> pcm;
};

Decoded decodeAll(const std::vector<uint8_t>& file) {
    Decoded out;
    QvStream_ReadOnly_MemoryBlock* stream = createMemoryBlockStream(file.data(), static_cast<int>(file.size()));
    void* data = decodeFileToMemory(stream, &out.format, &out.frames, nullptr);
    stream->close();
    if (qvIsErrorResult(data)) return out;
    size_t bytes = static_cast<size_t>(out.frames) * out.format.channels * out.format.bitsPerSample / 8;
    out.pcm.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + bytes);
    qvFree(data);
    return out;
}

template <typename T>
std::vector<T> as(const std::vector<uint8_t>& bytes) {
    std::vector<T> v(bytes.size() / sizeof(T));
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
    return v;
}

// A stream that keeps only the first bytes and counts the rest, for files past 4 GiB.
class CountingStream : public QvStream {
public:
    int read(void*, int) override { return -1; }
    int write(const void* data, int count) override {
        for (int i = 0; i < count && position + i < static_cast<int64_t>(sizeof head); ++i)
            head[position + i] = static_cast<const uint8_t*>(data)[i];
        position += count;
        if (position > length) length = position;
        return count;
    }
    int tell() override { return static_cast<int>(position); }
    int seek(int offset, int whence) override {
        position = (whence == 2 ? length : whence == 1 ? position : 0) + offset;
        return 0;
    }
    int close() override { return 0; }
    int lastError() override { return 0; }
    int size() override { return static_cast<int>(length); }
    int flush() override { return 0; }

    uint8_t head[64] = {};
    int64_t position = 0;
    int64_t length = 0;
};

}  // namespace

TEST(EncoderWav, PcmHeaderBytesAndData) {
    auto pcm = tone(300, 2);
    auto d = describe("wav", nullptr, fmt(16, 44100, 2), fmt(16, 44100, 2));
    Encoded e = encodeAll(d, pcm.data(), 300);
    ASSERT_EQ(e.file.size(), 44u + 1200u);
    const uint8_t n[4] = {0xB0, 0x04, 0, 0};          // 1200
    const uint8_t riff[4] = {0xB0 + 36, 0x04, 0, 0};  // 1236
    std::vector<uint8_t> expected = {'R',  'I',  'F',  'F',  riff[0], riff[1], riff[2], riff[3], 'W',  'A',  'V',
                                     'E',  'f',  'm',  't',  ' ',     0x10,    0x00,    0x00,    0x00, 0x01, 0x00,
                                     0x02, 0x00, 0x44, 0xAC, 0x00,    0x00,    0x10,    0xB1,    0x02, 0x00, 0x04,
                                     0x00, 0x10, 0x00, 'd',  'a',     't',     'a',     n[0],    n[1], n[2], n[3]};
    EXPECT_EQ(std::vector<uint8_t>(e.file.begin(), e.file.begin() + 44), expected);
    EXPECT_EQ(0, std::memcmp(e.file.data() + 44, pcm.data(), 1200));
    EXPECT_EQ(e.finishStatus, 0);
}

TEST(EncoderWav, ImaAdpcmLayout) {
    // Two whole blocks and a short one of 9 frames (one word of codes per channel).
    struct Case {
        int channels;
        uint32_t blockAlign;
        uint32_t shortBlockBytes;
    };
    for (Case c : {Case{1, 256, 8}, Case{2, 512, 16}}) {
        SCOPED_TRACE(c.channels);
        const int frames = 505 * 2 + 9;
        auto pcm = tone(frames, c.channels);
        auto d = describe("wav", nullptr, fmt(16, 44100, c.channels), fmt(16, 44100, c.channels), "ima_adpcm");
        Encoded e = encodeAll(d, pcm.data(), frames);
        EXPECT_EQ(e.blockFrames, 505);
        const uint32_t data = 2 * c.blockAlign + c.shortBlockBytes;
        ASSERT_EQ(e.file.size(), 60u + data);
        EXPECT_EQ(le32(e.file, 4), data + 52);
        EXPECT_EQ(le32(e.file, 16), 20u);
        EXPECT_EQ(le16(e.file, 20), 0x11);
        EXPECT_EQ(le16(e.file, 22), c.channels);
        EXPECT_EQ(le32(e.file, 28), 44100u * c.blockAlign / 505);
        EXPECT_EQ(le16(e.file, 32), c.blockAlign);
        EXPECT_EQ(le16(e.file, 34), 4);
        EXPECT_EQ(le16(e.file, 36), 2);
        EXPECT_EQ(le16(e.file, 38), 505);
        EXPECT_EQ(0, std::memcmp(e.file.data() + 40, "fact", 4));
        EXPECT_EQ(le32(e.file, 44), 4u);
        EXPECT_EQ(le32(e.file, 48), static_cast<uint32_t>(frames));
        EXPECT_EQ(0, std::memcmp(e.file.data() + 52, "data", 4));
        EXPECT_EQ(le32(e.file, 56), data);
        // Each block header holds its first sample; the step index carries over between blocks.
        for (int b = 0; b < 3; ++b) {
            size_t at = 60 + b * c.blockAlign;
            for (int ch = 0; ch < c.channels; ++ch) {
                EXPECT_EQ(static_cast<int16_t>(le16(e.file, at + 4 * ch)),
                          pcm[static_cast<size_t>(b) * 505 * c.channels + ch]);
                EXPECT_EQ(e.file[at + 4 * ch + 3], 0);
            }
        }
        EXPECT_EQ(e.file[60 + 2], 0);                 // first block starts at index 0
        EXPECT_NE(e.file[60 + c.blockAlign + 2], 0);  // a loud tone raised it
    }
}

TEST(EncoderImaSample, FollowsTheStepTable) {
    // From index 0 (step 7): a jump of 100 takes all three magnitude bits.
    int32_t predictor = 0, index = 0;
    EXPECT_EQ(imaEncodeSample(&predictor, &index, 100), 7);
    EXPECT_EQ(predictor, 7 / 8 + 7 + 3 + 1);
    EXPECT_EQ(index, 8);
    EXPECT_EQ(imaEncodeSample(&predictor, &index, -20000), 15);
    EXPECT_EQ(index, 16);
    // Small differences walk the index back down, never below 0.
    for (int i = 0; i < 2; ++i) {
        predictor = 0;
        index = 1 - i;
        EXPECT_EQ(imaEncodeSample(&predictor, &index, 0), 0);
        EXPECT_EQ(index, 0);
    }
    predictor = 32760;
    index = 88;
    imaEncodeSample(&predictor, &index, 32767);
    EXPECT_LE(predictor, 32767);
    EXPECT_EQ(index, 87);
}

TEST(EncoderG711, CompressionValues) {
    struct Case {
        int16_t x;
        uint8_t alaw;
        uint8_t ulaw;
    };
    const Case cases[] = {
        {0, 0xD5, 0xFF},     {-1, 0x55, 0xFF},     {-3, 0x55, 0xFF},     {-4, 0x55, 0x7F},   {8, 0xD5, 0xFE},
        {32767, 0xAA, 0x80}, {-32767, 0x2A, 0x00}, {-32768, 0x2A, 0x00}, {1000, 0xFA, 0xCE}, {-1000, 0x7A, 0x4E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(g711AlawCompress(c.x), c.alaw);
        EXPECT_EQ(g711UlawCompress(c.x), c.ulaw);
    }
    // Compression inverts the standard expansion for every code (µ-law has two codes for 0).
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(g711AlawCompress(g711AlawToLinear(static_cast<uint8_t>(code))), code);
        if (code != 0x7F) EXPECT_EQ(g711UlawCompress(g711UlawToLinear(static_cast<uint8_t>(code))), code);
    }
}

TEST(EncoderRoundTrip, EveryAuEncodingThroughTheDecoder) {
    const int frames = 2500;
    auto pcm = tone(frames, 2);
    struct Case {
        const char* codec;
        int targetBits;
        int encoding;
        int decodedBits;
    };
    const Case cases[] = {{nullptr, 8, 2, 8},  {nullptr, 16, 3, 16}, {nullptr, 32, 5, 32},
                          {"ulaw", 16, 1, 16}, {"alaw", 16, 27, 16}, {"ulaw", 8, 1, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        auto d = describe("au", nullptr, fmt(16, 22050, 2), fmt(c.targetBits, 22050, 2), c.codec);
        Encoded e = encodeAll(d, pcm.data(), frames);
        ASSERT_GE(e.file.size(), 24u);
        const uint32_t bytesPerSample = c.codec ? 1 : c.targetBits / 8;
        EXPECT_EQ(be32(e.file, 4), 24u);
        EXPECT_EQ(be32(e.file, 8), frames * 2 * bytesPerSample);
        EXPECT_EQ(be32(e.file, 12), static_cast<uint32_t>(c.encoding));
        EXPECT_EQ(be32(e.file, 16), 22050u);
        EXPECT_EQ(be32(e.file, 20), 2u);

        Decoded got = decodeAll(e.file);
        ASSERT_EQ(got.frames, frames);
        EXPECT_EQ(got.format, fmt(c.decodedBits, 22050, 2));
        const auto got16 = as<int16_t>(got.pcm);
        const auto got32 = as<int32_t>(got.pcm);
        for (size_t i = 0; i < pcm.size(); ++i) {
            int s = pcm[i];
            if (c.decodedBits == 8) {
                ASSERT_EQ(static_cast<int8_t>(got.pcm[i]), s >> 8) << i;
            } else if (c.decodedBits == 32) {
                ASSERT_EQ(got32[i], s * 512) << i;
            } else if (!c.codec) {
                ASSERT_EQ(got16[i], s) << i;
            } else {
                int expected = c.encoding == 27 ? g711AlawToLinear(g711AlawCompress(static_cast<int16_t>(s)))
                                                : g711UlawToLinear(g711UlawCompress(static_cast<int16_t>(s)));
                ASSERT_EQ(got16[i], expected) << i;
                ASSERT_LE(std::abs(expected - s), std::abs(s) / 16 + 16) << i;
            }
        }
    }
}

TEST(EncoderRoundTrip, WavPcmThroughTheDecoder) {
    const int frames = 3000;
    auto pcm16 = tone(frames, 1);
    std::vector<int8_t> pcm8(frames);
    std::vector<int32_t> pcm32(frames);
    for (int i = 0; i < frames; ++i) {
        pcm8[i] = static_cast<int8_t>(pcm16[i] >> 8);
        pcm32[i] = pcm16[i] * 512 + (i & 511);
    }
    pcm8[0] = 0;  // signed zero is stored as 0x80
    struct Case {
        int bits;
        const void* source;
        const void* expected;
    };
    for (Case c : {Case{8, pcm8.data(), pcm8.data()}, Case{16, pcm16.data(), pcm16.data()},
                   Case{32, pcm32.data(), pcm32.data()}}) {
        SCOPED_TRACE(c.bits);
        auto d = describe("wav", nullptr, fmt(c.bits, 8000, 1), fmt(c.bits, 8000, 1));
        Encoded e = encodeAll(d, c.source, frames);
        ASSERT_EQ(e.file.size(), 44u + frames * c.bits / 8);
        EXPECT_EQ(le16(e.file, 34), c.bits);
        if (c.bits == 8) EXPECT_EQ(e.file[44], 0x80);
        Decoded got = decodeAll(e.file);
        ASSERT_EQ(got.frames, frames);
        EXPECT_EQ(got.format, fmt(c.bits, 8000, 1));
        EXPECT_EQ(0, std::memcmp(got.pcm.data(), c.expected, got.pcm.size()));
    }
}

TEST(EncoderConversion, ChannelsRatesAndWidths) {
    // 16-bit mono at 22050 Hz into 8-bit stereo WAV at 44100 Hz and into stereo 32-bit raw.
    const int frames = 4096;
    auto pcm = tone(frames, 1);
    auto d = describe("wav", nullptr, fmt(16, 22050, 1), fmt(8, 44100, 2));
    Encoded e = encodeAll(d, pcm.data(), frames, 777);
    EXPECT_EQ(e.blockFrames, 1024);  // WAV always takes 1024-frame blocks
    Decoded got = decodeAll(e.file);
    EXPECT_EQ(got.format, fmt(8, 44100, 2));
    EXPECT_NEAR(got.frames, 2 * frames, 4);
    ASSERT_GT(got.frames, 200);
    // Both channels carry the source; every second output frame is a source frame.
    for (int i = 50; i < 100; ++i) {
        EXPECT_EQ(got.pcm[2 * i], got.pcm[2 * i + 1]);
        EXPECT_NEAR(static_cast<int8_t>(got.pcm[2 * (2 * i + 1)]), pcm[i] >> 8, 1) << i;
    }
}

TEST(EncoderRaw, CallbackReceivesEngineSamples) {
    struct Sink {
        std::vector<uint8_t> bytes;
        size_t refuseAfter = SIZE_MAX;
        static size_t write(const void* data, size_t size, size_t count, void* value) {
            auto* sink = static_cast<Sink*>(value);
            EXPECT_EQ(size, 1u);
            if (sink->bytes.size() + count > sink->refuseAfter) return 0;
            sink->bytes.insert(sink->bytes.end(), static_cast<const uint8_t*>(data),
                               static_cast<const uint8_t*>(data) + count);
            return count;
        }
    } sink;
    auto pcm = tone(1024, 2);
    QssEncoderDesc d = describe("raw", nullptr, fmt(16, 44100, 2), fmt(32, 44100, 1));
    d.targetValue = &sink;
    d.writeCallback = &Sink::write;
    int frames = 0;
    QssEncode* enc = createEncoder(&frames, &d);
    ASSERT_FALSE(qvIsErrorResult(enc));
    EXPECT_EQ(frames, 1024);
    EXPECT_EQ(enc->encode(pcm.data(), 1024 * 4), 0);
    ASSERT_EQ(sink.bytes.size(), 1024u * 4);
    auto got = as<int32_t>(sink.bytes);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(got[i], ((pcm[2 * i] * 512) + (pcm[2 * i + 1] * 512)) >> 1) << i;
    EXPECT_EQ(enc->durationMs(0), 1024 * 1000 / 44100);
    EXPECT_EQ(enc->durationMs(1), 0);
    // More than one block is refused and not written; a refusing callback is a write error.
    EXPECT_EQ(enc->encode(pcm.data(), 1025 * 4), -1);
    EXPECT_EQ(sink.bytes.size(), 1024u * 4);
    sink.refuseAfter = 0;
    EXPECT_EQ(enc->encode(pcm.data(), 4), -1);
    EXPECT_EQ(enc->encode(pcm.data(), 4), -1);
    EXPECT_EQ(enc->finish(), -1);
    enc->release();
}

namespace {
struct NoteLog {
    static inline int count = 0;
    static inline int32_t messageId = 0;
    static inline intptr_t value = 0;
    static void hook(void*, intptr_t notifyValue, int32_t id, const QssEncoderFinishedNote& note) {
        ++count;
        messageId = id;
        value = notifyValue;
        EXPECT_EQ(note.size, 24);
        EXPECT_EQ(note.state, 2);
    }
};
}  // namespace

TEST(EncoderLimit, MaximumLengthStopsBeforeTheLimit) {
    NoteLog::count = 0;
    qssSetEncoderNotifyHook(&NoteLog::hook);
    int receiver = 0;
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    QssEncoderDesc d = describe("wav", stream, fmt(16, 44100, 2), fmt(16, 44100, 2));
    d.maximumLength = 1000;
    d.notifyReceiver = &receiver;
    d.notifyValue = 77;
    int frames = 0;
    QssEncode* enc = createEncoder(&frames, &d);
    ASSERT_FALSE(qvIsErrorResult(enc));
    EXPECT_EQ(d.maximumBytes, 176400);  // written back into the caller's description
    auto pcm = tone(1024, 2);
    for (int i = 0; i < 50; ++i) {
        auto block = pcm;
        ASSERT_EQ(enc->encode(block.data(), 4096), 0);
    }
    EXPECT_TRUE(enc->isFinished());
    EXPECT_EQ(NoteLog::count, 1);
    EXPECT_EQ(NoteLog::messageId, qvGetProcessId());
    EXPECT_EQ(NoteLog::value, 77);
    EXPECT_EQ(enc->notifyFinished(0), 0);  // one note per encoder
    EXPECT_EQ(enc->bytesWritten(), 43 * 4096);
    EXPECT_EQ(enc->finish(), 0);
    enc->release();
    qssSetEncoderNotifyHook(nullptr);
    int size = 0;
    unsigned char* bytes = stream->contents(&size);
    std::vector<uint8_t> file(bytes, bytes + size);
    qvFree(bytes);
    stream->close();
    EXPECT_LT(le32(file, 40), 44100u * 4);
    EXPECT_EQ(le32(file, 40), 43u * 4096);
    EXPECT_EQ(le32(file, 4), le32(file, 40) + 36);
    EXPECT_EQ(file.size(), 44u + 43 * 4096);
}

TEST(EncoderCreate, RefusedDescriptions) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    struct Case {
        const char* name;
        QssEncoderDesc d;
        int status;
    };
    auto ok = describe("wav", stream, fmt(16, 44100, 2), fmt(16, 44100, 2));
    auto with = [&](auto edit) {
        QssEncoderDesc d = ok;
        edit(d);
        return d;
    };
    const Case cases[] = {
        {"size 0", with([](QssEncoderDesc& d) { d.size = 0; }), -999},
        {"no type", with([](QssEncoderDesc& d) { d.type = nullptr; }), -999},
        {"no target", with([](QssEncoderDesc& d) { d.target = nullptr; }), -999},
        {"unknown type", with([](QssEncoderDesc& d) { d.type = "mp3"; }), -998},
        {"AU codec", with([](QssEncoderDesc& d) { d.type = "au", d.codec = "gsm"; }), -998},
        {"AU width", with([](QssEncoderDesc& d) { d.type = "au", d.targetFormat.bitsPerSample = 24; }), -998},
        {"WAV codec", with([](QssEncoderDesc& d) { d.codec = "alaw"; }), -998},
        {"WAV width", with([](QssEncoderDesc& d) { d.targetFormat.bitsPerSample = 24; }), -998},
        {"source width", with([](QssEncoderDesc& d) { d.sourceFormat.bitsPerSample = 24; }), -998},
        {"source channels", with([](QssEncoderDesc& d) { d.sourceFormat.channels = 0; }), -998},
        {"target channels", with([](QssEncoderDesc& d) { d.type = "raw", d.targetFormat.channels = 6; }), -998},
        {"target rate", with([](QssEncoderDesc& d) { d.targetFormat.sampleRate = 0; }), -998},
        {"upper-case type", with([](QssEncoderDesc& d) { d.type = "WAV"; }), 0},
        {"oversized record", with([](QssEncoderDesc& d) { d.size = 1000; }), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QssEncoderDesc d = c.d;
        int frames = 0;
        QssEncode* enc = createEncoder(&frames, &d);
        if (c.status == 0) {
            ASSERT_FALSE(qvIsErrorResult(enc));
            EXPECT_STREQ(enc->getName(), "QssEncode_Wav");
            EXPECT_EQ(enc->desc()->size, 120);
            enc->release();
        } else {
            ASSERT_TRUE(qvIsErrorResult(enc));
            EXPECT_EQ(qvPtrToInt(enc), c.status);
        }
    }
    EXPECT_EQ(qvPtrToInt(createEncoder(nullptr, nullptr)), -999);
    stream->close();
}

TEST(EncoderErrors, FailedWritesAreReported) {
    auto pcm = tone(1024, 2);
    // The header does not fit: the open fails.
    for (const char* type : {"wav", "au"}) {
        SCOPED_TRACE(type);
        QvStream_ReadWrite_Memory* small = createMemoryStream(20);
        QssEncoderDesc d = describe(type, small, fmt(16, 44100, 2), fmt(16, 44100, 2));
        int frames = 0;
        EXPECT_EQ(qvPtrToInt(createEncoder(&frames, &d)), -998);
        small->close();
    }
    // The data stops fitting: that block and every later one fail, and so does finish.
    QvStream_ReadWrite_Memory* stream = createMemoryStream(5000);
    QssEncoderDesc d = describe("au", stream, fmt(16, 44100, 2), fmt(16, 44100, 1), "ulaw");
    int frames = 0;
    QssEncode* enc = createEncoder(&frames, &d);
    ASSERT_FALSE(qvIsErrorResult(enc));
    EXPECT_EQ(enc->encode(pcm.data(), 4096), 0);
    EXPECT_EQ(enc->encode(pcm.data(), 4096), 0);
    EXPECT_EQ(enc->encode(pcm.data(), 4096), 0);
    EXPECT_EQ(enc->encode(pcm.data(), 4096), 0);
    EXPECT_EQ(enc->encode(pcm.data(), 4096), -1);
    EXPECT_EQ(enc->encode(pcm.data(), 4096), -1);
    EXPECT_EQ(enc->encode(pcm.data(), 0), -999);
    EXPECT_EQ(enc->finish(), -1);
    enc->release();
    stream->close();
}

TEST(EncoderErrors, SizesPastFourGigabytes) {
    // 16 MiB of same-format data per call, written without a copy, to a stream that only counts.
    const int chunk = 16 << 20;
    std::vector<uint8_t> data(chunk, 0x11);
    struct Case {
        const char* type;
        int bits;
    };
    for (Case c : {Case{"wav", 16}, Case{"au", 8}}) {
        SCOPED_TRACE(c.type);
        CountingStream stream;
        QssEncoderDesc d = describe(c.type, &stream, fmt(c.bits, 44100, 2), fmt(c.bits, 44100, 2));
        int frames = 0;
        QssEncode* enc = createEncoder(&frames, &d);
        ASSERT_FALSE(qvIsErrorResult(enc));
        int calls = 0, status = 0;
        for (; calls < 300 && status == 0; ++calls) status = enc->encode(data.data(), chunk);
        std::vector<uint8_t> head(stream.head, stream.head + 64);
        if (c.bits == 16) {
            // The call that would pass the 32-bit sizes is refused; the header matches the data.
            EXPECT_EQ(status, -1);
            EXPECT_EQ(calls, 256);
            EXPECT_EQ(enc->finish(), -1);
            head.assign(stream.head, stream.head + 64);
            EXPECT_EQ(le32(head, 40), 255u * chunk);
            EXPECT_EQ(le32(head, 4), 255u * chunk + 36);
            EXPECT_EQ(stream.length, 44 + int64_t{255} * chunk);
        } else {
            // AU keeps writing and marks the size as running to the end of the file.
            EXPECT_EQ(status, 0);
            EXPECT_EQ(enc->bytesWritten(), int64_t{300} * chunk);
            EXPECT_EQ(enc->finish(), 0);
            head.assign(stream.head, stream.head + 64);
            EXPECT_EQ(be32(head, 8), 0xFFFFFFFFu);
        }
        enc->release();
    }
}
