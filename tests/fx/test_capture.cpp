#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "dsp/MixerMath.h"
#include "fx/FxSoundServices.h"
#include "sound/QssAim.h"
#include "sound/QssAimRecord.h"
#include "sound/QssAudioCapture.h"
#include "sound/QssContext.h"
#include "sound/QssFxServices.h"
#include "sound/QssMicRecording.h"
#include "sound/QssRecordingNames.h"
#include "sound/QssWaveServer.h"
#include "sound/QvDeviceAudio.h"
#include "tests/sound/RecordingTestSupport.h"

using namespace recording_test;

namespace {

// The application as the recording sees it.
struct FakeApp : IQssMicRecordingHost {
    int modeValue = 0;
    int column = 2, row = 3;
    bool input = true;
    bool playing = false;
    int plays = 0;
    std::vector<int> mixerCommands;
    std::vector<std::string> cellFiles;
    int softKeys = 0;
    std::string stamp = "20240101_120000";

    int mode() override { return modeValue; }
    void selectedCell(int* c, int* r) override {
        *c = column;
        *r = row;
    }
    std::string mixName() override { return "song"; }
    int tempo() override { return 120; }
    std::string rootName() override { return "C<#>"; }
    bool hasInput() override { return input; }
    bool isPlaying() override { return playing; }
    void play() override {
        playing = true;
        ++plays;
    }
    int outputRate() override { return 44100; }
    void sendMixerCommand(int command, int) override { mixerCommands.push_back(command); }
    void setCellFile(int c, int r, const char* path) override {
        cellFiles.push_back(std::to_string(c) + "," + std::to_string(r) + ":" + path);
    }
    std::string clearText() override { return "-[CLEAR]"; }
    void updateSoftKeys() override { ++softKeys; }
    void repaint() override {}
    std::string timestamp() override { return stamp; }
};

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        installFxSoundServices();
        ASSERT_TRUE(sound.init(&base));
    }
    void TearDown() override {
        mic.reset();
        capture.reset();
        qssSetFxServices(QssFxServices());
        qssForceWaveBackend(QssWaveBackend::Automatic);
    }
    void make(int deviceChannels = 2) {
        sound.setAudioDevice(createPlatformAudioDevice(nullptr, 44100, deviceChannels, 1024, 4));
        AudioCaptureOpenRecord r;
        r.sound = &sound;
        r.owner = this;
        r.notify = [](void* owner) { ++static_cast<CaptureTest*>(owner)->notified; };
        capture = std::make_unique<AudioCapture>(&base, &r);
        settings.format.bitsPerSample = 16;
        settings.format.channels = 1;
        settings.format.sampleRate = 44100;
        settings.name = "take";
        settings.recordBars = 2;
        settings.latency = 50;
        mic = std::make_unique<QssMicRecording>(&base, capture.get(), &app, &settings);
    }
    // Device blocks of a constant 16-bit sample in every channel.
    void record(int blocks, int16_t value = 1000) {
        const int channels = sound.audioDeviceIfAny()->channels();
        std::vector<int16_t> in(static_cast<size_t>(1024) * channels, value);
        for (int k = 0; k < blocks; ++k) ASSERT_TRUE(QssManualWave::recordBlock(in.data()));
    }
    std::string recordings() { return docs.path + "/quorvane/ravelox/recordings"; }

    TempDocuments docs;
    QvContext base{"Ravelox"};
    QssContext sound;
    std::unique_ptr<AudioCapture> capture;
    std::unique_ptr<QssMicRecording> mic;
    MicRecordSettings settings;
    FakeApp app;
    int notified = 0;
};

}  // namespace

