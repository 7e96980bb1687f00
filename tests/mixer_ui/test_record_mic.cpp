// The microphone recording dialog over the mixer screen: opening, the recordings list with its delete,
// rename and preview, recording and the ways out while recording; the bad names a rename refuses; and the
// road from the grid's mic cell into a cell that then plays the recording.
#include <gtest/gtest.h>

#include "content/AudioGrid.h"
#include "tests/mixer_ui/RecordHarness.h"

namespace mixeruitest {
namespace {

class MicRecord : public RecordHarness {
protected:
    RaveloxMicRecordDialog* open() {
        RaveloxMicRecordDialog* d = createMicRecordDialog(*screen());
        settle();
        return d;
    }
    QvGadget_List* list(RaveloxMicRecordDialog* d) { return d->recordingsGadget(); }
    std::string selected(RaveloxMicRecordDialog* d) {
        const char* t = list(d)->getSelectedText();
        return t ? fileName(t) : "";
    }
};

TEST_F(MicRecord, OpeningStopsARunningRecordingUnassignedAndGivesAnEmptyFolderTheDefault) {
    openTestMixAndLookAtTheGrid();
    mixer()->options.micrec.folderpath = "";
    const std::string before = cell(3, 2)->data.contentPath.c_str();
    ASSERT_EQ(mixer()->recorder().startMicRecording(1), 0);
    ASSERT_TRUE(capture()->isRecording());
    feedInput(4);
    RaveloxMicRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(capture()->isRecording());
    EXPECT_EQ(cell(3, 2)->data.contentPath.c_str(), before);
    EXPECT_STREQ(mixer()->options.micrec.folderpath.c_str(), kFolder);
    // The stopped take is listed, idle, with the catalogue's title.
    EXPECT_EQ(rows(list(d)).size(), 1u);
    EXPECT_FALSE(d->showsRecording());
    EXPECT_STREQ(d->findText("titletext")->getText(), "All Recordings");
    EXPECT_FALSE(d->findGadget("clipboardbutton")->isVisible());
    EXPECT_TRUE(mixer()->micDialogOpen);
    clickGadget(d, "okbutton");
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_FALSE(mixer()->micDialogOpen);
    EXPECT_STREQ(mixer()->options.micrec.folderpath.c_str(), kFolder);
}

TEST_F(MicRecord, EachListShowsOnlyWhatItsFilterTakes) {
    for (const char* name : {"a.WAV", "b.txt", "c", "song.mid", "song.mxmf", "piece.ombrile"}) writeRecording(name);
    RaveloxMicRecordDialog* mic = open();
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(fileNames(list(mic)), (std::vector<std::string>{"a.WAV"}));
    closeAll();
    RaveloxMixdownRecordDialog* mix = createMixdownRecordDialog(*screen());
    ASSERT_NE(mix, nullptr);
    std::vector<std::string> names = fileNames(mix->recordingsGadget());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.WAV", "piece.ombrile", "song.mid"}));
}

TEST_F(MicRecord, DeletingTheLastOfThreeSelectsTheNewLastAndTheOnlyRowLeavesNone) {
    const struct {
        std::vector<std::string> files;
        int row;
        size_t left;
        int selectedAfter;
    } cases[] = {{{"one.wav", "two.wav", "three.wav"}, 2, 2, 1}, {{"only.wav"}, 0, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.size());
        std::filesystem::remove_all(recordingsDir());
        for (const std::string& f : c.files) writeRecording(f, true);
        RaveloxMicRecordDialog* d = open();
        ASSERT_NE(d, nullptr);
        list(d)->select(c.row);
        const std::string doomed = selected(d);
        clickGadget(d, "deletebutton");
        EXPECT_EQ(boxText("headingtext"), "Delete this file?");
        ASSERT_TRUE(answerBox(true));
        EXPECT_FALSE(exists(std::string(kFolder) + "/" + doomed));
        // Its side file goes with it.
        EXPECT_FALSE(exists(std::string(kFolder) + "/" + doomed.substr(0, doomed.rfind('.')) + "_ravelox.xml"));
        EXPECT_EQ(rows(list(d)).size(), c.left);
        EXPECT_EQ(list(d)->getSelectedIndex(), c.selectedAfter);
        // Cancel deletes nothing.
        if (c.left > 0) {
            clickGadget(d, "deletebutton");
            ASSERT_TRUE(answerBox(false));
            EXPECT_EQ(rows(list(d)).size(), c.left);
            // A file that cannot be deleted says so, and the list stays.
            d->deleteConfirmed(recordingsDir() + "/gone.wav");
            EXPECT_EQ(boxText("headingtext"), "File not deleted");
            ASSERT_TRUE(answerBox(true));
            EXPECT_EQ(rows(list(d)).size(), c.left);
        }
        closeAll();
    }
}

TEST_F(MicRecord, PreviewPlaysOnTheFirstPressAndStopsOnTheSecond) {
    writeRecording("take.wav");
    RaveloxMicRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(QssManualWave::outputRunning());
    clickGadget(d, "previewbutton");
    EXPECT_TRUE(QssManualWave::outputRunning());
    EXPECT_GT(playBlocks(4), 1000);
    clickGadget(d, "previewbutton");
    // Nothing plays: the output has stopped, or plays silence.
    EXPECT_TRUE(!QssManualWave::outputRunning() || playBlocks(4) == 0);
    EXPECT_FALSE(mixer()->recorder().stopPreview());
}

TEST_F(MicRecord, RenamingTake1IntroKeepsItInItsFolderSelected) {
    writeRecording("take1.wav", true);
    writeRecording("other.wav");
    RaveloxMicRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->recordings().selectByName((std::string(kFolder) + "/take1.wav").c_str(), false), 0);
    clickGadget(d, "renamebutton");
    auto* box = dynamic_cast<QvDialog_EditTextDialog*>(topDialog());
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(answerEditText("intro"));
    EXPECT_TRUE(exists(std::string(kFolder) + "/intro.wav"));
    EXPECT_FALSE(exists(std::string(kFolder) + "/take1.wav"));
    EXPECT_TRUE(exists(std::string(kFolder) + "/intro_ravelox.xml"));
    EXPECT_FALSE(exists(std::string(kFolder) + "/take1_ravelox.xml"));
    EXPECT_EQ(selected(d), "intro.wav");
}

// Names that would overwrite a recording or move it out of its folder move nothing, and say why.
TEST_F(MicRecord, BadNamesMoveNothingAndShowWhy) {
    const struct {
        const char* name;
        const char* why;
    } cases[] = {{"", "You cannot use that name!"},
                 {"../x", "You cannot use that name!"},
                 {"a/b", "You cannot use that name!"},
                 {"other", "You cannot use that name!"}};
    writeRecording("take1.wav", true);
    writeRecording("other.wav", false, 2);
    RaveloxMicRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(d->recordings().selectByName((std::string(kFolder) + "/take1.wav").c_str(), false), 0);
        clickGadget(d, "renamebutton");
        ASSERT_TRUE(answerEditText(c.name));
        EXPECT_EQ(boxText("messagetext"), c.why);
        ASSERT_TRUE(answerBox(true));
        EXPECT_TRUE(exists(std::string(kFolder) + "/take1.wav"));
        EXPECT_TRUE(exists(std::string(kFolder) + "/take1_ravelox.xml"));
        EXPECT_TRUE(exists(std::string(kFolder) + "/other.wav"));
        EXPECT_NE(std::filesystem::file_size(recordingsDir() + "/other.wav"),
                  std::filesystem::file_size(recordingsDir() + "/take1.wav"));
        EXPECT_FALSE(exists("quorvane/ravelox/x.wav"));
        EXPECT_FALSE(std::filesystem::exists(recordingsDir() + "/a"));
        EXPECT_EQ(rows(list(d)).size(), 2u);
    }
}

