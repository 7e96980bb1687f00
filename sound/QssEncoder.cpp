// The encoder base: description copy, conversion stage, length limit, checked writes, the finished
// note, and the factory.

#include "sound/QssEncoder.h"

#include <atomic>
#include <cstring>
#include <new>

#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "sound/QssAomDevice.h"  // QvDspLibSrconv
#include "sound/QssConvert.h"

namespace {

std::atomic<QssEncoderNotifyHook> gNotifyHook{nullptr};

bool equalsIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

}  // namespace

void qssSetEncoderNotifyHook(QssEncoderNotifyHook hook) {
    gNotifyHook.store(hook);
}

// ---- QssEncode ----

QssEncode::QssEncode() = default;

QssEncode::~QssEncode() {
    // A note still pending is withdrawn with the encoder.
    notePending_ = false;
    qvFree(inBlock_);
    qvFree(outBlock_);
    if (converter_) converter_->release();
}

const QssEncoderDesc* QssEncode::desc() const {
    return &desc_;
}

bool QssEncode::copyDescription(const QssEncoderDesc* description) {
    if (!description || description->size <= 0) return false;
    size_t n = static_cast<size_t>(description->size);
    if (n > sizeof(QssEncoderDesc)) n = sizeof(QssEncoderDesc);
    std::memset(static_cast<void*>(&desc_), 0, sizeof desc_);
    std::memcpy(static_cast<void*>(&desc_), description, n);
    desc_.size = static_cast<int32_t>(n);
    return true;
}

uint8_t* QssEncode::allocateScratch() const {
    const size_t most = static_cast<size_t>(inputFrames_ > outputFrames_ ? inputFrames_ : outputFrames_);
    return static_cast<uint8_t*>(qvMalloc(most * 8));
}

bool QssEncode::setupConversion(int blockFrames, int outputBlockFrames, QssEncoderDesc* callerDescription) {
    if (!QvBase::init()) return false;
    const QssAudioFormat& source = desc_.sourceFormat;
    const QssAudioFormat& target = desc_.targetFormat;

    if (desc_.maximumLength > 0) {
        int64_t bytes =
            static_cast<int64_t>(desc_.maximumLength) * target.sampleRate * storedBits_ * target.channels / 8000;
        desc_.maximumBytes = bytes;
        if (callerDescription &&
            callerDescription->size >= static_cast<int32_t>(offsetof(QssEncoderDesc, maximumLength)))
            callerDescription->maximumBytes = bytes;
    }

    // The channel mapping knows mono and stereo only; anything else would leave the blocks unwritten.
    if (source.channels < 1 || source.channels > 2 || target.channels < 1 || target.channels > 2) return false;
    if (source.sampleRate <= 0 || target.sampleRate <= 0) return false;

    QvSrconvDesc rates;
    rates.channels = target.channels;
    rates.sourceRate = source.sampleRate;
    rates.destinationRate = target.sampleRate;
    if (outputBlockFrames > 0 && source.sampleRate != target.sampleRate)
        rates.destinationFrames = outputBlockFrames;
    else
        rates.sourceFrames = blockFrames;
    converter_ = QvDspLibSrconv::create(&rates);
    if (!converter_) return false;
    inputFrames_ = rates.sourceFrames;
    outputFrames_ = rates.destinationFrames;

    if (source.bitsPerSample != 8 && source.bitsPerSample != 16 && source.bitsPerSample != 32) return false;
    sourceBytesPerFrame_ = source.channels * source.bitsPerSample / 8;
    inBlock_ = static_cast<int32_t*>(qvCalloc(static_cast<size_t>(inputFrames_) * target.channels, sizeof(int32_t)));
    outBlock_ = static_cast<int32_t*>(qvCalloc(static_cast<size_t>(outputFrames_) * target.channels, sizeof(int32_t)));
    return inBlock_ && outBlock_;
}

