#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "sound/MyAomBufferGuard.h"
#include "sound/QssContext.h"
#include "sound/QvDeviceAudio.h"
#include "ui/QvDialog.h"

namespace {

using namespace std::chrono_literals;

struct SoundContext : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(sound.init(&base)); }
    QvContext base{"Ravelox"};
    QssContext sound;
};

TEST_F(SoundContext, InitBindsTheBaseContext) {
    EXPECT_EQ(base.getSoundContext(), &sound);
    EXPECT_EQ(sound.getQvContext(), &base);
    EXPECT_EQ(sound.sampleRate(), 22050);
    EXPECT_EQ(sound.bitsPerSample(), 16);
    EXPECT_EQ(sound.channelCount(), 2);
    EXPECT_EQ(sound.defaultPolyphony(), 64);
    EXPECT_NE(sound.hostMenu(), nullptr);
    EXPECT_FALSE(sound.deviceHasInput());
}

TEST_F(SoundContext, DeviceSettingsOutsideTheirRangesAreRefused) {
    struct Case {
        void (QssContext::*set)(int);
        int (QssContext::*get)() const;
        int value;
        int expected;  // after setting 300 / 3 first
    } cases[] = {
        {&QssContext::setBlockFrames, &QssContext::blockFrames, 255, 300},
        {&QssContext::setBlockFrames, &QssContext::blockFrames, 8193, 300},
        {&QssContext::setBlockFrames, &QssContext::blockFrames, -1, 300},
        {&QssContext::setBlockFrames, &QssContext::blockFrames, 256, 256},
        {&QssContext::setBlockFrames, &QssContext::blockFrames, 8192, 8192},
        {&QssContext::setBlockBuffers, &QssContext::bufferCount, 1, 3},
        {&QssContext::setBlockBuffers, &QssContext::bufferCount, 33, 3},
        {&QssContext::setBlockBuffers, &QssContext::bufferCount, 2, 2},
        {&QssContext::setBlockBuffers, &QssContext::bufferCount, 32, 32},
    };
    for (const Case& c : cases) {
        QssContext ctx;
        EXPECT_EQ((ctx.*c.get)(), 0);
        (ctx.*c.set)(c.set == &QssContext::setBlockFrames ? 300 : 3);
        (ctx.*c.set)(c.value);
        EXPECT_EQ((ctx.*c.get)(), c.expected) << c.value;
    }
    for (int rate : {1000, 200000, 0}) {
        sound.setSampleRate(rate);
        EXPECT_EQ(sound.sampleRate(), 22050) << rate;
    }
    sound.setSampleRate(48000);
    EXPECT_EQ(sound.sampleRate(), 48000);
}

TEST_F(SoundContext, DeviceIsMadeOnceWithTheConfiguredFrames) {
    QvDeviceAudio* device = sound.getAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(sound.getAudioDevice(), device);
    EXPECT_EQ(device->blockFrames(), 1024);
    EXPECT_EQ(sound.sampleRate(), device->sampleRate());

    QvContext otherBase("Ravelox");
    QssContext other;
    ASSERT_TRUE(other.init(&otherBase));
    other.setBlockFrames(512);
    other.setBlockBuffers(8);
    auto* configured = static_cast<QvDeviceAudioLinux*>(other.getAudioDevice());
    ASSERT_NE(configured, nullptr);
    EXPECT_EQ(configured->blockFrames(), 512);
    EXPECT_EQ(configured->bufferCount(), 8);
}

