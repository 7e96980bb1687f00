#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/QvContext.h"
#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"
#include "dsp/MixerMath.h"
#include "dsp/PanLaw.h"
#include "sound/QssAom.h"
#include "sound/QssAomDevice.h"
#include "sound/QssContext.h"
#include "sound/QssWaveServer.h"
#include "sound/QvDeviceAudio.h"

namespace {

// Fills every block with one constant per channel, plus `step` times the number of the call, so
// that each rendered block names the producer block it came from.
struct Producer {
    int32_t left = 0x200000;
    int32_t right = 0x200000;
    int32_t step = 0;
    int bits = 32;
    int channels = 2;
    int calls = 0;

    static int render(AomCBuffer*, AomBlockInfo* info) {
        auto* self = static_cast<Producer*>(info->user);
        const int32_t k = self->calls++;
        const int32_t l = self->left + k * self->step, r = self->right + k * self->step;
        const int bytesPerSample = self->bits / 8;
        const int samples = info->bytes / bytesPerSample;
        for (int i = 0; i < samples; ++i) {
            const int32_t v = (self->channels == 2 && (i & 1)) ? r : l;
            if (self->bits == 32)
                static_cast<int32_t*>(info->block)[i] = v;
            else if (self->bits == 16)
                static_cast<int16_t*>(info->block)[i] = static_cast<int16_t>(v);
            else
                static_cast<int8_t*>(info->block)[i] = static_cast<int8_t>(v);
        }
        return 0;
    }
};

AomBufferDesc describe(int bits, int rate, int channels, Producer* producer) {
    AomBufferDesc desc;
    desc.tag = 7;
    desc.format = {bits, rate, channels, 0};
    desc.callback = &Producer::render;
    desc.callbackArg = producer;
    if (producer) {
        producer->bits = bits;
        producer->channels = channels;
    }
    return desc;
}

// Records whether the platform output was stopped while this thread held the sound-system lock.
class RecordingDevice : public QvDeviceAudioLinux {
public:
    RecordingDevice(QssContext* sound, int channels)
        : QvDeviceAudioLinux(nullptr, 44100, channels, 1024, 4), sound(sound) {}
    void stopOutput() override {
        if (outputStartCount() > 0) {
            ++stops;
            lockedAtStop = sound->isLockedByCurrentThread();
        }
        QvDeviceAudioLinux::stopOutput();
    }
    QssContext* sound;
    int stops = 0;
    bool lockedAtStop = false;
};

struct SessionDeleter {
    void operator()(AomSession* s) const { delete s; }
};
using SessionPtr = std::unique_ptr<AomSession, SessionDeleter>;

class AomTest : public ::testing::Test {
protected:
    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        ASSERT_TRUE(sound.init(&base));
    }
    void TearDown() override { qssForceWaveBackend(QssWaveBackend::Automatic); }

    SessionPtr openSession() { return SessionPtr(sound.openAomSession()); }
    AomServer* server() { return sound.aomServerIfAny(); }
    DsfxDevice* side() { return server() ? server()->deviceSide() : nullptr; }
    QvDeviceAudioLinux* device() { return static_cast<QvDeviceAudioLinux*>(sound.audioDeviceIfAny()); }
    // Two blocks played return one player buffer: the device renders two blocks.
    const int32_t* playAndRead() {
        EXPECT_TRUE(QssManualWave::playBlock());
        EXPECT_TRUE(QssManualWave::playBlock());
        return device()->lastRenderedBlock();
    }

    QvContext base{"Ravelox"};
    QssContext sound;
};

int32_t gainOf(int volume, int session, int master) {
    const int32_t* t = volumeGainTable();
    return mulFixed24(mulFixed24(t[volume], t[session]), t[master]);
}

}  // namespace

