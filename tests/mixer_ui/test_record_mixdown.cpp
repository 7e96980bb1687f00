// The mix recording dialog over the mixer screen: its MIDI and audio boxes, the offline mix-down (what it
// writes, read back by sox, and what it puts back), a mix-down that cannot start, the live recording, the
// e-mail of a recording and the ways in from the grid and the main menu.
#include <gtest/gtest.h>

#include <fstream>

#include "base/QvPlatform.h"
#include "content/AudioGrid.h"
#include "dsp/MixerMath.h"
#include "mixer/RaveloxOfflineMixdown.h"
#include "mixer_ui/RaveloxMenuDialog.h"
#include "tests/CommandOutput.h"
#include "tests/mixer_ui/RecordHarness.h"

namespace mixeruitest {
namespace {

std::vector<std::vector<std::string>> gLaunches;
int recordLaunch(const std::vector<std::string>& argv) {
    gLaunches.push_back(argv);
    return 0;
}

class Mixdown : public RecordHarness {
protected:
    void SetUp() override {
        RecordHarness::SetUp();
        if (HasFatalFailure()) return;
        gLaunches.clear();
        qvSetLaunchHook(&recordLaunch);
        openTestMixAndLookAtTheGrid();
        // The mix's missing loop would say so again at every reload of the cells.
        const AudioGrid* g = mixer()->getGrid();
        for (int r = 0; r < g->rows; ++r)
            for (int c = 0; c < g->visibleColumns; ++c)
                if (cell(c, r) && std::string(cell(c, r)->data.contentPath.c_str()).find("gone.wav") != std::string::npos)
                    mixer()->clearCell(c, r, 0);
    }
    void TearDown() override {
        qvSetLaunchHook(nullptr);
        RecordHarness::TearDown();
    }
    RaveloxMixdownRecordDialog* open() {
        RaveloxMixdownRecordDialog* d = createMixdownRecordDialog(*screen());
        settle();
        return d;
    }
    static std::string soxi(const char* what, const std::string& path) {
        std::string out = commandOutput("soxi " + std::string(what) + " '" + path + "' 2>/dev/null");
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    std::vector<std::string> recordingFiles() {
        std::vector<std::string> out;
        if (std::filesystem::exists(recordingsDir()))
            for (const auto& e : std::filesystem::directory_iterator(recordingsDir())) out.push_back(e.path().string());
        return out;
    }
};

TEST_F(Mixdown, TheMidiAndAudioBoxesAreNeverBothOrNeitherTicked) {
    mixer()->options.mixrec.recmode = 0;
    RaveloxMixdownRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    auto* midi = d->findCheckbox("midirecord");
    auto* audio = d->findCheckbox("audiorecord");
    EXPECT_EQ(midi->isChecked(), 0);
    EXPECT_EQ(audio->isChecked(), 1);
    const struct {
        const char* press;
        int recmode, midi, audio;
    } presses[] = {{"midirecord", 1, 1, 0}, {"midirecord", 0, 0, 1}, {"audiorecord", 1, 1, 0},
                   {"audiorecord", 0, 0, 1}, {"audiorecord", 1, 1, 0}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.press);
        clickGadget(d, p.press);
        EXPECT_EQ(mixer()->options.mixrec.recmode, p.recmode);
        EXPECT_EQ(midi->isChecked(), p.midi);
        EXPECT_EQ(audio->isChecked(), p.audio);
    }
}

TEST_F(Mixdown, CancelAtTheQuestionRendersNothingAndOnlySwapsTheButtonBack) {
    RaveloxMixdownRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->asking());
    clickGadget(d, "mixdownbutton");
    EXPECT_TRUE(d->asking());
    EXPECT_FALSE(d->findGadget("mixdownbutton")->isVisible());
    EXPECT_EQ(boxText("headingtext"), "Ready to Mixdown");
    ASSERT_TRUE(answerBox(false));
    EXPECT_FALSE(d->asking());
    EXPECT_TRUE(d->findGadget("mixdownbutton")->isVisible());
    EXPECT_EQ(d->renderedBlocks(), 0);
    EXPECT_TRUE(recordingFiles().empty());
    EXPECT_EQ(mixer()->offlineMixdown, 0);
}

TEST_F(Mixdown, FourBarsAt22050MonoRenderOfflineAndPutEverythingBack) {
    RaveloxOptions& o = mixer()->options;
    o.mixdown.numberbars = 4;
    o.mixdown.frequency = 22050;
    o.mixdown.channels = 1;
    o.mixrec.recmode = 0;
    o.mixrec.numberbars2 = 2;
    o.mixrec.frequency = 11025;
    o.mixrec.channels = 2;
    mixer()->setAudioBlockFormat(44100, 2);
    RaveloxMixdownRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    clickGadget(d, "mixdownbutton");
    ASSERT_TRUE(answerBox(true));
    EXPECT_EQ(topDialog(), d);
    EXPECT_FALSE(d->asking());
    // Put back: the options, the mixer's format and the flags.
    EXPECT_EQ(o.mixrec.numberbars2, 2);
    EXPECT_EQ(o.mixrec.frequency, 11025);
    EXPECT_EQ(o.mixrec.channels, 2);
    EXPECT_EQ(mixer()->sampleRate, 44100);
    EXPECT_EQ(mixer()->channelCount, 2);
    EXPECT_EQ(mixer()->offlineMixdown, 0);
    EXPECT_FALSE(offlineMixdownPrepared());
    EXPECT_FALSE(mixer()->isPlaying());
    // Four bars of 120 bpm at 22050 Hz, in blocks of 1024 frames.
    const int64_t frames = 4 * samplesPerBar(22050, 120, 4, 4);
    EXPECT_EQ(d->renderedBlocks(), (frames + 1023) / 1024);
    const std::vector<std::string> files = recordingFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(rows(d->recordingsGadget()).size(), 1u);
    if (!haveTool("soxi")) GTEST_SKIP() << "sox is not installed";
    EXPECT_EQ(soxi("-r", files[0]), "22050");
    EXPECT_EQ(soxi("-c", files[0]), "1");
    const int64_t samples = std::atoll(soxi("-s", files[0]).c_str());
    EXPECT_GE(samples, frames);
    EXPECT_LT(samples, frames + 1024);
    // Not silence: the test mix's loops are in it.
    const std::string peak = commandOutput("sox '" + files[0] + "' -n stat 2>&1 | grep 'Maximum amplitude'");
    EXPECT_NE(peak.find("Maximum"), std::string::npos);
    EXPECT_GT(std::atof(peak.substr(peak.find(':') + 1).c_str()), 0.01);
}

TEST_F(Mixdown, AMidiMixdownWritesAStandardMidiFile) {
    RaveloxOptions& o = mixer()->options;
    o.mixdown.numberbars = 2;
    o.mixrec.recmode = 1;
    RaveloxMixdownRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->findCheckbox("midirecord")->isChecked(), 1);
    clickGadget(d, "mixdownbutton");
    ASSERT_TRUE(answerBox(true));
    EXPECT_EQ(d->renderedBlocks(), (2 * samplesPerBar(o.mixdown.frequency, 120, 4, 4) + 1023) / 1024);
    const std::vector<std::string> files = recordingFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].substr(files[0].size() - 4), ".mid");
    std::ifstream in(files[0], std::ios::binary);
    std::string head(4, '\0');
    in.read(head.data(), 4);
    EXPECT_EQ(head, "MThd");
    EXPECT_EQ(o.mixrec.recmode, 1);
    EXPECT_EQ(mixer()->offlineMixdown, 0);
}

