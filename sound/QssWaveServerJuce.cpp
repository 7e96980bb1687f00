#include "sound/QssWaveServerJuce.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

class QssJuceWavePort : public QssWavePort, private juce::AudioIODeviceCallback {
public:
    QssJuceWavePort(QssWaveBackend which, bool isInput) : QssWavePort(isInput), backend(which) {}
    ~QssJuceWavePort() override { QssJuceWavePort::close(); }

    bool open(int rate, int channels, int framesPerBuffer, int bufferCount, QssWaveReturnFn returned,
              void* server) override {
        if (!QssWavePort::open(rate, channels, framesPerBuffer, bufferCount, returned, server)) return false;
        if (!openDevice()) {
            QssJuceWavePort::close();
            return false;
        }
        return true;
    }

    bool start() override {
        if (!device || !device->isOpen()) return false;
        device->start(this);
        return device->isPlaying();
    }

    void reset() override {
        // JUCE's stop waits until the callback has left, so nothing runs once it returns.
        if (device) device->stop();
        dropQueue();
    }

    void close() override {
        if (device) {
            device->stop();
            device->close();
        }
        device.reset();
        type.reset();
        scratch.reset();
        QssWavePort::close();
    }

    const char* backendName() const override { return backend == QssWaveBackend::Jack ? "jack" : "alsa"; }

private:
    bool openDevice() {
        type.reset(backend == QssWaveBackend::Jack ? juce::AudioIODeviceType::createAudioIODeviceType_JACK()
                                                   : juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
        if (!type) return false;
        type->scanForDevices();
        const juce::StringArray names = type->getDeviceNames(input);
        if (names.isEmpty()) return false;
        const int index = std::clamp(type->getDefaultDeviceIndex(input), 0, names.size() - 1);
        device.reset(input ? type->createDevice({}, names[index]) : type->createDevice(names[index], {}));
        if (!device) return false;
        juce::BigInteger wanted;
        wanted.setRange(0, channelCount, true);
        const int blockFrames = std::max(1, bufferFrames / 2);
        const juce::String error = device->open(input ? wanted : juce::BigInteger(),
                                                input ? juce::BigInteger() : wanted, sampleRate, blockFrames);
        if (error.isNotEmpty() || !device->isOpen()) return false;
        // A card that runs at another rate would play the engine's blocks at the wrong speed.
        if (std::abs(device->getCurrentSampleRate() - sampleRate) > 0.5) return false;
        scratchFrames = std::max({device->getCurrentBufferSizeSamples(), blockFrames, 256});
        scratch.reset(new (std::nothrow) int16_t[static_cast<size_t>(scratchFrames) * channelCount]);
        return scratch != nullptr;
    }

    void audioDeviceIOCallbackWithContext(const float* const* in, int inChannels, float* const* out, int outChannels,
                                          int frames, const juce::AudioIODeviceCallbackContext&) override {
        for (int done = 0; done < frames;) {
            const int n = std::min(frames - done, scratchFrames);
            if (input)
                capture(in, inChannels, done, n);
            else
                play(out, outChannels, done, n);
            done += n;
        }
    }

    void play(float* const* out, int outChannels, int offset, int n) {
        playFrames(scratch.get(), n);
        for (int c = 0; c < outChannels; ++c) {
            if (!out[c]) continue;
            float* d = out[c] + offset;
            if (c >= channelCount) {
                std::fill(d, d + n, 0.0f);
                continue;
            }
            const int16_t* s = scratch.get() + c;
            for (int i = 0; i < n; ++i) d[i] = static_cast<float>(s[i * channelCount]) * (1.0f / 32768.0f);
        }
    }

    void capture(const float* const* in, int inChannels, int offset, int n) {
        for (int c = 0; c < channelCount; ++c) {
            const float* s = c < inChannels && in[c] ? in[c] + offset : nullptr;
            int16_t* d = scratch.get() + c;
            for (int i = 0; i < n; ++i) {
                const float v = s ? std::clamp(s[i] * 32768.0f, -32768.0f, 32767.0f) : 0.0f;
                d[i * channelCount] = static_cast<int16_t>(std::lrint(v));
            }
        }
        recordFrames(scratch.get(), n);
    }

    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    QssWaveBackend backend;
    std::unique_ptr<juce::AudioIODeviceType> type;
    std::unique_ptr<juce::AudioIODevice> device;
    std::unique_ptr<int16_t[]> scratch;
    int scratchFrames = 0;
};

}  // namespace

std::unique_ptr<QssWavePort> createJuceWavePort(QssWaveBackend backend, bool input) {
    if (backend != QssWaveBackend::Alsa && backend != QssWaveBackend::Jack) return nullptr;
    return std::unique_ptr<QssWavePort>(new (std::nothrow) QssJuceWavePort(backend, input));
}
