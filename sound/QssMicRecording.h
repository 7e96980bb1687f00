#pragma once
// The microphone recording operations of the mixer application: start and stop a recording with
// an optional count-in and a length in bars, name the file in the recordings folder, write its
// side file, and put a finished recording into a grid cell. The application object keeps one and
// forwards its own operations to it; what the recording needs of the application (its mode, the
// selected cell, tempo, root, the mix's name, playback and the cells) comes through
// IQssMicRecordingHost.

#include <cstdint>
#include <string>

#include "sound/QssAudioCapture.h"
#include "sound/QssRecordingNames.h"

class QvContext;

// The microphone settings of the options.
struct MicRecordSettings {
    MM_RecordingFormat format;
    int32_t latency = 0;          // milliseconds
    int32_t recordBars = 1;       // bars to record, at least 1
    int32_t countInBars = 0;      // count-in bars
    std::string name;             // the file name preface
    std::string folderPath = kDefaultRecordingsFolder;
};

class IQssMicRecordingHost {
public:
    virtual ~IQssMicRecordingHost() = default;
    // 9: the next recording goes into the selected cell.
    virtual int mode() = 0;
    virtual void selectedCell(int* column, int* row) = 0;
    virtual std::string mixName() = 0;
    virtual int tempo() = 0;  // beats per minute
    virtual std::string rootName() = 0;
    // Whether the audio device reports input: only then does the application use the capture.
    virtual bool hasInput() = 0;
    virtual bool isPlaying() = 0;
    virtual void play() = 0;
    // The rate of the frames the application renders (the count-in counts them).
    virtual int outputRate() = 0;
    virtual void sendMixerCommand(int command, int value) = 0;
    virtual void setCellFile(int column, int row, const char* path) = 0;
    // The application's clear text (catalogue text 480).
    virtual std::string clearText() = 0;
    virtual void updateSoftKeys() = 0;
    virtual void repaint() = 0;
    // The local time stamp of a new recording's name.
    virtual std::string timestamp() { return recordingStamp(); }
    // What the cell names now ("" for nothing): the cell gets it back when its take cannot be written.
    virtual std::string cellFile(int column, int row) {
        (void)column, (void)row;
        return "";
    }
    // A take whose file could not all be written (absolute path): it is not put into the cell.
    virtual void takeNotWritten(const char* path) { (void)path; }
};

class QssMicRecording {
public:
    static constexpr int kModeRecordIntoCell = 9;

    QssMicRecording(QvContext* context, AudioCapture* capture, IQssMicRecordingHost* host, MicRecordSettings* settings);

    // Stops a running recording, then starts one: 0, or -999 without input (or a status of the
    // capture's open, unchanged). Only a start that opened its file empties the target cell.
    int start(int countIn);
    // Kind 0 stops only; 1 or 2 also put the recording into the target cell in mode 9, when all of it was
    // written (else the cell gets back what it named, and the host hears of it).
    void stop(int kind);
    // Stops a running recording (kind 1) or starts one (count-in on): 0, or 2 when a start failed.
    int toggle();
    void setRecordBars(int bars) { settings->recordBars = bars < 1 ? 1 : bars; }
    // The application's periodic update: the recording's queued input goes to its file. 0, or the status
    // of a write that failed (a full disk): the take then lacks what could not be written.
    int update() { return capture ? capture->flush() : 0; }
    // The application renders frames while a held recording counts in: the hold is released once
    // the count-in has run out.
    void countInFrames(int frames);

    // The recording's path relative to the Documents folder as built, and the absolute path.
    const std::string& builtPath() const { return pathAsBuilt; }
    const std::string& lastPath() const { return absolutePath; }
    int targetColumn() const { return column; }
    int targetRow() const { return row; }
    int skipFrames() const { return skip; }
    int countInLeft() const { return countIn; }

private:
    bool intoCell() const { return host->mode() == kModeRecordIntoCell; }
    // Frames of one 4/4 bar at the current tempo.
    int barFrames(int rate) const;

    QvContext* context;
    AudioCapture* capture;
    IQssMicRecordingHost* host;
    MicRecordSettings* settings;
    int lastCountIn = 0;
    std::string pathAsBuilt;
    std::string absolutePath;
    std::string cellBefore;  // what the target cell named before the take emptied it
    int column = -1;
    int row = -1;
    int skip = 0;
    int countIn = 0;
};