TEST_F(AomTest, BufferFramesFollowTheirRateAndGroupsLiveWithTheirBuffers) {
    SessionPtr a = openSession();
    SessionPtr b = openSession();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getServer(), b->getServer());  // one server for all sessions
    ASSERT_TRUE(side()->isBound());

    struct Case {
        int rate;
        int frames;
        int recordMs;
    } cases[] = {{44100, 1024, 23}, {22050, 512, 23}, {48000, 1116, 23}, {11025, 256, 23}, {88200, 2048, 23}};
    std::vector<AOMAudioBuffer*> handles;
    Producer producer;
    for (const Case& c : cases) {
        AomBufferDesc desc = describe(32, c.rate, 2, &producer);
        AOMAudioBuffer* h = aomOpenBuffer(handles.size() % 2 ? b.get() : a.get(), &desc);
        ASSERT_FALSE(qvIsErrorResult(h)) << c.rate;
        handles.push_back(h);
        EXPECT_EQ(desc.frames, c.frames) << c.rate;
        EXPECT_EQ(desc.framesAgain, c.frames) << c.rate;
        EXPECT_EQ(desc.bytesPerFrame, 8);
        EXPECT_EQ(desc.bytesPerBlock, c.frames * 8);
        EXPECT_EQ(desc.blockMilliseconds, 23);
        EXPECT_EQ(h->tag, 7);
        EXPECT_EQ(h->record->frames, c.frames);
        EXPECT_EQ(h->record->bytesPerBlock, c.frames * 8);
        EXPECT_EQ(h->record->millisecondsPerBlock, c.recordMs);
    }
    EXPECT_EQ(side()->groupCount(), 5);

    // A second 22050 Hz buffer joins its group; the group goes with the last of them.
    AomBufferDesc desc = describe(16, 22050, 1, &producer);
    AOMAudioBuffer* second = aomOpenBuffer(b.get(), &desc);
    ASSERT_FALSE(qvIsErrorResult(second));
    EXPECT_EQ(desc.frames, 512);
    EXPECT_EQ(desc.bytesPerBlock, 1024);
    EXPECT_EQ(side()->groupCount(), 5);
    EXPECT_EQ(aomCloseBuffer(b.get(), handles[1]), 0);
    EXPECT_EQ(side()->groupCount(), 5);
    EXPECT_EQ(aomCloseBuffer(b.get(), second), 0);
    EXPECT_EQ(side()->groupCount(), 4);
    desc = describe(32, 22050, 2, &producer);
    second = aomOpenBuffer(a.get(), &desc);
    ASSERT_FALSE(qvIsErrorResult(second));
    EXPECT_EQ(side()->groupCount(), 5);

    // Closing a session closes its buffers and their groups.
    EXPECT_EQ(a->close(), 0);
    EXPECT_EQ(a->close(), -999);
    EXPECT_EQ(side()->bufferCount(), 1);
    EXPECT_EQ(side()->groupCount(), 1);
    for (AOMAudioBuffer* h : {handles[0], handles[2], handles[4], second}) delete h;  // their owner's
    b.reset();
    EXPECT_EQ(side()->groupCount(), 0);
    delete handles[3];
}

TEST_F(AomTest, SharedRecordsCarryCountedNamesAndLeaveWithTheirObjects) {
    auto* master = static_cast<AomMasterRecord*>(base.namedDataValue("AOM"));
    EXPECT_EQ(master, nullptr);
    SessionPtr s = openSession();
    ASSERT_TRUE(s);
    master = static_cast<AomMasterRecord*>(base.namedDataValue("AOM"));
    ASSERT_EQ(master, server()->masterRecord());
    EXPECT_EQ(base.findNamedData("AOM")->getIntValue(), 120);
    EXPECT_EQ(master->masterVolumeRequest, 127);
    EXPECT_EQ(master->masterVolume, 127);

    const std::string sessionName = s->getClient()->recordName;
    ASSERT_EQ(sessionName.rfind("AOMSes", 0), 0u);
    ASSERT_NE(base.findNamedData(sessionName.c_str()), nullptr);
    EXPECT_EQ(base.findNamedData(sessionName.c_str())->getIntValue(), 8);
    EXPECT_EQ(s->getClient()->record->volume, 127);

    Producer producer;
    std::vector<std::string> names;
    std::vector<AOMAudioBuffer*> handles;
    for (int i = 0; i < 3; ++i) {
        AomBufferDesc desc = describe(32, 44100, 2, &producer);
        AOMAudioBuffer* h = aomOpenBuffer(s.get(), &desc);
        ASSERT_FALSE(qvIsErrorResult(h));
        handles.push_back(h);
        const std::string name = h->recordName;
        ASSERT_EQ(name.rfind("AOMBuf", 0), 0u);
        const std::string digits = name.substr(6);
        ASSERT_FALSE(digits.empty());
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
        EXPECT_GT(std::atol(digits.c_str()), 0);
        for (const std::string& other : names) EXPECT_NE(other, name);
        names.push_back(name);
        QvNda* entry = base.findNamedData(name.c_str());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getValue(), h->record);
        EXPECT_EQ(entry->getIntValue(), 72);
        EXPECT_EQ(h->record->volume, 127);
        EXPECT_EQ(h->record->pan, 64);
        EXPECT_EQ(h->record->volumeChanged, 0);
    }
    EXPECT_EQ(aomCloseBuffer(s.get(), handles[0]), 0);
    EXPECT_EQ(base.findNamedData(names[0].c_str()), nullptr);
    EXPECT_NE(base.findNamedData(names[1].c_str()), nullptr);
    s.reset();
    delete handles[1];
    delete handles[2];
    EXPECT_EQ(base.findNamedData(names[1].c_str()), nullptr);
    EXPECT_EQ(base.findNamedData(sessionName.c_str()), nullptr);
}

