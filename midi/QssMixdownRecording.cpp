#include "midi/QssMixdownRecording.h"

#include <algorithm>

#include "base/QvFile.h"
#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "midi/MidiFileWriter.h"
#include "sound/QssContext.h"
#include "sound/QssEncoder.h"
#include "sound/QssRecordQueue.h"
#include "sound/QssStreamPlayer.h"

namespace {

std::string& lastRecorded() {
    static std::string path;
    return path;
}

}  // namespace

QssMixdownRecording::QssMixdownRecording(QvContext* base, QssContext* soundContext, IQssMixdownHost* owner,
                                         MixRecordSettings* mixSettings)
    : context(base), sound(soundContext), host(owner), settings(mixSettings) {}

QssMixdownRecording::~QssMixdownRecording() {
    stopIfRecording();
    stopPreview();
    releaseEncoder();
    if (stream) stream->close();
    dropMidi();
}

const std::string& QssMixdownRecording::lastRecordedPath() {
    return lastRecorded();
}

QvStream* QssMixdownRecording::openFile(std::string* pathOut) {
    const std::string ext = writer ? std::string("mid") : recordingExtension(settings->primaryformat.c_str());
    const std::string built = mixRecordingPath(settings->folderPath.c_str(), settings->name.c_str(),
                                               host->mixName().c_str(), settings->numberbars2,
                                               host->timestamp().c_str(), ext.c_str());
    const std::string absolute = freeRecordingPath(getDocumentsFilePath(context, built.c_str()).c_str());
    if (pathOut) *pathOut = absolute;
    return createFileWriteStreamNoFolders(QvFile(context, absolute.c_str()));
}

void QssMixdownRecording::announce(const std::string& path) {
    lastRecorded() = path;
    host->postEvent(kRecordedEvent, 0);
}

void QssMixdownRecording::swapQueue(std::unique_ptr<QssRecordQueue>& next) {
    // The mixer server reaches the queue on the audio thread under the sound-system lock.
    if (sound) sound->lock();
    queue.swap(next);
    if (sound) sound->unlock();
}

void QssMixdownRecording::releaseEncoder() {
    if (encoderUnit) encoderUnit->release();
    encoderUnit = nullptr;
    std::unique_ptr<QssRecordQueue> none;
    swapQueue(none);
}

void QssMixdownRecording::dropMidi() {
    writer.reset();
    if (midiStream) midiStream->close();
    midiStream = nullptr;
    midiFinished = false;
}

int QssMixdownRecording::start(int recmode) {
    stopIfRecording();
    host->stop();
    if (encoderUnit || writer) {
        host->sendMixerCommand(kFlushRecordBuffer, 0);
        // What the old encoder had queued is its own, never the next recording's.
        flushRecordedAudio();
        releaseEncoder();
        dropMidi();
    }
    if (stream) stream->close();
    stream = nullptr;

    // The mode asked for decides, and is kept as the setting.
    settings->recmode = recmode;
    if (recmode != 0) {
        writer = std::make_unique<MidiFileWriter>();
        midiStream = createMemoryStream(0);
        if (!midiStream) {
            writer.reset();
            return QV_NO_MEMORY;
        }
        writer->begin(960, midiStream, 4, 4, host->tempo());
    } else {
        stream = openFile(&recordingPath);
        if (!stream) return QV_ERROR;
        QssEncoderDesc desc;
        desc.target = stream;
        desc.type = settings->primaryformat.c_str();
        desc.codec = settings->subformat.empty() ? nullptr : settings->subformat.c_str();
        desc.sourceFormat = {32, host->outputRate(), host->outputChannels(), 0};
        desc.targetFormat = {settings->bitdepth, settings->frequency, settings->channels, 0};
        int frames = 1024;
        QssEncode* made = createEncoder(&frames, &desc);
        const int blockFrames = std::max(1, host->outputBlockFrames());
        // The server queues blocks of the encoder's length, and a block of its own as it stops.
        auto blocks = std::make_unique<QssRecordQueue>(kQueueBlocks, std::max(blockFrames, std::max(1, frames)) *
                                                                         host->outputChannels() * 4);
        if (qvIsErrorResult(made) || !made || frames <= 0 || !blocks->valid()) {
            if (made && !qvIsErrorResult(made)) made->release();
            // A recording that cannot run leaves no empty file behind.
            stream->close();
            stream = nullptr;
            deleteFileOrFolder(context, recordingPath.c_str());
            recordingPath.clear();
            return QV_ERROR;
        }
        encoderUnit = made;
        encoderBlockFrames = frames;
        bytesPerFrame = host->outputChannels() * 4;
        swapQueue(blocks);
    }
    recording = true;
    host->refreshControlButton(kRecordButton);
    host->play();
    host->repaint();
    return 0;
}

void QssMixdownRecording::flushRecordedAudio() {
    if (!encoderUnit || !queue) return;
    const int chunk = encoderBlockFrames * bytesPerFrame;
    queue->drain([&](const uint8_t* data, int bytes) {
        // The encoder takes at most its own block per call.
        for (int done = 0; done < bytes; done += chunk) encoderUnit->encode(data + done, std::min(chunk, bytes - done));
    });
}

int QssMixdownRecording::writeMidiFile() {
    if (!midiFinished) {
        writer->finish();
        midiFinished = true;
    }
    std::string path;
    QvStream* file = openFile(&path);
    if (!file) return QV_ERROR;  // the MIDI stays for the next try
    int size = 0;
    unsigned char* bytes = readStreamToBuffer(midiStream, &size);
    const bool written = size > 0 && bytes && file->write(bytes, size) == size;
    qvFree(bytes);
    file->close();
    if (!written) {
        deleteFileOrFolder(context, path.c_str());
        return QV_ERROR;
    }
    recordingPath = path;
    announce(path);
    dropMidi();
    return 0;
}

int QssMixdownRecording::stop() {
    int status = 0;
    if (recording) {
        host->sendMixerCommand(kFlushRecordBuffer, 0);
        recording = false;
        host->refreshControlButton(kRecordButton);
    }
    if (encoderUnit) {
        flushRecordedAudio();
        if (encoderUnit->finish() != 0) status = -1;
        releaseEncoder();
    }
    if (stream) {
        finishingMark = true;
        host->stop();
        host->repaint();
        finishingMark = false;
        stream->close();
        stream = nullptr;
        announce(recordingPath);
    }
    if (writer) {
        finishingMark = true;
        host->stop();
        host->repaint();
        finishingMark = false;
        if (writeMidiFile() != 0) status = QV_ERROR;
    }
    host->repaint();
    return status;
}

int QssMixdownRecording::stopIfRecording() {
    return recording ? stop() : 0;
}

int QssMixdownRecording::stopWhenDone(int64_t remaining) {
    return recording && remaining <= 0 ? stop() : 0;
}

bool QssMixdownRecording::preview(const char* path) {
    stopPreview();
    player = createGenericStreamAom(sound, path, nullptr, nullptr, nullptr, 0);
    if (!player) return false;
    player->play(false);
    return true;
}

bool QssMixdownRecording::stopPreview() {
    if (!player) return false;
    // The generic stream answers 1 when nothing plays and 3 while it plays.
    const bool playing = player->state() == 3;
    player->release();
    player = nullptr;
    return playing;
}
