#include "sound/QssAimRecord.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sound/QssAim.h"

namespace {

// The guard of the session's server, or none without one.
struct RecordGuard {
    explicit RecordGuard(AimSession* session) : guard(session ? session->getServer() : nullptr) {}
    MyAimBufferGuardLockScoped guard;
};

}  // namespace

QssAimRecord::~QssAimRecord() {
    if (session && buffer) session->closeBuffer(buffer);
    buffer = nullptr;
    flush();
    if (encoderUnit) encoderUnit->release();
    encoderUnit = nullptr;
    qvFree(staging);
    staging = nullptr;
}

QssAimRecord* createAimRecord(AimSession* session, QssEncoderDesc* desc, QssEncoderFactory factory) {
    if (!session || !desc || !factory) return nullptr;
    auto* record = new (std::nothrow) QssAimRecord;
    if (!record) return nullptr;
    if (!record->QvBase::init()) {
        delete record;
        return nullptr;
    }
    record->session = session;

    AimBufferDesc bd;
    bd.format.bitsPerSample = desc->sourceFormat.bitsPerSample;
    bd.format.sampleRate = desc->sourceFormat.sampleRate;
    bd.format.channels = desc->sourceFormat.channels;
    bd.callback = &QssAimRecord::blockHandler;
    bd.user = record;
    AIMAudioBuffer* handle = session->openBuffer(&bd);
    if (qvIsErrorResult(handle) || !handle) {
        record->release();
        return nullptr;
    }
    record->buffer = handle;
    record->format = bd.format;
    if (desc->targetFormat.bitsPerSample == 0) desc->targetFormat.bitsPerSample = bd.format.bitsPerSample;
    if (desc->targetFormat.sampleRate == 0) desc->targetFormat.sampleRate = bd.format.sampleRate;
    if (desc->targetFormat.channels == 0) desc->targetFormat.channels = bd.format.channels;
    std::memcpy(&record->description, desc, std::min<size_t>(sizeof(QssEncoderDesc), static_cast<size_t>(std::max(desc->size, 0))));
    record->computeLimits();

    record->inputFrames = bd.frames;
    int frames = bd.frames;
    QssEncode* encoder = factory(&frames, desc);
    if (qvIsErrorResult(encoder) || !encoder) {
        record->release();
        return nullptr;
    }
    record->encoderUnit = encoder;
    record->encoderFramesValue = frames;
    record->bytesPerFrame = bd.format.bitsPerSample / 8 * bd.format.channels;
    const int64_t blockBytes = static_cast<int64_t>(frames) * record->bytesPerFrame;
    if (frames <= 0 || blockBytes > INT32_MAX) {
        record->release();
        return nullptr;
    }
    record->encoderBlockBytes = static_cast<int32_t>(blockBytes);
    const int64_t rate = bd.format.sampleRate > 0 ? bd.format.sampleRate : 1;
    const int64_t slots = rate * QssAimRecord::kQueueSeconds / frames + 2;
    record->queue = std::make_unique<QssRecordQueue>(static_cast<int>(std::min<int64_t>(slots, 1 << 16)),
                                                     record->encoderBlockBytes);
    if (!record->queue->valid()) {
        record->release();
        return nullptr;
    }
    if (frames != bd.frames) {
        record->staging = static_cast<uint8_t*>(qvMalloc(static_cast<size_t>(blockBytes)));
        if (!record->staging) {
            record->release();
            return nullptr;
        }
    }
    return record;
}

void QssAimRecord::computeLimits() {
    // From the buffer's granted format: the description copy is cleared at start and stop, and an
    // option set while recording must still count.
    const int64_t frameBytes = static_cast<int64_t>(format.bitsPerSample / 8) * format.channels;
    maximumBytes = (maximumFrames == -1 || frameBytes == 0) ? -1 : frameBytes * maximumFrames;
    skipBytes = skipFrames > 0 ? frameBytes * skipFrames : 0;
}

