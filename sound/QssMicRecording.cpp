#include "sound/QssMicRecording.h"

#include "base/QvFile.h"
#include "base/QvString.h"
#include "dsp/MixerMath.h"

namespace {

std::string fileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

QssMicRecording::QssMicRecording(QvContext* base, AudioCapture* audioCapture, IQssMicRecordingHost* owner,
                                 MicRecordSettings* micSettings)
    : context(base), capture(audioCapture), host(owner), settings(micSettings) {}

int QssMicRecording::barFrames(int rate) const {
    const int64_t frames = samplesPerBar(rate, host->tempo(), 4, 4);
    return frames > INT32_MAX ? INT32_MAX : static_cast<int>(frames);
}

int QssMicRecording::start(int countInFlag) {
    lastCountIn = countInFlag;
    stop(0);
    if (!capture || !host->hasInput() || !capture->aimSession()) return QV_ERROR;

    const MM_RecordingFormat& format = settings->format;
    const bool cell = intoCell();
    if (cell) host->selectedCell(&column, &row);
    pathAsBuilt = micRecordingPath(settings->folderPath.c_str(), settings->name.c_str(), cell, host->mixName().c_str(),
                                   settings->recordBars, host->timestamp().c_str(),
                                   recordingExtension(format.primaryFormat.c_str()).c_str());
    const std::string wanted = getDocumentsFilePath(context, pathAsBuilt.c_str()).c_str();
    absolutePath = freeRecordingPath(wanted.c_str());
    // A second take in the same second is "_2" on the disk: its side file and its cell name it so too.
    if (absolutePath != wanted) pathAsBuilt = pathAsBuilt.substr(0, pathAsBuilt.rfind('/') + 1) + fileNameOf(absolutePath);

    if (countInFlag && settings->countInBars > 0) {
        capture->hold();
        countIn = settings->countInBars * barFrames(host->outputRate());
        if (!host->isPlaying()) host->play();
        host->sendMixerCommand(13, 0);
    } else {
        countIn = 0;
        capture->releaseHold();
    }
    if (countInFlag == 1) {
        capture->setMaxFrames(settings->recordBars * barFrames(format.sampleRate));
        skip = latencyFrames(format.sampleRate, settings->latency);
        capture->setSkipFrames(skip);
    } else {
        capture->setMaxFrames(-1);
        skip = 0;
    }
    const int status = capture->open(absolutePath.c_str(), &format);
    // A start that fails leaves the target cell as it was; one that starts empties it until the take is in.
    if (status != 0) return status;
    if (cell) {
        cellBefore = host->cellFile(column, row);
        host->setCellFile(column, row, host->clearText().c_str());
    }
    host->updateSoftKeys();
    return 0;
}

void QssMicRecording::stop(int kind) {
    const bool wasOpen = capture && capture->close();
    countIn = 0;
    const bool cell = (kind == 1 || kind == 2) && intoCell();
    // A take that could not all be written is no take: it has no side file, goes into no cell, and is reported.
    const bool written = wasOpen && capture->writeStatus() == 0;
    if (wasOpen && !written) {
        if (cell) host->setCellFile(column, row, cellBefore.empty() ? host->clearText().c_str() : cellBefore.c_str());
        host->takeNotWritten(absolutePath.c_str());
    }
    if (written) writeRecordingMeta(context, absolutePath.c_str(), pathAsBuilt.c_str(), cell, host->tempo(),
                                    host->rootName().c_str());
    if (cell && written) {
        host->setCellFile(column, row, host->clearText().c_str());
        host->setCellFile(column, row, pathAsBuilt.c_str());
    }
    host->updateSoftKeys();
}

int QssMicRecording::toggle() {
    if (capture && capture->isRecording()) {
        stop(1);
        return 0;
    }
    if (start(1) != 0) return 2;
    host->repaint();
    return 0;
}

void QssMicRecording::countInFrames(int frames) {
    if (countIn <= 0 || !capture || !capture->isHeld()) return;
    countIn -= frames;
    if (countIn <= 0) {
        countIn = 0;
        capture->releaseHold();
    }
}
