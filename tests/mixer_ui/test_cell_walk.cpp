// The grid played from cell to dialog and back, as a new user would: a loop chosen through the content dialog
// and the browser plays in its cell, the mix settings' Cancel takes a tempo back, and a composition's scale
// rule set in the rule editor reaches its unit until the content dialog's Cancel takes it back. Then the five
// dialogs as they look.
#include <gtest/gtest.h>

#include "content/ListList.h"
#include "content/RulePresets.h"
#include "mixer_ui/OmbrileRuleEditorDialog.h"
#include "mixer_ui/RaveloxOmbrileDialog.h"
#include "mixer_ui/RaveloxSampleBrowse.h"
#include "mixer_ui/RaveloxTempoRootDialog.h"
#include "tests/mixer_ui/CellDialogHarness.h"

namespace mixeruitest {
namespace {

constexpr const char* kTwo = "quorvane/ravelox/paks/QV_Screen/two.wav";

class CellWalk : public CellDialogHarness {
protected:
    // Opening the mix told of its missing loop; no start of play tells of it again.
    void closeBoxes() {
        settle();
        while (auto* box = top<QvDialog_Alert>()) {
            EXPECT_STREQ(box->findText("headingtext")->getText(), "Problem loading file");
            key(juce::KeyPress::returnKey);
            settle();
            ++boxes;
        }
    }
    int startsOf(int track, int cellIndex, int from) const {
        int n = 0;
        for (int i = from; i < server()->startCount(); ++i)
            n += server()->startAt(i).track == track && server()->startAt(i).cell == cellIndex;
        return n;
    }
    int boxes = 0;
};

TEST_F(CellWalk, FromCellToDialogAndBack) {
    const AudioGrid* grid = mixer()->getGrid();
    const CellPosition play = grid->singleUsePosition(kCellPlayStop);
    // Track 0 is held to its first cell, so that it plays what the user puts there.
    mixer()->trackLocked[0] = 0;
    tapCell(play.column, play.row);
    ASSERT_TRUE(mixer()->isPlaying());
    playBlocks(8);
    closeBoxes();
    ASSERT_EQ(boxes, 0);

    // (2, 1), Content, a loop of the pak folder.
    ASSERT_EQ(mixer()->cellKind(2, 1), kCellContent);
    ASSERT_EQ(mixer()->trackOfRow(1), 0);
    RaveloxContentDialog* content = openContentOf(2, 1);
    ASSERT_NE(content, nullptr);
    clickGadget(content, "contentbutton");
    settle();
    auto* browser = top<Ravelox_SampleBrowse>();
    ASSERT_NE(browser, nullptr);
    EXPECT_STREQ(browser->entries()->currentFolder(), "quorvane/ravelox/paks/QV_Screen");
    int row = 0;
    while (browser->entries()->entryName(row) && std::string(browser->entries()->entryName(row)) != kTwo) ++row;
    ASSERT_NE(browser->entries()->entryName(row), nullptr);
    const int startsBefore = server()->startCount();
    clickRow(browser->list(), row);
    settle();
    EXPECT_EQ(topDialog(), nullptr) << "both dialogs closed";
    EXPECT_STREQ(cell(2, 1)->data.contentPath.c_str(), kTwo);
    EXPECT_EQ(server()->boundPath(0, 2 - c0), kTwo);
    // The track plays it from a bar line on, and the box of the missing loop does not come back.
    EXPECT_GT(playBlocks(static_cast<int>(server()->barFrames() / QssManualWave::outputBlockFrames()) * 2 + 4), 1000);
    EXPECT_EQ(server()->playingCell(0), 2 - c0);
    EXPECT_EQ(startsOf(0, 2 - c0, startsBefore), 1);
    closeBoxes();
    EXPECT_EQ(boxes, 0);
    mixer()->selectCell(-1, -1);
    advance(20);
    expectMatchesReference(snapshot(), "walk_loop_chosen_640x920");

    // The mix settings: tempo 100 is heard at once (the mix starts over), Cancel takes 120 back.
    const CellPosition settings = grid->singleUsePosition(kCellMixSettings);
    tapCell(settings.column, settings.row);
    auto* mix = top<RaveloxTempoRootDialog>();
    ASSERT_NE(mix, nullptr);
    const int tempoRow = mix->tempoList()->findItem("100", -1, false);
    ASSERT_GE(tempoRow, 0);
    mix->tempoList()->pick(tempoRow);
    EXPECT_EQ(mixer()->tempo.bpm, 100);
    closeBoxes();
    ASSERT_EQ(topDialog(), mix);
    clickGadget(mix, "cancelbutton");
    closeBoxes();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(mixer()->tempo.bpm, 120);
    EXPECT_EQ(boxes, 0);

    // A composition cell: Roots & Rules, Scale Rules, "Custom": its unit takes the default values.
    ASSERT_EQ(mixer()->setCellFile(c0 + 1, t0 + 1, kPiece), 2);
    playBlocks(2);
    ASSERT_NE(compositionUnit(), nullptr);
    content = openContentOf(c0 + 1, t0 + 1);
    ASSERT_NE(content, nullptr);
    clickGadget(content, "ombrileeditorbutton");
    auto* rules = top<RaveloxOmbrileDialog>();
    ASSERT_NE(rules, nullptr);
    clickGadget(rules, "scaleruleeditorbutton");
    auto* editor = top<OmbrileRuleEditorDialog>();
    ASSERT_NE(editor, nullptr);
    clickRow(editor->rulesList(), 1);
    EXPECT_TRUE(compositionUnit()->getFile()->scaleOverride);
    EXPECT_EQ(overrideValues(kPieceTypeScaleRule, 7), rulePresetValues(7, 2));
    clickGadget(editor, "okbutton");
    settle();
    clickGadget(rules, "okbutton");
    settle();
    ASSERT_EQ(topDialog(), content);
    EXPECT_EQ(cell(c0 + 1, t0 + 1)->data.rule.scaleRulePreset, kRulePresetCustom);
    // Cancel in the content dialog undoes what the composition cell dialog kept.
    clickGadget(content, "cancelbutton");
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(cell(c0 + 1, t0 + 1)->data.rule.scaleRulePreset, 0);
    EXPECT_FALSE(compositionUnit()->getFile()->scaleOverride);
    EXPECT_EQ(boxes, 0);
    // With the last dialog gone the screen's own keys are back.
    EXPECT_EQ(hostKeys.first, "Menu");
    EXPECT_EQ(hostKeys.second, "Stop");
}

TEST_F(CellWalk, TheFiveDialogsAsTheyLook) {
    RaveloxContentDialog* content = openContentOf(c0, t0);
    ASSERT_NE(content, nullptr);
    advance(20);
    expectMatchesReference(snapshot(), "content_dialog_640x920");
    clickGadget(content, "contentbutton");
    settle();
    ASSERT_NE(top<Ravelox_SampleBrowse>(), nullptr);
    advance(20);
    expectMatchesReference(snapshot(), "content_browser_640x920");
    top<Ravelox_SampleBrowse>()->cancel();
    settle();

    RaveloxTempoRootDialog* mix = showTempoRootDialog(*screen());
    ASSERT_NE(mix, nullptr);
    advance(20);
    expectMatchesReference(snapshot(), "tempo_root_640x920");
    clickGadget(mix, "scaleruleeditorbutton");
    ASSERT_NE(top<OmbrileRuleEditorDialog>(), nullptr);
    top<OmbrileRuleEditorDialog>()->rulesList()->pick(3);
    advance(20);
    expectMatchesReference(snapshot(), "rule_editor_640x920");
    clickGadget(top<OmbrileRuleEditorDialog>(), "cancelbutton");
    settle();
    clickGadget(mix, "cancelbutton");
    settle();

    playWithComposition();
    content = openContentOf(c0 + 1, t0 + 1);
    ASSERT_NE(content, nullptr);
    clickGadget(content, "ombrileeditorbutton");
    ASSERT_NE(top<RaveloxOmbrileDialog>(), nullptr);
    advance(20);
    expectMatchesReference(snapshot(), "composition_cell_640x920");
}

}  // namespace
}  // namespace mixeruitest
