#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/QvContext.h"
#include "sound/QssAim.h"
#include "sound/QssContext.h"
#include "sound/QssFxP.h"
#include "sound/QssWaveServer.h"
#include "sound/QvDeviceAudio.h"

namespace {

// Keeps a copy of every block its buffer receives.
struct Client {
    std::vector<std::vector<uint8_t>> blocks;
    static int callback(AimCBuffer*, AimBlockInfo* info) {
        auto* self = static_cast<Client*>(info->user);
        const auto* b = static_cast<const uint8_t*>(info->block);
        self->blocks.emplace_back(b, b + info->bytes);
        return 0;
    }
    template <typename T>
    const T* last() const {
        return reinterpret_cast<const T*>(blocks.back().data());
    }
};

AimBufferDesc describe(int bits, int rate, int channels, Client* client) {
    AimBufferDesc d;
    d.tag = 3;
    d.format = {bits, rate, channels, 0};
    d.callback = &Client::callback;
    d.user = client;
    return d;
}

// Remembers the format it was configured with and the first sample of every block it processed.
class ProbeUnit : public QssFxP {
public:
    int configure(const QssBlockFormat* f) override {
        seen = *f;
        return 0;
    }
    int process(int32_t* block, void*) override {
        ++blocks;
        for (int i = 0; i < seen.samples; ++i) block[i] += 0x1000;  // marks that it ran
        return 0;
    }
    QssBlockFormat seen{};
    int blocks = 0;
};

struct SessionRelease {
    void operator()(AimSession* s) const {
        if (s) s->release();
    }
};
using SessionPtr = std::unique_ptr<AimSession, SessionRelease>;

class AimTest : public ::testing::Test {
protected:
    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        ASSERT_TRUE(sound.init(&base));
    }
    void TearDown() override { qssForceWaveBackend(QssWaveBackend::Automatic); }

    // A device of that channel count in place of the default one.
    void useDevice(int channels, int frames = 1024) {
        sound.setAudioDevice(createPlatformAudioDevice(nullptr, 44100, channels, frames, 4));
    }
    SessionPtr open() { return SessionPtr(sound.openAimSession()); }
    DsidDevice* side() { return sound.aimServerIfAny()->deviceSide(); }
    int deviceChannels() { return sound.audioDeviceIfAny()->channels(); }
    int deviceFrames() { return sound.audioDeviceIfAny()->blockFrames(); }

    // Records two device blocks (one recorder buffer), each sample from f(frame, channel, block).
    template <typename F>
    std::vector<int16_t> capture(F f) {
        const int ch = deviceChannels(), frames = deviceFrames();
        std::vector<int16_t> all;
        for (int k = 0; k < 2; ++k) {
            std::vector<int16_t> in(static_cast<size_t>(frames) * ch);
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < ch; ++c) in[static_cast<size_t>(i) * ch + c] = f(i, c, blockNumber);
            ++blockNumber;
            EXPECT_TRUE(QssManualWave::recordBlock(in.data()));
            all.insert(all.end(), in.begin(), in.end());
        }
        return all;
    }

    QvContext base{"Ravelox"};
    QssContext sound;
    int blockNumber = 0;
};

int16_t pattern(int i, int c, int k) {
    return static_cast<int16_t>((c ? -1 : 1) * ((i * 37 + k * 101) % 30000));
}

}  // namespace

