#include "sound/QssDecoderWav.h"

#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#include "base/QvByteOrder.h"
#include "base/QvStream.h"

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMsAdpcm = 2;
constexpr uint16_t kTagImaAdpcm = 0x11;
constexpr uint16_t kTagExtensible = 0xFFFE;

// The tail every registered sub-format identifier shares; its first two bytes carry the plain format tag.
constexpr unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr int kImaStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

bool readExact(QvStream* s, void* buffer, int count) {
    return readStreamFully(s, buffer, count) == count;
}

int clampToInt(uint64_t v) {
    return v > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

}  // namespace

QssDecode_Wav::~QssDecode_Wav() {
    qvFree(scratch_);
    qvFree(coefficients_);
    qvFree(adpcmPcm_);
}

bool QssDecode_Wav::open(QvStream* stream, const unsigned char* prefix, int prefixCount, int framesPerBlock,
                         QssAudioFormat* format, int* blockBytes) {
    if (!QssDecode::open(stream, prefix, prefixCount, framesPerBlock, format, blockBytes)) return false;
    if (!stream || !format || !blockBytes) return false;
    framesPerBlock_ = chooseFramesPerBlock(framesPerBlock);

    const int streamSize = stream->size();
    int here = stream->tell();
    if (streamSize < 0 || here < 0) return false;
    const uint64_t end = static_cast<uint64_t>(streamSize);
    uint64_t pos = static_cast<uint64_t>(here);

    // Sizes are unsigned 32-bit in the file; the sums stay in 64 bits so a
    // huge size can only run past the end, never step backwards.
    while (pos + 8 <= end) {
        unsigned char header[8];
        if (!readExact(stream, header, 8)) return false;
        const uint64_t size = readLittleEndian32(header + 4);
        const uint64_t body = pos + 8;
        if (std::memcmp(header, "data", 4) == 0) {
            if (!startData(size)) return false;
            *format = format_;
            *blockBytes = blockBytes_;
            return true;
        }
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (!readFmt(size)) return false;
        } else if (std::memcmp(header, "fact", 4) == 0 && size >= 4) {
            unsigned char v[4];
            if (!readExact(stream, v, 4)) return false;
            factSamples_ = readLittleEndian32(v);
            haveFact_ = true;
        }
        // Chunks are padded to an even size.
        const uint64_t next = body + size + (size & 1);
        if (next > end) return false;
        if (stream->seek(static_cast<int>(next), 0) != 0) return false;
        pos = next;
    }
    return false;
}

bool QssDecode_Wav::readFmt(uint64_t chunkSize) {
    if (chunkSize < 16) return false;
    unsigned char b[16];
    if (!readExact(stream_, b, 16)) return false;
    formatTag_ = readLittleEndian16(b);
    channels_ = readLittleEndian16(b + 2);
    sampleRate_ = readLittleEndian32(b + 4);
    byteRate_ = readLittleEndian32(b + 8);
    blockAlign_ = readLittleEndian16(b + 12);
    bitsPerSample_ = readLittleEndian16(b + 14);
    haveFmt_ = true;
    if (chunkSize < 18) return true;

    unsigned char e[2];
    if (!readExact(stream_, e, 2)) return false;
    extensionSize_ = readLittleEndian16(e);
    const uint64_t room = chunkSize - 18;  // extension bytes the chunk really holds
    if (formatTag_ == kTagImaAdpcm && room >= 2) {
        if (!readExact(stream_, e, 2)) return false;
        samplesPerBlock_ = readLittleEndian16(e);
    } else if (formatTag_ == kTagMsAdpcm && room >= 4) {
        unsigned char m[4];
        if (!readExact(stream_, m, 4)) return false;
        samplesPerBlock_ = readLittleEndian16(m);
        coefficientCount_ = readLittleEndian16(m + 2);
        // Kept only when the chunk holds them all.
        const uint64_t bytes = static_cast<uint64_t>(coefficientCount_) * 4;
        if (coefficientCount_ > 0 && bytes <= room - 4) {
            qvFree(coefficients_);
            coefficients_ = static_cast<int16_t*>(qvMalloc(static_cast<size_t>(bytes)));
            if (!coefficients_) return false;
            auto* raw = reinterpret_cast<unsigned char*>(coefficients_);
            if (!readExact(stream_, raw, static_cast<int>(bytes))) return false;
            for (size_t i = 0; i < static_cast<size_t>(coefficientCount_) * 2; ++i)
                coefficients_[i] = static_cast<int16_t>(readLittleEndian16(raw + 2 * i));
        }
    } else if (formatTag_ == kTagExtensible && room >= 22) {
        unsigned char x[22];
        if (!readExact(stream_, x, 22)) return false;
        // Valid bits, channel mask, then the sub-format identifier.
        if (std::memcmp(x + 8, kSubFormatTail, sizeof kSubFormatTail) == 0) formatTag_ = readLittleEndian16(x + 6);
    }
    return true;
}

