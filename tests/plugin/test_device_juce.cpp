// The plug-in build's own sound-card device on a null clocked device type of ours.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "NullAudioDeviceType.h"
#include "base/QvContext.h"
#include "plugin/QvDeviceAudio_Juce.h"
#include "plugin/QvDeviceAudio_Juce_Plugin.h"
#include "plugin/QvPluginAudioFormat.h"
#include "sound/QssContext.h"
#include "sound/QssFxP.h"

namespace {

// Renders a ramp (left n, right -n), keeps captured left samples, and can take the sound-system
// lock in its render as the mixers do.
struct RampClient {
    std::atomic<int> renders{0};
    std::atomic<int> captures{0};
    std::atomic<bool> waiting{false};
    int32_t next = 1;
    int frames = 1024;
    QssContext* lockOf = nullptr;
    std::vector<int32_t> capturedLeft;

    static int prepare(void* arg, const QssBlockFormat* format) {
        static_cast<RampClient*>(arg)->frames = format->frames;
        return 0;
    }
    static int render(void* arg, int32_t* block, void*) {
        auto* self = static_cast<RampClient*>(arg);
        if (self->lockOf && !self->lockOf->isLockedByCurrentThread()) {
            self->waiting = true;
            self->lockOf->lock();
            self->lockOf->unlock();
            self->waiting = false;
        }
        ++self->renders;
        for (int f = 0; f < self->frames; ++f) {
            block[f * 2] = self->next << 4;
            block[f * 2 + 1] = -(self->next << 4);
            ++self->next;
        }
        return 0;
    }
    static int capture(void* arg, const int32_t* block, void*) {
        auto* self = static_cast<RampClient*>(arg);
        ++self->captures;
        for (int f = 0; f < self->frames; ++f) self->capturedLeft.push_back(block[f * 2]);
        return 0;
    }
    void bind(QvDeviceAudio* device) {
        device->setOutputClient(this, prepare, render);
        device->setInputClient(this, prepare, capture);
    }
};

struct Format {
    int outRate = 0, outChannels = 0, inRate = 0, inChannels = 0, frames = 0, buffers = 0;
};
Format pluginFormat() {
    Format f;
    getPluginAudioFormat(&f.outRate, &f.outChannels, &f.inRate, &f.inChannels, &f.frames, &f.buffers);
    return f;
}

class JuceDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        nullDeviceOffer() = NullDeviceOffer{};
        nullDeviceOpens() = 0;
        resetPluginAudioFormat();
        QvDeviceAudio_Juce::setDeviceTypeMaker(NullAudioDeviceType::make);
    }
    void TearDown() override {
        QvDeviceAudio_Juce::setDeviceTypeMaker(nullptr);
        resetPluginAudioFormat();
    }
    juce::ScopedJuceInitialiser_GUI toolkit;
    QvContext base{"Ravelox"};
};

}  // namespace

TEST_F(JuceDeviceTest, FormatQueryFollowsTheCardAndTheHostDrivenDevice) {
    Format f = pluginFormat();
    EXPECT_EQ(f.outRate, 44100);
    EXPECT_EQ(f.outChannels, 2);
    EXPECT_EQ(f.frames, 1024);
    EXPECT_EQ(f.buffers, 6);

    // A card that refuses 44100 Hz: device and format report the rate it runs at.
    nullDeviceOffer().rates = {48000.0};
    std::unique_ptr<QvDeviceAudio> device(createJuceAudioDevice(&base, 44100, 2, 1024, 6));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->sampleRate(), 48000);
    f = pluginFormat();
    EXPECT_EQ(f.outRate, 48000);
    EXPECT_EQ(f.inRate, 48000);
    EXPECT_EQ(f.buffers, 6);
    device.reset();

    // A host-driven device answers its own core (the processor tests hold two at once), never the process.
    resetPluginAudioFormat();
    {
        std::unique_ptr<QvDeviceAudio_Juce_Plugin> bridge(createPluginAudioDevice(&base, 48000));
        EXPECT_EQ(bridge->fixedEngineRate(), 48000);
        EXPECT_EQ(pluginFormat().outRate, 44100);
    }
}

