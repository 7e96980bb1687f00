// RIFF WAV writer: linear PCM (44-byte header) or IMA ADPCM (60-byte header with a "fact" chunk).

#include <bit>
#include <cstring>
#include <utility>

#include "base/QvStream.h"
#include "sound/QssConvert.h"
#include "sound/QssEncoder.h"

namespace {

constexpr int kPcmHeaderBytes = 44;
constexpr int kImaHeaderBytes = 60;
// What the RIFF size counts beyond the audio bytes.
constexpr int64_t kPcmOverhead = 36;
constexpr int64_t kImaOverhead = 52;

void putLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void putLe32(uint8_t* p, uint32_t v) {
    putLe16(p, v);
    putLe16(p + 2, v >> 16);
}

// Host-order samples in place as the file stores them (little-endian).
void toLittleEndian(uint8_t* p, size_t count, int width) {
    if constexpr (std::endian::native != std::endian::little) {
        for (size_t i = 0; i < count; ++i, p += width)
            for (int a = 0, b = width - 1; a < b; ++a, --b) std::swap(p[a], p[b]);
    } else {
        (void)p;
        (void)count;
        (void)width;
    }
}

}  // namespace

QssEncode_Wav::~QssEncode_Wav() {
    finish();
    qvFree(block_);
    qvFree(scratch_);
}

bool QssEncode_Wav::open(int* blockFrames, QssEncoderDesc* description) {
    if (!blockFrames || !copyDescription(description)) return false;
    stream_ = desc_.target;
    if (!seekTarget(0, 0)) return false;
    bytesWritten_ = 0;
    framesWritten_ = 0;

    const QssAudioFormat& target = desc_.targetFormat;
    const int channels = target.channels;
    if (channels < 1 || channels > 2) return false;
    if (!desc_.codec) {
        if (target.bitsPerSample != 8 && target.bitsPerSample != 16 && target.bitsPerSample != 32) return false;
        formatTag_ = 1;
        storedBits_ = target.bitsPerSample;
    } else if (std::strcmp(desc_.codec, "ima_adpcm") == 0) {
        formatTag_ = 0x11;
        blockSize_ = 256 * channels;
        storedBits_ = 4;
        ima_ = ImaEncoderState{};
        block_ = static_cast<uint8_t*>(qvMalloc(static_cast<size_t>(blockSize_)));
        if (!block_) return false;
    } else {
        return false;
    }

    uint8_t header[kImaHeaderBytes] = {};
    int headerBytes;
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    putLe16(header + 20, static_cast<uint32_t>(formatTag_));
    putLe16(header + 22, static_cast<uint32_t>(channels));
    putLe32(header + 24, static_cast<uint32_t>(target.sampleRate));
    if (formatTag_ == 1) {
        uint32_t align = static_cast<uint32_t>(channels * target.bitsPerSample / 8);
        putLe32(header + 16, 16);
        putLe32(header + 28, static_cast<uint32_t>(target.sampleRate) * align);
        putLe16(header + 32, align);
        putLe16(header + 34, static_cast<uint32_t>(target.bitsPerSample));
        std::memcpy(header + 36, "data", 4);
        headerBytes = kPcmHeaderBytes;
    } else {
        samplesPerBlock_ = (blockSize_ - 4 * channels) * 8 / (4 * channels) + 1;
        putLe32(header + 16, 20);
        putLe32(header + 28,
                static_cast<uint32_t>(static_cast<int64_t>(target.sampleRate) * blockSize_ / samplesPerBlock_));
        putLe16(header + 32, static_cast<uint32_t>(blockSize_));
        putLe16(header + 34, 4);
        putLe16(header + 36, 2);
        putLe16(header + 38, static_cast<uint32_t>(samplesPerBlock_));
        std::memcpy(header + 40, "fact", 4);
        putLe32(header + 44, 4);
        std::memcpy(header + 52, "data", 4);
        headerBytes = kImaHeaderBytes;
    }
    if (!writeOut(header, static_cast<size_t>(headerBytes))) return false;

    // One ADPCM block is the unit of coding: across rates it fixes the converted block.
    bool ok = formatTag_ == 1 ? setupConversion(1024, 0, description)
                              : setupConversion(samplesPerBlock_, samplesPerBlock_, description);
    if (!ok) return false;
    *blockFrames = inputFrames_;
    scratch_ = allocateScratch();
    if (!scratch_) return false;
    opened_ = true;
    return true;
}