TEST_F(AomTest, FormatsTheDeviceCannotPlayAreRefused) {
    sound.setAudioDevice(new RecordingDevice(&sound, 1));
    SessionPtr s = openSession();
    ASSERT_TRUE(s);
    EXPECT_EQ(side()->deviceFormat().channels, 1);
    Producer producer;
    struct Case {
        int bits;
        int channels;
        int status;
    } cases[] = {{24, 1, -999}, {0, 1, -999},   {12, 1, -999}, {64, 1, -999},
                 {16, 0, -999}, {16, -1, -999}, {16, 2, -999},  // more than the mono device
                 {8, 3, -999},  {8, 1, 0},      {16, 1, 0},    {32, 1, 0}};
    for (const Case& c : cases) {
        AomBufferDesc desc = describe(c.bits, 44100, c.channels, &producer);
        AOMAudioBuffer* h = aomOpenBuffer(s.get(), &desc);
        if (c.status) {
            EXPECT_EQ(reinterpret_cast<intptr_t>(h), c.status) << c.bits << "/" << c.channels;
            EXPECT_EQ(desc.frames, 0);
        } else {
            ASSERT_FALSE(qvIsErrorResult(h)) << c.bits;
            EXPECT_EQ(desc.bytesPerFrame, c.bits / 8);
            EXPECT_EQ(aomCloseBuffer(s.get(), h), 0);
        }
    }
    AomBufferDesc desc = describe(16, 44100, 1, &producer);
    desc.callback = nullptr;
    EXPECT_EQ(reinterpret_cast<intptr_t>(aomOpenBuffer(s.get(), &desc)), -999);
    EXPECT_EQ(reinterpret_cast<intptr_t>(aomOpenBuffer(s.get(), nullptr)), -999);
    // A rate no group can be made for.
    desc = describe(16, 0, 1, &producer);
    EXPECT_EQ(reinterpret_cast<intptr_t>(aomOpenBuffer(s.get(), &desc)), -998);
    desc = describe(16, -22050, 1, &producer);
    EXPECT_EQ(reinterpret_cast<intptr_t>(aomOpenBuffer(s.get(), &desc)), -998);
    EXPECT_EQ(side()->groupCount(), 0);
    EXPECT_EQ(side()->bufferCount(), 0);
}

TEST_F(AomTest, SessionOperationsWithoutTheirArguments) {
    SessionPtr s = openSession();
    ASSERT_TRUE(s);
    EXPECT_EQ(aomStop(s.get(), nullptr), -999);
    EXPECT_EQ(aomCloseBuffer(s.get(), nullptr), -999);
    EXPECT_EQ(aomPlay(s.get(), nullptr, nullptr), 0);
    EXPECT_EQ(aomPlay(nullptr, nullptr, nullptr), -999);
    EXPECT_EQ(reinterpret_cast<intptr_t>(aomOpenBuffer(nullptr, nullptr)), -999);

    int count = 0;
    AomDeviceFormat* f = aomGetFormats(s.get(), &count);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(count, 1);
    const AomDeviceFormat expected{1, 32, 44100, 2, 0, 1024, 8, 8192};
    EXPECT_EQ(std::memcmp(f, &expected, sizeof expected), 0);
    qvFree(f);

    // A closed session does nothing.
    Producer producer;
    AomBufferDesc desc = describe(32, 44100, 2, &producer);
    AOMAudioBuffer* h = aomOpenBuffer(s.get(), &desc);
    ASSERT_FALSE(qvIsErrorResult(h));
    EXPECT_EQ(s->close(), 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(aomOpenBuffer(s.get(), &desc)), -999);
    EXPECT_EQ(aomPlay(s.get(), h, nullptr), 0);
    EXPECT_EQ(aomStop(s.get(), h), 0);
    EXPECT_EQ(aomCloseBuffer(s.get(), h), -999);
    EXPECT_FALSE(QssManualWave::outputRunning());
    delete h;
}

