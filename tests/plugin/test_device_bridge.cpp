// The host-driven device: host blocks of any length and rate against the engine's 1024-frame blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "midi/QvMidiEventList.h"
#include "plugin/QvDeviceAudio_Juce_Plugin.h"
#include "sound/QssFxP.h"

namespace {

constexpr int kF = QvDeviceAudio_Juce_Plugin::kFrames;

// Counts every client call, logs their order, renders a ramp (left n, right -n, n counting frames
// over all renders) and keeps the captured blocks.
struct CountingClient {
    int inputPrepares = 0;
    int outputPrepares = 0;
    int renders = 0;
    int captures = 0;
    int32_t next = 1;
    std::string order;
    std::vector<QssBlockFormat> formats;
    std::vector<std::vector<int32_t>> captured;

    static int prepareOut(void* arg, const QssBlockFormat* format) {
        auto* self = static_cast<CountingClient*>(arg);
        ++self->outputPrepares;
        self->order += 'O';
        self->formats.push_back(*format);
        return 0;
    }
    static int prepareIn(void* arg, const QssBlockFormat* format) {
        auto* self = static_cast<CountingClient*>(arg);
        ++self->inputPrepares;
        self->order += 'I';
        self->formats.push_back(*format);
        return 0;
    }
    static int render(void* arg, int32_t* block, void*) {
        auto* self = static_cast<CountingClient*>(arg);
        ++self->renders;
        for (int f = 0; f < kF; ++f) {
            block[f * 2] = self->next << 4;
            block[f * 2 + 1] = -(self->next << 4);
            ++self->next;
        }
        return 0;
    }
    static int capture(void* arg, const int32_t* block, void*) {
        auto* self = static_cast<CountingClient*>(arg);
        ++self->captures;
        self->captured.emplace_back(block, block + 2 * kF);
        return 0;
    }
    void bind(QvDeviceAudio* device) {
        device->setOutputClient(this, prepareOut, render);
        device->setInputClient(this, prepareIn, capture);
    }
};

// Host channels of one block, the in-place buffer a host hands over.
struct HostBuffer {
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
    HostBuffer(int channels, int frames) : data(channels, std::vector<float>(frames, 0.0f)) {
        for (auto& d : data) pointers.push_back(d.data());
    }
    float* const* channels() { return pointers.data(); }
};

struct BridgeRow {
    const char* name;
    int engineRate;
    int hostRate;
    int blockFrames;
    int blocks;
    int convertedFrames;  // host frames per engine block, 0 when unconverted
};

// Runs the blocks, checking after each call that renders happen exactly when the host has used up
// the previous block and captures exactly when a whole (converter) input block has arrived.
TEST(DeviceBridge, HostBlocksMeetEngineBlocksExactlyWhenUsedUp) {
    const BridgeRow rows[] = {
        {"512 frames, render every second call", 44100, 44100, 512, 8, 0},
        {"1500 frames, two renders then 548 kept", 44100, 44100, 1500, 4, 0},
        {"441 frames", 44100, 44100, 441, 12, 0},
        {"48000 over 44100", 44100, 48000, 512, 12, 1116},
        {"96000 over 44100", 44100, 96000, 700, 12, 2232},
        {"44100 over 48000", 48000, 44100, 300, 12, 940},
        {"rate 0 clamped to 8000", 44100, 0, 64, 12, 188},
        {"rate 7999 clamped to 8000", 44100, 7999, 64, 12, 188},
        {"rate 2e9 clamped to 192000", 44100, 2000000000, 4096, 4, 4460},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QvDeviceAudio_Juce_Plugin device(nullptr, row.engineRate);
        CountingClient client;
        client.bind(&device);
        device.setHostRate(row.hostRate);
        EXPECT_EQ(device.outputConverterFrames(), row.convertedFrames);
        EXPECT_EQ(device.inputConverterFrames(), row.convertedFrames);
        device.start();
        const int per = row.convertedFrames ? row.convertedFrames : kF;
        std::vector<float> left;
        int32_t hostIn = 0;
        for (int b = 1; b <= row.blocks; ++b) {
            HostBuffer host(2, row.blockFrames);
            for (int f = 0; f < row.blockFrames; ++f) {
                ++hostIn;
                host.data[0][f] = static_cast<float>(hostIn) / 16777216.0f * 16.0f;
                host.data[1][f] = 0.25f;
            }
            device.processHostBlock(host.channels(), row.blockFrames, 2, 2);
            const long used = static_cast<long>(b) * row.blockFrames;
            ASSERT_EQ(client.renders, (used + per - 1) / per) << "after host block " << b;
            ASSERT_EQ(client.captures, used / per) << "after host block " << b;
            left.insert(left.end(), host.data[0].begin(), host.data[0].end());
            if (row.convertedFrames == 0)
                for (int f = 0; f < row.blockFrames; ++f) ASSERT_EQ(host.data[1][f], -host.data[0][f]);
        }
        if (row.convertedFrames == 0) {
            // The engine's blocks in order, neither gap nor repeat, and the host input reaches the
            // engine frame for frame.
            for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], static_cast<float>(i + 1) * 16.0f / 16777216.0f) << i;
            for (size_t k = 0; k < client.captured.size(); ++k)
                for (int f = 0; f < kF; ++f) {
                    ASSERT_EQ(client.captured[k][f * 2], static_cast<int32_t>((k * kF + f + 1) * 16)) << k << ' ' << f;
                    ASSERT_EQ(client.captured[k][f * 2 + 1], 1 << 22);
                }
        }
    }
}

