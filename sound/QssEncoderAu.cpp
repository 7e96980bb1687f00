// Sun AU writer: 24-byte big-endian header, then linear 8/16/32-bit or G.711 data.

#include <cstring>

#include "base/QvStream.h"
#include "sound/QssConvert.h"
#include "sound/QssEncoder.h"

namespace {

constexpr int kAuHeaderBytes = 24;
constexpr int kAuUlaw = 1;
constexpr int kAuLinear8 = 2;
constexpr int kAuLinear16 = 3;
constexpr int kAuLinear32 = 5;
constexpr int kAuAlaw = 27;
// The size field value that means "to the end of the file".
constexpr uint32_t kAuUnknownSize = 0xFFFFFFFFu;

void putBe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// In place, through byte access: the caller's block need not be aligned.
void swap16InPlace(uint8_t* p, size_t samples) {
    for (size_t i = 0; i < samples; ++i, p += 2) {
        uint8_t t = p[0];
        p[0] = p[1];
        p[1] = t;
    }
}

void swap32InPlace(uint8_t* p, size_t samples) {
    for (size_t i = 0; i < samples; ++i, p += 4) {
        uint8_t a = p[0], b = p[1];
        p[0] = p[3];
        p[1] = p[2];
        p[2] = b;
        p[3] = a;
    }
}

}  // namespace

QssEncode_Au::~QssEncode_Au() {
    finish();
    qvFree(scratch1_);
    qvFree(scratch2_);
}

bool QssEncode_Au::open(int* blockFrames, QssEncoderDesc* description) {
    if (!blockFrames || !copyDescription(description)) return false;
    stream_ = desc_.target;
    int frames = *blockFrames > 0 ? *blockFrames : 1024;
    if (!seekTarget(0, 0)) return false;
    bytesWritten_ = 0;
    framesWritten_ = 0;

    const QssAudioFormat& target = desc_.targetFormat;
    if (desc_.codec) {
        if (std::strcmp(desc_.codec, "alaw") == 0)
            encoding_ = kAuAlaw;
        else if (std::strcmp(desc_.codec, "ulaw") == 0)
            encoding_ = kAuUlaw;
        else
            return false;
        storedBits_ = 8;
    } else {
        switch (target.bitsPerSample) {
            case 8:
                encoding_ = kAuLinear8;
                break;
            case 16:
                encoding_ = kAuLinear16;
                break;
            case 32:
                encoding_ = kAuLinear32;
                break;
            default:
                return false;
        }
        storedBits_ = target.bitsPerSample;
    }

    uint8_t header[kAuHeaderBytes];
    std::memcpy(header, ".snd", 4);
    putBe32(header + 4, kAuHeaderBytes);
    putBe32(header + 8, 0);
    putBe32(header + 12, static_cast<uint32_t>(encoding_));
    putBe32(header + 16, static_cast<uint32_t>(target.sampleRate));
    putBe32(header + 20, static_cast<uint32_t>(target.channels));
    if (!writeOut(header, sizeof header)) return false;

    if (!setupConversion(frames, 0, description)) return false;
    *blockFrames = inputFrames_;
    scratch1_ = allocateScratch();
    scratch2_ = allocateScratch();
    if (!scratch1_ || !scratch2_) return false;
    opened_ = true;
    return true;
}

int QssEncode_Au::encode(const void* input, int bytes) {
    if (int status = checkEncode(bytes)) return status;
    if (finished_) return 0;
    const int channels = desc_.targetFormat.channels;
    const int frameBytes = sourceBytesPerFrame_;
    int frames = 0;

    if (encoding_ == kAuLinear8 || encoding_ == kAuLinear16 || encoding_ == kAuLinear32) {
        const void* data;
        size_t n;
        if (sameFormat()) {
            auto* bytesIn = static_cast<uint8_t*>(const_cast<void*>(input));
            if (encoding_ == kAuLinear16) swap16InPlace(bytesIn, static_cast<size_t>(bytes) / 2);
            if (encoding_ == kAuLinear32) swap32InPlace(bytesIn, static_cast<size_t>(bytes) / 4);
            data = input;
            n = static_cast<size_t>(bytes);
            frames = bytes / frameBytes;
        } else {
            int32_t* samples;
            if (convertBlock(input, bytes, &samples, &frames) != 0) return QV_FAIL;
            size_t count = static_cast<size_t>(frames) * channels;
            if (encoding_ == kAuLinear8) {
                convertSamplesToPcm8(samples, reinterpret_cast<int8_t*>(scratch1_), static_cast<int>(count));
                n = count;
            } else if (encoding_ == kAuLinear16) {
                convertSamplesToPcm16(samples, reinterpret_cast<int16_t*>(scratch1_), static_cast<int>(count));
                swap16InPlace(scratch1_, count);
                n = count * 2;
            } else {
                std::memcpy(scratch1_, samples, count * 4);
                swap32InPlace(scratch1_, count);
                n = count * 4;
            }
            data = scratch1_;
        }
        if (!admit(static_cast<int64_t>(n))) return 0;
        if (!writeOut(data, n)) return QV_FAIL;
        framesWritten_ += frames;
        return 0;
    }

    if (encoding_ != kAuUlaw && encoding_ != kAuAlaw) return QSS_ENCODER_UNSUPPORTED;
    const int16_t* pcm;
    size_t count;
    if (sameFormat() && desc_.targetFormat.bitsPerSample == 16) {
        pcm = static_cast<const int16_t*>(input);
        frames = bytes / frameBytes;
        count = static_cast<size_t>(frames) * channels;
    } else {
        int32_t* samples;
        if (convertBlock(input, bytes, &samples, &frames) != 0) return QV_FAIL;
        count = static_cast<size_t>(frames) * channels;
        convertSamplesToPcm16(samples, reinterpret_cast<int16_t*>(scratch1_), static_cast<int>(count));
        pcm = reinterpret_cast<const int16_t*>(scratch1_);
    }
    if (!admit(static_cast<int64_t>(count))) return 0;
    // Same-format input is not bounded by a block: compress it in pieces that fit the scratch.
    const size_t room = static_cast<size_t>(inputFrames_ > outputFrames_ ? inputFrames_ : outputFrames_) * 8;
    for (size_t done = 0; done < count;) {
        size_t piece = count - done < room ? count - done : room;
        for (size_t i = 0; i < piece; ++i) {
            int16_t x;
            std::memcpy(&x, pcm + done + i, sizeof x);
            scratch2_[i] = encoding_ == kAuAlaw ? g711AlawCompress(x) : g711UlawCompress(x);
        }
        if (!writeOut(scratch2_, piece)) return QV_FAIL;
        done += piece;
    }
    framesWritten_ += frames;
    return 0;
}

void QssEncode_Au::complete() {
    uint32_t size =
        bytesWritten_ < static_cast<int64_t>(kAuUnknownSize) ? static_cast<uint32_t>(bytesWritten_) : kAuUnknownSize;
    writeBe32At(8, size);
    flushAndSeekEnd();
}