TEST_F(MicRecord, WhileRecordingEachCloseKeyAsksFirstAndAfterwardsCloses) {
    for (uint32_t code : {0x7FFF831Cu, 0x7FFF831Du, 0x7FFF831Eu}) {
        SCOPED_TRACE(code);
        RaveloxMicRecordDialog* d = open();
        ASSERT_NE(d, nullptr);
        clickGadget(d, "recordbutton");
        ASSERT_TRUE(d->showsRecording());
        EXPECT_STREQ(d->findText("titletext")->getText(), "Recording...");
        EXPECT_TRUE(d->findGadget("stopbutton")->isVisible());
        EXPECT_FALSE(d->findGadget("recordbutton")->isVisible());
        EXPECT_TRUE(sendKey(d, code));
        EXPECT_EQ(boxText("headingtext"), "Closing the dialog now will stop the recording");
        // Cancel: still recording, still open.
        ASSERT_TRUE(answerBox(false));
        EXPECT_TRUE(capture()->isRecording());
        EXPECT_EQ(topDialog(), d);
        EXPECT_TRUE(sendKey(d, code));
        ASSERT_TRUE(answerBox(true));
        EXPECT_FALSE(capture()->isRecording());
        EXPECT_EQ(topDialog(), nullptr);
    }
    // Idle, a close key closes at once.
    RaveloxMicRecordDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(sendKey(d, QV_KEY_ESCAPE));
    settle();
    EXPECT_EQ(topDialog(), nullptr);
}