TEST(DeviceBridge, ChannelLayouts) {
    // A null first output channel: the engine's first channel goes to the next host channel.
    {
        QvDeviceAudio_Juce_Plugin device(nullptr, 44100);
        CountingClient client;
        client.bind(&device);
        device.start();
        HostBuffer host(2, 256);
        host.pointers[0] = nullptr;
        device.processHostBlock(host.channels(), 256, 0, 2);
        EXPECT_EQ(host.data[1][0], 16.0f / 16777216.0f);
        EXPECT_EQ(host.data[1][255], 256 * 16.0f / 16777216.0f);
        EXPECT_EQ(host.data[0][0], 0.0f);
    }
    // A mono host: only the first engine channel reaches it and the engine's second input stays 0.
    {
        QvDeviceAudio_Juce_Plugin device(nullptr, 44100);
        CountingClient client;
        client.bind(&device);
        device.start();
        std::vector<float> mono(kF, 0.5f);
        float* channels[] = {mono.data()};
        device.processHostBlock(channels, kF, 1, 1);
        ASSERT_EQ(client.captures, 1);
        for (int f = 0; f < kF; ++f) {
            ASSERT_EQ(client.captured[0][f * 2], 1 << 23);
            ASSERT_EQ(client.captured[0][f * 2 + 1], 0);
        }
        EXPECT_EQ(mono[5], 6 * 16.0f / 16777216.0f);
    }
    // Before start only the channels that have no input are cleared.
    {
        QvDeviceAudio_Juce_Plugin device(nullptr, 44100);
        CountingClient client;
        client.bind(&device);
        HostBuffer host(3, 64);
        for (auto& d : host.data) std::fill(d.begin(), d.end(), 0.75f);
        device.processHostBlock(host.channels(), 64, 1, 3);
        EXPECT_EQ(host.data[0][10], 0.75f);
        EXPECT_EQ(host.data[1][10], 0.0f);
        EXPECT_EQ(host.data[2][10], 0.0f);
        EXPECT_EQ(client.renders + client.captures, 0);
    }
}

TEST(DeviceBridge, ConvertersFollowTheHostRateAndSurviveStopAndStart) {
    QvDeviceAudio_Juce_Plugin device(nullptr, 44100);
    CountingClient client;
    client.bind(&device);
    device.setHostRate(48000);
    device.start();
    device.stop();
    device.start();
    EXPECT_EQ(device.outputConverterFrames(), 1116);
    EXPECT_EQ(device.inputConverterFrames(), 1116);
    HostBuffer host(2, 1116);
    device.processHostBlock(host.channels(), 1116, 2, 2);
    EXPECT_EQ(client.renders, 1);
    EXPECT_EQ(client.captures, 1);
    device.setHostRate(44100);
    EXPECT_EQ(device.outputConverterFrames(), 0);
    EXPECT_EQ(device.inputConverterFrames(), 0);
}

TEST(DeviceBridge, HostSamplesClampInsideTheFixedRange) {
    const struct {
        float in;
        int32_t out;
    } rows[] = {
        {1.0f, 1 << 24},         {-0.5f, -(1 << 23)},     {200.0f, INT32_MAX}, {-200.0f, -INT32_MAX},
        {std::nanf(""), 0},      {INFINITY, INT32_MAX},   {-INFINITY, -INT32_MAX},
        {1.5f / 16777216.0f, 1}, {-1.5f / 16777216.0f, -1},
    };
    for (const auto& row : rows) EXPECT_EQ(hostSampleToFixed(row.in), row.out) << row.in;
}

// Counts its deletions: the taken events are deleted with their attachments.
struct CountedAttachment : QvMidiEventAttachment {
    static inline int deleted = 0;
    ~CountedAttachment() override { ++deleted; }
};

TEST(DeviceBridge, StartStopsResetsMidiAndPreparesInputThenOutput) {
    QvContext base{"Ravelox"};
    QvMidiEventList list;
    base.setMidiInputList(&list);
    QvDeviceAudio_Juce_Plugin device(&base, 48000);
    CountingClient client;
    client.bind(&device);

    // The counting slots the servers call start nothing.
    EXPECT_EQ(device.startOutput(), 0);
    EXPECT_EQ(device.startInput(), 0);
    EXPECT_EQ(device.startCount(), 2);
    EXPECT_FALSE(device.running());
    EXPECT_EQ(client.order, "");
    device.stopOutput();
    device.stopInput();
    EXPECT_EQ(device.startCount(), 0);

    device.start();
    ASSERT_TRUE(device.running());
    // Starting again stops first: the events taken for the window are deleted (the sanitizer's
    // leak check sees it) and the list and window are reset.
    list.addMessage(10, 0x90, 60, 100, 3)->attachment = new CountedAttachment;
    base.setMidiInputTaken(list.takeUntil(-1));
    CountedAttachment::deleted = 0;
    list.addMessage(20, 0x80, 60, 0, 3);
    base.setMidiInputWindow(5, 9);
    base.setMidiInputEnabled(true);
    device.start();
    EXPECT_EQ(base.getMidiInputTaken(), nullptr);
    EXPECT_EQ(CountedAttachment::deleted, 1);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(base.getMidiInputStart(), 0);
    EXPECT_EQ(base.getMidiInputEnd(), 0);
    EXPECT_FALSE(base.getMidiInputEnabled());
    EXPECT_EQ(client.order, "IOIO");
    for (const auto& format : client.formats) {
        EXPECT_EQ(format.size, 24);
        EXPECT_EQ(format.sampleRate, 48000);
        EXPECT_EQ(format.channels, 2);
        EXPECT_EQ(format.frames, 1024);
        EXPECT_EQ(format.samples, 2048);
        EXPECT_EQ(format.bytes, 8192);
    }
    EXPECT_EQ(client.renders + client.captures, 0);
    device.stop();
    EXPECT_FALSE(device.running());
}

}  // namespace