int QssAimRecord::setOption(int option, int value) {
    RecordGuard guard(session);
    switch (option) {
        case kEncoderMaximumBytes:
            if (encoderUnit) encoderUnit->setOption(QSS_ENCODER_OPTION_MAXIMUM_BYTES, value);
            return 0;
        case kHold:
            hold = value != 0;
            return 0;
        case kMaximumFrames:
            maximumFrames = value < 0 ? -1 : value;
            computeLimits();
            return 0;
        case kSkipFrames:
            skipFrames = value;
            computeLimits();
            skipLeft = skipBytes;
            return 0;
        default:
            return option;
    }
}

int QssAimRecord::setBufferFx(QssFxP* unit, int flags) {
    if (!session || !buffer) return QV_ERROR;
    return session->setBufferFx(buffer, unit, flags);
}

int QssAimRecord::command(int cmd) {
    bool stopped = false;
    {
        RecordGuard guard(session);
        switch (cmd) {
            case 1:  // stop
                if (stateValue == kStopped) break;
                session->stopBuffer(buffer);
                if (stagingFill > 0 && !hold) writeBytes(staging, stagingFill);
                stagingFill = 0;
                description = QssEncoderDesc{};
                stateValue = kStopped;
                stopped = true;
                break;
            case 2:  // pause
                if (stateValue == kRecording) stateValue = kPaused;
                break;
            case 3:  // record
                if (stateValue == kStopped) {
                    written.store(0, std::memory_order_relaxed);
                    writeFailure = 0;
                    skipLeft = skipBytes;
                    description = QssEncoderDesc{};
                    session->startBuffer(buffer);
                }
                stateValue = kRecording;
                break;
            default:
                break;
        }
    }
    // The file is written without the sound-system lock, which the output would wait for.
    if (stopped) flush();
    return 0;
}

int QssAimRecord::blockHandler(AimCBuffer*, AimBlockInfo* info) {
    auto* self = info ? static_cast<QssAimRecord*>(info->user) : nullptr;
    if (self) self->handleBlock(static_cast<const uint8_t*>(info->block), info->bytes);
    return 0;
}

void QssAimRecord::handleBlock(const uint8_t* data, int bytes) {
    if (hold || !encoderUnit || stateValue != kRecording || !data || bytes <= 0) return;
    if (!staging) {
        writeBytes(data, std::min(bytes, encoderBlockBytes));
        return;
    }
    while (bytes > 0) {
        const int n = std::min(bytes, encoderBlockBytes - stagingFill);
        std::memcpy(staging + stagingFill, data, static_cast<size_t>(n));
        stagingFill += n;
        data += n;
        bytes -= n;
        if (stagingFill == encoderBlockBytes) {
            writeBytes(staging, encoderBlockBytes);
            stagingFill = 0;
        }
    }
}

void QssAimRecord::writeBytes(const uint8_t* data, int64_t n) {
    const int64_t admitted = written.load(std::memory_order_relaxed);
    if (maximumBytes >= 0 && admitted + n > maximumBytes) n = maximumBytes - admitted;
    if (n > 0 && skipLeft > 0) {
        const int64_t dropped = std::min(skipLeft, n);
        data += dropped;
        n -= dropped;
        skipLeft -= dropped;
    }
    if (n <= 0) return;
    if (queue->push(data, static_cast<int>(n))) written.fetch_add(n, std::memory_order_relaxed);
}

int QssAimRecord::flush() {
    if (!queue || !encoderUnit) return 0;
    int status = 0;
    queue->drain([&](const uint8_t* data, int bytes) {
        const int written = encoderUnit->encode(data, bytes);
        if (written < 0 && status == 0) status = written;
    });
    if (status != 0 && writeFailure == 0) writeFailure = status;
    return status;
}

int recordCommand(QssAimRecord* record, int command) {
    return record ? record->command(command) : QV_ERROR;
}
int recordSetOption(QssAimRecord* record, int option, int value) {
    return record ? record->setOption(option, value) : QV_ERROR;
}
int recordSetBufferFx(QssAimRecord* record, QssFxP* unit, int flags) {
    return record ? record->setBufferFx(unit, flags) : QV_ERROR;
}