TEST_F(SoundContext, LockIsRecursiveAndCountsItsDepth) {
    sound.lock();
    sound.lock();
    EXPECT_EQ(sound.lockDepth(), 2);
    EXPECT_TRUE(sound.isLockedByCurrentThread());

    // Another thread waits, and cannot unlock what it does not hold.
    std::atomic<bool> entered{false};
    std::thread other([&] {
        sound.unlock();
        sound.lock();
        entered = true;
        EXPECT_EQ(sound.lockDepth(), 1);
        sound.unlock();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(entered);
    EXPECT_EQ(sound.lockDepth(), 2);
    sound.unlock();
    EXPECT_FALSE(entered);
    sound.unlock();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(sound.lockDepth(), 0);
    EXPECT_FALSE(sound.isLockedByCurrentThread());
}

TEST_F(SoundContext, UnlockWithoutLockLeavesTheLockAlone) {
    sound.unlock();
    EXPECT_EQ(sound.lockDepth(), 0);
    // Had the platform lock been left once too often, another thread could not take it now.
    std::atomic<bool> taken{false};
    std::thread other([&] {
        sound.lock();
        taken = true;
        sound.unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
    sound.lock();
    EXPECT_EQ(sound.lockDepth(), 1);
    sound.unlock();
    EXPECT_EQ(sound.lockDepth(), 0);
}

struct HostCalls {
    std::vector<std::string> calls;
    static intptr_t record(void* arg, void* a, void* b, int32_t c, const char* d, int32_t e, const char* f) {
        auto* self = static_cast<HostCalls*>(arg);
        self->calls.push_back(std::to_string(a != nullptr) + std::to_string(b != nullptr) + "|" + std::to_string(c) +
                              "|" + (d ? d : "null") + "|" + std::to_string(e) + "|" + (f ? f : "null"));
        return 42;
    }
};

struct Dialog : QvDialog {
    Dialog() : QvDialog(nullptr) {}
    void setUpHostSoftKeys() override { ++setups; }
    int setups = 0;
};

TEST_F(SoundContext, HostCallbackForwardsItsArguments) {
    EXPECT_EQ(sound.callHost(nullptr, nullptr, 1, "a", 2, "b"), 0);
    HostCalls host;
    sound.setHostCallback(HostCalls::record, &host);
    int x = 0;
    EXPECT_EQ(sound.callHost(&x, nullptr, 7, "Back", 9, "Menu"), 42);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0], "10|7|Back|9|Menu");
}

TEST_F(SoundContext, ClosingDialogsReactivatesTheTopOrRestoresTheMenu) {
    HostCalls host;
    sound.setHostCallback(HostCalls::record, &host);
    sound.popDialog(nullptr);  // empty stack: nothing happens
    EXPECT_TRUE(host.calls.empty());

    Dialog a, b;
    EXPECT_EQ(sound.topDialog(), nullptr);
    sound.pushDialog(&a);
    sound.pushDialog(&b);
    EXPECT_EQ(sound.topDialog(), &b);
    sound.popDialog(&b);
    EXPECT_EQ(sound.topDialog(), &a);
    EXPECT_EQ(a.setups, 1);
    EXPECT_TRUE(host.calls.empty());
    sound.popDialog(&a);
    EXPECT_EQ(sound.topDialog(), nullptr);
    EXPECT_EQ(a.setups, 1);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0], "11|0||0|");
    EXPECT_EQ(b.setups, 0);
}

TEST_F(SoundContext, AppsAreListedWithoutBeingOwned) {
    QvBase first, second;
    EXPECT_EQ(sound.lastApp(), nullptr);
    sound.addApp(&first);
    sound.addApp(&second);
    EXPECT_EQ(sound.lastApp(), &second);
    EXPECT_EQ(sound.firstApp(), &first);
    EXPECT_TRUE(sound.removeApp(&second));
    EXPECT_FALSE(sound.removeApp(&second));
    EXPECT_EQ(sound.lastApp(), &first);
}

TEST_F(SoundContext, DataBlocksAreCountedUntilFreed) {
    QssDataBlock zeroed, raw;
    sound.allocAudioData(100, 4, &zeroed);
    ASSERT_NE(zeroed.data, nullptr);
    EXPECT_EQ(zeroed.size, 400);
    std::vector<unsigned char> zeros(400, 0);
    EXPECT_EQ(std::memcmp(zeroed.data, zeros.data(), 400), 0);
    sound.allocData(10, &raw);
    ASSERT_NE(raw.data, nullptr);
    EXPECT_EQ(raw.size, 10);
    EXPECT_EQ(sound.liveBlockCount(), 2);

    QssDataBlock empty;
    sound.freeAudioData(&empty);
    EXPECT_EQ(sound.liveBlockCount(), 2);
    sound.freeAudioData(&zeroed);
    sound.freeAudioData(&raw);
    EXPECT_EQ(zeroed.data, nullptr);
    EXPECT_EQ(zeroed.size, 0);
    EXPECT_EQ(sound.liveBlockCount(), 0);
}

TEST_F(SoundContext, ImpossibleBlocksStayEmptyAndUncounted) {
    struct Case {
        int count, size;
    } cases[] = {{65536, 65536}, {0x7fffffff, 2}, {-1, 4}, {4, -1}};
    for (const Case& c : cases) {
        QssDataBlock block{reinterpret_cast<void*>(1), 99};
        sound.allocAudioData(c.count, c.size, &block);
        EXPECT_EQ(block.data, nullptr) << c.count << "x" << c.size;
        EXPECT_EQ(block.size, 0);
    }
    QssDataBlock block;
    sound.allocData(-5, &block);
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(sound.liveBlockCount(), 0);
}

// A 16-bit mono WAV of `frames` samples.
std::vector<unsigned char> wavFile(int frames) {
    std::vector<unsigned char> w;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) w.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        w.push_back(static_cast<unsigned char>(v));
        w.push_back(static_cast<unsigned char>(v >> 8));
    };
    auto tag = [&](const char* t) { w.insert(w.end(), t, t + 4); };
    uint32_t dataBytes = static_cast<uint32_t>(frames) * 2;
    tag("RIFF");
    u32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    tag("data");
    u32(dataBytes);
    for (int i = 0; i < frames; ++i) u16(static_cast<uint16_t>(i * 100));
    return w;
}

struct Stream {
    explicit Stream(const std::vector<unsigned char>& bytes) {
        s = new QvStream_ReadOnly_MemoryBlock();
        EXPECT_TRUE(s->open(bytes.data(), static_cast<int>(bytes.size()), false));
    }
    ~Stream() { s->close(); }
    QvStream_ReadOnly_MemoryBlock* s;
};