TEST_F(CaptureTest, CaptureTakesTheHighestRateTheSessionOffers) {
    make();
    ASSERT_NE(capture->aimSession(), nullptr);
    EXPECT_EQ(capture->captureRate(), 44100);
    EXPECT_EQ(capture->captureChannels(), 2);
    EXPECT_TRUE(capture->probeInput());
    EXPECT_FALSE(QssManualWave::inputRunning());
    EXPECT_TRUE(capture->compressorEnabled());
    EXPECT_STREQ(capture->inputFxText(), AudioCapture::kDefaultInputFx);

    AudioCaptureOpenRecord none;
    AudioCapture without(&base, &none);
    EXPECT_EQ(without.aimSession(), nullptr);
    EXPECT_EQ(without.captureRate(), 8000);
    EXPECT_EQ(without.captureChannels(), 1);
    EXPECT_FALSE(without.probeInput());
    EXPECT_EQ(without.open("/tmp/x.wav", &settings.format), QV_ERROR);
}

TEST_F(CaptureTest, BarsAndLatencyGiveTheLengthAndTheSkip) {
    EXPECT_EQ(2 * samplesPerBar(44100, 120, 4, 4), 176400);
    EXPECT_EQ(latencyFrames(44100, 50), 2205);
    EXPECT_EQ(recordingExtension("WAV"), "wav");
    EXPECT_EQ(recordingExtension("Au"), "au");
}

TEST_F(CaptureTest, IntoACellTheNameCarriesMixAndBarsAndTheSideFileTempoAndRoot) {
    make(1);
    app.modeValue = QssMicRecording::kModeRecordIntoCell;
    capture->probeInput();
    ASSERT_EQ(mic->start(1), 0);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(mic->builtPath(), "quorvane/ravelox/recordings/takesong_2b_20240101_120000.wav");
    EXPECT_EQ(mic->lastPath(), recordings() + "/takesong_2b_20240101_120000.wav");
    EXPECT_EQ(mic->skipFrames(), 2205);
    ASSERT_EQ(app.cellFiles.size(), 1u);
    EXPECT_EQ(app.cellFiles[0], "2,3:-[CLEAR]");  // the target cell is cleared first
    EXPECT_TRUE(capture->isRecording());
    EXPECT_EQ(capture->lastCommand(), 3);
    EXPECT_NE(capture->startTime(), 0u);

    record(90);
    mic->update();  // the periodic update writes what was queued
    record(90);     // 184320 frames in all: more than skip and maximum together
    EXPECT_EQ(capture->recorder()->bytesWritten(), 176400 * 2);
    EXPECT_EQ(mic->toggle(), 0);  // stops, kind 1
    EXPECT_FALSE(capture->isRecording());
    EXPECT_EQ(capture->startTime(), 0u);
    ASSERT_EQ(app.cellFiles.size(), 3u);
    EXPECT_EQ(app.cellFiles[1], "2,3:-[CLEAR]");
    EXPECT_EQ(app.cellFiles[2], "2,3:quorvane/ravelox/recordings/takesong_2b_20240101_120000.wav");

    EXPECT_EQ(readText(recordings() + "/takesong_2b_20240101_120000_ravelox.xml"),
              "<?xml version=\"1.0\"?>\n"
              "<ravelox_meta\n"
              "  path=\"quorvane/ravelox/recordings/takesong_2b_20240101_120000.wav\"\n"
              "  tempo=\"120\"\n"
              "  root=\"C&lt;#&gt;\"\n"
              "> </ravelox_meta>\n");
    if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    const std::string file = mic->lastPath();
    EXPECT_EQ(soxi("-r", file), "44100");
    EXPECT_EQ(soxi("-c", file), "1");
    EXPECT_EQ(soxi("-b", file), "16");
    EXPECT_EQ(soxi("-s", file), "176400");
}

TEST_F(CaptureTest, OutsideCellModeTheNameIsPrefaceAndStampAndTheSideFileHoldsThePath) {
    make();
    settings.format.channels = 2;
    ASSERT_EQ(mic->start(1), 0);
    EXPECT_EQ(notified, 1);  // the probe had not run
    EXPECT_EQ(mic->builtPath(), "quorvane/ravelox/recordings/take20240101_120000.wav");
    EXPECT_TRUE(app.cellFiles.empty());
    record(4);
    mic->stop(1);
    EXPECT_TRUE(app.cellFiles.empty());
    EXPECT_EQ(readText(recordings() + "/take20240101_120000_ravelox.xml"),
              "<?xml version=\"1.0\"?>\n<ravelox_meta\n"
              "  path=\"quorvane/ravelox/recordings/take20240101_120000.wav\"\n> </ravelox_meta>\n");

    // Kind 0 in cell mode writes no tempo and leaves the cells alone.
    app.modeValue = QssMicRecording::kModeRecordIntoCell;
    app.stamp = "20240101_120001";
    ASSERT_EQ(mic->start(1), 0);
    mic->stop(0);
    EXPECT_EQ(app.cellFiles.size(), 1u);  // only the clearing at the start
    EXPECT_EQ(readText(recordings() + "/takesong_2b_20240101_120001_ravelox.xml").find("tempo"), std::string::npos);
}