TEST_F(AimTest, DeviceFormatClientReceivesTheDeviceBlockAsCaptured) {
    SessionPtr s = open();
    ASSERT_TRUE(s);
    int count = 0;
    AimDeviceFormat* formats = aimSessionGetFormats(s.get(), &count);
    ASSERT_EQ(count, 1);
    ASSERT_NE(formats, nullptr);
    EXPECT_EQ(formats->kind, 1);
    EXPECT_EQ(formats->bits, 32);
    EXPECT_EQ(formats->sampleRate, 44100);
    EXPECT_EQ(formats->channels, 2);
    EXPECT_EQ(formats->frames, 1024);
    EXPECT_EQ(formats->bytesPerFrame, 8);
    EXPECT_EQ(formats->bytesPerBlock, 8192);
    qvFree(formats);

    Client client;
    AimBufferDesc d = describe(32, 44100, 2, &client);
    AIMAudioBuffer* b = aimSessionCreateBuffer(s.get(), &d);
    ASSERT_FALSE(qvIsErrorResult(b));
    EXPECT_EQ(d.blockMilliseconds, 23);
    EXPECT_EQ(d.frames, 1024);
    EXPECT_EQ(d.framesAgain, 1024);
    EXPECT_EQ(d.bytesPerBlock, 8192);
    EXPECT_EQ(d.bytesPerFrame, 8);
    EXPECT_EQ(b->tag, 3);
    EXPECT_EQ(b->record->frames, 1024);
    EXPECT_EQ(b->record->active, 0);
    EXPECT_EQ(aimSessionStartClient(s.get(), b, 0), 0);
    EXPECT_EQ(b->record->active, 1);
    EXPECT_TRUE(QssManualWave::inputRunning());

    const std::vector<int16_t> in = capture(pattern);
    ASSERT_EQ(client.blocks.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(client.blocks[k].size(), 8192u);
        const auto* got = reinterpret_cast<const int32_t*>(client.blocks[k].data());
        for (int i = 0; i < 2048; ++i) ASSERT_EQ(got[i], in[static_cast<size_t>(k) * 2048 + i] * 512) << k << " " << i;
    }
    EXPECT_EQ(side()->conversionCount(), 0);  // a plain copy
    EXPECT_EQ(aimSessionCloseBuffer(s.get(), b), 0);
}

TEST_F(AimTest, ChannelAndWidthStepsOfAStereoDevice) {
    SessionPtr s = open();
    ASSERT_TRUE(s);
    struct Case {
        int bits, channels;
    } cases[] = {{32, 1}, {16, 1}, {8, 1}, {16, 2}, {8, 2}};
    Client clients[5];
    AIMAudioBuffer* handles[5];
    for (int n = 0; n < 5; ++n) {
        AimBufferDesc d = describe(cases[n].bits, 44100, cases[n].channels, &clients[n]);
        handles[n] = s->openBuffer(&d);
        ASSERT_FALSE(qvIsErrorResult(handles[n]));
        EXPECT_EQ(d.bytesPerFrame, cases[n].channels * cases[n].bits / 8);
        s->startBuffer(handles[n]);
    }
    const std::vector<int16_t> in = capture(pattern);
    for (int n = 0; n < 5; ++n) {
        ASSERT_EQ(clients[n].blocks.size(), 2u) << n;
        const auto& block = clients[n].blocks[1];
        for (int i = 0; i < 1024; ++i) {
            const int32_t l = in[2048 + 2 * i] * 512, r = in[2048 + 2 * i + 1] * 512;
            for (int c = 0; c < cases[n].channels; ++c) {
                const int32_t v = cases[n].channels == 1 ? static_cast<int32_t>((static_cast<int64_t>(l) + r) >> 1)
                                                         : (c ? r : l);
                const int idx = i * cases[n].channels + c;
                if (cases[n].bits == 32)
                    ASSERT_EQ(reinterpret_cast<const int32_t*>(block.data())[idx], v) << n << " " << i;
                else if (cases[n].bits == 16)
                    ASSERT_EQ(reinterpret_cast<const int16_t*>(block.data())[idx], static_cast<int16_t>(v >> 9))
                        << n << " " << i;
                else
                    ASSERT_EQ(reinterpret_cast<const int8_t*>(block.data())[idx], static_cast<int8_t>(v >> 17))
                        << n << " " << i;
            }
        }
    }
    // All at the device rate: one group, no rate conversion, one channel copy per block.
    EXPECT_EQ(side()->groupCount(), 1);
    EXPECT_EQ(side()->conversionCount(), 2);
    for (AIMAudioBuffer* h : handles) s->closeBuffer(h);
    EXPECT_EQ(side()->groupCount(), 0);
}

