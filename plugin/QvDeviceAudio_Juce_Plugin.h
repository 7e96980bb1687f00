#pragma once
// The plug-in's audio device: the host, not a sound card, drives it. Each host block (any length,
// any rate) is turned into the engine's 1024-frame stereo 8.24 blocks and back: one output block
// is rendered exactly when the previous one is used up, and input reaches the engine once a whole
// engine block (or converter input block) has been collected. Free of the toolkit, so a host
// block is only channel pointers and counts.

#include <cstdint>

#include "sound/QvDeviceAudio.h"

class QvContext;
class QvDspLibSrconv;

class QvDeviceAudio_Juce_Plugin : public QvDeviceAudio {
public:
    static constexpr int32_t kChannels = 2;
    static constexpr int32_t kFrames = 1024;
    static constexpr int32_t kSamples = kChannels * kFrames;
    // Host and engine rates outside this range are taken as its nearest end.
    static constexpr int32_t kMinRate = 8000;
    static constexpr int32_t kMaxRate = 192000;

    QvDeviceAudio_Juce_Plugin(QvContext* base, int engineRate);
    ~QvDeviceAudio_Juce_Plugin() override;

    // The sound system's servers call these; the device runs only between start and stop, which the
    // processor's transport calls, so they only count.
    int startOutput() override;
    void stopOutput() override;
    int startInput() override;
    void stopInput() override;
    int sampleRate() override { return engineRate; }
    int channels() override { return kChannels; }
    bool hasInput() override { return true; }
    int blockFrames() override { return kFrames; }
    // Its core records and mixes at the engine's rate, whatever another instance's core runs at.
    int fixedEngineRate() override { return engineRate; }

    // Stops, resets the context's MIDI input, clears both blocks (made with the device, so a transport edge
    // on the audio thread allocates nothing) and prepares input, then output.
    void start();
    // Ends the context's MIDI input; the blocks stay for the next start.
    void stop();
    // Puts a converter on each side when the host rate differs from the engine's; the same rate
    // removes them. Converters survive stop and start. Called while the host does not process.
    void setHostRate(int hostRate);
    // One host block of frames frames, processed in place: channel c below inputs is host input c,
    // below outputs host output c (null channels have no data). Output channels from inputs up to
    // outputs are cleared first.
    void processHostBlock(float* const* channels, int frames, int inputs, int outputs);

    // Read-outs for tests and the benchmark.
    int startCount() const { return starts; }
    bool running() const { return active; }
    int outputConverterFrames() const { return outputConverter ? outConverterFrames : 0; }
    int inputConverterFrames() const { return inputConverter ? inConverterFrames : 0; }
    int hostRate() const { return currentHostRate; }

private:
    void deleteConverters();
    void deliverInput();
    void renderOutput();

    QvDeviceAudioInfo outputInfo;
    QvDeviceAudioInfo inputInfo;
    QvContext* baseContext = nullptr;
    int32_t engineRate = 0;
    int32_t currentHostRate = 0;
    int32_t* outputBlock = nullptr;
    int32_t outputFramesLeft = 0;
    int32_t outputReadPosition = 0;
    int32_t* inputBlock = nullptr;
    int32_t inputFramesWanted = 0;
    int32_t inputFillPosition = 0;
    int32_t starts = 0;
    QvDspLibSrconv* outputConverter = nullptr;
    QvDspLibSrconv* inputConverter = nullptr;
    int32_t* outConverterBuffer = nullptr;
    int32_t* inConverterBuffer = nullptr;
    int32_t outConverterFrames = 0;
    int32_t inConverterFrames = 0;
    bool active = false;
};

// A new device, or null when memory runs out. The engine rate is clamped as a host rate is.
QvDeviceAudio_Juce_Plugin* createPluginAudioDevice(QvContext* base, int engineRate);

// One host sample in 8.24: clamped just inside the fixed-point range, NaN giving 0, truncated.
int32_t hostSampleToFixed(float sample);
