#pragma once
// The platform audio device: it turns the engine's pull model into sound card output and input.
// Each direction has one client with three callbacks; the device calls them on the sound card's
// callback thread with blocks of 32-bit 8.24 samples, while the card itself exchanges 16-bit PCM
// through a byte ring of 16-bit blocks between the device and its wave server.

#include <cstdint>

class QvContext;
struct QssBlockFormat;
class QvSoundServerWaveOut;
class QvSoundServerWaveIn;

// Handed to every client callback: the first word is 64, the other bytes are 0.
struct QvDeviceAudioInfo {
    int32_t size = 64;
    uint8_t reserved[60] = {};
};
static_assert(sizeof(QvDeviceAudioInfo) == 64);

// Client callbacks; their results are ignored.
// prepare: the direction starts; format holds size 24, the device rate, channels, block frames,
// samples per block (frames x channels) and bytes per 32-bit block (samples x 4).
using QvAudioPrepareFn = int (*)(void* arg, const QssBlockFormat* format);
// render: fill one block of frames x channels interleaved samples; the block arrives cleared.
using QvAudioRenderFn = int (*)(void* arg, int32_t* block, void* info);
// deliver: one captured block of frames x channels samples.
using QvAudioDeliverFn = int (*)(void* arg, const int32_t* block, void* info);

class QvDeviceAudio {
public:
    QvDeviceAudio() = default;
    virtual ~QvDeviceAudio();
    QvDeviceAudio(const QvDeviceAudio&) = delete;
    QvDeviceAudio& operator=(const QvDeviceAudio&) = delete;

    virtual void setOutputClient(void* arg, QvAudioPrepareFn prepare, QvAudioRenderFn render);
    virtual void setInputClient(void* arg, QvAudioPrepareFn prepare, QvAudioDeliverFn deliver);
    // Starting a running direction does nothing; one stop ends it. Start answers 0, or -1 when
    // the wave server could not open (the direction then stays silent until stopped and started).
    virtual int startOutput() = 0;
    virtual void stopOutput() = 0;
    virtual int startInput() = 0;
    virtual void stopInput() = 0;
    virtual int sampleRate() = 0;
    virtual int channels() = 0;
    virtual bool hasInput() = 0;
    // Frames of one block, as the device was created with.
    virtual int blockFrames() = 0;
    // The rate this device holds its core's engine at, which the core's default format then reports; 0 when
    // the device leaves the default format as it is.
    virtual int fixedEngineRate() { return 0; }

protected:
    void* outputArg = nullptr;
    QvAudioPrepareFn outputPrepare = nullptr;
    QvAudioRenderFn outputRender = nullptr;
    void* inputArg = nullptr;
    QvAudioPrepareFn inputPrepare = nullptr;
    QvAudioDeliverFn inputDeliver = nullptr;
};

// The stand-alone program's device: wave servers over the Linux sound backends (see
// sound/QssWaveServer.h). Everything is allocated at creation and at start; the callback thread
// allocates nothing. The device takes no lock: its clients take the sound-system lock.
class QvDeviceAudioLinux : public QvDeviceAudio {
public:
    // Sizes are checked in 64 bits; an impossible format leaves valid() false (see
    // createPlatformAudioDevice).
    QvDeviceAudioLinux(QvContext* base, int rate, int channels, int frames, int buffers);
    ~QvDeviceAudioLinux() override;

    int startOutput() override;
    void stopOutput() override;
    int startInput() override;
    void stopInput() override;
    int sampleRate() override { return rate; }
    int channels() override { return channelCount; }
    bool hasInput() override { return true; }
    int blockFrames() override { return frames; }

    QvContext* context() const { return baseContext; }
    bool valid() const { return renderBlock32 && outputRing && captureBlock32 && inputRing; }