class MicRoad : public RecordHarness {
protected:
    void SetUp() override {
        RecordHarness::SetUp();
        if (HasFatalFailure()) return;
        openTestMixAndLookAtTheGrid();
    }
    // The grid's mic cell.
    void tapMicCell() {
        const AudioGrid* g = mixer()->getGrid();
        for (int r = 0; r < g->rows; ++r)
            for (int c = 0; c < g->visibleColumns; ++c)
                if (mixer()->cellKind(c, r) == kCellRecordMic) {
                    tapCell(c, r);
                    return;
                }
        ADD_FAILURE() << "no mic cell";
    }
    // The dialog for a cell as the user reaches it: the mic cell, OK, a tap on the cell.
    RaveloxMicRecordDialog* openForCell(int column, int row) {
        tapMicCell();
        if (!answerBox(true)) return nullptr;
        tapCell(column, row);
        settle();
        return dynamic_cast<RaveloxMicRecordDialog*>(topDialog());
    }
    std::vector<std::string> contentPaths() {
        std::vector<std::string> out;
        const AudioGrid* g = mixer()->getGrid();
        for (int r = 0; r < g->rows; ++r)
            for (int c = 0; c < g->visibleColumns; ++c)
                if (const mm_cellinfo* ci = cell(c, r)) out.emplace_back(ci->data.contentPath.c_str());
        return out;
    }
};

TEST_F(MicRoad, MicCellOkAndATapOpenTheDialogForThatCellAndTheTakePlaysThere) {
    // Track 0's first content cell, which plays unmuted.
    const int column = 3, row = 2;
    ASSERT_EQ(mixer()->cellKind(column, row), kCellContent);
    tapMicCell();
    EXPECT_EQ(boxText("messagetext"), "Select the cell to which you wish to record");
    EXPECT_EQ(boxText("headingtext"), "Mic Record");
    ASSERT_TRUE(answerBox(true));
    EXPECT_EQ(mixer()->gridMode, 9);
    tapCell(column, row);
    settle();
    auto* d = dynamic_cast<RaveloxMicRecordDialog*>(topDialog());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(mixer()->selectedColumn, column);
    EXPECT_EQ(mixer()->selectedRow, row);
    clickGadget(d, "recordbutton");
    ASSERT_TRUE(capture()->isRecording());
    feedInput(30);
    const int paints = screen()->gridPaintCount();
    clickGadget(d, "stopbutton");
    EXPECT_FALSE(capture()->isRecording());
    const std::string take = mixer()->recorder().mic()->builtPath();
    ASSERT_FALSE(take.empty());
    EXPECT_STREQ(cell(column, row)->data.contentPath.c_str(), take.c_str());
    EXPECT_FALSE(cell(column, row)->data.missing);
    // The take is in the list too.
    EXPECT_EQ(rows(d->recordingsGadget()).size(), 1u);
    clickGadget(d, "okbutton");
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(mixer()->gridMode, 0);
    // The grid is drawn anew with it, and it plays. The repaint comes through the toolkit's loop, which a loaded
    // machine may take a while to run.
    for (int i = 0; i < 500 && screen()->gridPaintCount() <= paints; ++i) advance(2);
    EXPECT_GT(screen()->gridPaintCount(), paints);
    mixer()->play();
    EXPECT_GT(playBlocks(40), 500);
}

// In record-target mode on a cell that plays a loop, with the recordings folder a plain file: the start says
// it failed, the dialog stays idle and the cell keeps its loop.
TEST_F(MicRoad, AStartThatFailsLeavesTheDialogIdle) {
    write("blocked", "x");
    mixer()->options.micrec.folderpath = "blocked";
    const std::string loop = std::string(kPakFolder) + "one.wav";
    ASSERT_EQ(mixer()->setCellFile(3, 2, loop.c_str()), 2);
    RaveloxMicRecordDialog* d = openForCell(3, 2);
    ASSERT_NE(d, nullptr);
    clickGadget(d, "recordbutton");
    EXPECT_EQ(boxText("headingtext"), "Recording not started");
    ASSERT_TRUE(answerBox(true));
    EXPECT_FALSE(capture()->isRecording());
    EXPECT_FALSE(d->showsRecording());
    EXPECT_TRUE(d->findGadget("recordbutton")->isVisible());
    EXPECT_FALSE(d->findGadget("stopbutton")->isVisible());
    EXPECT_STREQ(d->findText("titletext")->getText(), "All Recordings");
    EXPECT_EQ(cell(3, 2)->data.contentPath.c_str(), loop);
    EXPECT_FALSE(cell(3, 2)->data.missing);
}

