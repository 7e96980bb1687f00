#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../sound/RecordingTestSupport.h"
#include "base/QvContext.h"
#include "midi/MidiFileWriter.h"
#include "midi/QssMixdownRecording.h"
#include "midi/QvMidiEventList.h"
#include "sound/QssContext.h"
#include "sound/QssEncoder.h"
#include "sound/QssRecordQueue.h"
#include "sound/QssWaveServer.h"

using namespace recording_test;

namespace {

struct FakeApp : IQssMixdownHost {
    bool playing = false;
    std::vector<std::string> calls;
    std::vector<int> events;
    std::string stamp = "20240101_120000";

    void play() override {
        playing = true;
        calls.push_back("play");
    }
    void stop() override {
        playing = false;
        calls.push_back("stop");
    }
    void sendMixerCommand(int command, int) override { calls.push_back("command " + std::to_string(command)); }
    void refreshControlButton(int kind) override { calls.push_back("button " + std::to_string(kind)); }
    void repaint() override {}
    std::string mixName() override { return "song"; }
    int tempo() override { return 120; }
    int outputRate() override { return 44100; }
    int outputChannels() override { return 2; }
    int outputBlockFrames() override { return 1024; }
    void postEvent(int code, intptr_t) override { events.push_back(code); }
    std::string timestamp() override { return stamp; }
};

class MixdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        ASSERT_TRUE(sound.init(&base));
        settings.name = "mix";
        settings.numberbars2 = 8;
        rec = std::make_unique<QssMixdownRecording>(&base, &sound, &app, &settings);
    }
    void TearDown() override {
        rec.reset();
        qssForceWaveBackend(QssWaveBackend::Automatic);
    }
    // Blocks of the output mixer: 1024 stereo frames of 32-bit samples, as the server queues them.
    void render(int blocks) {
        std::vector<int32_t> block(2048);
        for (int k = 0; k < blocks; ++k) {
            for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int32_t>((i % 64) * 0x20000);
            ASSERT_TRUE(rec->recordQueue()->push(block.data(), 8192));
        }
    }
    std::string recordings() { return docs.path + "/quorvane/ravelox/recordings"; }

    TempDocuments docs;
    QvContext base{"Ravelox"};
    QssContext sound;
    MixRecordSettings settings;
    FakeApp app;
    std::unique_ptr<QssMixdownRecording> rec;
};

}  // namespace

TEST_F(MixdownTest, AudioRecordingConvertsTheMixToTheSettingsFormat) {
    settings.bitdepth = 8;
    settings.channels = 1;
    settings.frequency = 22050;
    ASSERT_EQ(rec->start(0), 0);
    EXPECT_TRUE(rec->isRecording());
    EXPECT_TRUE(app.playing);
    EXPECT_EQ(rec->path(), recordings() + "/mixsong_8b_20240101_120000.wav");
    const QssEncoderDesc* d = rec->encoder()->desc();
    EXPECT_EQ(d->sourceFormat, (QssAudioFormat{32, 44100, 2, 0}));
    EXPECT_EQ(d->targetFormat, (QssAudioFormat{8, 22050, 1, 0}));

    render(10);
    rec->flushRecordedAudio();
    render(10);
    EXPECT_EQ(rec->stopWhenDone(100), 0);
    EXPECT_TRUE(rec->isRecording());
    EXPECT_EQ(rec->stopWhenDone(0), 0);
    EXPECT_FALSE(rec->isRecording());
    EXPECT_FALSE(app.playing);
    EXPECT_EQ(app.events, std::vector<int>{QssMixdownRecording::kRecordedEvent});
    EXPECT_EQ(QssMixdownRecording::lastRecordedPath(), rec->path());
    EXPECT_EQ(app.calls.front(), "stop");
    EXPECT_NE(std::find(app.calls.begin(), app.calls.end(), "command 7"), app.calls.end());

    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    EXPECT_EQ(soxi("-r", rec->path()), "22050");
    EXPECT_EQ(soxi("-c", rec->path()), "1");
    EXPECT_EQ(soxi("-b", rec->path()), "8");
    EXPECT_EQ(soxi("-s", rec->path()), std::to_string(20 * 512));
}

