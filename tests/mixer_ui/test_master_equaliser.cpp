// The grid's equaliser cell over the playing mix: it opens the master equaliser's editor over the screen, its
// changes are heard in the next blocks, OK keeps the text in the options (and a restarted application plays
// it), Cancel gives text and sound back; a kept text that is no parameter text opens the defaults.

#include <gtest/gtest.h>

#include <string>

#include "editors/FxEditorModal.h"
#include "editors/QssFxDialog_Equaliser.h"
#include "editors/QssGadgetWrappers.h"
#include "mixer/RaveloxOptionsFile.h"
#include "mixer_ui/RaveloxMasterEqualiser.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvKeys.h"

namespace {

constexpr int kEqualiserColumn = 6;

class MasterEqualiserScreen : public mixeruitest::MixerHarness {
protected:
    // Opens the test mix and plays it with the kept equaliser text (null: the one the options file gave);
    // playing tells of the missing loop.
    void start(const char* keptText) {
        openTestMixAndLookAtTheGrid();
        if (keptText) mixer()->options.fxeqProp = keptText;
        playAndCloseTheBox();
        if (HasFatalFailure()) return;
        ASSERT_NE(mixer()->getMasterEqualiser(), nullptr);
    }
    QssFxDialog_Equaliser* tapEqualiser() {
        tapCell(kEqualiserColumn, 0);
        return dynamic_cast<QssFxDialog_Equaliser*>(topDialog());
    }
    int levelNow() {
        playBlocks(16);
        return playBlocks(8);
    }
    // Past the closed editor's deferred release, and a tick after it.
    void settle() {
        advance(QvWidget::kReleaseDelayMs + 5);
        advance(1);
    }
    // Locked, band 0 dragged to its bottom takes every band to -14 dB.
    void lowerAllBands(QvDialog* d) {
        clickGadget(d, "lockslidercheckbox");
        QvGadget* band = gadget(d, "band0slider");
        ASSERT_NE(band, nullptr);
        const auto p = gadgetPoint(band, 0.5f);
        press(p.x, p.y);
        const auto left = gadgetPoint(band, 0.0f);
        component->mouseDrag(mouse(static_cast<float>(left.x - 40), static_cast<float>(p.y), true, true));
        release(left.x - 40, p.y, true);
        ASSERT_EQ(gadgetGetPosition(band), 0);
        ASSERT_EQ(gadgetGetPosition(gadget(d, "band9slider")), 0);
    }
    // The screen and its application go (writing the options file) and come back on the same Documents.
    void restartApplication() {
        component.reset();
        holder.reset();
        sound->release();
        sound = nullptr;
        component = std::make_unique<Qv2dComponent_Juce>(context.get());
        component->setBounds(0, 0, kScreenWidth, kScreenHeight);
        window->addAndMakeVisible(*component);
        holder = makeHolder();
        ASSERT_TRUE(component->attach(holder.get()));
        ASSERT_NE(mixer(), nullptr);
        QvDeviceAudio* device = sound->getAudioDevice();
        ASSERT_NE(device, nullptr);
        mixer()->blockFrames = static_cast<int>(int64_t{device->blockFrames()} * kRate / device->sampleRate());
    }
};

TEST_F(MasterEqualiserScreen, EditsAreHeardAndOkKeepsThemAcrossARestart) {
    start("");
    const int open = levelNow();
    ASSERT_GT(open, 500);
    QssFxDialog_Equaliser* editor = tapEqualiser();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(FxEditorModal::liveCount(), 1);
    EXPECT_EQ(editor->getWidth(), kScreenWidth);
    EXPECT_EQ(hostKeys.first, "OK");
    EXPECT_EQ(hostKeys.second, "Cancel");
    EXPECT_EQ(hostKeys.firstId, QV_KEY_SOFT_OK);

    FxEditorModal* launcher = masterEqualiserLauncher(mixer());
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(launcher->unit(), mixer()->getMasterEqualiser());
    EXPECT_EQ(launcher->appliedCount(), 0) << "opening sends nothing";
    lowerAllBands(editor);
    // The lock's click and the drag each reached the unit once (the press, on the slider's own position, moves
    // nothing).
    EXPECT_EQ(launcher->appliedCount(), 2);
    const int lowered = levelNow();
    EXPECT_LT(lowered, open / 2) << "the next blocks have the lowered bands";
    const std::string full = mixer()->options.fxeqProp.c_str();
    EXPECT_NE(full.find("1050=-14.;"), std::string::npos) << full;
    EXPECT_EQ(full.rfind("1024=1;1028=1;", 0), 0u) << "the full text";

    clickGadget(editor, "okbutton");
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(FxEditorModal::liveCount(), 0);
    EXPECT_EQ(hostKeys.second, "Stop") << "the screen's keys are back";
    EXPECT_EQ(std::string(mixer()->options.fxeqProp.c_str()), full);
    EXPECT_LT(levelNow(), open / 2) << "OK keeps the sound";

    ASSERT_EQ(writeApplicationOptions(*mixer()), 0);
    const std::string file = mixeruitest::readSourceFile(root + "/" + kRaveloxOptionsPath);
    EXPECT_NE(file.find("<fxeq   prop=\"" + full + "\">"), std::string::npos) << file;

    mixer()->stop(1);
    restartApplication();
    start(nullptr);
    EXPECT_EQ(std::string(mixer()->options.fxeqProp.c_str()), full);
    EXPECT_LT(levelNow(), open / 2) << "the restarted application plays the kept equaliser";
}

TEST_F(MasterEqualiserScreen, CancelAfterEditsGivesTextAndSoundBack) {
    start("1050=2.");
    const int open = levelNow();
    QssFxDialog_Equaliser* editor = tapEqualiser();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->values().gain[0], 2 << 24) << "opened on the kept text";
    const std::string opening = editor->openingFull().c_str();
    lowerAllBands(editor);
    ASSERT_LT(levelNow(), open / 2);
    sound->hostMenu()->press(QV_KEY_SOFT_CANCEL);
    advance(1);
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(FxEditorModal::liveCount(), 0);
    EXPECT_EQ(std::string(mixer()->options.fxeqProp.c_str()), opening);
    const int back = levelNow();
    EXPECT_GT(back, open * 9 / 10);
    EXPECT_LT(back, open * 11 / 10);
}

