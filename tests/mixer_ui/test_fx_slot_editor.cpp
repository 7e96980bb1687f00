// The FX slot's unit editor over the playing mix: the FX dialog's "Edit Unit" on a global FX cell with an
// inline filter opens the filter's editor over the screen; its changes are heard in the next blocks, OK keeps
// them in the cell's text, Cancel in any of its ways gives the unit and the text back. editFxSlot does the
// same on a capture's input FX.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "editors/QssFxDialog_Chorus.h"
#include "editors/QssFxDialog_Compressor.h"
#include "editors/QssFxDialog_Delay.h"
#include "editors/QssFxDialog_Filter.h"
#include "editors/QssFxDialog_Reverb.h"
#include "editors/QssGadgetWrappers.h"
#include "fx/FxNetwork.h"
#include "mixer/RaveloxMixSteps.h"
#include "mixer_ui/FxSlotEditor.h"
#include "sound/QssAudioCapture.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvKeys.h"

namespace {

// A low-pass at 1500 Hz without its sweep: the loops' 440 and 330 Hz pass.
const char* const kFilterFx = "<fxm><unit t=\"filter\" p=\"1024=1;1025=1500;1031=0\"/></fxm>";
constexpr int kGlobalFxColumn = 7;

class FxSlotEditorScreen : public mixeruitest::MixerHarness {
protected:
    void SetUp() override {
        MixerHarness::SetUp();
        if (HasFatalFailure()) return;
        openTestMixAndLookAtTheGrid();
        mm_cellinfo* global = cell(kGlobalFxColumn, 0);
        ASSERT_NE(global, nullptr);
        ASSERT_EQ(global->kind, kCellGlobalFx);
        global->data.contentPath = kFilterFx;
        ASSERT_EQ(mixer()->loadFxNetwork(kGlobalFxColumn, 0, 1), 0);
        ASSERT_EQ(mixer()->fxDisabled[0], 0);
        mixer()->getMixerServer()->settingsChanged();
        playAndCloseTheBox();
    }

    // "Edit Unit" of the FX dialog on the global FX cell.
    QssFxDialog_Filter* editUnit() {
        mixer()->selectCell(kGlobalFxColumn, 0);
        mixer()->onFxDialogResult(2);
        return dynamic_cast<QssFxDialog_Filter*>(topDialog());
    }
    // The loudest sample of the blocks after those the device had queued before: what the mix sounds like now.
    int levelNow() {
        playBlocks(16);
        return playBlocks(8);
    }
    // Lets the surface release what closed.
    void settle() {
        for (int i = 0; i < 3; ++i) advance(1);
    }
    FxSlotEditor* slotEditor() const { return static_cast<FxSlotEditor*>(mixer()->fxSlotEditor); }