    // Output ring, the playback server's callbacks (owner is the device).
    // Copies n bytes out of the ring; bytes the ring has not rendered yet are handed out as silence.
    static void copyOutputRing(void* owner, void* destination, uint32_t bytes);
    // Renders blocks until the ring is one block short of full.
    static void fillOutputRing(void* owner);
    // Input ring, the recording server's callbacks.
    static void copyInputRing(void* owner, const void* source, uint32_t bytes);
    static void captureInputBlocks(void* owner);

    // Read-outs for the mixer's tests and diagnostics.
    int outputStartCount() const { return outputStarts; }
    int inputStartCount() const { return inputStarts; }
    int bufferCount() const { return buffers; }
    int inputBufferCount() const { return inputBuffers; }
    uint32_t bytesPerBlock16() const { return blockBytes16; }
    uint32_t outputRingSize() const { return outRingSize; }
    uint32_t outputRingFill() const { return outFill; }
    uint64_t outputBytesRendered() const { return outRendered; }
    uint64_t outputBytesHandedOut() const { return outHandedOut; }
    uint32_t inputRingSize() const { return inRingSize; }
    // The 32-bit block of the last render, frames x channels samples.
    const int32_t* lastRenderedBlock() const { return renderBlock32; }
    QvSoundServerWaveOut* playbackServer() const { return player; }
    QvSoundServerWaveIn* recordingServer() const { return recorder; }

private:
    void renderBlock(uint8_t* destination);
    void captureBlock(const uint8_t* source);
    void fillBlockFormat(QssBlockFormat* format) const;

    QvDeviceAudioInfo outputInfo;
    QvDeviceAudioInfo inputInfo;
    int32_t outputStarts = 0;
    int32_t inputStarts = 0;
    QvContext* baseContext = nullptr;
    int32_t rate = 0;
    int32_t channelCount = 0;
    int32_t frames = 0;
    int32_t samplesPerBlock = 0;
    uint32_t blockBytes16 = 0;
    QvSoundServerWaveOut* player = nullptr;
    int32_t buffers = 0;
    // Output ring (bytes).
    uint32_t outFill = 0;
    uint32_t outRead = 0;
    uint32_t outWrite = 0;
    uint64_t outHandedOut = 0;
    uint64_t outRendered = 0;
    uint32_t outRingSize = 0;
    uint8_t* outputRing = nullptr;
    int32_t* renderBlock32 = nullptr;
    QvSoundServerWaveIn* recorder = nullptr;
    int32_t inputBuffers = 0;
    int32_t* captureBlock32 = nullptr;
    // Input ring (bytes); the lead counts the recorded bytes not yet delivered.
    uint32_t inLead = 0;
    uint32_t inWrite = 0;
    uint32_t inRead = 0;
    uint32_t inRingSize = 0;
    uint8_t* inputRing = nullptr;
};

// A new device, both directions stopped; null when memory runs out or the format cannot be a
// device (rate below 1, channels other than 1 or 2, frames below 1, buffers below 2, or sizes
// beyond 32 bits).
QvDeviceAudioLinux* createPlatformAudioDevice(QvContext* base, int rate, int channels, int frames, int buffers);

// 44100, 2, 44100, 2, 1024, 4, or what the installed format query answers. Null pointers are skipped.
void getDefaultAudioFormat(int* outRate, int* outChannels, int* inRate, int* inChannels, int* frames, int* buffers);

// The device factory and default format of a build that brings its own device (the plug-in). The
// sound-system context makes its device through createAudioDevice, and every caller of
// getDefaultAudioFormat reaches the installed query. Null restores the platform's pair.
using QvAudioDeviceFactoryFn = QvDeviceAudio* (*)(QvContext* base, int rate, int channels, int frames, int buffers);
using QvAudioFormatFn = void (*)(int* outRate, int* outChannels, int* inRate, int* inChannels, int* frames,
                                 int* buffers);
void setAudioDeviceFactory(QvAudioDeviceFactoryFn factory, QvAudioFormatFn format);
// The installed factory's device, else createPlatformAudioDevice's.
QvDeviceAudio* createAudioDevice(QvContext* base, int rate, int channels, int frames, int buffers);
