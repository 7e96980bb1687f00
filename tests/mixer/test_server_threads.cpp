// The mixer server on the null device, with the message thread busy beside it: stream units are made ready off
// the audio thread and only rendered on it, cells still start on their bar lines, and what the message thread
// changes meanwhile (mute and solo, their store and recall, the master volume, live notes) reaches the blocks
// without a torn read. Run under ThreadSanitizer too, where any unguarded sharing fails it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "dsp/MixerMath.h"
#include "mixer/RaveloxSvr.h"
#include "sound/QssContext.h"
#include "sound/QvDeviceAudio.h"
#include "tests/mixer/ServerFixture.h"

namespace {

using servertest::FakeStream;

// Notes the threads its transport and its blocks ran on.
class ThreadedStream : public FakeStream {
public:
    int playAt(uint8_t loop, int position) override {
        note(transportThreads);
        return FakeStream::playAt(loop, position);
    }
    int stop() override {
        note(transportThreads);
        return FakeStream::stop();
    }
    int process(int32_t* block, void* info) override {
        note(blockThreads);
        return FakeStream::process(block, info);
    }
    void note(std::set<std::thread::id>& threads) {
        std::lock_guard<std::mutex> hold(guard);
        threads.insert(std::this_thread::get_id());
    }
    std::mutex guard;
    std::set<std::thread::id> transportThreads, blockThreads;
};

class ServerThreads : public mixertest::MixerFixture {
protected:
    void SetUp() override {
        setenv("RAVELOX_AUDIO", "null", 1);
        MixerFixture::SetUp();
        app->useGridLayout(2, 2);
        app->tempo = QvTempo{480, 4, 4};  // half-second bars
        QvDeviceAudio* device = sound->getAudioDevice();
        ASSERT_NE(device, nullptr);
        app->blockFrames = static_cast<int>(int64_t{device->blockFrames()} * app->sampleRate / device->sampleRate());
        format = QssBlockFormat{24, app->sampleRate, 2, app->blockFrames, app->blockFrames * 2, app->blockFrames * 8};
        for (int t = 0; t < 2; ++t) app->trackLocked[static_cast<size_t>(t)] = -1;
        ASSERT_EQ(app->recreateMixerServer(), 0);
        server = dynamic_cast<RaveloxSvr*>(app->getMixerServer());
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override {
        app->deleteMixerServer();
        MixerFixture::TearDown();
    }
    ThreadedStream* put(int t, int c, int32_t value, int endAfterBlocks) {
        auto* unit = new ThreadedStream();
        unit->value = value;
        unit->endAfterBlocks = endAfterBlocks;
        unit->QvBase::init();
        unit->configure(&format);
        CellVariableData& d = app->cellAt(column(c), row(t))->data;
        d.contentPath = "test.mid";
        d.contentUnit = unit;
        app->selectCell(column(c), row(t));
        EXPECT_EQ(app->sendMixerCommand(IRaveloxMixerServer::kBindSelectedCell, 0), 0);
        return unit;
    }
    bool sounds() {
        SoundLock hold(sound);
        for (int32_t v : server->visualiserBuffer())
            if (v != 0) return true;
        return false;
    }

    QssBlockFormat format{};
    RaveloxSvr* server = nullptr;
};

TEST_F(ServerThreads, UnitsAreMadeReadyOffTheAudioThreadAndSettingsArriveWhole) {
    // Track 0 changes cell at every bar line; its cells end a fifth of the way into their bar. Track 1 plays on
    // and takes the live notes.
    ThreadedStream* first = put(0, 0, 0x200000, 17);
    ThreadedStream* second = put(0, 1, 0x300000, 17);
    ThreadedStream* steady = put(1, 0, 0x100000, 0);
    app->cellAt(column(1), row(1))->data.skipState = 1;
    app->selectCell(column(1), row(1));
    ASSERT_EQ(app->sendMixerCommand(IRaveloxMixerServer::kBindSelectedCell, 0), 0);
    app->trackRule[1] = QssAppRavelox::kTapTrackRule;
    server->showVisualiser(true);
    ASSERT_EQ(app->sendMixerCommand(IRaveloxMixerServer::kStart, 0), 0);

    const int64_t bar = samplesPerBar(app->sampleRate, 480, 4, 4);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int64_t lastBar = -1;
    int next = 1, changes = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int64_t barNow = server->framePosition() / bar;
        if (barNow != lastBar) {
            lastBar = barNow;
            server->queueCell(0, next);
            next = 1 - next;
        }
        // Everything the blocks read, changed under their feet.
        app->toggleMuteSolo(1);
        app->msss = changes % 2;
        app->storeRecallMuteSolo();
        app->setMasterVolume(100 + changes % 27);
        app->sendLiveMessage(0x90, 60 + changes % 12, 100);
        app->update();
        ++changes;
    }
    EXPECT_GT(server->framePosition(), 3 * bar) << "the null device clocks in real time";

    // Muted and unmuted from here, the blocks follow within a few of them.
    app->trackMuteSolo.assign(2, 3);
    server->settingsChanged();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(sounds()) << "every track muted";
    app->toggleMuteSolo(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_TRUE(sounds()) << "track 1 unmuted";

    ASSERT_EQ(app->sendMixerCommand(IRaveloxMixerServer::kReset, 0), 0);
    std::set<std::thread::id> audio;
    for (ThreadedStream* s : {first, second, steady}) audio.insert(s->blockThreads.begin(), s->blockThreads.end());
    // Starting the output may render its first blocks on this thread; the device renders the rest.
    audio.erase(std::this_thread::get_id());
    ASSERT_FALSE(audio.empty());
    for (ThreadedStream* s : {first, second, steady})
        for (const std::thread::id& id : s->transportThreads) EXPECT_EQ(audio.count(id), 0u) << "played or stopped on the audio thread";

    int trackStarts = 0;
    for (int i = 0; i < server->startCount(); ++i) {
        const RaveloxSvr::Start s = server->startAt(i);
        EXPECT_LT(s.frame % bar, format.frames) << "track " << s.track << " at " << s.frame;
        if (s.track == 0) ++trackStarts;
    }
    EXPECT_GE(trackStarts, 5);
    EXPECT_EQ(server->lateStarts(), 0);
    EXPECT_GE(server->preparedUnits(), trackStarts);
    EXPECT_GE(first->plays + second->plays, trackStarts);
}

// The cells' events reach a MIDI recording from the rings: the periodic update that writes them never waits
// for the lock the blocks hold.
TEST_F(ServerThreads, ThePeriodicUpdateDoesNotWaitForTheSoundLock) {
    std::atomic<bool> held{false};
    std::thread holder([&] {
        SoundLock hold(sound);
        held = true;
        std::this_thread::sleep_for(std::chrono::seconds(2));
    });
    while (!held) std::this_thread::yield();
    const auto t0 = std::chrono::steady_clock::now();
    app->update();
    const auto waited = std::chrono::steady_clock::now() - t0;
    holder.join();
    EXPECT_LT(waited, std::chrono::seconds(1));
}

}  // namespace