    // The wet knob dragged to its bottom, then one step up with the Up key: a wet level of .01.
    void lowerTheWet(QvDialog* d) {
        QvGadget* knob = gadget(d, "wetslider");
        ASSERT_NE(knob, nullptr);
        const auto p = gadgetPoint(knob);
        press(p.x, p.y);
        component->mouseDrag(mouse(static_cast<float>(p.x), static_cast<float>(p.y + 400), true, true));
        release(p.x, p.y + 400, true);
        EXPECT_EQ(gadgetGetPosition(knob), 0);
        key(juce::KeyPress::upKey);
        EXPECT_EQ(gadgetGetPosition(knob), 1);
    }
    void stopAndPlay() {
        mixer()->stop(1);
        advance(20);
        mixer()->reloadGridCells();
        playAndCloseTheBox();
    }
};

TEST_F(FxSlotEditorScreen, EditedUnitIsHeardAndOkKeepsItInTheCellText) {
    const int open = levelNow();
    ASSERT_GT(open, 500);
    QssFxDialog_Filter* editor = editUnit();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(slotEditor(), nullptr);
    EXPECT_TRUE(mixer()->isEditorOpen());
    EXPECT_EQ(editor->getWidth(), kScreenWidth);
    EXPECT_EQ(editor->getHeight(), kScreenHeight);
    EXPECT_EQ(editor->values().rate, kRate);
    EXPECT_EQ(hostKeys.first, "OK");
    EXPECT_EQ(hostKeys.second, "Cancel");
    // Opening reports the texts once (the XY mode is applied), which reaches the unit.
    EXPECT_EQ(slotEditor()->appliedCount(), 1);

    lowerTheWet(editor);
    // The drag's moves and the key's step each reached the unit once.
    const int applied = slotEditor()->appliedCount();
    EXPECT_GE(applied, 3);
    const int lowered = levelNow();
    EXPECT_LT(lowered, open / 4) << "the next blocks have the new wet level";

    clickGadget(editor, "okbutton");
    settle();
    EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
    EXPECT_EQ(topDialog(), nullptr);
    const std::string text = cell(kGlobalFxColumn, 0)->data.contentPath.c_str();
    EXPECT_NE(text.find("1=.01;"), std::string::npos) << text;
    EXPECT_EQ(hostKeys.second, "Stop") << "the screen's keys are back";

    stopAndPlay();
    EXPECT_LT(levelNow(), open / 4) << "the mix plays the edited unit again";
}

// Stop and Play twice with the editor open, a second of ticks after each: it closes before the slot's network
// goes, the edit kept in the cell and played by the new network; opened again it edits the unit that plays.
TEST_F(FxSlotEditorScreen, RestartsCloseTheEditorKeepingItsEditAndItOpensOnTheNewUnit) {
    const int open = levelNow();
    QssFxDialog_Filter* editor = editUnit();
    ASSERT_NE(editor, nullptr);
    lowerTheWet(editor);
    ASSERT_LT(levelNow(), open / 4);
    for (int i = 0; i < 2; ++i) {
        mixer()->stop();
        advance(600);
        playAndCloseTheBox();
        advance(600);
    }
    EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
    EXPECT_EQ(topDialog(), nullptr);
    const std::string text = cell(kGlobalFxColumn, 0)->data.contentPath.c_str();
    EXPECT_NE(text.find("1=.01;"), std::string::npos) << text;
    EXPECT_LT(levelNow(), open / 4) << "the new network plays the kept edit";

    editor = editUnit();
    ASSERT_NE(editor, nullptr);
    QvGadget* knob = gadget(editor, "wetslider");
    const auto p = gadgetPoint(knob);
    press(p.x, p.y);
    component->mouseDrag(mouse(static_cast<float>(p.x), static_cast<float>(p.y - 400), true, true));
    release(p.x, p.y - 400, true);
    EXPECT_GT(levelNow(), open / 2) << "the wet level reaches the unit that plays";
}

TEST_F(FxSlotEditorScreen, CancelInEachWayLeavesTextAndSoundUnedited) {
    const int open = levelNow();
    const std::function<void(QvDialog*)> cancels[] = {
        [&](QvDialog* d) { clickGadget(d, "cancelbutton"); },
        [&](QvDialog*) {
            sound->hostMenu()->press(QV_KEY_SOFT_CANCEL);
            advance(1);
        },
        [&](QvDialog*) { key(juce::KeyPress::escapeKey); },
    };
    for (const auto& cancel : cancels) {
        QssFxDialog_Filter* editor = editUnit();
        ASSERT_NE(editor, nullptr);
        lowerTheWet(editor);
        ASSERT_LT(levelNow(), open / 4);
        cancel(editor);
        settle();
        EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_STREQ(cell(kGlobalFxColumn, 0)->data.contentPath.c_str(), kFilterFx);
        EXPECT_GT(levelNow(), open / 2) << "the unit has its opening text again";
    }
    stopAndPlay();
    EXPECT_GT(levelNow(), open / 2);
}

// A new mix from a pak names a network file in its global FX cell: Edit Unit opens the editor of the file's
// unit, whose choices reach the playing slot, and OK keeps them in the cell as a network of its own.
TEST_F(FxSlotEditorScreen, EditUnitOnTheGlobalFxCellOfANewMixFromAPakOpensTheFilesUnit) {
    mixer()->chosenPak = mixer()->findPakByFolder("QV_Screen");
    ASSERT_NE(mixer()->chosenPak, nullptr);
    ASSERT_EQ(mixer()->onNewDialogResult(1), 1);
    while (topDialog() && std::string(topDialog()->getName()) == "QvDialog_Alert") {
        key(juce::KeyPress::returnKey);
        settle();
    }
    ASSERT_STREQ(cell(kGlobalFxColumn, 0)->data.contentPath.c_str(), "quorvane/ravelox/fx/Reverb-Light ambience.fxm");
    playClosingTheBoxes();
    ASSERT_TRUE(mixer()->isPlaying());
    mixer()->selectCell(kGlobalFxColumn, 0);
    mixer()->onFxDialogResult(2);
    auto* editor = dynamic_cast<QssFxDialog_Reverb*>(topDialog());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(slotEditor(), nullptr);
    const int opened = slotEditor()->appliedCount();
    QvGadget* types = gadget(editor, "reverbtypelist");
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(editor->focusGadget(types), 0);
    // The file's type is the list's last row: the one above it.
    key(juce::KeyPress::upKey);
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(slotEditor()->appliedCount(), opened + 1) << "the chosen type reached the playing reverb";
    clickGadget(editor, "okbutton");
    settle();
    EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
    const std::string text = cell(kGlobalFxColumn, 0)->data.contentPath.c_str();
    EXPECT_EQ(text.rfind("<fxm>", 0), 0u) << text;
    EXPECT_NE(text.find("t=\"reverb\""), std::string::npos) << text;
    EXPECT_EQ(text.find("1024=32;"), std::string::npos) << text;
}

TEST_F(FxSlotEditorScreen, NothingOpensWithoutAnEditorOrALayout) {
    // A unit without an editor key opens nothing but a box that says so, and the slot plays on.
    mm_cellinfo* global = cell(kGlobalFxColumn, 0);
    global->data.contentPath = "<fxm><unit t=\"c/random\" r=\"c\"/></fxm>";
    ASSERT_EQ(mixer()->loadFxNetwork(kGlobalFxColumn, 0, 0), 0);
    QssFxDialog_Filter* none = editUnit();
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_STREQ(topDialog()->getName(), "QvDialog_Alert");
    EXPECT_STREQ(topDialog()->findText("headingtext")->getText(), "No editor");
    key(juce::KeyPress::returnKey);
    settle();
    EXPECT_EQ(topDialog(), nullptr);

    // A missing layout: the filter's editor cannot build.
    global->data.contentPath = kFilterFx;
    ASSERT_EQ(mixer()->loadFxNetwork(kGlobalFxColumn, 0, 0), 0);
    write(QssFxDialog_Filter::kLayout, "<notadialog/>");
    EXPECT_EQ(editUnit(), nullptr);
    EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(hostKeys.second, "Stop");
    EXPECT_GT(levelNow(), 500);
}

TEST_F(FxSlotEditorScreen, InputFxOfACaptureTakesOkAndLeavesCancel) {
    const char* chorus = "<fxm><unit t=\"chorus\" p=\"1024=1\"/></fxm>";
    AudioCaptureOpenRecord record;
    record.sound = sound;
    AudioCapture capture(context.get(), &record);
    capture.setInputFx(chorus, -1);
    // A recording runs, so that the capture plays its input through the chorus.
    ASSERT_NE(capture.aimSession(), nullptr);
    MM_RecordingFormat format;
    ASSERT_EQ(capture.open((root + "/take.wav").c_str(), &format), 0);
    // The wet level of the chorus the capture plays through.
    const auto liveWet = [&capture] {
        auto* network = dynamic_cast<QssFxM*>(capture.inputFxNetwork());
        const QssFxMNode* node = network ? network->node(1) : nullptr;
        return node && node->unit ? node->unit->info(QssFxP::kInfoWetLevel) : -1;
    };
    const intptr_t opening = liveWet();
    ASSERT_GT(opening, 0);
    for (bool ok : {false, true}) {
        FxSlotEditor* e = editFxSlot(screen(), &capture, nullptr);
        ASSERT_NE(e, nullptr);
        auto* editor = dynamic_cast<QssFxDialog_Chorus*>(topDialog());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->values().type, 1);
        QvGadget* wet = gadget(editor, "wetslider");
        ASSERT_EQ(editor->focusGadget(wet), 0);
        key(juce::KeyPress::downKey);
        EXPECT_LT(liveWet(), opening) << "the step reached the playing chorus";
        clickGadget(editor, ok ? "okbutton" : "cancelbutton");
        settle();
        EXPECT_EQ(topDialog(), nullptr);
        const std::string text = capture.inputFxText();
        if (ok) {
            EXPECT_NE(text, chorus);
            EXPECT_NE(text.find("p=\"1024=1;0=0;1=16609443;\""), std::string::npos) << text;
        } else {
            EXPECT_EQ(liveWet(), opening) << "Cancel gave the playing chorus its opening wet level";
            EXPECT_EQ(text, chorus);
        }
    }
    capture.close();
}