TEST_F(AomTest, VolumesAndPanShapeTheRenderedBlock) {
    const int32_t* t = volumeGainTable();
    const int32_t x = 0x200000;
    struct Case {
        int bits, channels, volume, pan, session, master;
        int32_t left, right;
    } cases[] = {
        // Unity mixes by plain copy: a stereo buffer comes out as the producer made it.
        {32, 2, 127, 64, 127, 127, x, x / 2},
        {16, 2, 127, 64, 127, 127, x, x / 2},
        {8, 2, 127, 64, 127, 127, x, x / 2},
        // A mono buffer is duplicated at the centre; pan 127 silences the left side.
        {32, 1, 127, 64, 127, 127, x, x},
        {32, 1, 127, 127, 127, 127, 0, x},
        {32, 1, 127, 0, 127, 127, x, 0},
        {16, 1, 127, 127, 127, 127, 0, x},
        {32, 2, 86, 64, 127, 127, mulFixed24(t[86], x), mulFixed24(t[86], x / 2)},
        {32, 2, 127, 64, 100, 127, mulFixed24(t[100], x), mulFixed24(t[100], x / 2)},
        {32, 2, 127, 64, 127, 64, mulFixed24(t[64], x), mulFixed24(t[64], x / 2)},
        {32, 1, 100, 96, 90, 120, 0, 0},  // filled in below: every gain at once
        // Gain 0 anywhere: the lone buffer contributes nothing and the block is silence.
        {32, 2, 0, 64, 127, 127, 0, 0},
        {32, 2, 127, 64, 0, 127, 0, 0},
        {32, 2, 127, 64, 127, 0, 0, 0},
    };
    for (Case c : cases) {
        if (c.volume == 100 && c.pan == 96) {
            const int32_t g = gainOf(100, 90, 120);
            int32_t right = 0;
            const int32_t left = panSideGain(96, &right);
            c.left = mulFixed24(mulFixed24(left, g), x);
            c.right = mulFixed24(mulFixed24(right, g), x);
        }
        SessionPtr s = openSession();
        ASSERT_TRUE(s);
        Producer producer;
        // 16- and 8-bit producers write the same level in their own width.
        const int shift = c.bits == 32 ? 0 : (c.bits == 16 ? 9 : 17);
        producer.left = x >> shift;
        producer.right = (x / 2) >> shift;
        AomBufferDesc desc = describe(c.bits, 44100, c.channels, &producer);
        AOMAudioBuffer* h = aomOpenBuffer(s.get(), &desc);
        ASSERT_FALSE(qvIsErrorResult(h));
        s->getClient()->record->volume = c.session;
        server()->masterRecord()->masterVolumeRequest = c.master;
        const AomPlayParams params{16, c.volume, c.pan, 0};
        ASSERT_EQ(aomPlay(s.get(), h, &params), 0);
        ASSERT_GT(producer.calls, 0);
        const int32_t* out = playAndRead();
        EXPECT_EQ(server()->masterRecord()->masterVolume, c.master);
        for (int i = 0; i < 2048; i += 2) {
            ASSERT_EQ(out[i], c.left) << "case " << c.bits << "/" << c.channels << "/" << c.volume << "/" << c.pan;
            ASSERT_EQ(out[i + 1], c.right) << "case " << c.bits << "/" << c.channels << "/" << c.volume;
        }
        EXPECT_EQ(aomStop(s.get(), h), 0);
        EXPECT_EQ(aomCloseBuffer(s.get(), h), 0);
        server()->masterRecord()->masterVolumeRequest = 127;
    }
}