int QssEncode::convertBlock(const void* input, int bytes, int32_t** converted, int* convertedFrames) {
    *converted = nullptr;
    *convertedFrames = 0;
    if (sourceBytesPerFrame_ <= 0 || bytes < 0) return -1;
    int frames = bytes / sourceBytesPerFrame_;
    if (frames > inputFrames_) return -1;
    const int sourceChannels = desc_.sourceFormat.channels;
    const int channels = desc_.targetFormat.channels;
    switch (desc_.sourceFormat.bitsPerSample) {
        case 8:
            pcm8ToSamplesMapped(static_cast<const int8_t*>(input), sourceChannels, inBlock_, channels, frames);
            break;
        case 16:
            pcm16ToSamplesMapped(static_cast<const int16_t*>(input), sourceChannels, inBlock_, channels, frames);
            break;
        default:
            samplesToSamplesMapped(static_cast<const int32_t*>(input), sourceChannels, inBlock_, channels, frames);
            break;
    }
    if (desc_.sourceFormat.sampleRate == desc_.targetFormat.sampleRate) {
        *converted = inBlock_;
        *convertedFrames = frames;
        return 0;
    }
    if (frames < inputFrames_)
        std::memset(inBlock_ + static_cast<size_t>(frames) * channels, 0,
                    static_cast<size_t>(inputFrames_ - frames) * channels * sizeof(int32_t));
    AudioBlockDesc from;
    from.channels = channels;
    from.bits = 32;
    from.frames = inputFrames_;
    from.data = inBlock_;
    from.sampleRate = desc_.sourceFormat.sampleRate;
    AudioBlockDesc to;
    to.channels = channels;
    to.bits = 32;
    to.frames = outputFrames_;
    to.data = outBlock_;
    to.sampleRate = desc_.targetFormat.sampleRate;
    converter_->convert(&from, &to, true);
    int out = outputFrames_;
    if (frames < inputFrames_) {
        int64_t partial = static_cast<int64_t>(outputFrames_) * frames / inputFrames_ + 1;
        if (partial < out) out = static_cast<int>(partial);
    }
    *converted = outBlock_;
    *convertedFrames = out;
    return 0;
}

int QssEncode::notifyFinished(intptr_t value) {
    if (!desc_.notifyReceiver || notePending_) return 0;
    note_ = QssEncoderFinishedNote{};
    note_.value = value;
    notePending_ = true;
    int32_t id = desc_.messageId != 0 ? desc_.messageId : qvGetProcessId();
    if (QssEncoderNotifyHook hook = gNotifyHook.load()) hook(desc_.notifyReceiver, desc_.notifyValue, id, note_);
    return 1;
}

void QssEncode::setOption(int id, int64_t value) {
    if (id == QSS_ENCODER_OPTION_MAXIMUM_BYTES) desc_.maximumBytes = value;
}

int64_t QssEncode::durationMs(int flag) {
    if (flag != 0 || desc_.targetFormat.sampleRate <= 0) return 0;
    return framesWritten_ * 1000 / desc_.targetFormat.sampleRate;
}

int QssEncode::finish() {
    if (!completed_) {
        completed_ = true;
        finished_ = true;  // nothing may follow the patched header
        if (opened_) complete();
    }
    return writeError_ || sizeOverflow_ ? -1 : 0;
}

bool QssEncode::admit(int64_t n) {
    if (finished_) return false;
    if (desc_.maximumBytes <= 0 || bytesWritten_ + n < desc_.maximumBytes) {
        bytesWritten_ += n;
        return true;
    }
    finished_ = true;
    notifyFinished(0);
    return false;
}

bool QssEncode::fitsHeader(int64_t n, int64_t headerOverhead) {
    if (bytesWritten_ + n + headerOverhead <= static_cast<int64_t>(UINT32_MAX)) return true;
    sizeOverflow_ = true;
    return false;
}

bool QssEncode::writeOut(const void* data, size_t n) {
    if (n == 0) return true;
    bool ok;
    if (callback_) {
        ok = callback_(data, 1, n, desc_.targetValue) == n;
    } else {
        ok = stream_ && n <= static_cast<size_t>(INT32_MAX) &&
             stream_->write(data, static_cast<int>(n)) == static_cast<int>(n);
    }
    if (!ok) writeError_ = true;
    return ok;
}

bool QssEncode::seekTarget(int offset, int whence) {
    if (!stream_ || stream_->seek(offset, whence) != 0) {
        writeError_ = true;
        return false;
    }
    return true;
}

bool QssEncode::writeLe32At(int offset, uint32_t value) {
    uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 24)};
    return seekTarget(offset, 0) && writeOut(b, 4);
}

bool QssEncode::writeBe32At(int offset, uint32_t value) {
    uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return seekTarget(offset, 0) && writeOut(b, 4);
}

void QssEncode::flushAndSeekEnd() {
    if (!stream_) return;
    if (stream_->flush() != 0) writeError_ = true;
    seekTarget(0, 2);
}

int QssEncode::checkEncode(int bytes) const {
    if (bytes < 1) return QV_ERROR;
    if (writeError_ || sizeOverflow_) return QV_FAIL;
    return QV_OK;
}

// ---- factory ----