TEST_F(MasterEqualiserScreen, AKeptNetworkTextOpensTheDefaultsWhichReplaceIt) {
    start("<fxm><unit t=\"eq\" p=\"1024=0;\"/></fxm>");
    // Enter on the selected cell acts as a tap does.
    mixer()->selectCell(kEqualiserColumn, 0);
    key(juce::KeyPress::returnKey);
    auto* editor = dynamic_cast<QssFxDialog_Equaliser*>(topDialog());
    ASSERT_NE(editor, nullptr);
    EqualiserModel defaults;
    QvString nonDefault, full;
    defaults.write(&nonDefault, &full);
    EXPECT_EQ(std::string(editor->openingFull().c_str()), full.c_str());
    EXPECT_EQ(gadgetGetChecked(gadget(editor, "eqenablecheckbox")), 1);
    clickGadget(editor, "okbutton");
    settle();
    EXPECT_EQ(std::string(mixer()->options.fxeqProp.c_str()), full.c_str());
    EXPECT_EQ(mixer()->equaliserEditor, nullptr);

    // The application going with the editor open leaves no launcher behind.
    tapCell(kEqualiserColumn, 0);
    ASSERT_NE(mixer()->equaliserEditor, nullptr);
    EXPECT_TRUE(mixer()->isEditorOpen());
    EXPECT_EQ(openMasterEqualiserEditor(screen()), nullptr) << "one at a time";
    mixer()->stop(1);
    restartApplication();
    EXPECT_EQ(FxEditorModal::liveCount(), 0);
}

}  // namespace