bool QssDecode_Wav::startData(uint64_t declaredSize) {
    if (!haveFmt_) return false;
    if (channels_ == 0 || sampleRate_ == 0 || sampleRate_ > static_cast<uint32_t>(INT_MAX)) return false;
    const int here = stream_->tell();
    const int size = stream_->size();
    if (here < 0 || size < here) return false;
    dataStart_ = here;
    const uint64_t available = static_cast<uint64_t>(size - here);
    dataSize_ = declaredSize < available ? declaredSize : available;
    const uint64_t ch = channels_;

    if (formatTag_ == kTagPcm) {
        if (bitsPerSample_ != 8 && bitsPerSample_ != 16 && bitsPerSample_ != 24 && bitsPerSample_ != 32) return false;
        is24_ = bitsPerSample_ == 24;
        const int outBits = is24_ ? 16 : bitsPerSample_;
        const uint64_t fileBytesPerFrame = ch * (bitsPerSample_ / 8);
        outputBytesPerFrame_ = static_cast<int>(ch * static_cast<uint64_t>(outBits / 8));
        fileBitsPerFrame_ = static_cast<int>(fileBytesPerFrame * 8);
        totalFrames_ = clampToInt(dataSize_ / fileBytesPerFrame);
        format_ = QssAudioFormat{outBits, static_cast<int32_t>(sampleRate_), channels_, 0};
        blockBytes_ = computeBlockBytes(outputBytesPerFrame_);
        if (blockBytes_ == 0) return false;
        if (is24_) {
            scratchBytes_ = blockBytes_ / 2 * 3;
            scratch_ = static_cast<unsigned char*>(qvMalloc(static_cast<size_t>(scratchBytes_)));
            if (!scratch_) return false;
        }
        return true;
    }

    if (formatTag_ == kTagImaAdpcm) {
        // A block is a 4-byte header per channel, then groups of 4 bytes (8 samples) per channel.
        const uint64_t header = 4 * ch;
        if (bitsPerSample_ != 4 || blockAlign_ <= header || (blockAlign_ - header) % header != 0) return false;
        const uint64_t perBlock = (blockAlign_ - header) / header * 8 + 1;
        if (samplesPerBlock_ != perBlock) return false;
        outputBytesPerFrame_ = static_cast<int>(2 * ch);
        fileBitsPerFrame_ = 0;
        const uint64_t full = dataSize_ / blockAlign_;
        const uint64_t rest = dataSize_ % blockAlign_;
        uint64_t total = full * perBlock + (rest >= header ? (rest - header) / header * 8 + 1 : 0);
        // The writer's own count excludes the padding of the last block.
        if (haveFact_ && factSamples_ < total) total = factSamples_;
        totalFrames_ = clampToInt(total);
        format_ = QssAudioFormat{16, static_cast<int32_t>(sampleRate_), channels_, 0};
        blockBytes_ = computeBlockBytes(outputBytesPerFrame_);
        if (blockBytes_ == 0) return false;
        scratchBytes_ = blockAlign_;
        scratch_ = static_cast<unsigned char*>(qvMalloc(blockAlign_));
        adpcmPcm_ = static_cast<int16_t*>(qvMalloc(static_cast<size_t>(perBlock * ch * 2)));
        return scratch_ && adpcmPcm_;
    }
    return false;  // MS ADPCM, floats and the rest are not read
}

int QssDecode_Wav::readPcm(unsigned char* out, int frames) {
    const int wanted = frames * outputBytesPerFrame_;
    int got = 0;
    if (is24_) {
        const int fileBytes = frames * (fileBitsPerFrame_ / 8);
        int r = readStreamFully(stream_, scratch_, fileBytes);
        if (r < 0) return r;
        const int samples = r / 3;
        auto* o = reinterpret_cast<int16_t*>(out);
        for (int i = 0; i < samples; ++i) o[i] = static_cast<int16_t>(scratch_[3 * i + 1] | (scratch_[3 * i + 2] << 8));
        got = samples * 2;
    } else {
        int r = readStreamFully(stream_, out, wanted);
        if (r < 0) return r;
        got = r;
    }
    const int delivered = got / outputBytesPerFrame_;
    if (bitsPerSample_ == 8) {
        for (int i = 0; i < delivered * outputBytesPerFrame_; ++i) out[i] = static_cast<unsigned char>(out[i] - 128);
    } else if (bitsPerSample_ == 16 || bitsPerSample_ == 32) {
        // The file is little-endian; on such hosts the copy is the answer.
        if constexpr (std::endian::native == std::endian::big) {
            const int width = bitsPerSample_ / 8;
            for (int i = 0; i + width <= delivered * outputBytesPerFrame_; i += width)
                for (int a = 0, b = width - 1; a < b; ++a, --b) std::swap(out[i + a], out[i + b]);
        }
    }
    return delivered;
}