QssEncode* createEncoder(int* blockFrames, QssEncoderDesc* description) {
    if (!description || description->size <= 0 || !description->type || !description->target)
        return qvErrorPtr<QssEncode>(QV_ERROR);
    QssEncode* encoder = nullptr;
    if (equalsIgnoringCase(description->type, "au"))
        encoder = new (std::nothrow) QssEncode_Au();
    else if (equalsIgnoringCase(description->type, "wav"))
        encoder = new (std::nothrow) QssEncode_Wav();
    else if (equalsIgnoringCase(description->type, "raw"))
        encoder = new (std::nothrow) QssEncode_Raw();
    if (!encoder) return qvErrorPtr<QssEncode>(QV_NO_MEMORY);
    int frames = blockFrames ? *blockFrames : 0;
    if (!encoder->open(&frames, description)) {
        delete encoder;
        return qvErrorPtr<QssEncode>(QV_NO_MEMORY);
    }
    if (blockFrames) *blockFrames = frames;
    return encoder;
}

// ---- G.711 ----

uint8_t g711AlawCompress(int16_t x) {
    int v = x / 8;
    int m = v < 0 ? -v : v;
    // -32768 / 8 is the one magnitude past 12 bits; unclipped its mantissa would spill into the segment.
    if (m > 4095) m = 4095;
    int s = 0;
    while (s < 7 && m >= (32 << s)) ++s;
    int code = s == 0 ? m >> 1 : ((m - (1 << (s + 4))) >> s) | (s << 4);
    return static_cast<uint8_t>(code ^ (x < 0 ? 0x55 : 0xD5));
}

uint8_t g711UlawCompress(int16_t x) {
    int v = x / 4;
    int m = v < 0 ? -v : v;
    // Segment s ends below 2^(s+6) - 0x20.
    int s = 0;
    while (s < 7 && m >= (1 << (s + 6)) - 0x20) ++s;
    if (m > 0x1FDF) m = 0x1FDF;
    int code = s == 0 ? m >> 1 : ((m - ((1 << (s + 5)) - 0x20)) >> (s + 1)) | (s << 4);
    return static_cast<uint8_t>(code ^ (x < -3 ? 0x7F : 0xFF));
}

// ---- IMA ADPCM ----

namespace {

constexpr int16_t kImaStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

constexpr int kImaIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

int imaEncodeSample(int32_t* predictor, int32_t* stepIndex, int sample) {
    int index = *stepIndex < 0 ? 0 : (*stepIndex > 88 ? 88 : *stepIndex);
    int step = kImaStepTable[index];
    int diff = sample - *predictor;
    int code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    int delta = step >> 3;
    if (diff >= step) {
        code |= 4;
        diff -= step;
        delta += step;
    }
    if (diff >= (step >> 1)) {
        code |= 2;
        diff -= step >> 1;
        delta += step >> 1;
    }
    if (diff >= (step >> 2)) {
        code |= 1;
        delta += step >> 2;
    }
    int p = *predictor + ((code & 8) ? -delta : delta);
    *predictor = p < -32768 ? -32768 : (p > 32767 ? 32767 : p);
    index += kImaIndexAdjust[code & 7];
    *stepIndex = index < 0 ? 0 : (index > 88 ? 88 : index);
    return code;
}

int imaBlockBytes(int frames, int channels) {
    if (frames < 1) return 0;
    int words = (frames - 1 + 7) / 8;
    return (4 + words * 4) * channels;
}

int imaEncodeBlock(ImaEncoderState* state, const int16_t* samples, int frames, int channels, int samplesPerBlock,
                   uint8_t* out) {
    if (channels < 1 || channels > 2) return QSS_ENCODER_UNSUPPORTED;
    if (!state || !samples || !out || frames < 1 || frames > samplesPerBlock) return QV_FAIL;
    uint8_t* p = out;
    for (int c = 0; c < channels; ++c) {
        int first = samples[c];
        state->predictor[c] = first;
        if (state->stepIndex[c] < 0 || state->stepIndex[c] > 88) state->stepIndex[c] = 0;
        *p++ = static_cast<uint8_t>(first & 0xFF);
        *p++ = static_cast<uint8_t>((first >> 8) & 0xFF);
        *p++ = static_cast<uint8_t>(state->stepIndex[c]);
        *p++ = 0;
    }
    // Codes go in groups of eight frames: per group one word per channel.
    const int codes = frames - 1;
    for (int base = 0; base < codes; base += 8) {
        for (int c = 0; c < channels; ++c) {
            uint32_t word = 0;
            for (int k = 0; k < 8 && base + k < codes; ++k) {
                int sample = samples[static_cast<size_t>(1 + base + k) * channels + c];
                uint32_t code =
                    static_cast<uint32_t>(imaEncodeSample(&state->predictor[c], &state->stepIndex[c], sample));
                word |= code << (4 * k);
            }
            *p++ = static_cast<uint8_t>(word);
            *p++ = static_cast<uint8_t>(word >> 8);
            *p++ = static_cast<uint8_t>(word >> 16);
            *p++ = static_cast<uint8_t>(word >> 24);
        }
    }
    return static_cast<int>(p - out);
}
