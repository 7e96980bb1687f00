// Raw PCM in host byte order, to a stream or to a write callback (the stream units use it as a
// pure format converter on the audio thread).

#include <cstring>

#include "base/QvStream.h"
#include "sound/QssConvert.h"
#include "sound/QssEncoder.h"

QssEncode_Raw::~QssEncode_Raw() {
    finish();
    qvFree(scratch_);
}

bool QssEncode_Raw::open(int* blockFrames, QssEncoderDesc* description) {
    if (!blockFrames || !copyDescription(description)) return false;
    callback_ = desc_.writeCallback;
    stream_ = callback_ ? nullptr : desc_.target;
    if (!callback_ && !seekTarget(0, 0)) return false;
    bytesWritten_ = 0;
    framesWritten_ = 0;
    const int bits = desc_.targetFormat.bitsPerSample;
    if (bits != 8 && bits != 16 && bits != 32) return false;
    storedBits_ = bits;
    if (!setupConversion(1024, 0, description)) return false;
    *blockFrames = inputFrames_;
    scratch_ = allocateScratch();
    if (!scratch_) return false;
    opened_ = true;
    return true;
}

int QssEncode_Raw::encode(const void* input, int bytes) {
    if (int status = checkEncode(bytes)) return status;
    if (finished_) return 0;
    const int bits = desc_.targetFormat.bitsPerSample;
    int frames = 0;
    const void* data;
    size_t n;
    if (sameFormat() && (bits == 8 || bits == 16)) {
        if (bits == 8) {
            auto* p = static_cast<uint8_t*>(const_cast<void*>(input));
            for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(p[i] - 128);
        }
        data = input;
        n = static_cast<size_t>(bytes);
        frames = bytes / sourceBytesPerFrame_;
    } else {
        int32_t* samples;
        if (convertBlock(input, bytes, &samples, &frames) != 0) return QV_FAIL;
        size_t count = static_cast<size_t>(frames) * desc_.targetFormat.channels;
        if (bits == 8) {
            convertSamplesToPcm8(samples, reinterpret_cast<int8_t*>(scratch_), static_cast<int>(count));
            n = count;
        } else if (bits == 16) {
            convertSamplesToPcm16(samples, reinterpret_cast<int16_t*>(scratch_), static_cast<int>(count));
            n = count * 2;
        } else {
            std::memcpy(scratch_, samples, count * 4);
            n = count * 4;
        }
        data = scratch_;
    }
    if (!admit(static_cast<int64_t>(n))) return 0;
    if (!writeOut(data, n)) return QV_FAIL;
    framesWritten_ += frames;
    return 0;
}

void QssEncode_Raw::complete() {
    if (!callback_) flushAndSeekEnd();
}