TEST_F(JuceDeviceTest, OutputAndInputOpenOnceAndCloseAfterBothStop) {
    QvDeviceAudio_Juce device(&base, 44100, 2, 1024, 6);
    RampClient client;
    client.bind(&device);
    ASSERT_NE(device.deviceManager(), nullptr);
    const int probes = nullDeviceOpens();
    EXPECT_EQ(device.startOutput(), 0);
    EXPECT_EQ(device.startInput(), 0);
    EXPECT_EQ(device.openCount(), 1);
    EXPECT_EQ(nullDeviceOpens() - probes, 1);
    EXPECT_EQ(client.renders, 6);  // the ring starts full
    device.stopOutput();
    EXPECT_NE(device.deviceManager()->getCurrentAudioDevice(), nullptr);
    device.stopInput();
    EXPECT_EQ(device.deviceManager()->getCurrentAudioDevice(), nullptr);
    device.stopInput();  // not below 0
    EXPECT_EQ(device.startCount(), 0);
}

TEST_F(JuceDeviceTest, CallbacksOfAnyLengthKeepOutputContinuousAndCaptureEveryBlock) {
    nullDeviceOffer().clocked = false;
    QvDeviceAudio_Juce device(&base, 44100, 2, 1024, 6);
    RampClient client;
    client.bind(&device);
    ASSERT_EQ(device.startOutput(), 0);
    const int lengths[] = {441, 1500, 2048, 441, 1500, 2048, 1};
    std::vector<float> played;
    long total = 0;
    int32_t hostIn = 0;
    for (int n : lengths) {
        SCOPED_TRACE(n);
        std::vector<float> inL(n), inR(n, 0.0f), outL(n, 9.0f), outR(n, 9.0f);
        for (int f = 0; f < n; ++f) inL[f] = static_cast<float>(++hostIn) * 16.0f / 16777216.0f;
        const float* ins[] = {inL.data(), inR.data()};
        float* outs[] = {outL.data(), outR.data()};
        device.audioDeviceIOCallbackWithContext(ins, 2, outs, 2, n, {});
        total += n;
        EXPECT_EQ(client.captures, total / 1024);
        // A played block is rendered again before the next frames go out: the ring stays full.
        EXPECT_EQ(client.renders, 6 + (total - 1) / 1024);
        played.insert(played.end(), outL.begin(), outL.end());
        for (int f = 0; f < n; ++f) ASSERT_EQ(outR[f], -outL[f]);
    }
    for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], static_cast<float>(i + 1) * 16.0f / 16777216.0f) << i;
    ASSERT_EQ(client.capturedLeft.size(), static_cast<size_t>(total / 1024 * 1024));
    for (size_t i = 0; i < client.capturedLeft.size(); ++i) ASSERT_EQ(client.capturedLeft[i], static_cast<int32_t>((i + 1) * 16)) << i;
    device.stopOutput();
}

TEST_F(JuceDeviceTest, CloseUnderANestedLockLetsAWaitingCallbackFinish) {
    QssContext sound;
    ASSERT_TRUE(sound.init(&base));
    base.setSoundContext(&sound);
    QvDeviceAudio_Juce device(&base, 44100, 2, 1024, 6);
    RampClient client;
    client.bind(&device);
    ASSERT_EQ(device.startOutput(), 0);
    client.lockOf = &sound;
    for (int i = 0; i < 3; ++i) sound.lock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!client.waiting && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(client.waiting) << "no callback came to wait for the lock";
    const auto before = std::chrono::steady_clock::now();
    device.stopOutput();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
    EXPECT_FALSE(client.waiting);
    EXPECT_EQ(sound.lockDepth(), 3);
    EXPECT_TRUE(sound.isLockedByCurrentThread());
    for (int i = 0; i < 3; ++i) sound.unlock();
    base.setSoundContext(nullptr);
}

TEST_F(JuceDeviceTest, AManagerThatFailsLeavesASilentDevice) {
    nullDeviceOffer().refuse = true;
    QvDeviceAudio_Juce device(&base, 32000, 2, 1024, 6);
    RampClient client;
    client.bind(&device);
    EXPECT_EQ(device.deviceManager(), nullptr);
    EXPECT_EQ(device.sampleRate(), 32000);
    EXPECT_EQ(device.startOutput(), -1);
    std::vector<float> outL(512, 1.0f), outR(512, 1.0f), in(512, 0.5f);
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {outL.data(), outR.data()};
    device.audioDeviceIOCallbackWithContext(ins, 2, outs, 2, 512, {});
    EXPECT_EQ(outL[100], 0.0f);
    EXPECT_EQ(outR[511], 0.0f);
    EXPECT_EQ(client.renders + client.captures, 0);
    device.stopOutput();
}
