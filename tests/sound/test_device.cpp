#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "sound/QssFxP.h"
#include "sound/QssWaveServer.h"
#include "sound/QvDeviceAudio.h"

namespace {

// Output client that writes its render number k into every sample as k << 9, so that every
// 16-bit sample the card plays names the block it came from.
struct Client {
    std::atomic<int> renders{0};
    int prepares = 0;
    QssBlockFormat format{};
    int32_t firstSamples[2] = {0, 0};  // overrides samples 0 and 1 of every block when non-zero
    std::vector<int32_t> captured;
    int deliveries = 0;

    static int prepare(void* arg, const QssBlockFormat* f) {
        auto* self = static_cast<Client*>(arg);
        ++self->prepares;
        self->format = *f;
        return 0;
    }
    static int render(void* arg, int32_t* block, void* info) {
        auto* self = static_cast<Client*>(arg);
        EXPECT_EQ(*static_cast<int32_t*>(info), 64);
        const int k = self->renders.fetch_add(1);
        const int n = self->format.samples;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(block[i], 0);  // arrives cleared
            block[i] = k * 512;
        }
        if (self->firstSamples[0] || self->firstSamples[1]) {
            block[0] = self->firstSamples[0];
            block[1] = self->firstSamples[1];
        }
        return 0;
    }
    static int deliver(void* arg, const int32_t* block, void*) {
        auto* self = static_cast<Client*>(arg);
        if (self->deliveries++ == 0) self->captured.assign(block, block + self->format.samples);
        return 0;
    }
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { qssForceWaveBackend(QssWaveBackend::Manual); }
    void TearDown() override { qssForceWaveBackend(QssWaveBackend::Automatic); }

    std::unique_ptr<QvDeviceAudioLinux> make(int rate, int channels, int frames, int buffers) {
        std::unique_ptr<QvDeviceAudioLinux> device(createPlatformAudioDevice(nullptr, rate, channels, frames, buffers));
        if (device) {
            device->setOutputClient(&client, &Client::prepare, &Client::render);
            device->setInputClient(&client, &Client::prepare, &Client::deliver);
        }
        return device;
    }

    Client client;
};

}  // namespace

TEST_F(DeviceTest, DefaultFormatGivesTheRingAndBlockSizes) {
    int outRate = 0, outChannels = 0, inRate = 0, inChannels = 0, frames = 0, buffers = 0;
    getDefaultAudioFormat(&outRate, &outChannels, &inRate, &inChannels, &frames, &buffers);
    EXPECT_EQ(outRate, 44100);
    EXPECT_EQ(outChannels, 2);
    EXPECT_EQ(inRate, 44100);
    EXPECT_EQ(inChannels, 2);
    EXPECT_EQ(frames, 1024);
    EXPECT_EQ(buffers, 4);

    auto device = make(outRate, outChannels, frames, buffers);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->bytesPerBlock16(), 4096u);
    EXPECT_EQ(device->outputRingSize(), 16384u);
    EXPECT_EQ(device->inputBufferCount(), 8);
    EXPECT_EQ(device->inputRingSize(), 32768u);
    EXPECT_TRUE(device->hasInput());

    ASSERT_EQ(device->startOutput(), 0);
    EXPECT_EQ(client.prepares, 1);
    EXPECT_EQ(client.format.size, 24);
    EXPECT_EQ(client.format.sampleRate, 44100);
    EXPECT_EQ(client.format.channels, 2);
    EXPECT_EQ(client.format.frames, 1024);
    EXPECT_EQ(client.format.samples, 2048);
    EXPECT_EQ(client.format.bytes, 8192);
    ASSERT_TRUE(device->playbackServer());
    EXPECT_EQ(device->playbackServer()->bytesPerBuffer(), 8192u);
    EXPECT_EQ(device->playbackServer()->totalBytes(), 32768u);
    // Three blocks in the ring, and two in each of the four queued player buffers.
    EXPECT_EQ(device->outputRingFill(), 3u * 4096u);
    EXPECT_EQ(client.renders.load(), 3 + 4 * 2);
    EXPECT_EQ(QssManualWave::outputBlockFrames(), 1024);

    // A returned player buffer takes two blocks from the ring and triggers two renders.
    ASSERT_TRUE(QssManualWave::playBlock());
    EXPECT_EQ(client.renders.load(), 11);
    ASSERT_TRUE(QssManualWave::playBlock());
    EXPECT_EQ(client.renders.load(), 13);
    EXPECT_EQ(device->outputRingFill(), 3u * 4096u);
}

TEST_F(DeviceTest, PlayedSamplesAreTheRenderedBlocksInOrderWithoutClamping) {
    // With two buffers the ring still supplies whole player buffers: no block is played twice
    // and none is skipped.
    for (int buffers : {2, 3, 4, 8}) {
        client.renders = 0;
        client.firstSamples[0] = (1 << 24) - 512;
        client.firstSamples[1] = -(1 << 24);
        auto device = make(44100, 2, 64, buffers);
        ASSERT_TRUE(device);
        ASSERT_EQ(device->startOutput(), 0);
        std::vector<int16_t> out(128);
        for (int block = 0; block < 5 * buffers; ++block) {
            ASSERT_TRUE(QssManualWave::playBlock(out.data()));
            EXPECT_EQ(out[0], 32767) << buffers;
            EXPECT_EQ(out[1], -32768) << buffers;
            for (int i = 2; i < 128; ++i) ASSERT_EQ(out[i], block) << "buffers " << buffers << " block " << block;
        }
        device->stopOutput();
    }
    // A value of full scale is not clamped: it wraps.
    client.renders = 0;
    client.firstSamples[0] = 1 << 24;
    auto device = make(44100, 2, 64, 4);
    ASSERT_EQ(device->startOutput(), 0);
    std::vector<int16_t> out(128);
    ASSERT_TRUE(QssManualWave::playBlock(out.data()));
    EXPECT_EQ(out[0], -32768);
}

