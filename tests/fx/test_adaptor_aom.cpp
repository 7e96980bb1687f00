#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/QvContext.h"
#include "base/QvPlatform.h"
#include "fx/FxAdaptorAom.h"
#include "midi/QssMom.h"
#include "midi/QssMomR.h"
#include "sound/QssAom.h"
#include "sound/QssContext.h"
#include "sound/QssWaveServer.h"

namespace {

uint32_t gFakeNow = 1000;
uint32_t fakeClock() {
    return gFakeNow;
}

// Fills its block with a constant and takes as long (on the fake clock) as the next entry of its schedule.
class TimedUnit : public QssFxP {
public:
    int process(int32_t* block, void* info) override {
        ++calls;
        const size_t n = static_cast<size_t>(format.samples);
        for (size_t i = 0; i < n; ++i) block[i] = 0x100000;
        if (next < durations.size()) gFakeNow += durations[next++];
        if (chainOwner) {
            // Units may leave an event chain for the adaptor to give back.
            chainOwner->sendShortMessage(0x403C90, 0);
            static_cast<QssFxProcessContext*>(info)->events = chainOwner->takeEvents(-1, 0, 0);
        }
        return result;
    }
    std::vector<uint32_t> durations;
    size_t next = 0;
    int calls = 0;
    int result = 0;
    QssMomR* chainOwner = nullptr;
};

struct Producer {
    int calls = 0;
    static int render(AomCBuffer*, AomBlockInfo* info) {
        auto* self = static_cast<Producer*>(info->user);
        ++self->calls;
        auto* out = static_cast<int32_t*>(info->block);
        for (int i = 0; i < info->bytes / 4; ++i) out[i] = 0x200000;
        return 0;
    }
};

class AdaptorTest : public ::testing::Test {
protected:
    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        ASSERT_TRUE(sound.init(&base));
        ASSERT_TRUE(unit.init(nullptr));
        QssFxAdaptorAom::clearSlowBlock();
        qvSetTimeSource(fakeClock);
    }
    void TearDown() override {
        qvSetTimeSource(nullptr);
        QssFxAdaptorAom::clearSlowBlock();
        qssForceWaveBackend(QssWaveBackend::Automatic);
    }
    QssFxAdaptorAom* make() {
        desc = AomBufferDesc{};
        desc.format = QssAudioFormat{0, 44100, 2, 0};
        QssFxAdaptorRecord record;
        record.buffer = &desc;
        record.unit = &unit;
        return createFxAdaptor(&sound, &record);
    }
    std::vector<int32_t> block() { return std::vector<int32_t>(static_cast<size_t>(unit.blockFormat().samples), -7); }

    QvContext base{"Ravelox"};
    QssContext sound;
    TimedUnit unit;
    AomBufferDesc desc;
};

}  // namespace

TEST(AdaptorBlockDuration, TruncatedMillisecondsNeverUnderOne) {
    struct Case {
        int32_t frames, rate, ms;
    } cases[] = {{1024, 44100, 23}, {256, 22050, 11}, {441, 44100, 10}, {32, 48000, 1}, {1, 44100, 1}, {0, 44100, 1}};
    for (const Case& c : cases) EXPECT_EQ(fxAdaptorBlockDuration(c.frames, c.rate), c.ms) << c.frames << "@" << c.rate;
}

TEST_F(AdaptorTest, ConfiguresTheUnitWithTheMixersFormat) {
    QssFxAdaptorAom* a = make();
    ASSERT_NE(a, nullptr);
    const QssFxAudioFormat& f = unit.blockFormat();
    EXPECT_EQ(f.size, 24);
    EXPECT_EQ(f.sampleRate, 44100);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.frames, desc.frames);
    EXPECT_GT(f.frames, 0);
    EXPECT_EQ(f.samples, f.frames * 2);
    EXPECT_EQ(f.bytes, f.samples * 4);
    EXPECT_EQ(desc.format.bitsPerSample, 32);
    EXPECT_EQ(a->blockDuration(), fxAdaptorBlockDuration(f.frames, 44100));
    a->release();
}

