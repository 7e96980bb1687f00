#include "sound/QssAudioCapture.h"

#include <unistd.h>

#include <new>

#include "base/QvFile.h"
#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "sound/QssAim.h"
#include "sound/QssAimRecord.h"
#include "sound/QssContext.h"
#include "sound/QssFxServices.h"

namespace {

int ignoreBlock(AimCBuffer*, AimBlockInfo*) {
    return 0;
}

void releaseUnit(QssFxP*& unit) {
    if (unit) unit->release();
    unit = nullptr;
}

}  // namespace

AudioCapture::AudioCapture(QvContext* base, const AudioCaptureOpenRecord* record) : context(base) {
    if (record) openRecord = *record;
    openRecord.size = static_cast<int32_t>(sizeof(AudioCaptureOpenRecord));
    callbacks = new (std::nothrow) QssObserverCallbacks;
    if (callbacks) {
        callbacks->user = this;
        callbacks->configure = &AudioCapture::configureNetwork;
        callbacks->process = &AudioCapture::processNetwork;
    }
    session = openRecord.sound ? openRecord.sound->openAimSession() : nullptr;
    if (!session) return;
    int count = 0;
    AimDeviceFormat* formats = session->getFormats(&count);
    for (int i = 0; formats && i < count; ++i) {
        if (formats[i].sampleRate > rate) {
            rate = formats[i].sampleRate;
            channelCount = formats[i].channels;
        }
    }
    qvFree(formats);
    if (count < 1) {
        session->release();
        session = nullptr;
    }
}

AudioCapture::~AudioCapture() {
    close();
    if (session) session->release();
    session = nullptr;
    delete callbacks;
}

bool AudioCapture::probeInput() {
    probed = false;
    if (!session) return false;
    AimBufferDesc desc;
    desc.format = {16, 16000, 1, 0};
    desc.callback = &ignoreBlock;
    AIMAudioBuffer* buffer = session->openBuffer(&desc);
    if (qvIsErrorResult(buffer) || !buffer) return false;
    probed = session->startBuffer(buffer) == 0;
    session->stopBuffer(buffer);
    session->closeBuffer(buffer);
    return probed;
}

int AudioCapture::open(const char* path, const MM_RecordingFormat* format) {
    close();
    closedWriteStatus = 0;
    if (!session || !path || !format) return QV_ERROR;
    QvFile file(context, path);
    stream = createFileWriteStreamNoFolders(file);
    if (!stream) return QV_ERROR;
    streamPath = path;

    encoderDesc = QssEncoderDesc();
    encoderDesc.target = stream;
    encoderDesc.type = format->primaryFormat.c_str();
    encoderDesc.codec = format->secondaryFormat.empty() ? nullptr : format->secondaryFormat.c_str();
    encoderDesc.sourceFormat = {format->bitsPerSample, format->sampleRate, format->channels, 0};
    encoderDesc.messageId = static_cast<int32_t>(getpid());
    if (!probed && openRecord.notify) openRecord.notify(openRecord.owner);

    record = createAimRecord(session, &encoderDesc);
    // The names in the description point into the caller's format: the encoder has read them.
    encoderDesc.type = nullptr;
    encoderDesc.codec = nullptr;
    if (!record) {
        // A recording that cannot run leaves no empty file behind.
        stream->close();
        stream = nullptr;
        deleteFileOrFolder(context, streamPath.c_str());
        streamPath.clear();
        return QV_ERROR;
    }
    if (pendingMaxFrames != -1) record->setOption(QssAimRecord::kMaximumFrames, pendingMaxFrames);
    if (pendingSkipFrames != -1) record->setOption(QssAimRecord::kSkipFrames, pendingSkipFrames);
    if (pendingHold) record->setOption(QssAimRecord::kHold, 1);
    setupInputFx();
    started = qvGetTimeMs();
    command(3);
    return 0;
}

bool AudioCapture::close() {
    started = 0;
    if (record) {
        command(1);
        closedWriteStatus = record->writeStatus();
        record->release();  // closes its input buffer: no callback reaches the FX after this
        record = nullptr;
    }
    releaseFx();
    if (!stream) return false;
    stream->close();
    stream = nullptr;
    streamPath.clear();
    return true;
}

int AudioCapture::flush() {
    return record ? record->flush() : 0;
}

int AudioCapture::writeStatus() const {
    return record ? record->writeStatus() : closedWriteStatus;
}

void AudioCapture::command(int cmd) {
    lastCommandSent = cmd;
    if (record) record->command(cmd);
}

void AudioCapture::hold() {
    pendingHold = true;
    if (record) record->setOption(QssAimRecord::kHold, 1);
}

void AudioCapture::releaseHold() {
    pendingHold = false;
    if (record) record->setOption(QssAimRecord::kHold, 0);
}

void AudioCapture::setMaxFrames(int frames) {
    pendingMaxFrames = frames;
    if (record) record->setOption(QssAimRecord::kMaximumFrames, frames);
}

void AudioCapture::setSkipFrames(int frames) {
    pendingSkipFrames = frames;
    if (record) record->setOption(QssAimRecord::kSkipFrames, frames);
}

void AudioCapture::setInputFx(const char* text, int length) {
    if (!text) {
        fxText.clear();
        return;
    }
    if (length < 0) length = static_cast<int>(std::char_traits<char>::length(text));
    fxText.assign(text, static_cast<size_t>(length));
}

void AudioCapture::releaseFx() {
    releaseUnit(observer);
    releaseUnit(network);
}

int AudioCapture::setupInputFx() {
    if (!record || !callbacks) return QV_ERROR;
    record->setBufferFx(nullptr, 0);
    releaseUnit(observer);
    QssFxPOpenRecord open;
    open.userData = openRecord.sound;
    observer = qssCreateFxUnit("quorvane/wembric/p/observer/class", &open);
    if (!observer) return QV_ERROR;
    if (qssAttachFxObserver(observer, callbacks) != 0) {
        releaseUnit(observer);
        return QV_ERROR;
    }
    releaseUnit(network);
    int status = 0;
    if (fxEnabled) {
        QssFxPOpenRecord chain;
        chain.data = fxText.c_str();
        chain.dataLength = static_cast<int32_t>(fxText.size());
        chain.userData = openRecord.sound;
        network = qssCreateFxUnit("quorvane/wembric/m/class", &chain);
        if (!network) status = QV_ERROR;
    }
    // Before the channel step: the chain runs at the recording rate in the device's channels.
    record->setBufferFx(observer, 0);
    return status;
}

int AudioCapture::configureNetwork(void* user, const QssBlockFormat* format) {
    auto* self = static_cast<AudioCapture*>(user);
    if (self->network) callUnitConfigure(self->network, format);
    return 0;
}

int AudioCapture::processNetwork(void* user, int32_t* block) {
    auto* self = static_cast<AudioCapture*>(user);
    if (self->network) self->network->process(block, nullptr);
    return 0;
}