TEST_F(DeviceTest, RingHandsOutSilenceForWhatItHasNotRendered) {
    auto device = make(44100, 1, 8, 4);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->startOutput(), 0);
    const uint32_t fill = device->outputRingFill();
    ASSERT_EQ(fill, 3u * 16u);
    std::vector<int16_t> out(4 * 8, -1);
    QvDeviceAudioLinux::copyOutputRing(device.get(), out.data(), 4 * 16);
    EXPECT_EQ(device->outputRingFill(), 0u);
    for (int i = 0; i < 24; ++i) EXPECT_NE(out[i], 0) << i;
    for (int i = 24; i < 32; ++i) EXPECT_EQ(out[i], 0) << i;
}

TEST_F(DeviceTest, StartAndStopCountAndServerLifetime) {
    auto device = make(44100, 2, 256, 4);
    ASSERT_TRUE(device);
    device->stopInput();
    EXPECT_EQ(device->inputStartCount(), 0);
    device->stopOutput();
    EXPECT_EQ(device->outputStartCount(), 0);

    ASSERT_EQ(device->startOutput(), 0);
    ASSERT_EQ(device->startOutput(), 0);
    EXPECT_EQ(client.prepares, 1);
    EXPECT_EQ(device->outputStartCount(), 1);
    EXPECT_TRUE(QssManualWave::outputRunning());
    device->stopOutput();
    EXPECT_EQ(device->outputStartCount(), 0);
    EXPECT_EQ(device->playbackServer(), nullptr);
    EXPECT_FALSE(QssManualWave::outputRunning());
    EXPECT_FALSE(QssManualWave::playBlock());

    // A restart begins from an empty ring.
    client.renders = 0;
    ASSERT_EQ(device->startOutput(), 0);
    EXPECT_EQ(client.renders.load(), 11);
    EXPECT_EQ(device->outputBytesRendered(), 11u * device->bytesPerBlock16());
}

TEST_F(DeviceTest, CaptureWidensSixteenBitSamples) {
    auto device = make(44100, 2, 32, 2);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->startInput(), 0);
    EXPECT_EQ(device->inputStartCount(), 1);
    EXPECT_TRUE(QssManualWave::inputRunning());
    std::vector<int16_t> in(64, -32768);
    in[1] = 32767;
    // A recorder buffer is two blocks; the first full one reaches the client.
    ASSERT_TRUE(QssManualWave::recordBlock(in.data()));
    EXPECT_EQ(client.deliveries, 0);
    ASSERT_TRUE(QssManualWave::recordBlock(in.data()));
    ASSERT_GT(client.deliveries, 0);
    ASSERT_EQ(client.captured.size(), 64u);
    EXPECT_EQ(client.captured[0], -16777216);
    EXPECT_EQ(client.captured[1], 32767 * 512);
    EXPECT_EQ(client.captured[63], -16777216);
    device->stopInput();
    EXPECT_FALSE(QssManualWave::inputRunning());
}

TEST_F(DeviceTest, ImpossibleFormatsMakeNoDevice) {
    const int cases[][4] = {
        {0, 2, 1024, 4},             // no rate
        {44100, 0, 1024, 4},         // no channels
        {44100, 3, 1024, 4},         // more channels than the mixers carry
        {44100, 2, 0, 4},            // no frames
        {44100, 2, 1024, 1},         // one buffer is no ring
        {44100, 2, INT_MAX / 4, 4},  // a 32-bit block beyond 31 bits
        {44100, 2, 1 << 26, 32},     // rings beyond 31 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(createPlatformAudioDevice(nullptr, c[0], c[1], c[2], c[3]), nullptr)
            << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
}

TEST_F(DeviceTest, NullDeviceCallsBackInRealTime) {
    qssForceWaveBackend(QssWaveBackend::Automatic);
    ASSERT_EQ(setenv("RAVELOX_AUDIO", "null", 1), 0);
    auto device = make(44100, 2, 1024, 4);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->startOutput(), 0);
    ASSERT_TRUE(device->playbackServer()->port());
    EXPECT_STREQ(device->playbackServer()->port()->backendName(), "null");
    const int before = client.renders.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const int perSecond = client.renders.load() - before;
    device->stopOutput();
    // 44100 / 1024 is about 43 blocks a second.
    EXPECT_GE(perSecond, 30);
    EXPECT_LE(perSecond, 56);
    const int after = client.renders.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(client.renders.load(), after);
}

TEST_F(DeviceTest, NullDeviceClocksBlocksShorterThanAMillisecond) {
    qssForceWaveBackend(QssWaveBackend::Null);
    auto device = make(48000, 2, 16, 4);  // a third of a millisecond per block
    ASSERT_TRUE(device);
    ASSERT_EQ(device->startOutput(), 0);
    const int before = client.renders.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GT(client.renders.load() - before, 20);
    device->stopOutput();
}
