#include "plugin/QvDeviceAudio_Juce.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "base/QvContext.h"
#include "base/QvString.h"
#include "plugin/QvDeviceAudio_Juce_Plugin.h"
#include "plugin/QvPluginAudioFormat.h"
#include "sound/QssContext.h"
#include "sound/QssFxP.h"

namespace {

std::atomic<QvDeviceAudio_Juce::DeviceTypeMaker> typeMaker{nullptr};

}  // namespace

void QvDeviceAudio_Juce::setDeviceTypeMaker(DeviceTypeMaker maker) { typeMaker.store(maker); }

QvDeviceAudio_Juce::QvDeviceAudio_Juce(QvContext* base, int requestedRate, int channelsWanted, int framesWanted,
                                       int buffersWanted)
    : baseContext(base),
      rate(requestedRate),
      channelCount(std::clamp(channelsWanted, 1, 2)),
      samplesPerBlock(channelCount * std::max(framesWanted, 1)),
      frames(std::max(framesWanted, 1)),
      buffers(std::max(buffersWanted, 2)) {
    outputRing.reset(new (std::nothrow) int32_t*[static_cast<size_t>(buffers)]());
    outputPlayed.reset(new (std::nothrow) bool[static_cast<size_t>(buffers)]);
    inputRing.reset(new (std::nothrow) int32_t*[static_cast<size_t>(buffers)]());
    inputFilled.reset(new (std::nothrow) bool[static_cast<size_t>(buffers)]);
    if (!outputRing || !outputPlayed || !inputRing || !inputFilled) return;
    std::fill_n(outputPlayed.get(), buffers, true);
    std::fill_n(inputFilled.get(), buffers, false);

    manager = std::make_unique<juce::AudioDeviceManager>();
    if (DeviceTypeMaker maker = typeMaker.load()) manager->addAudioDeviceType(maker());
    if (manager->initialise(channelCount, channelCount, nullptr, true).isNotEmpty()) {
        manager.reset();
        return;
    }
    if (manager->setAudioDeviceSetup(setupFor(true), true).isNotEmpty()) {
        manager.reset();
        return;
    }
    if (juce::AudioIODevice* device = manager->getCurrentAudioDevice()) {
        rate = static_cast<int>(device->getCurrentSampleRate());
        notePluginAudioRate(rate);
    } else {
        rate = static_cast<int>(manager->getAudioDeviceSetup().sampleRate);
    }
    // Set up only to learn the rate: the card runs between open and close.
    manager->closeAudioDevice();
}

QvDeviceAudio_Juce::~QvDeviceAudio_Juce() {
    close();
    manager.reset();
}

juce::AudioDeviceManager::AudioDeviceSetup QvDeviceAudio_Juce::setupFor(bool withInput) const {
    // The manager's own choice stands where the context names no device.
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    if (manager) setup = manager->getAudioDeviceSetup();
    const auto preferred = [](const QvString& name, juce::String& into) {
        if (!name.isEmpty()) into = juce::String::fromUTF8(name.c_str());
    };
    if (baseContext) preferred(baseContext->getOutputDeviceName(), setup.outputDeviceName);
    setup.sampleRate = 44100.0;
    setup.bufferSize = frames;
    setup.useDefaultOutputChannels = true;
    if (withInput) {
        if (baseContext) preferred(baseContext->getInputDeviceName(), setup.inputDeviceName);
        setup.useDefaultInputChannels = true;
    } else {
        setup.inputDeviceName.clear();
        setup.inputChannels.clear();
        setup.useDefaultInputChannels = false;
    }
    return setup;
}

int QvDeviceAudio_Juce::start() {
    if (++starts == 1) return open();
    return manager ? 0 : -1;
}

void QvDeviceAudio_Juce::stop() {
    if (starts == 0) return;
    if (--starts == 0) close();
}