TEST_F(AimTest, MonoDeviceFeedsBothChannelsOfAStereoClient) {
    useDevice(1);
    SessionPtr s = open();
    ASSERT_TRUE(s);
    Client client;
    AimBufferDesc d = describe(16, 44100, 2, &client);
    AIMAudioBuffer* b = s->openBuffer(&d);
    ASSERT_FALSE(qvIsErrorResult(b));
    s->startBuffer(b);
    const std::vector<int16_t> in = capture(pattern);
    ASSERT_EQ(client.blocks.size(), 2u);
    const auto* got = client.last<int16_t>();
    for (int i = 0; i < 1024; ++i) {
        ASSERT_EQ(got[2 * i], in[1024 + i]);
        ASSERT_EQ(got[2 * i + 1], in[1024 + i]);
    }
    s->closeBuffer(b);
}

TEST_F(AimTest, ClientsOfOneRateShareOneConversionPerBlock) {
    SessionPtr s = open();
    ASSERT_TRUE(s);
    Client mono16, stereo8;
    AimBufferDesc a = describe(16, 16000, 1, &mono16);
    AimBufferDesc b = describe(8, 16000, 2, &stereo8);
    AIMAudioBuffer* ha = s->openBuffer(&a);
    AIMAudioBuffer* hb = s->openBuffer(&b);
    ASSERT_FALSE(qvIsErrorResult(ha));
    ASSERT_FALSE(qvIsErrorResult(hb));
    EXPECT_EQ(side()->groupCount(), 1);
    EXPECT_EQ(a.frames, 372);  // 1024 x 16000 / 44100, up to a multiple of 4
    EXPECT_EQ(b.frames, 372);
    EXPECT_EQ(a.bytesPerBlock, 744);
    EXPECT_EQ(b.bytesPerBlock, 744);
    s->startBuffer(ha);
    s->startBuffer(hb);
    capture([](int, int, int) { return static_cast<int16_t>(8192); });
    capture([](int, int, int) { return static_cast<int16_t>(8192); });
    EXPECT_EQ(side()->conversionCount(), 4);  // four blocks, one conversion each
    ASSERT_EQ(mono16.blocks.size(), 4u);
    ASSERT_EQ(stereo8.blocks.size(), 4u);
    // A constant signal stays constant through the converter and the two steps.
    EXPECT_EQ(mono16.last<int16_t>()[100], 8192);
    EXPECT_EQ(stereo8.last<int8_t>()[201], 32);

    // Closing the last buffer of the rate takes the group; a new buffer makes a new one.
    s->closeBuffer(ha);
    EXPECT_EQ(side()->groupCount(), 1);
    s->closeBuffer(hb);
    EXPECT_EQ(side()->groupCount(), 0);
    AimBufferDesc c = describe(16, 16000, 1, &mono16);
    AIMAudioBuffer* hc = s->openBuffer(&c);
    ASSERT_FALSE(qvIsErrorResult(hc));
    EXPECT_EQ(side()->groupCount(), 1);
    s->closeBuffer(hc);
}

