#pragma once
// The mixer application's recording operations: the microphone recording into a file or a cell and the mix
// recording as audio or MIDI, over the capture and the two recording objects. It is their host: what they need
// of the application (tempo, root, the mix's name, the output format, playback and the mixer commands) it takes
// from the application object. Message thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "midi/QssMixdownRecording.h"
#include "midi/QvMidiEventList.h"
#include "sound/QssMicRecording.h"

class QssAppRavelox;

class RaveloxRecorder : public IQssMicRecordingHost, public IQssMixdownHost {
public:
    explicit RaveloxRecorder(QssAppRavelox* app);
    ~RaveloxRecorder() override;
    RaveloxRecorder(const RaveloxRecorder&) = delete;
    RaveloxRecorder& operator=(const RaveloxRecorder&) = delete;

    // ---- Microphone ----
    int startMicRecording(int countIn);
    void stopMicRecording(int kind);
    int toggleMicRecording();
    AudioCapture* capture() const { return audioCapture.get(); }
    QssMicRecording* mic() const { return micRecording.get(); }

    // ---- Mix ----
    // The remaining length of a recording starts at numberbars2 bars of the mix's tempo at the output rate.
    int startMixdownRecording(int recmode);
    int stopMixdownRecording();
    int stopMixdownIfRecording();
    int stopMixdownWhenDone();
    void flushRecordedAudio();
    bool previewRecording(const char* path);
    bool stopPreview();
    QssMixdownRecording& mixdown() const { return *mixRecording; }
    // A cell's MIDI event into a running MIDI recording, on the track of the cell; false when none runs.
    bool writeCellEvent(const qv_midi_event& event, int track);

    // ---- The hosts' needs ----
    int mode() override;
    void selectedCell(int* column, int* row) override;
    std::string mixName() override;
    int tempo() override;
    std::string rootName() override;
    bool hasInput() override;
    bool isPlaying() override;
    void play() override;
    void stop() override;
    int outputRate() override;
    int outputChannels() override;
    int outputBlockFrames() override;
    void sendMixerCommand(int command, int value) override;
    void setCellFile(int column, int row, const char* path) override;
    std::string clearText() override;
    void updateSoftKeys() override;
    void repaint() override;
    void refreshControlButton(int kind) override;
    void postEvent(int code, intptr_t data) override;
    std::string cellFile(int column, int row) override;
    void takeNotWritten(const char* path) override;

private:
    void takeSettings();

    QssAppRavelox* app;
    MicRecordSettings micSettings;
    MixRecordSettings mixSettings;
    std::unique_ptr<AudioCapture> audioCapture;
    std::unique_ptr<QssMicRecording> micRecording;
    std::unique_ptr<QssMixdownRecording> mixRecording;
};