TEST_F(AomTest, RecordVolumeTakesEffectAtTheNextBlockAndLimitingFollowsTheSum) {
    SessionPtr s = openSession();
    ASSERT_TRUE(s);
    Producer one, two;
    one.left = one.right = 0x600000;
    two.left = two.right = 0x700000;
    AomBufferDesc d1 = describe(32, 44100, 2, &one), d2 = describe(32, 44100, 2, &two);
    AOMAudioBuffer* h1 = aomOpenBuffer(s.get(), &d1);
    AOMAudioBuffer* h2 = aomOpenBuffer(s.get(), &d2);
    ASSERT_FALSE(qvIsErrorResult(h1) || qvIsErrorResult(h2));
    ASSERT_EQ(aomPlay(s.get(), h1, nullptr), 0);
    ASSERT_EQ(aomPlay(s.get(), h2, nullptr), 0);

    // 0x600000 + 0x700000 is past the limiter's knee: the sum is bent, not wrapped or cut.
    int32_t limited = 0x600000 + 0x700000;
    softClipBlock(&limited, 1);
    ASSERT_LT(limited, 0x600000 + 0x700000);
    const int32_t* out = playAndRead();
    EXPECT_EQ(out[0], limited);
    EXPECT_EQ(out[2047], limited);

    h2->record->volume = 100;
    h2->record->volumeChanged = 1;
    h1->record->pan = 127;
    h1->record->panChanged = 1;
    EXPECT_EQ(device()->lastRenderedBlock()[0], limited);  // nothing before the next block
    out = playAndRead();
    EXPECT_EQ(h2->record->volumeChanged, 0);
    EXPECT_EQ(h1->record->panChanged, 0);
    const int32_t quieter = mulFixed24(volumeGainTable()[100], 0x700000);
    int32_t left = quieter, right = 0x600000 + quieter;
    softClipBlock(&left, 1);
    softClipBlock(&right, 1);
    EXPECT_EQ(out[0], left);
    EXPECT_EQ(out[1], right);

    // Values out of range written into a record stay inside the gain table.
    h2->record->volume = 1000;
    h2->record->volumeChanged = 1;
    out = playAndRead();
    EXPECT_EQ(out[0], 0x700000);
    EXPECT_EQ(aomCloseBuffer(s.get(), h1), 0);
    EXPECT_EQ(aomCloseBuffer(s.get(), h2), 0);
}

TEST_F(AomTest, OtherRatesAreConvertedWithTheirLastSampleCarriedAcrossBlocks) {
    SessionPtr s = openSession();
    ASSERT_TRUE(s);
    struct Case {
        int rate;
        int bits;
        bool upsampled;  // the first frames lie between the previous block and this one
    } cases[] = {{22050, 32, true}, {48000, 16, false}};
    for (const Case& c : cases) {
        Producer producer;
        const int32_t unit = c.bits == 32 ? 512 : 1;
        producer.left = 1000 * unit;
        producer.right = -1000 * unit;
        producer.step = 64 * unit;  // block k holds base + 64k: consecutive blocks differ
        AomBufferDesc desc = describe(c.bits, c.rate, 2, &producer);
        AOMAudioBuffer* h = aomOpenBuffer(s.get(), &desc);
        ASSERT_FALSE(qvIsErrorResult(h));
        ASSERT_EQ(aomPlay(s.get(), h, nullptr), 0);
        const int32_t* out = playAndRead();
        const int k = producer.calls - 1;  // the producer block behind the last rendered one
        ASSERT_GT(k, 0);
        const int32_t shift = c.bits == 32 ? 0 : 9;
        const int32_t l = (1000 + 64 * k) * unit << shift, lPrev = (1000 + 64 * (k - 1)) * unit << shift;
        const int32_t r = (-1000 + 64 * k) * unit << shift, rPrev = (-1000 + 64 * (k - 1)) * unit << shift;
        // Last frame: the block's last source frame; in between, the level of this block.
        EXPECT_EQ(out[2046], l) << c.rate;
        EXPECT_EQ(out[2047], r) << c.rate;
        EXPECT_EQ(out[1024], l) << c.rate;
        // First frame: half-way from the previous block's last sample to this block's first.
        EXPECT_EQ(out[0], c.upsampled ? lPrev + (l - lPrev) / 2 : l) << c.rate;
        EXPECT_EQ(out[1], c.upsampled ? rPrev + (r - rPrev) / 2 : r) << c.rate;
        EXPECT_EQ(aomCloseBuffer(s.get(), h), 0);
    }
}