TEST_F(SoundContext, SoundMapsAreSharedByNameIgnoringCase) {
    std::vector<unsigned char> wav = wavFile(300);
    Stream first(wav), second(wav);
    QssSndmap* a = sound.findOrLoadSndmap(first.s, "Drums/Kick.wav");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getFrames(), 300);
    EXPECT_EQ(a->getBytes(), 600);
    EXPECT_EQ(a->getSampleRate(), 22050);
    EXPECT_EQ(a->getChannels(), 1);
    EXPECT_EQ(a->getBitsPerSample(), 16);
    EXPECT_STREQ(a->getName(), "Drums/Kick.wav");
    QssSndmap* b = loadSndmap(second.s, "DRUMS/KICK.WAV", &sound);
    EXPECT_EQ(b, a);
    EXPECT_EQ(a->getRefCount(), 2);
    EXPECT_EQ(sound.sndmapCount(), 1);
    a->release();
    EXPECT_EQ(sound.sndmapCount(), 1);
    b->release();  // the last release deletes it (the leak checker sees any other outcome)
    EXPECT_EQ(sound.sndmapCount(), 0);
}

TEST_F(SoundContext, UnnamedAndUndecodableSoundMaps) {
    std::vector<unsigned char> wav = wavFile(10);
    Stream s(wav);
    QssSndmap* unnamed = loadSndmap(s.s, "", &sound);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->getName(), nullptr);
    EXPECT_EQ(unnamed->getOwner(), nullptr);
    EXPECT_EQ(sound.sndmapCount(), 0);
    unnamed->release();

    std::vector<unsigned char> junk(64, 'x');
    Stream bad(junk);
    EXPECT_EQ(sound.findOrLoadSndmap(bad.s, "junk.wav"), nullptr);
    EXPECT_EQ(sound.findOrLoadSndmap(bad.s, nullptr), nullptr);
    EXPECT_EQ(loadSndmap(nullptr, "x.wav", &sound), nullptr);
    EXPECT_EQ(sound.sndmapCount(), 0);
}

TEST_F(SoundContext, MapsStillListedAreDeletedWithTheContext) {
    std::vector<unsigned char> wav = wavFile(10);
    Stream s(wav);
    auto* ctx = new QssContext();
    QvContext otherBase("Ravelox");
    ASSERT_TRUE(ctx->init(&otherBase));
    ASSERT_NE(ctx->findOrLoadSndmap(s.s, "a.wav"), nullptr);
    delete ctx;
}

// ---------------------------------------------------------------------------------------------
// Output mixer guard

struct CountingDevice : QvDeviceAudio {
    explicit CountingDevice(QssContext* ctx) : ctx(ctx) {}
    int startOutput() override { return 0; }
    void stopOutput() override {
        ++stops;
        heldAtStop = ctx->isLockedByCurrentThread();
    }
    int startInput() override { return 0; }
    void stopInput() override {}
    int sampleRate() override { return 44100; }
    int channels() override { return 2; }
    bool hasInput() override { return false; }
    int blockFrames() override { return 1024; }
    QssContext* ctx;
    int stops = 0;
    bool heldAtStop = true;
};

struct Server : AomGuardedServer {
    explicit Server(QssContext* ctx) : AomGuardedServer(ctx) { deferredStop = &stop; }
    AomDeferredStop stop;
};

TEST_F(SoundContext, GuardStopsTheDeviceOnlyOnceTheLockIsFree) {
    CountingDevice device(&sound);
    Server server(&sound);
    server.stop.device = &device;
    {
        MyAomBufferGuardLockScoped outer(&server);
        EXPECT_EQ(sound.lockDepth(), 1);
        {
            MyAomBufferGuardLockScoped inner(&server);
            EXPECT_EQ(sound.lockDepth(), 2);
            server.stop.stopPending = 1;
        }
        EXPECT_EQ(device.stops, 0);
        EXPECT_EQ(server.stop.stopPending, 1);
    }
    EXPECT_EQ(device.stops, 1);
    EXPECT_FALSE(device.heldAtStop);
    EXPECT_EQ(server.stop.stopPending, 0);
    EXPECT_EQ(sound.lockDepth(), 0);

    { MyAomBufferGuardLockScoped idle(&server); }
    EXPECT_EQ(device.stops, 1);

    // Unbound: the request is dropped.
    server.stop.device = nullptr;
    {
        MyAomBufferGuardLockScoped guard(&server);
        server.stop.stopPending = 1;
    }
    EXPECT_EQ(server.stop.stopPending, 0);
    EXPECT_EQ(device.stops, 1);
}

TEST(RecordNames, CounterNumbersKeepTheNameFormat) {
    char name[20];
    makeObjectName(name, sizeof name, "AOMBuf", 2147483647);
    EXPECT_STREQ(name, "AOMBuf2147483647");
    makeObjectName(name, 8, "AOMSes", 12345);
    EXPECT_STREQ(name, "AOMSes1");
    int32_t a = nextObjectNumber(), b = nextObjectNumber();
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
}

}  // namespace