bool QssDecode_Wav::decodeAdpcmBlock() {
    adpcmFrames_ = 0;
    adpcmCursor_ = 0;
    const int ch = channels_;
    int r = readStreamFully(stream_, scratch_, blockAlign_);
    if (r < 4 * ch) return false;
    const int groups = (r - 4 * ch) / (4 * ch);
    const int frames = 1 + groups * 8;
    for (int c = 0; c < ch; ++c) {
        const unsigned char* h = scratch_ + 4 * c;
        int predictor = static_cast<int16_t>(readLittleEndian16(h));
        int index = h[2];
        if (index > 88) index = 0;  // a damaged header restarts the step size
        int16_t* o = adpcmPcm_ + c;
        o[0] = static_cast<int16_t>(predictor);
        for (int g = 0; g < groups; ++g) {
            const unsigned char* d = scratch_ + 4 * ch + (static_cast<size_t>(g) * ch + c) * 4;
            for (int k = 0; k < 8; ++k) {
                const int nibble = (d[k >> 1] >> ((k & 1) * 4)) & 0x0F;
                const int step = kImaStepTable[index];
                int diff = step >> 3;
                if (nibble & 4) diff += step;
                if (nibble & 2) diff += step >> 1;
                if (nibble & 1) diff += step >> 2;
                predictor += (nibble & 8) ? -diff : diff;
                if (predictor > 32767) predictor = 32767;
                if (predictor < -32768) predictor = -32768;
                index += kImaIndexTable[nibble];
                if (index < 0) index = 0;
                if (index > 88) index = 88;
                o[static_cast<size_t>(1 + g * 8 + k) * ch] = static_cast<int16_t>(predictor);
            }
        }
    }
    adpcmFrames_ = frames;
    return true;
}

int QssDecode_Wav::readAdpcm(int16_t* out, int frames) {
    int done = 0;
    while (done < frames) {
        if (adpcmCursor_ >= adpcmFrames_ && !decodeAdpcmBlock()) break;
        int n = adpcmFrames_ - adpcmCursor_;
        if (n > frames - done) n = frames - done;
        std::memcpy(out + static_cast<size_t>(done) * channels_,
                    adpcmPcm_ + static_cast<size_t>(adpcmCursor_) * channels_, static_cast<size_t>(n) * channels_ * 2);
        adpcmCursor_ += n;
        done += n;
    }
    return done;
}

int QssDecode_Wav::readBlock(void* output) {
    if (!output || !stream_) return 0;
    // Whatever follows the data chunk (LIST and the like) is never audio.
    const int remaining = totalFrames_ - position_;
    if (remaining <= 0) return 0;
    const int frames = remaining < framesPerBlock_ ? remaining : framesPerBlock_;
    int got = 0;
    if (formatTag_ == kTagPcm)
        got = readPcm(static_cast<unsigned char*>(output), frames);
    else if (formatTag_ == kTagImaAdpcm)
        got = readAdpcm(static_cast<int16_t*>(output), frames);
    if (got <= 0) return got;
    position_ += got;
    return got;
}

int QssDecode_Wav::seek(int frame) {
    if (formatTag_ != kTagImaAdpcm) return QssDecode::seek(frame);
    if (!stream_ || frame < 0) return QV_ERROR;
    const uint64_t block = static_cast<uint64_t>(frame) / samplesPerBlock_;
    const uint64_t target = static_cast<uint64_t>(dataStart_) + block * blockAlign_;
    if (target > static_cast<uint64_t>(INT_MAX)) return QV_ERROR;
    int r = stream_->seek(static_cast<int>(target), 0);
    if (qvIsErrorCode(r)) return r;
    adpcmFrames_ = 0;
    adpcmCursor_ = 0;
    const int within = static_cast<int>(static_cast<uint64_t>(frame) % samplesPerBlock_);
    if (within > 0 && decodeAdpcmBlock()) adpcmCursor_ = within < adpcmFrames_ ? within : adpcmFrames_;
    position_ = frame;
    return frame;
}
