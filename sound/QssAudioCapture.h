#pragma once
// The mixer's microphone recorder: it holds an input session, finds the best input format the
// device offers, records the input into a new audio file through a QssAimRecord, and runs the
// input through an input FX chain (by default a compressor) on the way. The chain sits behind an
// observer unit on the recorder's input buffer, so the chain can be switched off (the observer
// still runs and passes the block through) without touching the buffer.
//
// Everything here runs on the message thread; the recorder's block handler and the observer's
// process callback run on the capture thread under the sound-system lock.

#include <cstdint>
#include <string>

#include "sound/QssEncoder.h"

class QvContext;
class QssContext;
class QssFxP;
class QvStream;
class AimSession;
class QssAimRecord;
struct QssObserverCallbacks;
struct QssBlockFormat;

// The recording format of the microphone settings.
struct MM_RecordingFormat {
    int32_t bitsPerSample = 16;
    int32_t channels = 2;
    int32_t sampleRate = 22050;
    std::string primaryFormat = "WAV";  // the file type
    std::string secondaryFormat;        // the codec, or empty for linear PCM
};

// What the capture is made with. The owner's callback is called (with the owner) before a
// recording starts when the input probe had failed: the application then stops playback and the
// recording preview.
struct AudioCaptureOpenRecord {
    int32_t size = static_cast<int32_t>(sizeof(AudioCaptureOpenRecord));
    QssContext* sound = nullptr;
    void* owner = nullptr;
    void (*notify)(void* owner) = nullptr;
};

class AudioCapture {
public:
    static constexpr const char* kDefaultInputFx =
        "<fxm> <unit t=\"compressor\" p=\"1024=0;1025=.022;1026=.344;1027=2.6;1028=-20.;1029=-2.;1030=6.4;"
        "1031=6.4\"/></fxm>";

    AudioCapture(QvContext* context, const AudioCaptureOpenRecord* record);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Whether a 16-bit 16000 Hz mono buffer can be opened and started (then stopped and closed).
    bool probeInput();
    // Closes a running recording, then records into a new file at the absolute path: 0, or -999
    // without a session, when the file cannot be created, or when the recorder cannot be made (the
    // file is then closed and removed).
    int open(const char* path, const MM_RecordingFormat* format);
    // Stops and closes the recording; true when one was open.
    bool close();
    // The application's periodic update: hands what the recorder queued to its file. 0, or the status of
    // a failed write.
    int flush();
    // The first write failure of the recording now open or last closed (0: none).
    int writeStatus() const;
    // Recorder command (1 stop, 2 pause, 3 record), remembered and sent when a recorder exists.
    void command(int command);
    // Remembered and set on the recorder at once when one exists, else at the next open.
    void hold();
    void releaseHold();
    void setMaxFrames(int frames);
    void setSkipFrames(int frames);

    void setCompressorEnabled(bool on) { fxEnabled = on; }
    bool compressorEnabled() const { return fxEnabled; }
    void setInputFx(const char* text, int length);
    const char* inputFxText() const { return fxText.c_str(); }

    bool isRecording() const { return stream != nullptr; }
    bool isHeld() const { return pendingHold; }
    AimSession* aimSession() const { return session; }
    int captureRate() const { return rate; }
    int captureChannels() const { return channelCount; }
    uint32_t startTime() const { return started; }
    int lastCommand() const { return lastCommandSent; }
    QssAimRecord* recorder() const { return record; }
    QssFxP* inputFxNetwork() const { return network; }

private:
    int setupInputFx();
    void releaseFx();
    static int configureNetwork(void* user, const QssBlockFormat* format);
    static int processNetwork(void* user, int32_t* block);

    QvContext* context;
    AudioCaptureOpenRecord openRecord;
    AimSession* session = nullptr;
    int32_t rate = 8000;
    int32_t channelCount = 1;
    bool probed = false;
    QvStream* stream = nullptr;
    std::string streamPath;
    QssAimRecord* record = nullptr;
    QssFxP* observer = nullptr;
    QssFxP* network = nullptr;
    QssObserverCallbacks* callbacks = nullptr;
    QssEncoderDesc encoderDesc;
    bool fxEnabled = true;
    std::string fxText = kDefaultInputFx;
    bool pendingHold = false;
    int32_t pendingMaxFrames = -1;
    int32_t pendingSkipFrames = -1;
    int32_t lastCommandSent = 0;
    int32_t closedWriteStatus = 0;
    uint32_t started = 0;
};