TEST_F(FxSlotEditorScreen, CaptureDefaultChainOpensTheCompressorOnItsValues) {
    AudioCaptureOpenRecord record;
    record.sound = sound;
    AudioCapture capture(context.get(), &record);
    ASSERT_EQ(std::string(capture.inputFxText()), AudioCapture::kDefaultInputFx);
    FxSlotEditor* e = editFxSlot(screen(), &capture, nullptr);
    ASSERT_NE(e, nullptr);
    auto* editor = dynamic_cast<QssFxDialog_Compressor*>(topDialog());
    ASSERT_NE(editor, nullptr);
    const std::pair<const char*, const char*> labels[] = {
        {"attacktimelabel", "0.022 sec"},  {"releasetimelabel", "0.344 sec"}, {"compratiolabel", "2.6"},
        {"compthresholdlabel", "-20.0 dB"}, {"limitthresholdlabel", "-2.0 dB"}, {"inputgainlabel", "6.4 dB"},
        {"outputgainlabel", "6.4 dB"}};
    for (const auto& [name, text] : labels) EXPECT_STREQ(gadgetGetText(gadget(editor, name)), text) << name;
    EXPECT_TRUE(gadgetGetChecked(gadget(editor, "peak_radiobutton")));
    QvGadget* threshold = gadget(editor, "compthresholdslider");
    EXPECT_EQ(gadgetGetPosition(threshold), 400);
    ASSERT_EQ(editor->focusGadget(threshold), 0);
    key(juce::KeyPress::rightKey);
    EXPECT_STREQ(gadgetGetText(gadget(editor, "compthresholdlabel")), "-19.9 dB");
    clickGadget(editor, "okbutton");
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    const std::string text = capture.inputFxText();
    EXPECT_NE(text.find("p=\"1024=0;1025=.022;1026=.344;1027=2.6;1028=-19.9;1029=-2.;1030=6.4;1031=6.4;\""),
              std::string::npos)
        << text;
}