TEST_F(AimTest, LastStopEndsTheInputAfterTheLockIsReleased) {
    SessionPtr s = open();
    ASSERT_TRUE(s);
    Client one, two;
    AimBufferDesc a = describe(16, 44100, 2, &one);
    AimBufferDesc b = describe(16, 44100, 2, &two);
    AIMAudioBuffer* ha = s->openBuffer(&a);
    AIMAudioBuffer* hb = s->openBuffer(&b);
    s->startBuffer(ha);
    s->startBuffer(hb);
    EXPECT_TRUE(side()->isRunning());
    s->stopBuffer(ha);
    EXPECT_TRUE(QssManualWave::inputRunning());
    capture(pattern);
    EXPECT_EQ(one.blocks.size(), 0u);
    EXPECT_EQ(two.blocks.size(), 2u);

    // Held further out, the stop stays pending and captured blocks are dropped meanwhile.
    sound.lock();
    s->stopBuffer(hb);
    EXPECT_TRUE(side()->isStopPending());
    EXPECT_TRUE(QssManualWave::inputRunning());
    sound.unlock();
    side()->captureCallback(side(), std::vector<int32_t>(2048).data(), nullptr);
    EXPECT_EQ(two.blocks.size(), 2u);
    // The next operation's guard carries the stop out once it lets the lock go.
    s->stopBuffer(hb);
    EXPECT_FALSE(side()->isStopPending());
    EXPECT_FALSE(QssManualWave::inputRunning());

    // Starting again runs the input again; a start while a stop is pending withdraws the stop.
    s->startBuffer(ha);
    EXPECT_TRUE(QssManualWave::inputRunning());
    sound.lock();
    s->stopBuffer(ha);
    s->startBuffer(hb);
    sound.unlock();
    s->stopBuffer(nullptr);
    EXPECT_TRUE(QssManualWave::inputRunning());
    capture(pattern);
    EXPECT_EQ(two.blocks.size(), 4u);
    s->closeBuffer(ha);
    s->closeBuffer(hb);
    EXPECT_FALSE(QssManualWave::inputRunning());
}

TEST_F(AimTest, BufferFxRunsBeforeOrAfterTheChannelStep) {
    SessionPtr s = open();
    ASSERT_TRUE(s);
    for (int flags : {0, AIM_FX_AFTER_CHANNELS}) {
        Client client;
        AimBufferDesc d = describe(16, 22050, 1, &client);
        AIMAudioBuffer* b = s->openBuffer(&d);
        ASSERT_FALSE(qvIsErrorResult(b));
        ProbeUnit unit;
        ASSERT_EQ(s->setBufferFx(b, &unit, flags), 0);
        EXPECT_EQ(unit.seen.channels, flags ? 1 : 2) << flags;
        EXPECT_EQ(unit.seen.sampleRate, 22050);
        EXPECT_EQ(unit.seen.frames, 512);
        EXPECT_EQ(unit.seen.samples, flags ? 512 : 1024);
        EXPECT_EQ(unit.seen.bytes, unit.seen.samples * 4);
        s->startBuffer(b);
        capture([](int, int, int) { return static_cast<int16_t>(0); });
        EXPECT_EQ(unit.blocks, 2);
        // 0x1000 on silence: 8 after the shift of 9.
        EXPECT_EQ(client.last<int16_t>()[7], 8) << flags;
        ASSERT_EQ(s->setBufferFx(b, nullptr, 0), 0);
        capture([](int, int, int) { return static_cast<int16_t>(0); });
        EXPECT_EQ(unit.blocks, 2);
        EXPECT_EQ(client.last<int16_t>()[7], 0);
        s->closeBuffer(b);
    }
}

TEST_F(AimTest, RefusedDescriptionsAndClosedSessions) {
    SessionPtr s = open();
    ASSERT_TRUE(s);
    Client client;
    const QssAudioFormat refused[] = {{24, 44100, 2, 0}, {16, 44100, 3, 0}, {16, 0, 1, 0}, {16, 44100, 0, 0}};
    for (const QssAudioFormat& f : refused) {
        AimBufferDesc d = describe(16, 44100, 1, &client);
        d.format = f;
        EXPECT_EQ(reinterpret_cast<intptr_t>(s->openBuffer(&d)), QV_ERROR);
    }
    EXPECT_EQ(reinterpret_cast<intptr_t>(s->openBuffer(nullptr)), QV_ERROR);
    EXPECT_EQ(s->closeBuffer(nullptr), QV_ERROR);
    EXPECT_EQ(s->stopBuffer(nullptr), QV_ERROR);
    EXPECT_EQ(s->setBufferFx(nullptr, nullptr, 0), QV_ERROR);
    EXPECT_EQ(reinterpret_cast<intptr_t>(aimSessionCreateBuffer(nullptr, nullptr)), QV_ERROR);
    EXPECT_EQ(side()->groupCount(), 0);

    // Releasing a session closes the buffers it still has; the server and its records stay.
    AimBufferDesc d = describe(16, 8000, 1, &client);
    AIMAudioBuffer* b = s->openBuffer(&d);
    ASSERT_FALSE(qvIsErrorResult(b));
    s->startBuffer(b);
    EXPECT_NE(base.findNamedData("AIM"), nullptr);
    s.reset();
    EXPECT_EQ(side()->bufferCount(), 0);
    EXPECT_EQ(side()->groupCount(), 0);
    EXPECT_FALSE(QssManualWave::inputRunning());
    delete b;
}