TEST_F(Mixdown, AnUnwritableFolderEndsAtOnceWithTheAlertAndEverythingPutBack) {
    RaveloxOptions& o = mixer()->options;
    write("blocked", "x");
    o.mixrec.folderpath = "blocked";
    o.mixrec.numberbars2 = 3;
    o.mixrec.frequency = 11025;
    o.mixrec.channels = 2;
    RaveloxMixdownRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    clickGadget(d, "mixdownbutton");
    ASSERT_TRUE(answerBox(true));
    EXPECT_EQ(boxText("headingtext"), "Mixdown not started");
    EXPECT_EQ(d->renderedBlocks(), 0);
    EXPECT_EQ(o.mixrec.numberbars2, 3);
    EXPECT_EQ(o.mixrec.frequency, 11025);
    EXPECT_EQ(o.mixrec.channels, 2);
    EXPECT_EQ(mixer()->sampleRate, kRate);
    EXPECT_EQ(mixer()->offlineMixdown, 0);
    EXPECT_EQ(mixer()->getMixerServer(), nullptr);
    ASSERT_TRUE(answerBox(true));
    EXPECT_FALSE(d->asking());
    EXPECT_EQ(topDialog(), d);
}

TEST_F(Mixdown, EmailHandsTheTakesAbsolutePathToTheMailClient) {
    writeRecording("take.wav");
    RaveloxMixdownRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->recordings().selectByName((std::string(kFolder) + "/take.wav").c_str(), false), 0);
    clickGadget(d, "emailbutton");
    ASSERT_EQ(gLaunches.size(), 1u);
    const std::vector<std::string>& argv = gLaunches[0];
    auto attach = std::find(argv.begin(), argv.end(), "--attach");
    ASSERT_NE(attach, argv.end());
    ASSERT_NE(attach + 1, argv.end());
    EXPECT_EQ(*(attach + 1), recordingsDir() + "/take.wav");
    EXPECT_NE(std::find(argv.begin(), argv.end(), "Ravelox recording"), argv.end());
    // Without a selection nothing is sent.
    d->recordingsGadget()->clearSelection();
    clickGadget(d, "emailbutton");
    EXPECT_EQ(gLaunches.size(), 1u);
}

TEST_F(Mixdown, ALiveRecordingClosesTheDialogAndRunsOn) {
    mixer()->options.mixrec.recmode = 0;
    RaveloxMixdownRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    clickGadget(d, "recordbutton");
    EXPECT_EQ(boxText("headingtext"), "Make Live Recording?");
    ASSERT_TRUE(answerBox(true));
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_TRUE(mixer()->recorder().mixdown().isRecording());
    EXPECT_TRUE(mixer()->isPlaying());
    mixer()->recorder().stopMixdownRecording();
    EXPECT_EQ(recordingFiles().size(), 1u);
}

TEST_F(Mixdown, TheRecCellAndTheMenuStopPlaybackAndOpenTheDialog) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        mixer()->play();
        ASSERT_TRUE(mixer()->isPlaying());
        if (way == 0) {
            tapCell(3, 0);
        } else if (way == 1) {
            screen()->runMenuAction(10);
        } else {
            // The main menu's recording button: the menu goes, the dialog stays.
            screen()->showMainMenu();
            ASSERT_NE(RaveloxMenuDialog::current(), nullptr);
            clickGadget(RaveloxMenuDialog::current(), "previewbutton");
        }
        settle();
        EXPECT_EQ(RaveloxMenuDialog::current(), nullptr);
        EXPECT_FALSE(mixer()->isPlaying());
        EXPECT_NE(dynamic_cast<RaveloxMixdownRecordDialog*>(topDialog()), nullptr);
        closeAll();
    }
    EXPECT_TRUE(unwired().empty());
}

}  // namespace
}  // namespace mixeruitest