int QvDeviceAudio_Juce::open() {
    close();
    if (!manager) return -1;
    // Only the program itself records; other hosts of the core play only.
    const bool withInput = baseContext && baseContext->getAppName().compareNoCase("Ravelox") == 0;
    if (manager->setAudioDeviceSetup(setupFor(withInput), true).isNotEmpty()) {
        manager.reset();
        return -1;
    }
    if (juce::AudioIODevice* device = manager->getCurrentAudioDevice())
        rate = static_cast<int>(device->getCurrentSampleRate());
    for (int i = 0; i < buffers; ++i) {
        outputRing[i] = new (std::nothrow) int32_t[static_cast<size_t>(samplesPerBlock)]();
        inputRing[i] = new (std::nothrow) int32_t[static_cast<size_t>(samplesPerBlock)]();
        if (!outputRing[i] || !inputRing[i]) {
            freeBlocks();
            manager->closeAudioDevice();
            return -1;
        }
        inputFilled[i] = false;
    }
    const QssBlockFormat format{24, rate, channelCount, frames, samplesPerBlock, samplesPerBlock * 4};
    if (inputPrepare) inputPrepare(inputArg, &format);
    if (outputPrepare) outputPrepare(outputArg, &format);
    for (int i = 0; i < buffers; ++i) {
        if (outputRender) outputRender(outputArg, outputRing[i], &outputInfo);
        outputPlayed[i] = false;
    }
    playIndex = renderIndex = writeIndex = readIndex = 0;
    playPosition = writePosition = 0;
    ++opens;
    manager->addAudioCallback(this);
    return 0;
}

void QvDeviceAudio_Juce::close() {
    if (manager) {
        // Whoever holds the lock, at any depth, gives it up entirely so that a callback waiting
        // for it can finish; removing the callback waits for that callback.
        QssContext* sound = baseContext ? baseContext->getSoundContext() : nullptr;
        int depth = 0;
        if (sound && sound->isLockedByCurrentThread()) {
            depth = sound->lockDepth();
            for (int i = 0; i < depth; ++i) sound->unlock();
        }
        manager->removeAudioCallback(this);
        manager->closeAudioDevice();
        for (int i = 0; i < depth; ++i) sound->lock();
    }
    freeBlocks();
}

void QvDeviceAudio_Juce::freeBlocks() {
    for (int i = 0; i < buffers; ++i) {
        if (outputRing) {
            delete[] outputRing[i];
            outputRing[i] = nullptr;
            outputPlayed[i] = true;
        }
        if (inputRing) {
            delete[] inputRing[i];
            inputRing[i] = nullptr;
            inputFilled[i] = false;
        }
    }
}

void QvDeviceAudio_Juce::audioDeviceIOCallbackWithContext(const float* const* inputs, int inputCount,
                                                          float* const* outputs, int outputCount, int frameCount,
                                                          const juce::AudioIODeviceCallbackContext&) {
    if (!outputRing || !outputRing[0]) {
        for (int c = 0; c < outputCount; ++c)
            if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frameCount));
        return;
    }
    constexpr float kScale = 1.0f / 16777216.0f;
    int done = 0;
    while (done < frameCount) {
        const int count = std::min({frameCount - done, frames - writePosition, frames - playPosition});
        int k = 0;
        int32_t* in = inputRing[writeIndex];
        for (int c = 0; c < inputCount && k < channelCount; ++c) {
            if (!inputs[c]) continue;
            for (int f = 0; f < count; ++f)
                in[(writePosition + f) * channelCount + k] = hostSampleToFixed(inputs[c][done + f]);
            ++k;
        }
        writePosition += count;
        if (writePosition == frames) {
            inputFilled[writeIndex] = true;
            writeIndex = (writeIndex + 1) % buffers;
            writePosition = 0;
            if (inputFilled[readIndex]) {
                if (inputDeliver) inputDeliver(inputArg, inputRing[readIndex], &inputInfo);
                inputFilled[readIndex] = false;
                readIndex = (readIndex + 1) % buffers;
            }
        }
        if (outputPlayed[renderIndex]) {
            std::memset(outputRing[renderIndex], 0, sizeof(int32_t) * static_cast<size_t>(samplesPerBlock));
            if (outputRender) outputRender(outputArg, outputRing[renderIndex], &outputInfo);
            outputPlayed[renderIndex] = false;
            renderIndex = (renderIndex + 1) % buffers;
        }
        k = 0;
        const int32_t* out = outputRing[playIndex];
        for (int c = 0; c < outputCount; ++c) {
            if (!outputs[c]) continue;
            if (k < channelCount) {
                for (int f = 0; f < count; ++f)
                    outputs[c][done + f] = static_cast<float>(out[(playPosition + f) * channelCount + k]) * kScale;
            } else {
                std::memset(outputs[c] + done, 0, sizeof(float) * static_cast<size_t>(count));
            }
            ++k;
        }
        playPosition += count;
        if (playPosition == frames) {
            outputPlayed[playIndex] = true;
            playIndex = (playIndex + 1) % buffers;
            playPosition = 0;
        }
        done += count;
    }
}

QvDeviceAudio* createJuceAudioDevice(QvContext* base, int rate, int channels, int frames, int buffers) {
    notePluginAudioFormat(rate, channels, frames, buffers);
    return new (std::nothrow) QvDeviceAudio_Juce(base, rate, channels, frames, buffers);
}