// A delay on the FX cell of track 1 (the track that plays its loop locked), wet only, over a loop of short
// bursts: what plays is the echoes, which come at a pace that the delay time sets (about one each second at
// the default half second).
class TrackDelayEditor : public FxSlotEditorScreen {
protected:
    static constexpr const char* kDelayFx = "<fxm><unit t=\"delay\" p=\"1046=0;1024=4;1025=9\"/></fxm>";

    void prepareDocuments() override {
        // Two bars (4 s): a 50 ms burst at the start of each, then silence; the other loop is silent.
        std::vector<int16_t> burst = sine(2, 330);
        const size_t bar = burst.size() / 2;
        for (size_t i = 0; i < burst.size(); ++i)
            if (i % bar >= static_cast<size_t>(kRate / 20)) burst[i] = 0;
        write(std::string(kPakFolder) + "two.wav", wavFileBytes(burst, 1, kRate));
        write(std::string(kPakFolder) + "one.wav", wavFileBytes(std::vector<int16_t>(bar, 0), 1, kRate));
    }
    void SetUp() override {
        FxSlotEditorScreen::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(mixsteps::fxCellOf(*mixer(), 1, &column, &row));
        mm_cellinfo* fx = cell(column, row);
        ASSERT_NE(fx, nullptr);
        fx->data.contentPath = kDelayFx;
        ASSERT_EQ(mixer()->loadFxNetwork(column, row, 1), 0);
        mixer()->getMixerServer()->settingsChanged();
    }
    QssFxDialog_Delay* editDelay() {
        mixer()->selectCell(column, row);
        mixer()->onFxDialogResult(2);
        return dynamic_cast<QssFxDialog_Delay*>(topDialog());
    }
    // The median time between the echoes' onsets over the next six seconds, in seconds (0 for fewer than
    // three onsets).
    double echoPace() {
        playBlocks(16);
        const double blockSeconds =
            static_cast<double>(QssManualWave::outputBlockFrames()) / sound->getAudioDevice()->sampleRate();
        std::vector<int> onsets;
        bool loud = false;
        for (int i = 0; i < static_cast<int>(6.0 / blockSeconds); ++i) {
            const bool now = playBlocks(1) >= 3;
            if (now && !loud) onsets.push_back(i);
            loud = now;
        }
        if (onsets.size() < 3) return 0;
        std::vector<int> gaps;
        for (size_t i = 1; i < onsets.size(); ++i) gaps.push_back(onsets[i] - onsets[i - 1]);
        std::sort(gaps.begin(), gaps.end());
        return gaps[gaps.size() / 2] * blockSeconds;
    }
    // The time knob dragged to its top: a time of 1 s.
    void dragTimeUp(QvDialog* d) {
        QvGadget* knob = gadget(d, "delaytimemultiplierslider");
        ASSERT_NE(knob, nullptr);
        const auto p = gadgetPoint(knob);
        press(p.x, p.y);
        component->mouseDrag(mouse(static_cast<float>(p.x), static_cast<float>(p.y - 600), true, true));
        release(p.x, p.y - 600, true);
        EXPECT_EQ(gadgetGetPosition(knob), 900);
    }
    // "BPM x 3" with Down and Enter: a sixth of a second at the mix's 120 bpm.
    void chooseThreeTimesTheTempo(QvDialog* d) {
        QvGadget* list = gadget(d, "freqlist");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(d->focusGadget(list), 0);
        for (int i = 0; i < 4; ++i) key(juce::KeyPress::downKey);
        key(juce::KeyPress::returnKey);
    }
    int column = -1, row = -1;
};