TEST(AimDeviceRing, EveryRecordedBlockReachesTheClientOnceInOrder) {
    qssForceWaveBackend(QssWaveBackend::Manual);
    std::unique_ptr<QvDeviceAudioLinux> device(createPlatformAudioDevice(nullptr, 8000, 1, 16, 4));
    ASSERT_TRUE(device);
    std::vector<int32_t> firsts;
    device->setInputClient(
        &firsts, nullptr, [](void* arg, const int32_t* block, void*) {
            static_cast<std::vector<int32_t>*>(arg)->push_back(block[0]);
            return 0;
        });
    ASSERT_EQ(device->startInput(), 0);
    for (int k = 1; k <= 40; ++k) {
        std::vector<int16_t> in(16, static_cast<int16_t>(k));
        ASSERT_TRUE(QssManualWave::recordBlock(in.data()));
    }
    ASSERT_EQ(firsts.size(), 40u);
    for (int k = 1; k <= 40; ++k) EXPECT_EQ(firsts[k - 1], k * 512);
    device->stopInput();
    qssForceWaveBackend(QssWaveBackend::Automatic);
}

TEST(AimNullDevice, RecordsSilenceOrATestTone) {
    qssForceWaveBackend(QssWaveBackend::Null);
    for (int hz : {0, 440}) {
        qssSetNullInputTone(hz);
        std::unique_ptr<QvDeviceAudioLinux> device(createPlatformAudioDevice(nullptr, 44100, 2, 256, 4));
        ASSERT_TRUE(device);
        struct Seen {
            std::atomic<int> blocks{0};
            std::atomic<int> peak{0};
        } seen;
        device->setInputClient(
            &seen, nullptr, [](void* arg, const int32_t* block, void*) {
                auto* s = static_cast<Seen*>(arg);
                int peak = s->peak.load();
                for (int i = 0; i < 512; ++i) peak = std::max(peak, std::abs(block[i]));
                s->peak.store(peak);
                ++s->blocks;
                return 0;
            });
        ASSERT_EQ(device->startInput(), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen.blocks.load() < 8 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        device->stopInput();
        EXPECT_GE(seen.blocks.load(), 8);
        if (hz)
            EXPECT_NEAR(seen.peak.load(), 8192 * 512, 512 * 4);
        else
            EXPECT_EQ(seen.peak.load(), 0);
    }
    qssSetNullInputTone(0);
    qssForceWaveBackend(QssWaveBackend::Automatic);
}

TEST_F(AimTest, AReplacedDeviceLeavesTheInputMixerUnbound) {
    SessionPtr s = open();
    ASSERT_TRUE(s);
    Client client;
    AimBufferDesc d = describe(16, 44100, 2, &client);
    AIMAudioBuffer* b = s->openBuffer(&d);
    s->startBuffer(b);
    useDevice(1);
    EXPECT_FALSE(side()->isBound());
    s->stopBuffer(b);
    s->startBuffer(b);  // nothing to start
    EXPECT_FALSE(QssManualWave::inputRunning());
    AimBufferDesc again = describe(16, 44100, 2, &client);
    EXPECT_EQ(reinterpret_cast<intptr_t>(s->openBuffer(&again)), QV_ERROR);
    int count = 5;
    EXPECT_EQ(s->getFormats(&count), nullptr);
    EXPECT_EQ(count, 0);
    s->closeBuffer(b);
}