TEST_F(AomTest, TheLastStopStopsTheDeviceOnlyOnceTheLockIsReleased) {
    auto* recording = new RecordingDevice(&sound, 2);
    sound.setAudioDevice(recording);
    SessionPtr s = openSession();
    ASSERT_TRUE(s);
    Producer p1, p2;
    AomBufferDesc d1 = describe(32, 44100, 2, &p1), d2 = describe(32, 22050, 2, &p2);
    AOMAudioBuffer* h1 = aomOpenBuffer(s.get(), &d1);
    AOMAudioBuffer* h2 = aomOpenBuffer(s.get(), &d2);
    ASSERT_FALSE(qvIsErrorResult(h1) || qvIsErrorResult(h2));
    ASSERT_EQ(aomPlay(s.get(), h1, nullptr), 0);
    ASSERT_EQ(aomPlay(s.get(), h2, nullptr), 0);
    EXPECT_TRUE(QssManualWave::outputRunning());

    // One buffer still plays: no stop.
    ASSERT_EQ(aomStop(s.get(), h1), 0);
    EXPECT_TRUE(QssManualWave::outputRunning());
    EXPECT_FALSE(side()->isStopPending());

    {
        // Held further out (as a producer that stops inside its own locked step): the stop waits.
        MyAomBufferGuardLockScoped outer(server());
        ASSERT_EQ(aomStop(s.get(), h2), 0);
        EXPECT_TRUE(side()->isStopPending());
        EXPECT_EQ(recording->stops, 0);
        EXPECT_TRUE(QssManualWave::outputRunning());
        // The card keeps asking; nothing is rendered while the stop is pending.
        const int before = p2.calls;
        const int32_t* out = playAndRead();
        EXPECT_EQ(p2.calls, before);
        for (int i = 0; i < 2048; ++i) ASSERT_EQ(out[i], 0);
    }
    EXPECT_EQ(recording->stops, 1);
    EXPECT_FALSE(recording->lockedAtStop);
    EXPECT_FALSE(side()->isStopPending());
    EXPECT_FALSE(QssManualWave::outputRunning());
    EXPECT_EQ(sound.lockDepth(), 0);

    // The plain case: the stop's own guard carries it out as it ends.
    ASSERT_EQ(aomPlay(s.get(), h1, nullptr), 0);
    EXPECT_TRUE(QssManualWave::outputRunning());
    ASSERT_EQ(aomStop(s.get(), h1), 0);
    EXPECT_EQ(recording->stops, 2);
    EXPECT_FALSE(recording->lockedAtStop);
    EXPECT_FALSE(QssManualWave::outputRunning());

    // A buffer started again before the pending stop ran keeps the output going.
    ASSERT_EQ(aomPlay(s.get(), h1, nullptr), 0);
    {
        MyAomBufferGuardLockScoped outer(server());
        ASSERT_EQ(aomStop(s.get(), h1), 0);
        ASSERT_EQ(aomPlay(s.get(), h1, nullptr), 0);
    }
    EXPECT_EQ(recording->stops, 2);
    EXPECT_TRUE(QssManualWave::outputRunning());
    const int before = p1.calls;
    playAndRead();
    EXPECT_EQ(p1.calls, before + 2);
    EXPECT_EQ(aomCloseBuffer(s.get(), h1), 0);
    EXPECT_EQ(recording->stops, 3);
    EXPECT_EQ(aomCloseBuffer(s.get(), h2), 0);
}

// A device whose stop, once armed, waits inside until the test lets it go, so that other
// threads can run session operations while a guard is stopping the output.
class SlowStopDevice : public QvDeviceAudioLinux {
public:
    SlowStopDevice() : QvDeviceAudioLinux(nullptr, 44100, 2, 1024, 4) {}
    int startOutput() override {
        if (inStop.load()) startsDuringStop.fetch_add(1);
        return QvDeviceAudioLinux::startOutput();
    }
    void stopOutput() override {
        if (armed.load() && outputStartCount() > 0) {
            inStop.store(true);
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QvDeviceAudioLinux::stopOutput();
        inStop.store(false);
    }
    bool waitInStop() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!inStop.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return inStop.load();
    }
    std::atomic<bool> armed{false}, release{false}, inStop{false};
    std::atomic<int> startsDuringStop{0};
};

