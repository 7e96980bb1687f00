#include "sound/QssDecoderAu.h"

#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#include "base/QvByteOrder.h"
#include "base/QvStream.h"
#include "sound/G711.h"

namespace {

constexpr uint32_t kUlaw = 1;
constexpr uint32_t kLinear8 = 2;
constexpr uint32_t kLinear16 = 3;
constexpr uint32_t kLinear32 = 5;
constexpr uint32_t kAlaw = 27;
constexpr uint32_t kSizeUnknown = 0xFFFFFFFFu;

}  // namespace

QssDecode_Au::~QssDecode_Au() {
    qvFree(scratch_);
}

bool QssDecode_Au::open(QvStream* stream, const unsigned char* prefix, int prefixCount, int framesPerBlock,
                        QssAudioFormat* format, int* blockBytes) {
    if (!QssDecode::open(stream, prefix, prefixCount, framesPerBlock, format, blockBytes)) return false;
    if (!stream || !format || !blockBytes) return false;
    framesPerBlock_ = chooseFramesPerBlock(framesPerBlock);
    bigEndianHost_ = std::endian::native == std::endian::big;

    unsigned char h[20];
    if (readStreamFully(stream, h, 20) != 20) return false;
    dataOffset_ = readBigEndian32(h);
    dataSize_ = readBigEndian32(h + 4);
    encoding_ = readBigEndian32(h + 8);
    sampleRate_ = readBigEndian32(h + 12);
    channels_ = readBigEndian32(h + 16);
    if (channels_ == 0 || channels_ > static_cast<uint32_t>(INT_MAX) || sampleRate_ == 0 ||
        sampleRate_ > static_cast<uint32_t>(INT_MAX))
        return false;

    uint64_t outBytes = 0, fileBits = 0;
    int outBits = 0;
    const uint64_t ch = channels_;
    switch (encoding_) {
        case kUlaw:
        case kAlaw:
            outBits = 16, outBytes = 2 * ch, fileBits = 8 * ch;
            break;
        case kLinear8:
            outBits = 8, outBytes = ch, fileBits = 8 * ch;
            break;
        case kLinear16:
            outBits = 16, outBytes = 2 * ch, fileBits = 16 * ch;
            break;
        case kLinear32:
            outBits = 32, outBytes = 4 * ch, fileBits = 32 * ch;
            break;
        default:
            return false;
    }
    blockBytes_ = computeBlockBytes(static_cast<int64_t>(outBytes));
    if (blockBytes_ == 0) return false;
    outputBytesPerFrame_ = static_cast<int>(outBytes);
    fileBitsPerFrame_ = static_cast<int>(fileBits);

    // An offset past the header leaves room for an annotation, which is not audio.
    const int size = stream->size();
    int here = stream->tell();
    if (size < 0 || here < 0) return false;
    if (dataOffset_ > static_cast<uint32_t>(here)) {
        if (dataOffset_ > static_cast<uint32_t>(size) || stream->seek(static_cast<int>(dataOffset_), 0) != 0)
            return false;
        here = static_cast<int>(dataOffset_);
    }
    dataStart_ = here;
    const uint64_t available = static_cast<uint64_t>(size - here);
    // 0 is what a writer leaves until it finishes (a recording cut off by a crash or a full disk), and
    // 0xFFFFFFFF is the format's own "unknown": both mean the data runs to the end of the file.
    const bool toTheEnd = dataSize_ == 0 || dataSize_ == kSizeUnknown;
    const uint64_t bytes = (toTheEnd || dataSize_ > available) ? available : dataSize_;
    const uint64_t total = bytes * 8 / fileBits;
    totalFrames_ = total > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(total);

    format_ = QssAudioFormat{outBits, static_cast<int32_t>(sampleRate_), static_cast<int32_t>(channels_), 0};
    if (encoding_ == kUlaw || encoding_ == kAlaw) {
        // A block never reads past the data, so a short file needs no full-size block of codes.
        const uint64_t frames = totalFrames_ < framesPerBlock_ ? (totalFrames_ > 0 ? totalFrames_ : 1) : framesPerBlock_;
        scratch_ = static_cast<unsigned char*>(qvCalloc(static_cast<size_t>(frames * ch), 1));
        if (!scratch_) return false;
    }
    *format = format_;
    *blockBytes = blockBytes_;
    return true;
}

int QssDecode_Au::readBlock(void* output) {
    if (!output || !stream_) return 0;
    // The header's size bounds the audio: bytes after it (a trailer, appended data) are not sound.
    const int remaining = totalFrames_ - position_;
    if (remaining <= 0) return 0;
    const int wanted = remaining < framesPerBlock_ ? remaining : framesPerBlock_;
    int frames = 0;
    if (encoding_ == kUlaw || encoding_ == kAlaw) {
        const int want = wanted * format_.channels;
        int r = readStreamFully(stream_, scratch_, want);
        if (r < 0) return r;
        frames = r / format_.channels;
        if (frames == 0) return 0;
        g711ToLinear(encoding_ == kAlaw ? 1 : 0, scratch_, frames * format_.channels, static_cast<int16_t*>(output), 1,
                     1);
    } else if (encoding_ == kLinear8 || encoding_ == kLinear16 || encoding_ == kLinear32) {
        int r = readStreamFully(stream_, output, wanted * outputBytesPerFrame_);
        if (r < 0) return r;
        frames = r / outputBytesPerFrame_;
        if (frames == 0) return 0;
        if (!bigEndianHost_) {
            auto* b = static_cast<unsigned char*>(output);
            const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(outputBytesPerFrame_);
            if (encoding_ == kLinear16) {
                for (size_t i = 0; i + 2 <= n; i += 2) std::swap(b[i], b[i + 1]);
            } else if (encoding_ == kLinear32) {
                for (size_t i = 0; i + 4 <= n; i += 4) {
                    std::swap(b[i], b[i + 3]);
                    std::swap(b[i + 1], b[i + 2]);
                }
            }
        }
    } else {
        return QSS_NOT_SUPPORTED;
    }
    position_ += frames;
    return frames;
}
