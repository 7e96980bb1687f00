#include "mixer/RaveloxRecorder.h"

#include "dsp/MixerMath.h"
#include "midi/MidiFileWriter.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"

namespace {

std::string text(const QvString& s) { return std::string(s.c_str()); }

}  // namespace

RaveloxRecorder::RaveloxRecorder(QssAppRavelox* owner) : app(owner) {
    AudioCaptureOpenRecord open;
    open.sound = app->getSoundContext();
    audioCapture = std::make_unique<AudioCapture>(app->getContext(), &open);
    micRecording = std::make_unique<QssMicRecording>(app->getContext(), audioCapture.get(), this, &micSettings);
    mixRecording = std::make_unique<QssMixdownRecording>(app->getContext(), app->getSoundContext(), this, &mixSettings);
    takeSettings();
}

RaveloxRecorder::~RaveloxRecorder() {
    // The recordings finish while their host and the capture still exist.
    mixRecording.reset();
    micRecording.reset();
    audioCapture.reset();
}

void RaveloxRecorder::takeSettings() {
    const RaveloxMicRecordOptions& m = app->options.micrec;
    micSettings.format.bitsPerSample = m.bitdepth;
    micSettings.format.channels = m.channels;
    micSettings.format.sampleRate = m.frequency;
    micSettings.format.primaryFormat = text(m.primaryformat);
    micSettings.format.secondaryFormat = text(m.subformat);
    micSettings.latency = m.latency;
    micSettings.recordBars = m.recordbars < 1 ? 1 : m.recordbars;
    micSettings.countInBars = m.countdownbarszero;
    micSettings.name = text(m.name);
    micSettings.folderPath = m.folderpath.isNotEmpty() ? text(m.folderpath) : kDefaultRecordingsFolder;

    const RaveloxMixRecordOptions& r = app->options.mixrec;
    mixSettings.recmode = r.recmode;
    mixSettings.name = text(r.name);
    mixSettings.folderPath = r.folderpath.isNotEmpty() ? text(r.folderpath) : kDefaultRecordingsFolder;
    mixSettings.bitdepth = r.bitdepth;
    mixSettings.channels = r.channels;
    mixSettings.frequency = r.frequency;
    mixSettings.primaryformat = text(r.primaryformat);
    mixSettings.subformat = text(r.subformat);
    mixSettings.numberbars2 = r.numberbars2;
}

int RaveloxRecorder::startMicRecording(int countIn) {
    takeSettings();
    return micRecording->start(countIn);
}

void RaveloxRecorder::stopMicRecording(int kind) { micRecording->stop(kind); }

int RaveloxRecorder::toggleMicRecording() {
    takeSettings();
    return micRecording->toggle();
}

int RaveloxRecorder::startMixdownRecording(int recmode) {
    takeSettings();
    // Playback starts inside the recording's start, and the server counts down from the first block.
    const int64_t frames = int64_t{mixSettings.numberbars2 < 1 ? 1 : mixSettings.numberbars2} *
                           samplesPerBar(app->sampleRate, app->tempo.bpm, app->tempo.beats, app->tempo.unit);
    app->recordFramesLeft = frames > INT32_MAX ? INT32_MAX : static_cast<int>(frames);
    const int status = mixRecording->start(recmode);
    app->options.mixrec.recmode = mixSettings.recmode;
    if (status != 0) app->recordFramesLeft = 0;
    return status;
}

int RaveloxRecorder::stopMixdownRecording() {
    const int status = mixRecording->stop();
    app->recordFramesLeft = 0;
    return status;
}

int RaveloxRecorder::stopMixdownIfRecording() { return mixRecording->isRecording() ? stopMixdownRecording() : 0; }

int RaveloxRecorder::stopMixdownWhenDone() {
    return mixRecording->isRecording() && app->recordFramesLeft <= 0 ? stopMixdownRecording() : 0;
}

void RaveloxRecorder::flushRecordedAudio() { mixRecording->flushRecordedAudio(); }

bool RaveloxRecorder::previewRecording(const char* path) { return mixRecording->preview(path); }

bool RaveloxRecorder::stopPreview() { return mixRecording->stopPreview(); }

bool RaveloxRecorder::writeCellEvent(const qv_midi_event& event, int track) {
    MidiFileWriter* writer = mixRecording->isRecording() ? mixRecording->midiWriter() : nullptr;
    if (!writer) return false;
    writer->writeEvent(event, track);
    return true;
}

int RaveloxRecorder::mode() { return app->gridMode; }

void RaveloxRecorder::selectedCell(int* column, int* row) {
    if (column) *column = app->selectedColumn;
    if (row) *row = app->selectedRow;
}

std::string RaveloxRecorder::mixName() { return text(app->mixBaseName); }
int RaveloxRecorder::tempo() { return app->tempo.bpm; }
std::string RaveloxRecorder::rootName() { return text(app->rootName); }

bool RaveloxRecorder::hasInput() {
    QssContext* sound = app->getSoundContext();
    return sound && audioCapture && audioCapture->aimSession();
}

bool RaveloxRecorder::isPlaying() { return app->isPlaying(); }
void RaveloxRecorder::play() { app->play(); }
void RaveloxRecorder::stop() { app->stop(1); }
int RaveloxRecorder::outputRate() { return app->sampleRate; }
int RaveloxRecorder::outputChannels() { return app->channelCount; }
int RaveloxRecorder::outputBlockFrames() { return app->blockFrames; }
void RaveloxRecorder::sendMixerCommand(int command, int value) { app->sendMixerCommand(command, value); }
void RaveloxRecorder::setCellFile(int column, int row, const char* path) { app->setCellFile(column, row, path); }
std::string RaveloxRecorder::clearText() { return app->appText(QssAppRavelox::kClearTextId); }
void RaveloxRecorder::updateSoftKeys() { app->getUi()->updateSoftKeys(); }
void RaveloxRecorder::repaint() { app->getUi()->repaint(); }
void RaveloxRecorder::refreshControlButton(int kind) { app->getUi()->refreshControlButton(kind); }
void RaveloxRecorder::postEvent(int code, intptr_t data) {
    app->getUi()->postEvent(static_cast<uint32_t>(code), data, 0);
}

std::string RaveloxRecorder::cellFile(int column, int row) {
    const mm_cellinfo* cell = app->cellAt(column, row);
    return cell ? text(cell->data.contentPath) : "";
}

void RaveloxRecorder::takeNotWritten(const char*) {
    app->getUi()->showAlert(app->namedText("mic_take_not_written"), app->namedText("mic_take_not_written_why"));
}
