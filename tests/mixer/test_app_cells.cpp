#include <gtest/gtest.h>

#include <cstring>

#include "composer/VoiceHarmony.h"
#include "fx/FxNetwork.h"
#include "tests/mixer/MixerFixture.h"

namespace mixertest {
namespace {

class AppCells : public MixerFixture {
protected:
    // A loop in a pak folder, decoded into the cache.
    std::string writeLoop(const std::string& path, int frames = 2000) {
        writeFile(path, wavBytes(tone(frames, 2), 2, 22050));
        return path;
    }
};

TEST_F(AppCells, SetCellFileClearsOnBracketTextsAndResetsTheCell) {
    const std::string loop = writeLoop("quorvane/ravelox/paks/P/loop.wav");
    const int c = column(1), r = row(0);
    mm_cellinfo* cell = app->cellAt(c, r);
    ASSERT_NE(cell, nullptr);

    for (const char* clearing : {"  -[x]", "\t\r\n[BROWSE]", app->appText(QssAppRavelox::kClearTextId)}) {
        ASSERT_EQ(app->setCellFile(c, r, loop.c_str()), 2);
        ASSERT_EQ(cell->data.contentPath.compare(loop.c_str()), 0);
        ASSERT_NE(cell->data.cacheEntry, nullptr);
        cell->data.streamSkipMs = 40;
        cell->data.skipState = 2;
        EXPECT_EQ(app->setCellFile(c, r, clearing), 2) << clearing;
        EXPECT_TRUE(cell->data.contentPath.isEmpty()) << clearing;
        EXPECT_EQ(cell->data.cacheEntry, nullptr) << clearing;
        EXPECT_EQ(cell->data.streamSkipMs, 0);
        EXPECT_EQ(cell->data.skipState, 0);
    }
    EXPECT_EQ(app->getAudioCache()->entryCount(), 0);

    // A path clears the stream skip and the skip state as well; the stream flag stays unless the
    // microphone dialog is open, which gives its own.
    cell->data.streamSkipMs = 30;
    cell->data.skipState = 1;
    cell->data.streamFlag = 1;
    EXPECT_EQ(app->setCellFile(c, r, loop.c_str()), 2);
    EXPECT_EQ(cell->data.streamSkipMs, 0);
    EXPECT_EQ(cell->data.skipState, 0);
    EXPECT_EQ(cell->data.streamFlag, 1);
    app->micDialogOpen = 1;
    app->options.micrec.lemrl2 = 0;
    app->setCellFile(c, r, loop.c_str());
    EXPECT_EQ(cell->data.streamFlag, 0);
    EXPECT_TRUE(ui.alerts.empty());

    // Outside the grid nothing happens, and the answer is still 2.
    EXPECT_EQ(app->setCellFile(-1, 0, loop.c_str()), 2);
    EXPECT_EQ(app->setCellFile(0, 99, loop.c_str()), 2);
}

TEST_F(AppCells, ClearCellReleasesTheLockAndResetsTheVolumeCell) {
    const std::string loop = writeLoop("quorvane/ravelox/paks/P/loop.wav");
    const int c = column(2), r = row(1);
    app->setCellFile(c, r, loop.c_str());
    app->trackLocked[1] = 2;
    app->clearCell(c, r, 2);
    mm_cellinfo* cell = app->cellAt(c, r);
    EXPECT_EQ(app->trackLocked[1], -1);
    EXPECT_EQ(cell->data.skipState, 2);
    EXPECT_TRUE(cell->data.contentPath.isEmpty());
    EXPECT_EQ(cell->data.cacheEntry, nullptr);

    // Another cell of the track keeps the lock it has.
    app->trackLocked[1] = 0;
    app->clearCell(c, r, 1);
    EXPECT_EQ(app->trackLocked[1], 0);

    ASSERT_EQ(app->cellKind(0, r), kCellTrackVolume);
    app->trackVolume[1] = 10;
    app->trackPan[1] = 3;
    app->clearCell(0, r, 0);
    EXPECT_EQ(app->trackVolume[1], 86);
    EXPECT_EQ(app->trackPan[1], 64);
}

TEST_F(AppCells, LoadCellMarksMissingFilesAndSharesEntries) {
    const int c = column(0), r = row(0);
    mm_cellinfo* cell = app->cellAt(c, r);
    cell->data.contentPath = "quorvane/ravelox/paks/P/none.wav";
    EXPECT_EQ(app->loadCell(c, r), -999);
    EXPECT_EQ(cell->data.missing, 1);
    EXPECT_EQ(cell->data.cacheEntry, nullptr);
    ASSERT_EQ(ui.alerts.size(), 1u);
    EXPECT_EQ(ui.alerts[0], "Problem loading file|quorvane/ravelox/paks/P/none.wav");

    const std::string loop = writeLoop("quorvane/ravelox/paks/P/loop.wav");
    app->setCellFile(c, r, loop.c_str());
    app->setCellFile(column(1), row(2), loop.c_str());
    EXPECT_EQ(cell->data.missing, 0);
    ASSERT_NE(cell->data.cacheEntry, nullptr);
    EXPECT_EQ(cell->data.cacheEntry, app->cellAt(column(1), row(2))->data.cacheEntry);
    EXPECT_EQ(cell->data.cacheEntry->references, 2);
    EXPECT_EQ(app->getAudioCache()->entryCount(), 1);

    // Reloading keeps one reference per cell.
    EXPECT_EQ(app->loadCell(c, r), 0);
    EXPECT_EQ(cell->data.cacheEntry->references, 2);
    app->clearCell(c, r, 0);
    app->clearCell(column(1), row(2), 0);
    EXPECT_EQ(app->getAudioCache()->entryCount(), 0);
    // Only content cells load.
    EXPECT_EQ(app->loadCell(0, r), -999);
}

TEST_F(AppCells, FxNetworksOfTheSlotsFromInlineTextsAndFiles) {
    mm_cellinfo* global = app->cellAt(0, 0);
    ASSERT_EQ(global->kind, kCellGlobalFx);
    global->data.contentPath = "<fxm><unit t=\"reverb\"p=\"1024=32\"/></fxm>";
    app->fxDisabled[0] = 1;
    EXPECT_EQ(app->loadFxNetwork(0, 0, 1), 0);
    EXPECT_EQ(app->fxDisabled[0], 0);
    QssFxM* network = app->slotNetwork(0);
    ASSERT_NE(network, nullptr);
    ASSERT_EQ(network->nodeCount(), 2);
    EXPECT_STREQ(network->node(1)->classPath, "reverb");
    EXPECT_STREQ(network->node(1)->parameterText, "1024=32");
    EXPECT_NE(network->node(1)->unit, nullptr);

    // A track's FX cell is slot track + 1; a file text is read from the file; flag 0 leaves the slot's
    // disabled flag alone.
    writeFile("quorvane/ravelox/fx/Amp.fxm", "<fxm><unit t=\"amplifier\" p=\"1024=1.;\"/></fxm>");
    const int fxColumn = column(app->getGrid()->cellsPerTrack);
    ASSERT_EQ(app->cellKind(fxColumn, row(1)), kCellTrackFx);
    app->cellAt(fxColumn, row(1))->data.contentPath = "quorvane/ravelox/fx/Amp.fxm";
    app->fxDisabled[2] = 1;
    EXPECT_EQ(app->loadFxNetwork(fxColumn, row(1), 0), 0);
    ASSERT_NE(app->slotNetwork(2), nullptr);
    EXPECT_EQ(app->fxDisabled[2], 1);

    app->cellAt(fxColumn, row(1))->data.contentPath = "quorvane/ravelox/fx/Missing.fxm";
    EXPECT_EQ(app->loadFxNetwork(fxColumn, row(1), 0), -999);
    EXPECT_EQ(app->slotNetwork(2), nullptr);
    EXPECT_EQ(app->loadFxNetwork(column(0), row(0), 1), -999);  // a content cell has no slot

    app->clearCell(0, 0, 0);
    EXPECT_EQ(app->slotNetwork(0), nullptr);
    EXPECT_TRUE(global->data.contentPath.isEmpty());
}

TEST_F(AppCells, AdaptationFromTheSideFileOrThePak) {
    writePak("Other", "tempo=\"120\" root=\"D\"");
    app->scanPaks();
    app->setTempoAndRoot(90, "E");
    const int c = column(0), r = row(0);
    app->cellAt(c, r)->data.contentPath = "quorvane/ravelox/paks/Other/a.ogg";
    double ratio = 0;
    int pitch = 99;
    app->cellAdaptation(c, r, &ratio, &pitch);
    EXPECT_DOUBLE_EQ(ratio, 0.75);
    EXPECT_EQ(pitch, 2);

    // The side file wins over the pak; roots fold into -6..+5.
    writeFile("quorvane/ravelox/paks/Other/a_ravelox.xml",
              "<?xml version=\"1.0\"?>\n<ravelox_meta\n  path=\"x\"\n  tempo=\"60\"\n  root=\"A\"\n> </ravelox_meta>\n");
    app->cellAdaptation(c, r, &ratio, &pitch);
    EXPECT_DOUBLE_EQ(ratio, 1.5);
    EXPECT_EQ(pitch, -5);  // A (57) to E (64): +7 folds to -5

    // Content that gives neither, and a cell that streams (its side files are not read).
    app->cellAt(c, r)->data.contentPath = "elsewhere/b.ogg";
    app->cellAdaptation(c, r, &ratio, &pitch);
    EXPECT_DOUBLE_EQ(ratio, 1.0);
    EXPECT_EQ(pitch, 0);
    RaveloxContentTempo side;
    EXPECT_TRUE(app->readContentTempo(side, "quorvane/ravelox/paks/Other/a.ogg", c, r));
    app->cellAt(c, r)->data.streamFlag = 1;
    EXPECT_FALSE(app->readContentTempo(side, "quorvane/ravelox/paks/Other/a.ogg", c, r));
}

TEST_F(AppCells, BarLengthFitsWholeBars) {
    writePak("Slow", "tempo=\"90\"");
    app->scanPaks();
    app->getAudioCache()->setFormat(AudioCacheFormat{16, 44100, 2, 0});
    app->setTempoAndRoot(120, "C");
    struct Case {
        const char* path;
        int frames;
        int32_t gain;
        int expected;
    } cases[] = {
        {"loops/x.wav", 136710, 0, 176400},
        {"loops/x.wav", 170000, 0, 170000},
        {"loops/x.wav", 170000, 1 << 24, 170000},
        {"loops/x.wav", 170000, 2 << 24, 176400},
        {"loops/x.wav", 165375, 0, 165375},  // exactly 15/16 of two bars
        {"loops/x.wav", 165374, 0, 176400},
        {"loops/x.wav", 10, 0, 88200},        // never less than a bar
        {"quorvane/ravelox/paks/Slow/a.wav", 235200, 0, 176400},
    };
    for (const Case& k : cases)
        EXPECT_EQ(QssAppRavelox::barLengthCallback(app.get(), nullptr, k.path, k.frames, k.gain), k.expected)
            << k.path << " " << k.frames;
    QvTempo slow;
    slow.bpm = 60;
    EXPECT_EQ(QssAppRavelox::barLengthCallback(app.get(), &slow, "loops/x.wav", 100000, 0), 176400);
}

TEST_F(AppCells, CheckPakPathRefusals) {
    struct Case {
        const char* current;
        const char* other;
        const char* path;
        int alertFlag;
        int result;
        int messageId;  // 0: no alert
    } cases[] = {
        {"outside=\"0\"", "", "[x]", 1, 0, 0},
        {"outside=\"0\"", "", "x.ogg", 1, 0, 0},
        {"outside=\"0\"", "", "quorvane/ravelox/paks/Cur/a.ogg", 1, 0, 0},
        {"outside=\"0\"", "", "quorvane/ravelox/paks/Unknown/a.ogg", 1, 0, 0},
        {"", "", "quorvane/ravelox/paks/Oth/a.ogg", 1, 0, 0},
        {"outside=\"0\"", "", "quorvane/ravelox/paks/Oth/a.ogg", 1, -999, 165},
        {"outside=\"0\"", "", "quorvane/ravelox/paks/Oth/a.ogg", 0, -999, 0},
        {"", "export=\"0\"", "quorvane/ravelox/paks/Oth/a.ogg", 1, -999, 166},
        {"", "export=\"0\"", "quorvane/ravelox/paks/Oth/a.ogg", 0, 0, 0},
        {"recordings=\"0\"", "", "quorvane/ravelox/recordings/take.wav", 1, -999, 169},
        {"recordings=\"0\"", "", "quorvane/ravelox/recordings/take.wav", 0, -999, 0},
        {"root=\"D\"", "root=\"E\" pitchshift=\"0\"", "quorvane/ravelox/paks/Oth/a.ogg", 1, -999, 162},
        {"root=\"D\"", "root=\"D\" pitchshift=\"0\"", "quorvane/ravelox/paks/Oth/a.ogg", 1, 0, 0},
        {"root=\"D\"", "root=\"E\"", "quorvane/ravelox/paks/Oth/a.ogg", 1, 0, 0},
        {"tempo=\"90\"", "tempo=\"120\" timestretch=\"0\"", "quorvane/ravelox/paks/Oth/a.ogg", 1, -999, 164},
        {"tempo=\"90\"", "tempo=\"120\" timestretch=\"0\"", "quorvane/ravelox/paks/Oth/a.ogg", 0, -999, 0},
        {"tempo=\"90\"", "tempo=\"90\" timestretch=\"0\"", "quorvane/ravelox/paks/Oth/a.ogg", 1, 0, 0},
    };
    for (const Case& k : cases) {
        writePak("Cur", k.current);
        writePak("Oth", k.other);
        app->scanPaks();
        ASSERT_TRUE(app->selectPak("Cur", 0));
        ui.alerts.clear();
        EXPECT_EQ(app->checkPakPath(k.path, k.alertFlag, 7), k.result) << k.current << " / " << k.other << " " << k.path;
        if (k.messageId) {
            ASSERT_EQ(ui.alerts.size(), 1u) << k.path;
            EXPECT_EQ(ui.alerts[0], std::string("Pak rules|") + app->appText(k.messageId));
        } else {
            EXPECT_TRUE(ui.alerts.empty()) << k.path;
        }
    }
}

TEST_F(AppCells, CellContentCommands) {
    const int c = column(1), r = row(2);
    app->selectCell(c, r);
    mm_cellinfo* cell = app->cellAt(c, r);
    RecordingComposition& comp = app->compositions[cell];

    app->scratchGenerativeBars = 8;
    app->scratchGenerativeRange = 4;
    app->scratchRepeatCount = 3;
    app->scratchRepeatRange = 2;
    EXPECT_EQ(app->runCellContentCommand(QssAppRavelox::kCellCommandNone), 0);
    EXPECT_EQ(cell->data.generativeLength, 8);
    EXPECT_EQ(cell->data.generativeRange, 4);
    EXPECT_EQ(cell->data.repeatCount, 3);
    EXPECT_EQ(cell->data.repeatRange, 2);
    EXPECT_EQ(comp.calls, (std::vector<std::string>{"param 324=Bars", "param 15=8", "param 16=4", "refresh"}));

    // Unchanged generative values leave the composition alone; a changed repeat count alone too.
    comp.calls.clear();
    app->scratchRepeatCount = 5;
    app->runCellContentCommand(QssAppRavelox::kCellCommandNone);
    EXPECT_TRUE(comp.calls.empty());
    EXPECT_EQ(cell->data.repeatCount, 5);

    app->scratchGenerativeBars = 0;
    app->runCellContentCommand(QssAppRavelox::kCellCommandNone);
    EXPECT_EQ(comp.calls, (std::vector<std::string>{"param 324=Seconds", "param 15=32000", "param 16=0", "refresh"}));

    // 8 toggles the lock of the cell's column on its track.
    app->runCellContentCommand(QssAppRavelox::kCellCommandLock);
    EXPECT_EQ(app->trackLocked[2], 1);
    app->runCellContentCommand(QssAppRavelox::kCellCommandLock);
    EXPECT_EQ(app->trackLocked[2], -1);
    app->trackLocked[2] = 3;
    app->runCellContentCommand(QssAppRavelox::kCellCommandLock);
    EXPECT_EQ(app->trackLocked[2], 1);

    // 13 toggles it on a track with a rule; on an automatic track it is queued (no lock change).
    app->trackLocked[2] = -1;
    app->runCellContentCommand(QssAppRavelox::kCellCommandTrigger);
    EXPECT_EQ(app->trackLocked[2], -1);
    app->trackRule[2] = 4;
    app->runCellContentCommand(QssAppRavelox::kCellCommandTrigger);
    EXPECT_EQ(app->trackLocked[2], 1);

    app->runCellContentCommand(QssAppRavelox::kCellCommandBrowse);
    app->runCellContentCommand(QssAppRavelox::kCellCommandMenu);
    EXPECT_EQ(ui.dialogs, (std::vector<int>{IRaveloxUi::kContentBrowser, IRaveloxUi::kCellContentMenu}));

    cell->data.contentPath = "x";
    cell->data.skipState = 1;
    app->runCellContentCommand(QssAppRavelox::kCellCommandClear);
    EXPECT_TRUE(cell->data.contentPath.isEmpty());
    EXPECT_EQ(cell->data.skipState, 0);
    EXPECT_EQ(app->trackLocked[2], -1);
}

TEST_F(AppCells, RuleOverridesReachTheCompositions) {
    mm_cellinfo* cell = app->cellAt(column(0), row(0));
    RecordingComposition& comp = app->compositions[cell];
    app->setRuleOverride(7, "", 0);
    app->setRuleOverride(7, "ignored", 0);  // old and new index 0
    EXPECT_TRUE(comp.calls.empty());
    app->setRuleOverride(7, "1,0,1", 3);
    EXPECT_EQ(comp.calls, (std::vector<std::string>{"scale 1 1,0,1", "harmony 0 "}));
    comp.calls.clear();
    app->setRuleOverride(7, "1,0,1", 3);
    EXPECT_TRUE(comp.calls.empty());
    app->setRuleOverride(7, "1,1,1", 3);
    EXPECT_EQ(comp.calls.size(), 2u);
    QvString text;
    int index = 0;
    app->getRuleOverride(7, &text, &index);
    EXPECT_STREQ(text.c_str(), "1,1,1");
    EXPECT_EQ(index, 3);

    // The cell's own rule wins over the mix's.
    comp.calls.clear();
    app->setCellRuleOverride(5, "h", 2, cell);
    EXPECT_EQ(comp.calls, (std::vector<std::string>{"scale 1 1,1,1", "harmony 1 h"}));
}

TEST_F(AppCells, MixSettingsGoToANewComposition) {
    mm_cellinfo* cell = app->cellAt(column(0), row(0));
    RecordingComposition& comp = app->compositions[cell];
    app->setTempoAndRoot(100, "F#");
    EXPECT_EQ(comp.calls, (std::vector<std::string>{"tempo 100", "root F#"}));
    comp.calls.clear();
    cell->data.rule.pitchOffset = -3;
    cell->data.rule.rootChoice = 5;
    cell->data.rule.othersHarmonizeWithMe = 0;
    cell->data.generativeLength = 12;
    cell->data.generativeRange = 2;
    app->applyMixSettings(cell);
    EXPECT_EQ(comp.calls, (std::vector<std::string>{"tempo 100", "root F#", "rootindex 5", "pitch -3", "withothers 1",
                                                    "withme 0", "scale 0 ", "harmony 0 ", "param 324=Bars",
                                                    "param 15=12", "param 16=2", "refresh"}));

    app->selectCell(column(0), row(0));
    comp.calls.clear();
    app->setSelectedCellPitchOffset(4);
    app->setSelectedCellPitchValue(20);
    app->setSelectedCellHarmonizeWithOthers(0);
    EXPECT_EQ(comp.calls, (std::vector<std::string>{"pitch 4", "rootindex 12", "withothers 0"}));
}

TEST_F(AppCells, VolumeBarsHarmonyAndCommands) {
    app->setMasterVolume(64);
    EXPECT_EQ(app->getMasterGain(), 4240613);
    app->setMasterVolume(500);
    EXPECT_EQ(app->getMasterVolume(), 127);
    EXPECT_EQ(app->getMasterGain(), 1 << 24);
    app->setMicRecordBars(0);
    EXPECT_EQ(app->options.micrec.recordbars, 1);
    app->setMicRecordBars(6);
    EXPECT_EQ(app->options.micrec.recordbars, 6);
    app->setGlobalHarmony(0);
    EXPECT_FALSE(app->isGlobalHarmony());
    EXPECT_FALSE(obGlobalHarmony());
    app->setGlobalHarmony(1);
    EXPECT_TRUE(obGlobalHarmony());
    app->setStrictHarmony(1);
    EXPECT_TRUE(obStrictHarmony());
    app->setStrictHarmony(0);
    EXPECT_EQ(app->sendMixerCommand(7), -999);
    EXPECT_STREQ(app->appText(165), "no outside content");
    EXPECT_STREQ(app->appText(99999), "");
}

TEST_F(AppCells, SelectedCellActionsAndTheFxDialog) {
    app->selectCell(1, 0);
    app->runSelectedCellAction();
    EXPECT_EQ(ui.dialogs, (std::vector<int>{IRaveloxUi::kTempoRootDialog}));

    // The content dialog edits the cell's values through the scratch values.
    mm_cellinfo* content = app->cellAt(column(0), row(1));
    content->data.generativeLength = 16;
    content->data.repeatCount = 4;
    app->selectCell(column(0), row(1));
    app->runSelectedCellAction();
    EXPECT_EQ(ui.dialogs.back(), IRaveloxUi::kContentDialog);
    EXPECT_EQ(app->scratchGenerativeBars, 16);
    EXPECT_EQ(app->scratchRepeatCount, 4);
    ui.dialogs.clear();
    app->editCellEffects();  // no content unit: nothing opens
    EXPECT_TRUE(ui.dialogs.empty());

    // An FX cell names its unit; without one the presets are offered.
    app->selectCell(0, 0);
    app->runSelectedCellAction();
    EXPECT_EQ(ui.dialogs, (std::vector<int>{IRaveloxUi::kFxPresetList}));
    app->cellAt(0, 0)->data.contentPath = "<fxm><unit t=\"reverb\" p=\"1024=32\"/></fxm>";
    ASSERT_EQ(app->loadFxNetwork(0, 0, 1), 0);
    app->runSelectedCellAction();
    app->onFxDialogResult(4);
    EXPECT_EQ(app->fxDisabled[0], 1);
    app->runSelectedCellAction();
    app->onFxDialogResult(4);
    EXPECT_EQ(app->fxDisabled[0], 0);
    EXPECT_EQ(ui.fxDialogs, (std::vector<std::string>{"reverb on", "reverb off"}));
    app->onFxDialogResult(1);
    EXPECT_TRUE(app->cellAt(0, 0)->data.contentPath.isEmpty());
    EXPECT_EQ(app->slotNetwork(0), nullptr);
}

TEST_F(AppCells, NewAudioFormatReloadsTheCells) {
    const std::string loop = "quorvane/ravelox/paks/P/loop.wav";
    writeFile(loop, wavBytes(tone(4000, 2), 2, 22050));
    app->setCellFile(column(0), row(0), loop.c_str());
    const AudioCacheEntry* before = app->cellAt(column(0), row(0))->data.cacheEntry;
    ASSERT_NE(before, nullptr);
    const int framesBefore = audioCacheEntryFrames(before, app->getAudioCache()->format());
    app->setAudioBlockFormat(44100, 1);
    EXPECT_EQ(app->sampleRate, 44100);
    EXPECT_EQ(app->getAudioCache()->format().rate, 44100);
    const AudioCacheEntry* after = app->cellAt(column(0), row(0))->data.cacheEntry;
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->channels, 1);
    EXPECT_EQ(app->getAudioCache()->entryCount(), 1);
    // A bar at twice the rate has twice the frames.
    EXPECT_EQ(audioCacheEntryFrames(after, app->getAudioCache()->format()), 2 * framesBefore);
}

}  // namespace
}  // namespace mixertest