int QssEncode_Wav::encode(const void* input, int bytes) {
    if (int status = checkEncode(bytes)) return status;
    if (finished_) return 0;
    const int channels = desc_.targetFormat.channels;
    const int bits = desc_.targetFormat.bitsPerSample;
    const int64_t overhead = formatTag_ == 1 ? kPcmOverhead : kImaOverhead;
    int frames = 0;
    const void* data;
    size_t n;

    if (formatTag_ == 1) {
        if (sameFormat() && (bits == 8 || bits == 16)) {
            if (bits == 8) {
                auto* p = static_cast<uint8_t*>(const_cast<void*>(input));
                for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(p[i] - 128);
            } else {
                toLittleEndian(static_cast<uint8_t*>(const_cast<void*>(input)), static_cast<size_t>(bytes) / 2, 2);
            }
            data = input;
            n = static_cast<size_t>(bytes);
            frames = bytes / sourceBytesPerFrame_;
        } else {
            int32_t* samples;
            if (convertBlock(input, bytes, &samples, &frames) != 0) return QV_FAIL;
            size_t count = static_cast<size_t>(frames) * channels;
            if (bits == 8) {
                convertSamplesToPcmU8(samples, scratch_, static_cast<int>(count));
                n = count;
            } else if (bits == 16) {
                convertSamplesToPcm16(samples, reinterpret_cast<int16_t*>(scratch_), static_cast<int>(count));
                toLittleEndian(scratch_, count, 2);
                n = count * 2;
            } else {
                std::memcpy(scratch_, samples, count * 4);
                toLittleEndian(scratch_, count, 4);
                n = count * 4;
            }
            data = scratch_;
        }
    } else {
        const int16_t* pcm;
        if (sameFormat() && bits == 16) {
            pcm = static_cast<const int16_t*>(input);
            frames = bytes / sourceBytesPerFrame_;
        } else {
            int32_t* samples;
            if (convertBlock(input, bytes, &samples, &frames) != 0) return QV_FAIL;
            convertSamplesToPcm16(samples, reinterpret_cast<int16_t*>(scratch_), frames * channels);
            pcm = reinterpret_cast<const int16_t*>(scratch_);
        }
        if (frames == 0) return 0;
        int length = imaEncodeBlock(&ima_, pcm, frames, channels, samplesPerBlock_, block_);
        if (length < 0) return length == QSS_ENCODER_UNSUPPORTED ? length : QV_FAIL;
        data = block_;
        n = static_cast<size_t>(length);
    }

    if (!fitsHeader(static_cast<int64_t>(n), overhead)) return QV_FAIL;
    if (!admit(static_cast<int64_t>(n))) return 0;
    if (!writeOut(data, n)) return QV_FAIL;
    framesWritten_ += frames;
    return 0;
}

void QssEncode_Wav::complete() {
    // fitsHeader kept every size within its 32-bit field.
    const bool pcm = formatTag_ == 1;
    uint32_t audio = static_cast<uint32_t>(bytesWritten_);
    writeLe32At(4, audio + static_cast<uint32_t>(pcm ? kPcmOverhead : kImaOverhead));
    writeLe32At(pcm ? 40 : 56, audio);
    if (!pcm) writeLe32At(48, static_cast<uint32_t>(framesWritten_));
    flushAndSeekEnd();
}