// The path a side file names, or "" without one.
std::string sideFilePath(const std::string& sideFile) {
    const std::string text = readText(sideFile);
    const size_t at = text.find("path=\"");
    if (at == std::string::npos) return "";
    const size_t start = at + 6;
    return text.substr(start, text.find('"', start) - start);
}

TEST_F(CaptureTest, TwoRecordingsInOneSecondAreEachNamedByTheirOwnSideFileAndCell) {
    make();
    capture->setCompressorEnabled(false);  // each take holds the value it was given
    for (bool intoCell : {false, true}) {
        SCOPED_TRACE(intoCell);
        app.modeValue = intoCell ? QssMicRecording::kModeRecordIntoCell : 0;
        app.stamp = intoCell ? "20240101_120005" : "20240101_120000";
        app.cellFiles.clear();
        const std::string stem = std::string("take") + (intoCell ? "song_2b_" : "") + app.stamp;
        std::vector<std::string> takes;
        for (int take = 0; take < 2; ++take) {
            ASSERT_EQ(mic->start(1), 0);
            record(4, static_cast<int16_t>(1000 + take));
            mic->stop(1);
            takes.push_back(mic->builtPath());
            // The cell gets the take just made.
            if (intoCell) EXPECT_EQ(app.cellFiles.back(), "2,3:" + mic->builtPath());
        }
        EXPECT_EQ(takes, (std::vector<std::string>{"quorvane/ravelox/recordings/" + stem + ".wav",
                                                   "quorvane/ravelox/recordings/" + stem + "_2.wav"}));
        EXPECT_EQ(mic->lastPath(), docs.path + "/" + takes[1]);
        // Each side file leads to its own take.
        int take = 0;
        for (const std::string& name : {stem + "_ravelox.xml", stem + "_2_ravelox.xml"}) {
            const std::string named = sideFilePath(recordings() + "/" + name);
            EXPECT_EQ(named, takes[static_cast<size_t>(take)]) << name;
            const std::string bytes = readText(docs.path + "/" + named);
            ASSERT_GT(bytes.size(), 46u) << name;
            int16_t last = 0;
            std::memcpy(&last, bytes.data() + bytes.size() - 2, 2);
            EXPECT_EQ(last, 1000 + take) << name;
            ++take;
        }
    }
    EXPECT_EQ(filesIn(recordings()).size(), 8u);
}

TEST_F(CaptureTest, AFailedStartLeavesNoFile) {
    make();
    settings.format.primaryFormat = "OGG";  // no encoder writes it
    EXPECT_EQ(mic->start(1), QV_ERROR);
    EXPECT_FALSE(capture->isRecording());
    EXPECT_TRUE(filesIn(recordings()).empty());
    EXPECT_EQ(mic->toggle(), 2);

    settings.format.primaryFormat = "WAV";
    EXPECT_EQ(capture->open((docs.path + "/no/such/folder/x.wav").c_str(), &settings.format), QV_ERROR);
    app.input = false;
    EXPECT_EQ(mic->start(1), QV_ERROR);
}

