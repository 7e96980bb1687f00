#pragma once
// The mix recording operations of the mixer application: record the mix it plays, as audio through
// an encoder or as the MIDI its cells play through a MidiFileWriter, into a file in the recordings
// folder, and preview a finished recording through the output mixer. The application object keeps
// one and forwards its own operations to it; what the recording needs of the application
// (playback, the mixer server's commands, the mix's name, tempo and output format, refreshes and
// the announcement event) comes through IQssMixdownHost.
//
// Audio reaches the encoder only through the record queue: the mixer server pushes copies of its
// output blocks on the audio thread (recordQueue, read under the sound-system lock: the queue is
// made and dropped under it), and the application's periodic update hands
// them over (flushRecordedAudio). The cells hand their MIDI events to midiWriter().

#include <cstdint>
#include <memory>
#include <string>

#include "sound/QssRecordingNames.h"

class QvContext;
class QvStream;
class QvStream_ReadWrite_Memory;
class QssContext;
class QssEncode;
class QssRecordQueue;
class QssAppLibGenericStreamAom;
class MidiFileWriter;

// The mix recording settings of the options.
struct MixRecordSettings {
    int32_t recmode = 0;  // 0 audio, anything else MIDI
    std::string name;     // the file name preface
    std::string folderPath = kDefaultRecordingsFolder;
    int32_t bitdepth = 16;
    int32_t channels = 2;
    int32_t frequency = 44100;
    std::string primaryformat = "WAV";
    std::string subformat;  // the codec, or empty
    int32_t numberbars2 = 8;  // bars of a recording
};

class IQssMixdownHost {
public:
    virtual ~IQssMixdownHost() = default;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void sendMixerCommand(int command, int value) = 0;
    virtual void refreshControlButton(int kind) = 0;
    virtual void repaint() = 0;
    virtual std::string mixName() = 0;
    virtual int tempo() = 0;  // beats per minute
    // The output mixer's format: the rate, channels and frames of the blocks the server renders.
    virtual int outputRate() = 0;
    virtual int outputChannels() = 0;
    virtual int outputBlockFrames() = 0;
    // Posts the event to the application's widget.
    virtual void postEvent(int code, intptr_t data) = 0;
    virtual std::string timestamp() { return recordingStamp(); }
};

class QssMixdownRecording {
public:
    static constexpr int kRecordedEvent = 2147452655;
    static constexpr int kFlushRecordBuffer = 7;
    static constexpr int kRecordButton = 3;
    static constexpr int kQueueBlocks = 256;

    QssMixdownRecording(QvContext* context, QssContext* sound, IQssMixdownHost* host, MixRecordSettings* settings);
    ~QssMixdownRecording();
    QssMixdownRecording(const QssMixdownRecording&) = delete;
    QssMixdownRecording& operator=(const QssMixdownRecording&) = delete;

    // Finishes a running recording, then starts one and playback: 0, or -999 when the file cannot
    // be opened or the encoder cannot be made (the file is then removed; nothing starts).
    int start(int recmode);
    // Finishes the recording and stops playback: 0, or a failure: -1 when the encoder reported a
    // failed write, -999 when the MIDI file cannot be written (the MIDI is kept: a later stop
    // tries again).
    int stop();
    int stopIfRecording();
    // Stops when a recording runs and the remaining length has run out.
    int stopWhenDone(int64_t remaining);
    // The file of the recording: a new write stream (path in *pathOut), or null.
    QvStream* openFile(std::string* pathOut);
    void announce(const std::string& path);
    // Hands the queued blocks to the encoder (the periodic update and the stop).
    void flushRecordedAudio();

    // One preview at a time; false when the player cannot be made.
    bool preview(const char* path);
    // Whether the preview was still playing.
    bool stopPreview();

    bool isRecording() const { return recording; }
    bool finishing() const { return finishingMark; }
    bool hasKeptMidi() const { return writer && midiFinished; }
    MidiFileWriter* midiWriter() const { return midiFinished ? nullptr : writer.get(); }
    QssRecordQueue* recordQueue() const { return queue.get(); }
    QssEncode* encoder() const { return encoderUnit; }
    int encoderFrames() const { return encoderBlockFrames; }
    const std::string& path() const { return recordingPath; }
    // The path of the last recording announced, kept for the whole process.
    static const std::string& lastRecordedPath();

private:
    int writeMidiFile();
    void swapQueue(std::unique_ptr<QssRecordQueue>& next);
    void dropMidi();
    void releaseEncoder();

    QvContext* context;
    QssContext* sound;
    IQssMixdownHost* host;
    MixRecordSettings* settings;
    QssEncode* encoderUnit = nullptr;
    int encoderBlockFrames = 0;
    int bytesPerFrame = 0;
    QvStream* stream = nullptr;
    std::unique_ptr<QssRecordQueue> queue;
    std::unique_ptr<MidiFileWriter> writer;
    QvStream_ReadWrite_Memory* midiStream = nullptr;
    bool midiFinished = false;
    bool recording = false;
    bool finishingMark = false;
    std::string recordingPath;
    QssAppLibGenericStreamAom* player = nullptr;
};
