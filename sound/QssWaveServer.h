#pragma once
// The wave servers keep the waveOut/waveIn contract the audio device relies on: a fixed set of
// 16-bit buffers is queued to the sound card, and each buffer that comes back (played, or filled
// with recorded data) is handed to the device's data callback, queued again, and followed by the
// device's done callback. Underneath sits a wave port of one of the Linux backends:
// - "alsa" and "jack": JUCE's audio device types;
// - "null": no sound card; a thread plays (discards, or keeps in $RAVELOX_NULL_WAV) or records (silence, or a test tone) one
//   block per block duration, so the rest of the program runs in real time on machines without audio;
// - "manual": tests play or record one block per call through QssManualWave.
// $RAVELOX_AUDIO picks the backend; without it ALSA is tried, then JACK, then the null device.
// A hardware backend that does not open falls back to the null device.

#include <cstdint>
#include <memory>

// Called by a port on its thread for every buffer that came back, in the order they were queued.
using QssWaveReturnFn = void (*)(void* server, int16_t* buffer);

enum class QssWaveBackend { Automatic, Alsa, Jack, Null, Manual };

// The backend a new port uses: the forced one (qssForceWaveBackend), else $RAVELOX_AUDIO
// ("alsa", "jack", "null", "manual", any case), else Automatic.
QssWaveBackend qssWaveBackendSetting();
// Tests force a backend; Automatic gives the choice back to $RAVELOX_AUDIO.
void qssForceWaveBackend(QssWaveBackend backend);
// What the null device records: silence (0), or a sine of that many Hz at a quarter of full scale.
// Until set, $RAVELOX_NULL_INPUT "tone" gives 440 Hz and anything else silence. Counts for null
// inputs started afterwards.
void qssSetNullInputTone(int hz);
int qssNullInputTone();

// One direction of a sound card, waveOut-style: open paused, queue buffers, start, reset (all
// queued buffers are dropped, and no callback runs once reset has returned), close.
class QssWavePort {
public:
    virtual ~QssWavePort();
    QssWavePort(const QssWavePort&) = delete;
    QssWavePort& operator=(const QssWavePort&) = delete;

    // 16-bit interleaved PCM; every queued buffer holds framesPerBuffer frames.
    virtual bool open(int rate, int channels, int framesPerBuffer, int bufferCount, QssWaveReturnFn returned,
                      void* server);
    // Queues a buffer (at most bufferCount at a time); false when the queue is full or not open.
    bool queue(int16_t* buffer);
    virtual bool start() = 0;
    virtual void reset() = 0;
    virtual void close();
    virtual const char* backendName() const = 0;

    bool isInput() const { return input; }
    int rate() const { return sampleRate; }
    int channels() const { return channelCount; }
    int framesPerBuffer() const { return bufferFrames; }
    int queuedBuffers() const { return queued; }

protected:
    explicit QssWavePort(bool isInput) : input(isInput) {}
    // Playback: moves frames frames of the queued buffers into out (null discards them); frames
    // beyond the queue are silence. Every emptied buffer is returned.
    void playFrames(int16_t* out, int frames);
    // Recording: fills the queued buffers with frames frames of in (null records silence); every
    // filled buffer is returned. Frames find no buffer are lost.
    void recordFrames(const int16_t* in, int frames);
    void dropQueue();

    bool input;
    int sampleRate = 0;
    int channelCount = 0;
    int bufferFrames = 0;
    int capacity = 0;
    QssWaveReturnFn returnedFn = nullptr;
    void* serverArg = nullptr;

private:
    std::unique_ptr<int16_t*[]> ring;
    int head = 0;      // next buffer to play or fill
    int queued = 0;    // buffers in the queue
    int position = 0;  // samples of the head buffer already played or filled
};

// Opens a port of the configured backend, falling back to the null device as described above.
// Null only when memory runs out or the null device cannot run.
std::unique_ptr<QssWavePort> openWavePort(bool input, int rate, int channels, int framesPerBuffer, int bufferCount,
                                          QssWaveReturnFn returned, void* server);

// The manual device of the tests: plays or records one device block per call on the manual port
// that is open and started (the last one opened of each direction).
class QssManualWave {
public:
    // Plays one block (frames x channels samples, into out when not null); false when no manual
    // output runs.
    static bool playBlock(int16_t* out = nullptr);
    // Records one block from in (silence when null); false when no manual input runs.
    static bool recordBlock(const int16_t* in = nullptr);
    static bool outputRunning();
    static bool inputRunning();
    // Frames of one device block of the running output (0 when none runs).
    static int outputBlockFrames();
};

// Callbacks into the device's rings (the owner is the device).
using QssWaveDataFn = void (*)(void* owner, void* buffer, uint32_t bytes);
using QssWaveCaptureFn = void (*)(void* owner, const void* buffer, uint32_t bytes);
using QssWaveDoneFn = void (*)(void* owner);

// Playback server: bufferCount player buffers of frames x channels x 4 bytes (two device blocks
// of 16-bit samples each). The destructor closes it.
class QvSoundServerWaveOut {
public:
    QvSoundServerWaveOut(void* owner, int bufferCount, QssWaveDataFn data, QssWaveDoneFn done);
    virtual ~QvSoundServerWaveOut();
    QvSoundServerWaveOut(const QvSoundServerWaveOut&) = delete;
    QvSoundServerWaveOut& operator=(const QvSoundServerWaveOut&) = delete;

    // Opens the port and queues every buffer, each refilled from the ring first. False (server
    // closed, no callbacks) when the port cannot open or the sizes do not fit.
    bool open(int rate, int frames, int channels);
    bool isOpen() const { return openFlag; }
    const QssWavePort* port() const { return wave.get(); }
    uint32_t bytesPerBuffer() const { return bufferBytes; }
    uint64_t totalBytes() const { return total; }
    int bufferCount() const { return count; }

private:
    static void onReturned(void* server, int16_t* buffer);
    void refill(int index);
    void closeServer();

    uint64_t total = 0;
    int count;
    void* owner;
    bool openFlag = false;
    QssWaveDataFn dataFn;
    QssWaveDoneFn doneFn;
    std::unique_ptr<QssWavePort> wave;
    std::unique_ptr<int16_t*[]> bufferData;
    uint32_t bufferBytes = 0;
    int next = 0;
};

// Recording server: bufferCount buffers of frames x channels x 4 bytes; each filled buffer goes to
// the data callback, is queued again, and the done callback follows.
class QvSoundServerWaveIn {
public:
    QvSoundServerWaveIn(void* owner, int bufferCount, QssWaveCaptureFn data, QssWaveDoneFn done);
    virtual ~QvSoundServerWaveIn();
    QvSoundServerWaveIn(const QvSoundServerWaveIn&) = delete;
    QvSoundServerWaveIn& operator=(const QvSoundServerWaveIn&) = delete;

    bool open(int rate, int frames, int channels);
    bool isOpen() const { return openFlag; }
    const QssWavePort* port() const { return wave.get(); }
    uint32_t bytesPerBuffer() const { return bufferBytes; }
    uint64_t totalBytes() const { return total; }
    int bufferCount() const { return count; }

private:
    static void onReturned(void* server, int16_t* buffer);
    void closeServer();

    uint64_t total = 0;
    int count;
    void* owner;
    bool openFlag = false;
    QssWaveCaptureFn dataFn;
    QssWaveDoneFn doneFn;
    std::unique_ptr<QssWavePort> wave;
    std::unique_ptr<int16_t*[]> bufferData;
    uint32_t bufferBytes = 0;
    int next = 0;
};