TEST_F(AomTest, BuffersStartedWhileAnotherThreadStopsTheOutputKeepItRunning) {
    auto* slow = new SlowStopDevice;
    sound.setAudioDevice(slow);
    SessionPtr s = openSession();
    ASSERT_TRUE(s);
    Producer producer;
    AomBufferDesc desc = describe(32, 44100, 2, &producer);
    AOMAudioBuffer* h = aomOpenBuffer(s.get(), &desc);
    ASSERT_FALSE(qvIsErrorResult(h));

    struct Case {
        const char* what;
        bool stopAgain;  // the buffer is stopped again before the first stop has finished
    } cases[] = {{"played during the stop", false}, {"played and stopped during the stop", true}};
    for (const Case& c : cases) {
        ASSERT_EQ(aomPlay(s.get(), h, nullptr), 0);
        ASSERT_TRUE(QssManualWave::outputRunning()) << c.what;
        slow->release = false;
        slow->armed = true;
        std::thread stopper([&] { aomStop(s.get(), h); });
        ASSERT_TRUE(slow->waitInStop()) << c.what;
        // The stopping thread has let the lock go: session operations go on meanwhile.
        EXPECT_EQ(aomPlay(s.get(), h, nullptr), 0);
        if (c.stopAgain) EXPECT_EQ(aomStop(s.get(), h), 0);
        slow->release = true;
        stopper.join();
        slow->armed = false;
        EXPECT_EQ(slow->startsDuringStop.load(), 0) << c.what;
        EXPECT_FALSE(side()->isStopPending()) << c.what;
        EXPECT_EQ(sound.lockDepth(), 0) << c.what;
        if (c.stopAgain) {
            EXPECT_EQ(slow->outputStartCount(), 0) << c.what;
            EXPECT_FALSE(QssManualWave::outputRunning()) << c.what;
        } else {
            // The buffer plays, so the output must run and render it.
            EXPECT_EQ(slow->outputStartCount(), 1) << c.what;
            ASSERT_TRUE(QssManualWave::outputRunning()) << c.what;
            const int before = producer.calls;
            playAndRead();
            EXPECT_EQ(producer.calls, before + 2) << c.what;
            EXPECT_EQ(aomStop(s.get(), h), 0);
            EXPECT_FALSE(QssManualWave::outputRunning()) << c.what;
        }
    }
    EXPECT_EQ(aomCloseBuffer(s.get(), h), 0);
}

TEST_F(AomTest, AnOutputBoundToAReplacedDeviceStaysUnboundAndQuiet) {
    SessionPtr s = openSession();
    ASSERT_TRUE(s);
    ASSERT_TRUE(side()->isBound());
    Producer producer;
    AomBufferDesc desc = describe(32, 44100, 2, &producer);
    AOMAudioBuffer* h = aomOpenBuffer(s.get(), &desc);
    ASSERT_FALSE(qvIsErrorResult(h));
    ASSERT_EQ(aomPlay(s.get(), h, nullptr), 0);
    ASSERT_TRUE(QssManualWave::outputRunning());

    // The old device is deleted: the mixer must not reach it again.
    auto* replacement = new RecordingDevice(&sound, 2);
    sound.setAudioDevice(replacement);
    EXPECT_FALSE(side()->isBound());
    EXPECT_FALSE(QssManualWave::outputRunning());
    EXPECT_EQ(aomStop(s.get(), h), 0);
    EXPECT_EQ(aomPlay(s.get(), h, nullptr), 0);
    EXPECT_EQ(aomStop(s.get(), h), 0);
    EXPECT_EQ(replacement->outputStartCount(), 0);
    EXPECT_EQ(aomCloseBuffer(s.get(), h), 0);
    s.reset();
}

TEST(AomMix, MixBlock32PutsEveryChannelPairing) {
    const int32_t half = 0x800000, quarter = 0x400000;
    struct Case {
        const char* what;
        int sc, dc, scaled, panned, gain, left, right, first;
        std::vector<int32_t> src, dst, expected;
    } cases[] = {
        {"copy stereo", 2, 2, 0, 0, 0, 0, 0, 1, {1, -2, 3, -4}, {9, 9, 9, 9}, {1, -2, 3, -4}},
        {"add mono", 1, 1, 0, 0, 0, 0, 0, 0, {5, -6}, {1, 1}, {6, -5}},
        {"mono to both", 1, 2, 0, 0, 0, 0, 0, 1, {7, -8}, {0, 0, 0, 0}, {7, 7, -8, -8}},
        {"average, shifting down", 2, 1, 0, 0, 0, 0, 0, 1, {3, 4, -3, -4}, {0, 0}, {3, -4}},
        {"average past 32 bits", 2, 1, 0, 0, 0, 0, 0, 1, {0x60000000, 0x60000000, 0, 0}, {0, 0}, {0x60000000, 0}},
        {"scaled", 2, 2, 1, 0, half, 0, 0, 1, {0x200, -0x200, 0x100, 0}, {9, 9, 9, 9}, {0x100, -0x100, 0x80, 0}},
        {"scaled add", 1, 1, 1, 0, quarter, 0, 0, 0, {0x400, 0x400}, {1, 2}, {0x101, 0x102}},
        {"scaled average", 2, 1, 1, 0, half, 0, 0, 1, {0x60000000, 0x60000000, 8, 8}, {0, 0}, {0x30000000, 4}},
        {"scaled to both", 1, 2, 1, 0, half, 0, 0, 1, {0x200, 0}, {0, 0, 0, 0}, {0x100, 0x100, 0, 0}},
        {"panned stereo",
         2,
         2,
         1,
         1,
         half,
         quarter,
         half,
         1,
         {0x400, 0x400, -0x400, -0x400},
         {0, 0, 0, 0},
         {0x100, 0x200, -0x100, -0x200}},
        {"panned mono", 1, 2, 0, 1, 0, 0, 1 << 24, 0, {0x400, 8}, {1, 1, 1, 1}, {1, 0x401, 1, 9}},
        {"panned needs two sides", 1, 1, 1, 1, half, 0, 0, 1, {0x400, 8}, {0, 0}, {0x200, 4}},
        {"sums wrap", 1, 1, 0, 0, 0, 0, 0, 0, {1, -1}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}},
    };
    for (Case& c : cases) {
        AudioBlockDesc s, d;
        s.channels = c.sc;
        s.bits = 32;
        s.scaled = c.scaled;
        s.panned = c.panned;
        s.gain = c.gain;
        s.leftGain = c.left;
        s.rightGain = c.right;
        s.data = c.src.data();
        d.channels = c.dc;
        d.bits = 32;
        d.frames = static_cast<int32_t>(c.dst.size()) / c.dc;
        d.data = c.dst.data();
        mixBlock32(&s, &d, c.first);
        EXPECT_EQ(c.dst, c.expected) << c.what;
    }
}

