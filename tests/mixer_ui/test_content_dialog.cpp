// The content dialog of a grid cell: what its knobs show and store, which gadgets an audio cell and a
// composition cell show, the root note it names, and that OK and each command button take the knob values
// into the cell before their command runs, while Cancel puts the cell's rule back and drops them.
#include <gtest/gtest.h>

#include "content/RulePresets.h"
#include "mixer_ui/RaveloxOmbrileDialog.h"
#include "mixer_ui/RaveloxSampleBrowse.h"
#include "tests/mixer_ui/CellDialogHarness.h"
#include "ui/QvGadget.h"

namespace mixeruitest {
namespace {

class ContentDialog : public CellDialogHarness {
protected:
    static const char* text(QvDialog* d, const char* name) {
        QvGadget* g = d->findGadget(name);
        return g ? g->getText() : "(none)";
    }
    static bool shown(QvDialog* d, const char* name) {
        QvGadget* g = d->findGadget(name);
        return g && g->isVisible();
    }
};

TEST_F(ContentDialog, KnobsShowInfiniteAndRepeatsFromOne) {
    struct Case {
        int length, repeats;
        const char *barsLabel, *repeatLabel;
        int storedRepeats;
    } const cases[] = {
        {0, 0, "Infinite", "1", 1},
        {0, -3, "Infinite", "1", 1},
        {5, 1, "5", "1", 1},
        {100, 100, "100", "100", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length * 1000 + c.repeats);
        cell(c0, t0)->data.generativeLength = c.length;
        cell(c0, t0)->data.repeatCount = c.repeats;
        RaveloxContentDialog* d = openContentOf(c0, t0);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(text(d, "generativebarslabel"), c.barsLabel);
        EXPECT_STREQ(text(d, "repeatcontrollabel"), c.repeatLabel);
        EXPECT_EQ(mixer()->scratchRepeatCount, c.storedRepeats);
        EXPECT_EQ(d->findSlider("repeatcontrolslider")->getPosition(), c.storedRepeats - 1);
        clickGadget(d, "cancelbutton");
        settle();
        ASSERT_EQ(topDialog(), nullptr);
    }
    // Turning the knobs: back to 0 shows "Infinite" again; the repeat knob's ends show 1 and 100.
    cell(c0, t0)->data.generativeLength = 4;
    RaveloxContentDialog* d = openContentOf(c0, t0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(text(d, "generativebarslabel"), "4");
    d->findSlider("generativebarslider")->setPosition(0, true);
    EXPECT_STREQ(text(d, "generativebarslabel"), "Infinite");
    EXPECT_EQ(mixer()->scratchGenerativeBars, 0);
    QvGadget_Slider_Base* repeat = d->findSlider("repeatcontrolslider");
    repeat->setPosition(99, true);
    EXPECT_STREQ(text(d, "repeatcontrollabel"), "100");
    EXPECT_EQ(mixer()->scratchRepeatCount, 100);
    repeat->setPosition(0, true);
    EXPECT_STREQ(text(d, "repeatcontrollabel"), "1");
    EXPECT_EQ(mixer()->scratchRepeatCount, 1);
    d->findSlider("generativerangeslider")->setPosition(7, true);
    d->findSlider("repeatrangeslider")->setPosition(9, true);
    EXPECT_STREQ(text(d, "generativerangelabel"), "7");
    EXPECT_STREQ(text(d, "repeatrangelabel"), "9");
    EXPECT_EQ(mixer()->scratchGenerativeRange, 7);
    EXPECT_EQ(mixer()->scratchRepeatRange, 9);
}

TEST_F(ContentDialog, AnAudioCellShowsNoCompositionGadgetsAndACompositionItsRoot) {
    const char* const compositionGadgets[] = {"ombrileeditorbutton", "ombrileeditortext", "synthbutton",
                                              "synthfxbutton", "ombrileinlinebutton", "rootvalue"};
    RaveloxContentDialog* audio = openContentOf(c0, t0);
    ASSERT_NE(audio, nullptr);
    EXPECT_STREQ(text(audio, "titletext"), "one");
    EXPECT_STREQ(text(audio, "pakname"), "Screen Test");
    for (const char* name : compositionGadgets) EXPECT_FALSE(shown(audio, name)) << name;
    // The pak has no web page, the cell is not its track's locked one.
    EXPECT_FALSE(shown(audio, "infobutton"));
    EXPECT_TRUE(shown(audio, "lockbutton"));
    EXPECT_FALSE(shown(audio, "unlockbutton"));
    EXPECT_EQ(audio->getFocusedGadget(), audio->findGadget("contentbutton"));
    // "Roots & Rules" does nothing for it.
    audio->openCompositionDialog();
    EXPECT_EQ(topDialog(), audio);
    key(juce::KeyPress::escapeKey);
    settle();

    mixer()->setTempoAndRoot(0, "Eb");
    playWithComposition();
    mixer()->selectCell(c0 + 1, t0 + 1);
    mixer()->setSelectedCellPitchValue(2);
    RaveloxContentDialog* piece = openContentOf(c0 + 1, t0 + 1);
    ASSERT_NE(piece, nullptr);
    for (const char* name : compositionGadgets) EXPECT_TRUE(shown(piece, name)) << name;
    EXPECT_STREQ(text(piece, "rootvalue"), "F");
    EXPECT_STREQ(text(piece, "ombrileeditortext"), "Roots & Rules");
    // Sounds, Cell FX and Parameters ask the application for the cell's editors; the dialog stays under them.
    for (const char* name : {"synthbutton", "synthfxbutton", "ombrileinlinebutton"}) {
        clickGadget(piece, name);
        // The network dialogs open over it and Cancel closes them again; Parameters leaves the piece editor on top.
        if (topDialog() != piece && topDialog() != screen()->pieceEditor()) {
            key(juce::KeyPress::escapeKey);
            advance(60);
            settle();
        }
    }
    EXPECT_TRUE(unwired().empty());
    ASSERT_NE(screen()->pieceEditor(), nullptr);
    EXPECT_EQ(topDialog(), screen()->pieceEditor());
}

// Each command button: the knobs turned to 7 bars and 4 repeats reach the cell, then the command runs.
TEST_F(ContentDialog, OkAndEveryCommandButtonApplyTheKnobsFirst) {
    struct Case {
        const char* button;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"okbutton", [this] { EXPECT_EQ(topDialog(), nullptr); }},
        {"contentbutton",
         [this] {
             ASSERT_NE(top<Ravelox_SampleBrowse>(), nullptr);
             top<Ravelox_SampleBrowse>()->cancel();
         }},
        {"lockbutton", [this] { EXPECT_EQ(mixer()->trackLocked[0], 0); }},
        {"settingsbutton",
         [this] {
             ASSERT_NE(topDialog(), nullptr);
             EXPECT_STREQ(topDialog()->getName(), "QvDialog_PopupMenu");
             key(juce::KeyPress::escapeKey);
         }},
        {"triggerbutton", [this] { EXPECT_EQ(topDialog(), nullptr); }},
        {"clearbutton",
         [this] { EXPECT_TRUE(cell(c0, t0)->data.contentPath.isEmpty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        mixer()->trackLocked[0] = -1;
        CellVariableData& data = cell(c0, t0)->data;
        data.generativeLength = 0;
        data.repeatCount = 1;
        RaveloxContentDialog* d = openContentOf(c0, t0);
        ASSERT_NE(d, nullptr);
        d->findSlider("generativebarslider")->setPosition(7, true);
        d->findSlider("repeatcontrolslider")->setPosition(3, true);
        EXPECT_EQ(data.generativeLength, 0) << "not before a command";
        clickGadget(d, c.button);
        EXPECT_EQ(data.generativeLength, 7);
        EXPECT_EQ(data.repeatCount, 4);
        c.check();
        settle();
        EXPECT_EQ(topDialog(), nullptr);
    }
}

TEST_F(ContentDialog, CancelRestoresTheRuleAndDropsTheKnobs) {
    playWithComposition();
    mixer()->selectCell(c0 + 1, t0 + 1);
    CellVariableData& data = cell(c0 + 1, t0 + 1)->data;
    data.generativeLength = 3;
    const OmbrileRule before = data.rule;
    RaveloxContentDialog* d = openContentOf(c0 + 1, t0 + 1);
    ASSERT_NE(d, nullptr);
    d->findSlider("generativebarslider")->setPosition(9, true);
    // What the composition cell dialog would have written to the cell meanwhile.
    mixer()->setCellRuleOverride(RulePresetKind::kScale, rulePresetValues(7, 3), 3);
    mixer()->setCellRuleOverride(RulePresetKind::kHarmony, rulePresetValues(5, 2), 2);
    mixer()->setSelectedCellHarmonizeWithOthers(0);
    mixer()->setSelectedCellOthersHarmonizeWithMe(0);
    mixer()->setSelectedCellPitchOffset(-5);
    mixer()->setSelectedCellPitchValue(4);
    ASSERT_TRUE(compositionUnit()->getFile()->scaleOverride);
    key(juce::KeyPress::escapeKey);
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(data.generativeLength, 3);
    EXPECT_EQ(data.rule.scaleRulePreset, before.scaleRulePreset);
    EXPECT_STREQ(data.rule.scaleRuleValues.c_str(), before.scaleRuleValues.c_str());
    EXPECT_EQ(data.rule.harmonyRulePreset, before.harmonyRulePreset);
    EXPECT_EQ(data.rule.harmonizeWithOthers, before.harmonizeWithOthers);
    EXPECT_EQ(data.rule.othersHarmonizeWithMe, before.othersHarmonizeWithMe);
    EXPECT_EQ(data.rule.pitchOffset, before.pitchOffset);
    EXPECT_EQ(data.rule.rootChoice, before.rootChoice);
    // The composition itself is back without the override.
    EXPECT_FALSE(compositionUnit()->getFile()->scaleOverride);
    EXPECT_EQ(compositionUnit()->getFile()->pitchOffset, before.pitchOffset);
}

}  // namespace
}  // namespace mixeruitest
