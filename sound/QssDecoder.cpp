#include "sound/QssDecoder.h"

#include <climits>
#include <cstring>

#include "base/QvStream.h"
#include "base/QvString.h"
#include "sound/G711.h"
#include "sound/QssDecoderAu.h"
#include "sound/QssDecoderOgg.h"
#include "sound/QssDecoderWav.h"

namespace {

constexpr int kDefaultFramesPerBlock = 1024;
// No sane file needs a block this large; only a corrupt header asks for one.
constexpr int64_t kMaxBlockBytes = 64 * 1024 * 1024;

struct KindInfo {
    const char* classPath;
    const char* mime;
};

constexpr KindInfo kKinds[] = {
    {"qss/decode/au/class", "audio/basic"},      {"qss/decode/wav/class", "audio/wav"},
    {"qss/decode/ogg/class", "application/ogg"}, {"qss/decode/mp3/class", "audio/mpeg"},
    {"qss/decode/aac/class", "audio/aac"},
};

// Drops a decoder whether or not its open got as far as setting the reference count.
void discard(QssDecode* decoder) {
    if (decoder->getRefCount() > 0)
        decoder->release();
    else
        delete decoder;
}

DecoderOpenResult failure(int status) {
    DecoderOpenResult r;
    r.decoder = qvErrorPtr<QssDecode>(status);
    r.code = status;
    return r;
}

}  // namespace

bool QssDecode::open(QvStream* stream, const unsigned char*, int, int, QssAudioFormat*, int*) {
    stream_ = stream;
    position_ = 0;
    return QvBase::init();
}

int QssDecode::seek(int frame) {
    if (!stream_ || frame < 0) return QV_ERROR;
    const uint64_t offset = static_cast<uint64_t>(frame) * static_cast<uint64_t>(fileBitsPerFrame_) / 8;
    const uint64_t target = static_cast<uint64_t>(dataStart_) + offset;
    if (target > static_cast<uint64_t>(INT_MAX)) return QV_ERROR;
    int r = stream_->seek(static_cast<int>(target), 0);
    if (qvIsErrorCode(r)) return r;
    position_ = frame;
    return frame;
}

int QssDecode::position() {
    return position_;
}

int QssDecode::expandG711(const unsigned char* fileBytes, void* output, int law) {
    g711ToLinear(law, fileBytes, framesPerBlock_ * format_.channels, static_cast<int16_t*>(output), 1, 1);
    return 0;
}

const char* QssDecode::text(int id) {
    if (id != 1) return nullptr;
    int k = kind();
    return (k >= 0 && k < 3) ? kKinds[k].mime : nullptr;
}

void QssDecode::setOpenRecord(const void* record) {
    std::memset(openRecord_, 0, sizeof openRecord_);
    if (!record) return;
    int32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    if (size <= 0) return;
    size_t n = static_cast<size_t>(size) < sizeof openRecord_ ? static_cast<size_t>(size) : sizeof openRecord_;
    std::memcpy(openRecord_, record, n);
}

int QssDecode::chooseFramesPerBlock(int requested) {
    return requested > 0 ? requested : kDefaultFramesPerBlock;
}

int QssDecode::computeBlockBytes(int64_t outputBytesPerFrame) const {
    if (outputBytesPerFrame <= 0 || framesPerBlock_ <= 0) return 0;
    const int64_t bytes = outputBytesPerFrame * static_cast<int64_t>(framesPerBlock_);
    return bytes <= kMaxBlockBytes ? static_cast<int>(bytes) : 0;
}