// A take whose file cannot all be written (here its stream goes to a device that takes no byte): the stop
// says so and the cell plays its loop again, not the broken take.
TEST_F(MicRoad, ATakeThatIsNotWrittenIsReportedAndTheCellKeepsItsLoop) {
    const std::string loop = std::string(kPakFolder) + "one.wav";
    ASSERT_EQ(mixer()->setCellFile(3, 2, loop.c_str()), 2);
    RaveloxMicRecordDialog* d = openForCell(3, 2);
    ASSERT_NE(d, nullptr);
    clickGadget(d, "recordbutton");
    ASSERT_TRUE(capture()->isRecording());
    EXPECT_TRUE(cell(3, 2)->data.contentPath.isEmpty()) << "the cell is silent while it records";
    MM_RecordingFormat format;
    format.bitsPerSample = mixer()->options.micrec.bitdepth;
    format.channels = mixer()->options.micrec.channels;
    format.sampleRate = mixer()->options.micrec.frequency;
    ASSERT_EQ(capture()->open("/dev/full", &format), 0);
    for (int i = 0; i < 8; ++i) {
        feedInput(8);
        mixer()->update();
    }
    clickGadget(d, "stopbutton");
    EXPECT_EQ(boxText("headingtext"), "Recording not saved");
    ASSERT_TRUE(answerBox(true));
    EXPECT_EQ(cell(3, 2)->data.contentPath.c_str(), loop);
    EXPECT_NE(cell(3, 2)->data.cacheEntry, nullptr);
}

// Renaming a recording that a cell plays: the cell names it under its new name and still plays it.
TEST_F(MicRoad, RenamingARecordingRepointsTheCellsThatPlayIt) {
    writeRecording("take1.wav", true);
    const std::string from = std::string(kFolder) + "/take1.wav";
    for (int row : {2, 3}) ASSERT_EQ(mixer()->setCellFile(3, row, from.c_str()), 2);
    RaveloxMicRecordDialog* d = createMicRecordDialog(*screen());
    settle();
    ASSERT_NE(d, nullptr);
    ASSERT_GE(d->recordings().selectByName(from.c_str(), false), 0);
    clickGadget(d, "renamebutton");
    ASSERT_TRUE(answerEditText("intro"));
    for (int row : {2, 3}) {
        EXPECT_STREQ(cell(3, row)->data.contentPath.c_str(), (std::string(kFolder) + "/intro.wav").c_str());
        EXPECT_NE(cell(3, row)->data.cacheEntry, nullptr);
        EXPECT_FALSE(cell(3, row)->data.missing);
    }
}

TEST_F(MicRoad, CancelAtTheQuestionOrEscapeInTargetModeLeavesTheGridAsItWas) {
    const std::vector<std::string> before = contentPaths();
    tapMicCell();
    ASSERT_TRUE(answerBox(false));
    EXPECT_EQ(mixer()->gridMode, 0);
    tapCell(3, 2);
    settle();
    // A tap outside target mode is the content cell's own act.
    EXPECT_EQ(dynamic_cast<RaveloxMicRecordDialog*>(topDialog()), nullptr);
    closeAll();

    tapMicCell();
    ASSERT_TRUE(answerBox(true));
    ASSERT_EQ(mixer()->gridMode, 9);
    key(juce::KeyPress::escapeKey);
    settle();
    EXPECT_EQ(mixer()->gridMode, 0);
    EXPECT_EQ(topDialog(), nullptr);
    // A tap on a cell that is not content, or on the top bar's menu box, also leaves the mode, and does nothing
    // else.
    tapMicCell();
    ASSERT_TRUE(answerBox(true));
    tapCell(4, 0);
    settle();
    EXPECT_EQ(mixer()->gridMode, 0);
    EXPECT_EQ(topDialog(), nullptr);
    tapMicCell();
    ASSERT_TRUE(answerBox(true));
    const SkinRect& menu = skin()->draw.menuButton;
    click(menu.x + menu.w / 2, menu.y + menu.h / 2);
    settle();
    EXPECT_EQ(mixer()->gridMode, 0);
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(contentPaths(), before);
    EXPECT_FALSE(std::filesystem::exists(recordingsDir()) && !std::filesystem::is_empty(recordingsDir()));
}

}  // namespace
}  // namespace mixeruitest