TEST_F(CaptureTest, AWriteThatFailsDuringARecordingIsReported) {
    make();
    settings.format.channels = 2;
    ASSERT_EQ(mic->start(1), 0);
    record(4);
    EXPECT_EQ(mic->update(), 0);
    mic->stop(0);
    EXPECT_EQ(capture->writeStatus(), 0);

    // A device that takes no byte: the file's buffer fills and its writes fail.
    ASSERT_EQ(capture->open("/dev/full", &settings.format), 0);
    int failed = 0;
    for (int k = 0; k < 8 && failed == 0; ++k) {
        record(4);
        failed = mic->update();
    }
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(capture->writeStatus(), -1);
    EXPECT_TRUE(capture->close());
    EXPECT_EQ(capture->writeStatus(), -1) << "still known once closed";
}

TEST_F(CaptureTest, CountInHoldsUntilItHasRunOut) {
    make();
    settings.countInBars = 1;
    ASSERT_EQ(mic->start(1), 0);
    EXPECT_TRUE(capture->isHeld());
    EXPECT_EQ(app.plays, 1);
    EXPECT_EQ(app.mixerCommands, std::vector<int>{13});
    EXPECT_EQ(mic->countInLeft(), 88200);
    record(4);
    EXPECT_EQ(capture->recorder()->bytesWritten(), 0);  // held
    mic->countInFrames(88000);
    EXPECT_TRUE(capture->isHeld());
    mic->countInFrames(1024);
    EXPECT_FALSE(capture->isHeld());
    record(4);
    EXPECT_EQ(capture->recorder()->bytesWritten(), 4 * 1024 * 2 - 2205 * 2);
    mic->stop(0);
}

TEST_F(CaptureTest, InputFxProcessesTheRecordingAndCanBeSwitchedOff) {
    make();
    const char* half = "<fxm> <unit t=\"amplifier\" p=\"1024=.5;\"/></fxm>";
    capture->setInputFx(half, -1);
    EXPECT_STREQ(capture->inputFxText(), half);
    MM_RecordingFormat f;
    f.bitsPerSample = 16;
    f.channels = 1;
    f.sampleRate = 44100;
    const std::string path = docs.path + "/fx.raw";
    f.primaryFormat = "raw";
    for (bool on : {true, false}) {
        capture->setCompressorEnabled(on);
        ASSERT_EQ(capture->open(path.c_str(), &f), 0);
        EXPECT_EQ(capture->inputFxNetwork() != nullptr, on);
        record(8, 2000);
        EXPECT_TRUE(capture->close());
        const std::string bytes = readText(path);
        ASSERT_EQ(bytes.size(), 8u * 1024 * 2);
        int16_t last;
        std::memcpy(&last, bytes.data() + bytes.size() - 2, 2);
        EXPECT_EQ(last, on ? 1000 : 2000) << on;
    }
    EXPECT_FALSE(capture->close());
}

TEST(CaptureOnTheNullDevice, RecordsTheTestToneInRealTime) {
    TempDocuments docs;
    qssForceWaveBackend(QssWaveBackend::Null);
    qssSetNullInputTone(440);
    {
        QvContext base{"Ravelox"};
        QssContext sound;
        ASSERT_TRUE(sound.init(&base));
        sound.setBlockFrames(256);
        AudioCaptureOpenRecord r;
        r.sound = &sound;
        AudioCapture capture(&base, &r);
        ASSERT_TRUE(capture.probeInput());
        MM_RecordingFormat f;
        f.bitsPerSample = 16;
        f.channels = 1;
        f.sampleRate = 22050;
        const std::string path = docs.path + "/tone.wav";
        ASSERT_EQ(capture.open(path.c_str(), &f), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (capture.recorder()->bytesWritten() < 22050 && std::chrono::steady_clock::now() < until) {
            capture.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(capture.close());
        EXPECT_FALSE(sound.aimServerIfAny()->deviceSide()->isRunning());
        if (haveSox()) {
            EXPECT_EQ(soxi("-r", path), "22050");
            // A quarter of full scale, give or take the rate conversion.
            const double peak = std::atof(run("sox '" + path + "' -n stat 2>&1 | grep 'Maximum amplitude' | "
                                              "awk '{print $3}'")
                                              .c_str());
            EXPECT_NEAR(peak, 0.25, 0.02);
        }
    }
    qssSetNullInputTone(0);
    qssForceWaveBackend(QssWaveBackend::Automatic);
}
