#pragma once
// A toolkit device type with no sound card behind it: its one device calls the audio callback from
// its own thread on a real-time clock, one buffer per buffer period. The offered rates and buffer
// sizes are settable, and a refusing type fails every open.
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

struct NullDeviceOffer {
    std::vector<double> rates{44100.0, 48000.0};
    std::vector<int> bufferSizes{1024};
    bool refuse = false;
    bool clocked = true;
};

// What the tests set before a device type is made, and what its device counts.
inline NullDeviceOffer& nullDeviceOffer() {
    static NullDeviceOffer offer;
    return offer;
}
inline std::atomic<int>& nullDeviceOpens() {
    static std::atomic<int> n{0};
    return n;
}
inline std::atomic<int>& nullDeviceCallbacks() {
    static std::atomic<int> n{0};
    return n;
}

class NullAudioDevice : public juce::AudioIODevice {
public:
    explicit NullAudioDevice(const NullDeviceOffer& o) : juce::AudioIODevice("null", "null"), offer(o) {}
    ~NullAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"left", "right"}; }
    juce::StringArray getInputChannelNames() override { return {"left", "right"}; }
    juce::Array<double> getAvailableSampleRates() override {
        juce::Array<double> a;
        for (double r : offer.rates) a.add(r);
        return a;
    }
    juce::Array<int> getAvailableBufferSizes() override {
        juce::Array<int> a;
        for (int s : offer.bufferSizes) a.add(s);
        return a;
    }
    int getDefaultBufferSize() override { return offer.bufferSizes.front(); }
    juce::String open(const juce::BigInteger& ins, const juce::BigInteger& outs, double sampleRate,
                      int bufferSize) override {
        if (offer.refuse) return "refused";
        close();
        inputs = ins;
        outputs = outs;
        rate = sampleRate;
        size = bufferSize;
        opened = true;
        ++nullDeviceOpens();
        return {};
    }
    void close() override {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* cb) override {
        stop();
        if (!cb) return;
        cb->audioDeviceAboutToStart(this);
        callback = cb;
        running = true;
        if (offer.clocked) clock = std::thread([this] { run(); });
    }
    void stop() override {
        running = false;
        if (clock.joinable()) clock.join();
        if (callback) callback->audioDeviceStopped();
        callback = nullptr;
    }
    bool isPlaying() override { return running; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return size; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return inputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void run() {
        std::vector<float> data(static_cast<size_t>(size) * 4, 0.0f);
        float* out[2] = {data.data(), data.data() + size};
        const float* in[2] = {data.data() + 2 * size, data.data() + 3 * size};
        const auto period = std::chrono::duration<double>(size / rate);
        auto next = std::chrono::steady_clock::now();
        while (running) {
            callback->audioDeviceIOCallbackWithContext(in, 2, out, 2, size, {});
            ++nullDeviceCallbacks();
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    }

    NullDeviceOffer offer;
    juce::BigInteger inputs, outputs;
    double rate = 44100.0;
    int size = 1024;
    bool opened = false;
    std::atomic<bool> running{false};
    juce::AudioIODeviceCallback* callback = nullptr;
    std::thread clock;
};

class NullAudioDeviceType : public juce::AudioIODeviceType {
public:
    NullAudioDeviceType() : juce::AudioIODeviceType("Null") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return {"null"}; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* d, bool) const override { return d ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String&, const juce::String&) override {
        return new NullAudioDevice(nullDeviceOffer());
    }
    static std::unique_ptr<juce::AudioIODeviceType> make() { return std::make_unique<NullAudioDeviceType>(); }
};
