// The server's per-block pipeline: gains, pan, FX slots, master, soft clip, the fade of command 3, the shared
// clock, the visualiser copy and the two ways the observer is driven (offline binding, audio-output adaptor).

#include <gtest/gtest.h>

#include "composer/SharedClock.h"
#include "dsp/MixerMath.h"
#include "fx/FxAdaptorAom.h"
#include "sound/QssWaveServer.h"
#include "tests/mixer/ServerFixture.h"

namespace servertest {
namespace {

constexpr int32_t kHalf = 0x800000;

class ServerMixTest : public ServerFixture {
protected:
    // Track 0 plays a constant from cell 0; every other cell is skipped.
    FakeStream* constantTrack(int t, int32_t value) {
        skipTrack(t);
        return putStream(t, 0, value);
    }
};

TEST_F(ServerMixTest, ConstantAtFullVolumeAndCentrePassesBitExact) {
    constantTrack(0, kHalf);
    skipTrack(1);
    start();
    for (int b = 0; b < 4; ++b) {
        const auto& o = renderBlock();
        for (size_t i = 0; i < o.size(); ++i) ASSERT_EQ(o[i], kHalf) << "block " << b << " sample " << i;
    }
}

// Halves the block: stands for the master equaliser.
class HalvingUnit : public QssFxP {
public:
    int process(int32_t* block, void*) override {
        ++calls;
        for (int i = 0; i < samples; ++i) block[i] /= 2;
        return 0;
    }
    int configure(const QssBlockFormat* f) override {
        samples = f->samples;
        return 0;
    }
    int samples = 0;
    int calls = 0;
};

TEST_F(ServerMixTest, MasterEqualiserAndMasterGainFollowTheSum) {
    constantTrack(0, kHalf);
    skipTrack(1);
    HalvingUnit equaliser;
    server->setMasterEqualiser(&equaliser);
    start();
    EXPECT_EQ(renderBlock()[7], kHalf / 2);
    EXPECT_EQ(equaliser.calls, 1);
    app->setMasterVolume(0);
    const auto ramp = renderBlock();
    EXPECT_GT(ramp[0], kHalf / 2 - kHalf / 50);
    EXPECT_LT(ramp[ramp.size() - 1], kHalf / 50);
    EXPECT_EQ(renderBlock()[7], 0);
    server->setMasterEqualiser(nullptr);
}

TEST_F(ServerMixTest, MonoBlocksRampTheGainWithoutPan) {
    format = QssBlockFormat{24, kRate, 1, 256, 256, 1024};
    FakeStream* unit = constantTrack(0, kHalf);
    skipTrack(1);
    start();
    unit->configure(&format);
    app->trackPan[0] = 0;  // pan has no say in mono
    for (int32_t s : renderBlock()) ASSERT_EQ(s, kHalf);
    app->trackVolume[0] = 0;
    const auto ramp = renderBlock();
    EXPECT_GT(ramp[0], kHalf - kHalf / 50);
    EXPECT_EQ(ramp[255], 0);
    for (int32_t s : renderBlock()) ASSERT_EQ(s, 0);
}

TEST_F(ServerMixTest, SumAboveFullScaleIsSoftClipped) {
    constantTrack(0, 0xCCCCCC);  // 0.8
    constantTrack(1, 0xCCCCCC);
    start();
    const auto& o = renderBlock();
    const int32_t ceiling = static_cast<int32_t>(0.99303 * 16777216.0);
    for (int32_t s : o) {
        EXPECT_LT(s, ceiling);
        EXPECT_GT(s, static_cast<int32_t>(0.9 * 16777216.0));
    }
}

TEST_F(ServerMixTest, TrackSlotRunsUnlessDisabled) {
    constantTrack(0, kHalf);
    skipTrack(1);
    const int fxColumn = column(app->getGrid()->cellsPerTrack);
    app->cellAt(fxColumn, row(0))->data.contentPath = "<fxm><unit t=\"amplifier\" p=\"1024=0.5;\"/></fxm>";
    ASSERT_EQ(app->loadFxNetwork(fxColumn, row(0), 1), 0);
    ASSERT_NE(app->slotNetwork(1), nullptr);
    ASSERT_EQ(server->command(IRaveloxMixerServer::kInstallFxSlot, 1), 0);
    start();
    renderBlock();
    EXPECT_LT(out[100], kHalf - kHalf / 20) << "the amplifier halves the level";
    app->fxDisabled[1] = 1;
    EXPECT_EQ(renderBlock()[100], kHalf);
    // A slot outside the tracks is refused.
    EXPECT_EQ(server->command(IRaveloxMixerServer::kInstallFxSlot, 3), -999);
}

// Notes whether the sound-system lock was held while it was configured.
class ConfigureWatch : public QssFxP {
public:
    explicit ConfigureWatch(QssContext* sound) : sound(sound) {}
    int configure(const QssBlockFormat* f) override {
        ++configured;
        underLock = sound->isLockedByCurrentThread();
        return QssFxP::configure(f);
    }
    QssContext* sound;
    int configured = 0;
    bool underLock = true;
};

TEST_F(ServerMixTest, ANetworkIsConfiguredBeforeTheLockIsTaken) {
    start();
    ConfigureWatch network(sound);
    ASSERT_TRUE(network.QssFxP::init(nullptr));
    server->prepareNetwork(&network);
    EXPECT_EQ(network.configured, 1);
    EXPECT_FALSE(network.underLock);
    EXPECT_EQ(network.blockFormat().bytes, format.bytes);
    // Already in the output's format: the swap has nothing left to do either.
    server->prepareNetwork(&network);
    EXPECT_EQ(network.configured, 1);
    server->prepareNetwork(nullptr);
}

TEST_F(ServerMixTest, VolumeChangeRampsOverOneBlock) {
    constantTrack(0, kHalf);
    skipTrack(1);
    start();
    renderBlock();
    app->trackVolume[0] = 64;
    const int32_t target = static_cast<int32_t>((static_cast<int64_t>(volumeGainTable()[64]) * kHalf) >> 24);
    const auto ramp = renderBlock();
    EXPECT_GT(ramp[0], kHalf - kHalf / 100);  // the first frame still at the old gain
    EXPECT_NEAR(ramp[ramp.size() - 2], target, kHalf / 100);
    for (size_t i = 2; i < ramp.size(); i += 2) EXPECT_LE(ramp[i], ramp[i - 2]);
    const auto& after = renderBlock();
    for (int32_t s : after) EXPECT_NEAR(s, target, 2);
}

TEST_F(ServerMixTest, FadeOutEndsItsBlockAtZeroThenSilence) {
    constantTrack(0, kHalf);
    skipTrack(1);
    start();
    renderBlock();
    ASSERT_EQ(server->command(IRaveloxMixerServer::kFadeOut, 0), 0);
    const auto fade = renderBlock();
    EXPECT_GT(fade[0], kHalf - kHalf / 50);
    EXPECT_EQ(fade[fade.size() - 1], 0);
    EXPECT_EQ(fade[fade.size() - 2], 0);
    for (int b = 0; b < 3; ++b)
        for (int32_t s : renderBlock()) ASSERT_EQ(s, 0);
}

TEST_F(ServerMixTest, NotStartedIsSilentAndUnknownCommandsAreRefused) {
    constantTrack(0, kHalf);
    for (int32_t& s : out) s = 7;
    for (int32_t s : renderBlock()) ASSERT_EQ(s, 0);
    EXPECT_EQ(server->command(5, 0), -999);
    // A selected cell outside the content cells binds nothing.
    app->selectCell(0, row(0));
    EXPECT_EQ(server->command(IRaveloxMixerServer::kBindSelectedCell, 0), -999);
}

TEST_F(ServerMixTest, EventChainsOfTheCellsGoOnWithTheBlocksRecord) {
    MomEvent own{}, first{}, second{};
    constantTrack(0, kHalf)->leave = &first;
    constantTrack(1, kHalf)->leave = &second;
    start();
    MomBlockInfo record{};
    record.size = static_cast<int32_t>(sizeof(MomBlockInfo));
    record.events = &own;
    server->observerUnit()->process(out.data(), &record);
    ASSERT_EQ(record.events, &own);
    EXPECT_EQ(own.next, &first);
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(second.next, nullptr);
}

TEST_F(ServerMixTest, SharedClockFollowsTheFramePositionAndResetClearsIt) {
    format = QssBlockFormat{24, kRate, 2, 441, 882, 3528};
    start();
    SharedClock* clock = app->getSharedClock();
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(clock->isRunning());
    EXPECT_TRUE(clock->isDrivenByMixer());
    while (server->framePosition() < 44100) renderBlock();
    renderBlock();  // the block at p = 44100
    EXPECT_EQ(clock->getPosition(), 120);
    EXPECT_EQ(clock->getTempo(), 120);
    ASSERT_EQ(server->command(IRaveloxMixerServer::kReset, 0), 0);
    EXPECT_FALSE(clock->isRunning());
}

TEST_F(ServerMixTest, VisualiserBufferIsWrittenOnlyWhileShown) {
    constantTrack(0, kHalf);
    skipTrack(1);
    start();
    renderBlock();
    EXPECT_TRUE(server->visualiserBuffer().empty());
    server->showVisualiser(true);
    renderBlock();
    ASSERT_EQ(server->visualiserBuffer().size(), out.size());
    EXPECT_EQ(server->visualiserBuffer(), out);
    server->showVisualiser(false);
    app->trackVolume[0] = 0;
    renderBlock();
    renderBlock();
    EXPECT_EQ(out[10], 0);
    EXPECT_EQ(server->visualiserBuffer()[10], kHalf);
}

TEST_F(ServerMixTest, OfflineFlagRendersThroughTheBindingWithoutADevice) {
    EXPECT_EQ(server->outputAdaptor(), nullptr);
    ASSERT_EQ(offlineRenderBinding(), server->outputBinding());
    FakeStream* unit = constantTrack(0, kHalf);
    skipTrack(1);
    ASSERT_EQ(server->command(IRaveloxMixerServer::kStart, 0), 0);
    EXPECT_TRUE(offlineMixdownPrepared());
    const QssBlockFormat& f = offlineBlockFormat();
    unit->configure(&f);
    EXPECT_EQ(f.frames, 1024);
    EXPECT_EQ(f.sampleRate, kRate);
    EXPECT_EQ(f.samples, 2048);
    EXPECT_EQ(f.bytes, 8192);
    EXPECT_EQ(offlineRenderBinding()->format.frames, 1024);
    std::vector<int32_t> block(static_cast<size_t>(f.samples), 3);
    EXPECT_EQ(offlineRenderBinding()->observer->process(block.data(), nullptr), 0);
    EXPECT_EQ(server->format().frames, 1024);
    EXPECT_EQ(block[0], kHalf);
    EXPECT_EQ(block[2047], kHalf);
    EXPECT_EQ(server->framePosition(), 1024);
    // The binding goes with the server.
    server.reset();
    EXPECT_EQ(offlineRenderBinding(), nullptr);
    EXPECT_FALSE(offlineMixdownPrepared());
    EXPECT_FALSE(prepareOfflineMixdown());
}

// Through the audio-output adaptor on the manual device of the tests.
class ServerDeviceTest : public ServerFixture {
protected:
    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        mixertest::MixerFixture::SetUp();
        app->useGridLayout(1, 2);
        app->sampleRate = kRate;
        app->channelCount = 2;
    }
    void TearDown() override {
        ServerFixture::TearDown();
        qssForceWaveBackend(QssWaveBackend::Automatic);
    }
};

TEST_F(ServerDeviceTest, ObserverRunsInAnAdaptorAtTheApplicationsFormat) {
    server = std::make_unique<TestServer>();
    ASSERT_TRUE(server->initServer(app.get()));
    ASSERT_NE(server->outputAdaptor(), nullptr);
    EXPECT_EQ(offlineRenderBinding(), nullptr);
    EXPECT_EQ(server->format().sampleRate, kRate);
    EXPECT_EQ(server->format().channels, 2);
    EXPECT_TRUE(server->observerUnit()->isObserver());
    ASSERT_EQ(server->command(IRaveloxMixerServer::kStart, 0), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(QssManualWave::playBlock());
    EXPECT_GT(server->framePosition(), 0);
    ASSERT_EQ(server->command(IRaveloxMixerServer::kReset, 0), 0);
    EXPECT_FALSE(server->isStarted());
}

}  // namespace
}  // namespace servertest
