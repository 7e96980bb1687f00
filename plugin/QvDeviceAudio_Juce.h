#pragma once
// The plug-in build's own sound-card device, used only when no host-driven device could be
// installed: it plays and records through a toolkit device manager. Output runs a whole ring of
// blocks ahead of the card; the card's callback may be of any length, since the ring positions
// move frame by frame within a block.

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

#include "sound/QvDeviceAudio.h"

class QvContext;

class QvDeviceAudio_Juce : public QvDeviceAudio, public juce::AudioIODeviceCallback {
public:
    // Makes the device types the manager offers; null gives the toolkit's own (tests hand in theirs).
    using DeviceTypeMaker = std::unique_ptr<juce::AudioIODeviceType> (*)();
    static void setDeviceTypeMaker(DeviceTypeMaker maker);

    QvDeviceAudio_Juce(QvContext* base, int rate, int channels, int frames, int buffers);
    ~QvDeviceAudio_Juce() override;

    // Output and input share one nesting count: the card opens at the first start and closes at
    // the last stop.
    int startOutput() override { return start(); }
    void stopOutput() override { stop(); }
    int startInput() override { return start(); }
    void stopInput() override { stop(); }
    int sampleRate() override { return rate; }
    int channels() override { return channelCount; }
    bool hasInput() override { return true; }
    int blockFrames() override { return frames; }

    // Closes, then opens the card and fills the output ring; -1 when there is no card.
    int open();
    // Releases the sound-system lock entirely around closing the card (a callback may be waiting
    // for it) and takes it back to the same depth.
    void close();
    juce::AudioDeviceManager* deviceManager() const { return manager.get(); }
    int openCount() const { return opens; }
    int startCount() const { return starts; }

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int inputCount, float* const* outputs,
                                          int outputCount, int frameCount,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

private:
    int start();
    void stop();
    juce::AudioDeviceManager::AudioDeviceSetup setupFor(bool withInput) const;
    void freeBlocks();

    QvDeviceAudioInfo outputInfo;
    QvDeviceAudioInfo inputInfo;
    QvContext* baseContext = nullptr;
    std::unique_ptr<juce::AudioDeviceManager> manager;
    int rate = 0;
    int channelCount = 0;
    int samplesPerBlock = 0;
    int frames = 0;
    int buffers = 0;
    std::unique_ptr<int32_t*[]> outputRing;
    std::unique_ptr<bool[]> outputPlayed;
    int playIndex = 0;
    int renderIndex = 0;
    int playPosition = 0;  // frames of the playing block already handed to the card
    std::unique_ptr<int32_t*[]> inputRing;
    std::unique_ptr<bool[]> inputFilled;
    int writeIndex = 0;
    int readIndex = 0;
    int writePosition = 0;  // frames of the block being recorded
    int starts = 0;
    int opens = 0;
};

// The plug-in's platform factory: a toolkit device with the given format (the format query
// reports it, and the rate the card accepted).
QvDeviceAudio* createJuceAudioDevice(QvContext* base, int rate, int channels, int frames, int buffers);