TEST(AomMix, ConverterComputesTheMissingFrameCount) {
    struct Case {
        int sourceRate, sourceFrames, destinationRate, destinationFrames;
        bool ok;
        int computed;  // the frame count that was 0
    } cases[] = {
        {22050, 0, 44100, 1024, true, 512},
        {48000, 0, 44100, 1024, true, 1116},
        {44100, 0, 44100, 1001, true, 1001},
        {8000, 0, 44100, 1024, true, 188},
        {44100, 1024, 22050, 0, true, 512},
        {44100, 1024, 48000, 0, true, 1116},
        {0, 0, 44100, 1024, false, 0},
        {44100, 0, 0, 1024, false, 0},
        {-44100, 0, 44100, 1024, false, 0},
        {44100, 0, 44100, 0, false, 0},
        {44100, 0, 44100, -4, false, 0},
        {2000000000, 0, 1, 8192, false, 0},  // far more frames than a block can hold
    };
    for (const Case& c : cases) {
        QvSrconvDesc desc{24, 2, c.sourceRate, c.sourceFrames, c.destinationRate, c.destinationFrames};
        QvDspLibSrconv* converter = QvDspLibSrconv::create(&desc);
        EXPECT_EQ(converter != nullptr, c.ok) << c.sourceRate << " " << c.destinationRate;
        if (!converter) continue;
        EXPECT_EQ(c.sourceFrames ? desc.destinationFrames : desc.sourceFrames, c.computed) << c.sourceRate;
        converter->release();
    }
}

TEST(AomNullDevice, RendersOnTheCardThreadAndStopsWhileThatThreadWaitsForTheLock) {
    qssForceWaveBackend(QssWaveBackend::Null);
    struct Counting {
        std::atomic<int> calls{0};
        static int render(AomCBuffer*, AomBlockInfo* info) {
            static_cast<Counting*>(info->user)->calls.fetch_add(1);
            std::memset(info->block, 0, static_cast<size_t>(info->bytes));
            return 0;
        }
    } counting;
    {
        QvContext base{"Ravelox"};
        QssContext sound;
        ASSERT_TRUE(sound.init(&base));
        SessionPtr s(sound.openAomSession());
        ASSERT_TRUE(s);
        AomBufferDesc desc = describe(32, 44100, 2, nullptr);
        desc.callback = &Counting::render;
        desc.callbackArg = &counting;
        AOMAudioBuffer* h = aomOpenBuffer(s.get(), &desc);
        ASSERT_FALSE(qvIsErrorResult(h));
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(aomPlay(s.get(), h, nullptr), 0);
            const int started = counting.calls.load();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // Hold the lock now and then, as session operations do, while the card thread renders.
            while (counting.calls.load() < started + 4 && std::chrono::steady_clock::now() < deadline) {
                {
                    MyAomBufferGuardLockScoped hold(sound.aomServerIfAny());
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_GE(counting.calls.load(), started + 4) << round;
            ASSERT_EQ(aomStop(s.get(), h), 0);  // joins the card thread: must not wait for our lock
            const int stopped = counting.calls.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            EXPECT_EQ(counting.calls.load(), stopped) << round;
        }
        EXPECT_EQ(aomCloseBuffer(s.get(), h), 0);
    }
    qssForceWaveBackend(QssWaveBackend::Automatic);
}