TEST_F(TrackDelayEditor, TimeAndTempoAreHeardAndOkKeepsThemInTheCellText) {
    const double opening = echoPace();
    EXPECT_GT(opening, 0.6);
    EXPECT_LT(opening, 1.3);
    QssFxDialog_Delay* editor = editDelay();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(slotEditor(), nullptr);
    EXPECT_EQ(hostKeys.first, "OK");
    EXPECT_EQ(hostKeys.second, "Cancel");
    const int opened = slotEditor()->appliedCount();

    dragTimeUp(editor);
    EXPECT_GT(slotEditor()->appliedCount(), opened);
    EXPECT_GT(echoPace(), 1.5) << "the next blocks echo a second apart";
    const int dragged = slotEditor()->appliedCount();
    chooseThreeTimesTheTempo(editor);
    // The cursor's moves select rows as well, but only the chosen row is reported.
    EXPECT_EQ(slotEditor()->appliedCount(), dragged + 1);
    const double tempo = echoPace();
    EXPECT_GT(tempo, 0.0);
    EXPECT_LT(tempo, 0.5) << "the next blocks echo at three times the tempo";

    clickGadget(editor, "okbutton");
    settle();
    EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
    EXPECT_EQ(topDialog(), nullptr);
    const std::string text = cell(column, row)->data.contentPath.c_str();
    EXPECT_NE(text.find("1046=14;1024=4;1025=10;"), std::string::npos) << text;
    EXPECT_EQ(hostKeys.second, "Stop") << "the screen's keys are back";

    stopAndPlay();
    const double replayed = echoPace();
    EXPECT_GT(replayed, 0.0);
    EXPECT_LT(replayed, 0.5) << "the mix plays the edited delay again";
}

TEST_F(TrackDelayEditor, CancelLeavesTheTextAndTheUnitSoundsAsBefore) {
    const double opening = echoPace();
    QssFxDialog_Delay* editor = editDelay();
    ASSERT_NE(editor, nullptr);
    dragTimeUp(editor);
    ASSERT_GT(echoPace(), 1.5);
    clickGadget(editor, "cancelbutton");
    settle();
    EXPECT_EQ(mixer()->fxSlotEditor, nullptr);
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_STREQ(cell(column, row)->data.contentPath.c_str(), kDelayFx);
    const double after = echoPace();
    EXPECT_NEAR(after, opening, 0.15) << "the delay has its opening time again";
}

}  // namespace