int sniffAudioType(const unsigned char* b, int count) {
    if (!b || count < 0) return QSS_AUDIO_UNKNOWN;
    if (count >= 4 && std::memcmp(b, ".snd", 4) == 0) return QSS_AUDIO_AU;
    if (count >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVE", 4) == 0) return QSS_AUDIO_WAV;
    if (count >= 35 && std::memcmp(b, "OggS", 4) == 0 && std::memcmp(b + 29, "vorbis", 6) == 0) return QSS_AUDIO_OGG;
    if (count < 4) return QSS_AUDIO_UNKNOWN;
    if (std::memcmp(b, "ADIF", 4) == 0) return QSS_AUDIO_AAC;
    if (b[0] == 0xFF && (b[1] & 0xF6) == 0xF0) return QSS_AUDIO_AAC;
    if (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0) return QSS_AUDIO_MP3;
    if (std::memcmp(b, "ID3", 3) == 0) return QSS_AUDIO_MP3;
    return QSS_AUDIO_UNKNOWN;
}

QssDecode* createDecoderByClassPath(const char* classPath) {
    if (!classPath) return nullptr;
    if (compareTextNoCase(classPath, kKinds[0].classPath) == 0) return new (std::nothrow) QssDecode_Au();
    if (compareTextNoCase(classPath, kKinds[1].classPath) == 0) return new (std::nothrow) QssDecode_Wav();
    if (compareTextNoCase(classPath, kKinds[2].classPath) == 0) return new (std::nothrow) QssDecode_Ogg();
    return nullptr;
}

DecoderOpenResult openAudioDecoder(QvStream* stream, int framesPerBlock, QssAudioFormat* format,
                                   const void* openRecord) {
    if (!stream || !format) return failure(QV_ERROR);
    auto* prefix = static_cast<unsigned char*>(qvCalloc(QSS_SNIFF_BYTES, 1));
    if (!prefix) return failure(QV_NO_MEMORY);

    // Byte by byte, so the stream is left exactly after the decisive byte.
    int kind = QSS_AUDIO_UNKNOWN;
    int seen = 0;
    while (seen < QSS_SNIFF_BYTES) {
        int r = stream->read(prefix + seen, 1);
        if (r < 0) {
            qvFree(prefix);
            return failure(qvIsErrorCode(r) ? r : QV_FAIL);
        }
        ++seen;
        kind = sniffAudioType(prefix, seen);
        if (kind >= 0) break;
    }
    if (kind < 0) {
        qvFree(prefix);
        return failure(QSS_NOT_SUPPORTED);
    }

    QssDecode* decoder = createDecoderByClassPath(kKinds[kind].classPath);
    if (!decoder) {
        qvFree(prefix);
        return failure(QV_NO_MEMORY);
    }
    decoder->setOpenRecord(openRecord);
    int blockBytes = 0;
    bool ok = decoder->open(stream, prefix, seen, framesPerBlock, format, &blockBytes);
    qvFree(prefix);
    if (!ok) {
        discard(decoder);
        return failure(QV_NO_MEMORY);
    }
    if (blockBytes == 0 || qvIsErrorCode(blockBytes)) {
        discard(decoder);
        return failure(blockBytes == 0 ? QV_ERROR : blockBytes);
    }
    DecoderOpenResult r;
    r.decoder = decoder;
    r.code = blockBytes;
    r.mime = kKinds[kind].mime;
    return r;
}

void* decodeFileToMemory(QvStream* stream, QssAudioFormat* format, int* framesOut, const void* openRecord) {
    if (framesOut) *framesOut = 0;
    if (!stream) return qvErrorPtr<void>(QV_ERROR);
    QssAudioFormat local;
    if (!format) format = &local;
    *format = QssAudioFormat{};
    DecoderOpenResult opened = openAudioDecoder(stream, 1000, format, openRecord);
    if (qvIsErrorResult(opened.decoder) || !opened.decoder) return qvErrorPtr<void>(QV_NO_MEMORY);
    QssDecode* decoder = opened.decoder;

    const size_t blockBytes = static_cast<size_t>(opened.code);
    const size_t bytesPerFrame = static_cast<size_t>(format->bitsPerSample / 8) * static_cast<size_t>(format->channels);
    auto* block = static_cast<unsigned char*>(qvMalloc(blockBytes));
    size_t capacity = blockBytes + 8;
    // A decoder that knows its length gets the whole buffer at once. The header's claim is only trusted up to
    // what the file could hold at a generous compression ratio; past it the buffer doubles as it fills.
    const int total = bytesPerFrame ? decoder->totalFrames() : 0;
    if (total > 0) {
        const int streamBytes = stream->size();
        const uint64_t claimed = static_cast<uint64_t>(total) * bytesPerFrame + 8;
        const uint64_t plausible = streamBytes > 0 ? static_cast<uint64_t>(streamBytes) * 32 + blockBytes : 0;
        const uint64_t want = claimed < plausible ? claimed : plausible;
        if (want > capacity && want <= SIZE_MAX) capacity = static_cast<size_t>(want);
    }
    auto* result = static_cast<unsigned char*>(qvMalloc(capacity));
    if (!block || !result || bytesPerFrame == 0) {
        qvFree(block);
        qvFree(result);
        decoder->release();
        return qvErrorPtr<void>(QV_NO_MEMORY);
    }

    // The buffer doubles when it runs out, so a long file costs a logarithmic
    // number of copies, not one per block.
    size_t frames = 0;
    for (;;) {
        int got = decoder->readBlock(block);
        if (got <= 0) break;
        const size_t add = static_cast<size_t>(got);
        if (add * bytesPerFrame > blockBytes) break;  // a decoder never over-reports; stop rather than overrun
        const size_t needed = (frames + add) * bytesPerFrame + 8;
        // Frame counts are handed out as int.
        if (frames + add > static_cast<size_t>(INT_MAX)) break;
        if (needed > capacity) {
            size_t grown = capacity * 2;
            if (grown < needed) grown = needed;
            auto* bigger = static_cast<unsigned char*>(qvRealloc(result, capacity, grown));
            if (!bigger) break;
            result = bigger;
            capacity = grown;
        }
        std::memcpy(result + frames * bytesPerFrame, block, add * bytesPerFrame);
        frames += add;
    }
    const size_t used = frames * bytesPerFrame + 8;
    if (capacity - used > used / 8) {
        // Sounds stay in memory for long; give back what the doubling left over.
        if (auto* fitted = static_cast<unsigned char*>(qvRealloc(result, used, used))) result = fitted;
    }
    std::memset(result + frames * bytesPerFrame, 0, 8);
    if (framesOut) *framesOut = static_cast<int>(frames);
    qvFree(block);
    decoder->release();
    return result;
}