TEST_F(MixdownTest, StartingAgainFinishesTheFirstAndNamesTheSecondApart) {
    ASSERT_EQ(rec->start(0), 0);
    render(2);
    const std::string first = rec->path();
    ASSERT_EQ(rec->start(0), 0);
    EXPECT_EQ(app.events.size(), 1u);  // the first was announced
    EXPECT_EQ(rec->path(), recordings() + "/mixsong_8b_20240101_120000_2.wav");
    render(2);
    EXPECT_EQ(rec->stop(), 0);
    EXPECT_EQ(filesIn(recordings()),
              (std::vector<std::string>{"mixsong_8b_20240101_120000.wav", "mixsong_8b_20240101_120000_2.wav"}));
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    EXPECT_EQ(soxi("-s", first), "2048");
    EXPECT_EQ(soxi("-r", first), "44100");
    EXPECT_EQ(soxi("-c", first), "2");
}

TEST_F(MixdownTest, AFailedStartLeavesNoFileAndDoesNotPlay) {
    settings.primaryformat = "OGG";
    EXPECT_EQ(rec->start(0), QV_ERROR);
    EXPECT_FALSE(rec->isRecording());
    EXPECT_FALSE(app.playing);
    EXPECT_TRUE(filesIn(recordings()).empty());
    settings.primaryformat = "WAV";
    settings.folderPath = "/proc/no/such/place";
    EXPECT_EQ(rec->start(0), QV_ERROR);
    EXPECT_FALSE(app.playing);
}

TEST_F(MixdownTest, MidiModeWritesAStandardMidiFileAndKeepsItWhenTheFileCannotOpen) {
    ASSERT_EQ(rec->start(1), 0);
    EXPECT_EQ(settings.recmode, 1);
    ASSERT_NE(rec->midiWriter(), nullptr);
    EXPECT_EQ(rec->encoder(), nullptr);
    qv_midi_event on(0, 0x90, 60, 100, 3), off(960, 0x80, 60, 0, 3);
    rec->midiWriter()->writeEvent(on, -1);
    rec->midiWriter()->writeEvent(off, -1);

    const std::string folder = settings.folderPath;
    settings.folderPath = "/proc/no/such/place";
    EXPECT_EQ(rec->stop(), QV_ERROR);
    EXPECT_TRUE(rec->hasKeptMidi());
    EXPECT_TRUE(app.events.empty());
    settings.folderPath = folder;
    EXPECT_EQ(rec->stop(), 0);  // the kept MIDI is written now
    EXPECT_FALSE(rec->hasKeptMidi());
    EXPECT_EQ(rec->path(), recordings() + "/mixsong_8b_20240101_120000.mid");
    EXPECT_EQ(app.events.size(), 1u);
    const std::string bytes = readText(rec->path());
    ASSERT_GT(bytes.size(), 14u);
    EXPECT_EQ(bytes.substr(0, 4), "MThd");
    EXPECT_NE(bytes.find("MTrk"), std::string::npos);
}

TEST_F(MixdownTest, PreviewPlaysOneRecordingAtATime) {
    EXPECT_FALSE(rec->stopPreview());
    ASSERT_EQ(rec->start(0), 0);
    render(20);
    ASSERT_EQ(rec->stop(), 0);
    EXPECT_FALSE(rec->preview((docs.path + "/missing.wav").c_str()));
    ASSERT_TRUE(rec->preview(rec->path().c_str()));
    ASSERT_TRUE(rec->preview(rec->path().c_str()));  // replaces the first
    EXPECT_TRUE(rec->stopPreview());
    EXPECT_FALSE(rec->stopPreview());
}

TEST(RecordQueue, KeepsBlocksInOrderAndDropsWhenFull) {
    QssRecordQueue queue(3, 8);
    ASSERT_TRUE(queue.valid());
    const uint8_t a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_TRUE(queue.push(a, 4));
    EXPECT_TRUE(queue.push(a + 1, 12));  // cut to the block size
    EXPECT_TRUE(queue.push(a + 2, 1));
    EXPECT_FALSE(queue.push(a, 4));
    EXPECT_EQ(queue.dropped(), 1);
    std::vector<std::pair<int, int>> seen;
    EXPECT_EQ(queue.drain([&](const uint8_t* d, int n) { seen.emplace_back(d[0], n); }), 3);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 4}, {2, 8}, {3, 1}}));
    EXPECT_TRUE(queue.push(a, 4));
    queue.clear();
    EXPECT_EQ(queue.drain([](const uint8_t*, int) {}), 0);
    EXPECT_FALSE(QssRecordQueue(0, 8).valid());
}
