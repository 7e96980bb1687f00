// A build's own device factory and format query replace the platform's pair, and null restores it.
#include <gtest/gtest.h>

#include "base/QvContext.h"
#include "sound/QssContext.h"
#include "sound/QvDeviceAudio.h"

namespace {

struct FakeDevice : QvDeviceAudio {
    int rate;
    explicit FakeDevice(int r) : rate(r) {}
    int startOutput() override { return 0; }
    void stopOutput() override {}
    int startInput() override { return 0; }
    void stopInput() override {}
    int sampleRate() override { return rate; }
    int channels() override { return 2; }
    bool hasInput() override { return true; }
    int blockFrames() override { return 1024; }
};

int factoryCalls = 0;
int factoryRate = 0;
int factoryBuffers = 0;

QvDeviceAudio* fakeFactory(QvContext*, int rate, int, int, int buffers) {
    ++factoryCalls;
    factoryRate = rate;
    factoryBuffers = buffers;
    return new FakeDevice(rate);
}

void fakeFormat(int* outRate, int* outChannels, int* inRate, int* inChannels, int* frames, int* buffers) {
    if (outRate) *outRate = 48000;
    if (outChannels) *outChannels = 2;
    if (inRate) *inRate = 48000;
    if (inChannels) *inChannels = 2;
    if (frames) *frames = 1024;
    if (buffers) *buffers = 6;
}

struct Format {
    int outRate = 0, outChannels = 0, inRate = 0, inChannels = 0, frames = 0, buffers = 0;
};
Format defaultFormat() {
    Format f;
    getDefaultAudioFormat(&f.outRate, &f.outChannels, &f.inRate, &f.inChannels, &f.frames, &f.buffers);
    return f;
}

}  // namespace

TEST(DeviceFactory, InstalledPairServesTheContextAndEveryFormatCallerAndNullRestores) {
    setAudioDeviceFactory(fakeFactory, fakeFormat);
    Format f = defaultFormat();
    EXPECT_EQ(f.outRate, 48000);
    EXPECT_EQ(f.buffers, 6);
    {
        QvContext base{"Ravelox"};
        QssContext sound;
        ASSERT_TRUE(sound.init(&base));
        QvDeviceAudio* device = sound.getAudioDevice();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(sound.getAudioDevice(), device);  // made once
        EXPECT_EQ(factoryCalls, 1);
        EXPECT_EQ(factoryRate, 48000);
        EXPECT_EQ(factoryBuffers, 6);
        EXPECT_EQ(device->sampleRate(), 48000);
    }
    setAudioDeviceFactory(nullptr, nullptr);
    f = defaultFormat();
    EXPECT_EQ(f.outRate, 44100);
    EXPECT_EQ(f.inRate, 44100);
    EXPECT_EQ(f.buffers, 4);
    QvDeviceAudio* platform = createAudioDevice(nullptr, 44100, 2, 1024, 4);
    EXPECT_NE(dynamic_cast<QvDeviceAudioLinux*>(platform), nullptr);
    EXPECT_EQ(factoryCalls, 1);
    delete platform;
}