TEST_F(AdaptorTest, FirstSlowBlockArmsTheFlagTheNextOneSkipsItsOverrun) {
    QssFxAdaptorAom* a = make();
    ASSERT_NE(a, nullptr);
    const uint32_t d = static_cast<uint32_t>(a->blockDuration());
    // in time, slow (arms), in time, slow by 50 / d + 1 blocks, then in time again
    unit.durations = {d, d + 7, 1, 50, 1, 1};
    auto b = block();
    a->render(b.data());
    EXPECT_FALSE(QssFxAdaptorAom::slowBlockArmed());
    a->render(b.data());
    EXPECT_TRUE(QssFxAdaptorAom::slowBlockArmed());
    EXPECT_EQ(a->skipCount(), 0);
    a->render(b.data());
    EXPECT_TRUE(QssFxAdaptorAom::slowBlockArmed()) << "in-time blocks leave the flag armed";
    a->render(b.data());
    EXPECT_FALSE(QssFxAdaptorAom::slowBlockArmed());
    const int32_t skipped = static_cast<int32_t>(50 / d + 1);
    EXPECT_EQ(a->skipCount(), skipped);

    const int callsBefore = unit.calls;
    for (int i = 0; i < skipped; ++i) {
        std::fill(b.begin(), b.end(), -7);
        EXPECT_EQ(a->render(b.data()), 0);
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(b.back(), 0);
    }
    EXPECT_EQ(unit.calls, callsBefore);
    a->render(b.data());
    EXPECT_EQ(unit.calls, callsBefore + 1);
    EXPECT_EQ(b[0], 0x100000);
    a->release();
}

TEST_F(AdaptorTest, AnyAdaptorsSlowBlockCountsAndSilenceDisarms) {
    QssFxAdaptorAom* a = make();
    QssFxAdaptorAom* other = make();
    ASSERT_TRUE(a && other);
    unit.durations = {100, 100};
    auto b = block();
    other->render(b.data());
    EXPECT_TRUE(QssFxAdaptorAom::slowBlockArmed());
    a->render(b.data());
    EXPECT_GT(a->skipCount(), 0);
    EXPECT_EQ(other->skipCount(), 0);
    // A silent block clears a flag armed in between by another adaptor.
    unit.durations.push_back(100);
    other->render(b.data());
    EXPECT_TRUE(QssFxAdaptorAom::slowBlockArmed());
    a->render(b.data());
    EXPECT_FALSE(QssFxAdaptorAom::slowBlockArmed());
    // start resumes rendering at once.
    EXPECT_EQ(a->start(), 0);
    EXPECT_EQ(a->skipCount(), 0);
    const int calls = unit.calls;
    a->render(b.data());
    EXPECT_EQ(unit.calls, calls + 1);
    a->release();
    other->release();
}

TEST_F(AdaptorTest, UnitResultAndLeftEventsAreHandledWithoutALeak) {
    QssFxAdaptorAom* a = make();
    ASSERT_NE(a, nullptr);
    QssMomR* chain = createMomRenderer(nullptr, nullptr);
    unit.chainOwner = chain;
    unit.result = -1;
    auto b = block();
    EXPECT_EQ(a->render(b.data()), -1);
    EXPECT_EQ(a->render(b.data()), -1);
    a->release();
    chain->release();
}

TEST_F(AdaptorTest, InitNeedsAUnitAndABufferDescription) {
    QssFxAdaptorRecord record;
    AomBufferDesc d;
    d.format = QssAudioFormat{0, 44100, 2, 0};
    record.buffer = &d;
    EXPECT_EQ(createFxAdaptor(&sound, &record), nullptr);
    record.unit = &unit;
    record.buffer = nullptr;
    EXPECT_EQ(createFxAdaptor(&sound, &record), nullptr);
    EXPECT_EQ(createFxAdaptor(&sound, nullptr), nullptr);
    record.buffer = &d;
    EXPECT_EQ(createFxAdaptor(nullptr, &record), nullptr);
}

// Without a renderer for the proxy (no General MIDI bank) the adaptor still plays its unit, and the
// mixer's other buffers keep sounding.
TEST_F(AdaptorTest, WithoutARendererTheUnitAndTheOtherBuffersStillPlay) {
    qvSetTimeSource(nullptr);
    const QssMomRFactory::Builder saved = QssMomRFactory::builder();
    QssMomRFactory::setBuilder(nullptr);
    StreamOpenRecord config{};
    config.size = sizeof(config);
    config.mode = 1;
    config.soundContext = &sound;
    EXPECT_EQ(createMomProxy(&sound, &config), nullptr);

    QssFxAdaptorAom* a = make();
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->hasProxy());
    EXPECT_NE(a->musicObject(), nullptr);

    AomSession* session = sound.openAomSession();
    ASSERT_TRUE(session && !qvIsErrorResult(session));
    Producer producer;
    AomBufferDesc other;
    other.format = QssAudioFormat{32, 44100, 2, 0};
    other.callback = &Producer::render;
    other.callbackArg = &producer;
    AOMAudioBuffer* handle = aomOpenBuffer(session, &other);
    ASSERT_TRUE(handle && !qvIsErrorResult(handle));
    aomPlay(session, handle, nullptr);
    a->start();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(QssManualWave::playBlock());
    EXPECT_GT(producer.calls, 0);
    EXPECT_GT(unit.calls, 0);

    a->stop();
    aomCloseBuffer(session, handle);
    delete session;
    a->release();
    QssMomRFactory::setBuilder(saved);
}
