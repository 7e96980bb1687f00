// The composition cell dialog, the rule editor and the mix settings: the root rows a mix root gives, what each
// dialog's Cancel, Escape and OK leave behind, the rule editor's rows, values and reports (rows outside the
// table included), and rule changes that reach the playing composition, or do not when nothing changed.
#include <gtest/gtest.h>

#include "content/RulePresets.h"
#include "mixer_ui/OmbrileRuleEditorDialog.h"
#include "mixer_ui/RaveloxOmbrileDialog.h"
#include "mixer_ui/RaveloxTempoRootDialog.h"
#include "tests/mixer_ui/CellDialogHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvKeys.h"

namespace mixeruitest {
namespace {

struct Report {
    int kind, index;
    std::string text;
    bool operator==(const Report& o) const { return kind == o.kind && index == o.index && text == o.text; }
};
std::ostream& operator<<(std::ostream& os, const Report& r) { return os << r.kind << "/" << r.index << "/" << r.text; }

struct Reports : IOmbrileRuleEditorParameterChanged_Observer {
    void ruleChanged(int kind, const char* text, int index) override { got.push_back({kind, index, text ? text : ""}); }
    std::vector<Report> got;
};

class RuleDialogs : public CellDialogHarness {
protected:
    static const char* text(QvDialog* d, const char* name) {
        QvGadget* g = d ? d->findGadget(name) : nullptr;
        return g ? g->getText() : "(none)";
    }
    OmbrileRuleEditorDialog* openEditor(int kind, int index, const char* values) {
        RuleEditorRequest r;
        r.kind = kind;
        r.presetIndex = index;
        r.valuesText = values;
        r.observer = &reports;
        return showRuleEditorDialog(*screen(), r);
    }
    // The composition cell's content dialog and, over it, its composition cell dialog.
    RaveloxOmbrileDialog* openRootsAndRules() {
        content = openContentOf(c0 + 1, t0 + 1);
        if (!content) return nullptr;
        clickGadget(content, "ombrileeditorbutton");
        return top<RaveloxOmbrileDialog>();
    }
    // Picks a row in the rule editor opened by the named button, then OK.
    void pickRule(QvDialog* d, const char* button, int row) {
        clickGadget(d, button);
        auto* editor = top<OmbrileRuleEditorDialog>();
        ASSERT_NE(editor, nullptr);
        editor->rulesList()->pick(row);
        clickGadget(editor, "okbutton");
        settle();
        ASSERT_EQ(topDialog(), d);
    }
    static void pickRow(QvGadget_List* list, const char* row) {
        ASSERT_NE(list, nullptr);
        const int at = list->findItem(row, -1, false);
        ASSERT_GE(at, 0) << row;
        list->pick(at);
    }

    Reports reports;
    RaveloxContentDialog* content = nullptr;
};

// ---------------------------------------------------------------- the composition cell dialog

TEST_F(RuleDialogs, RootRowsNameTheMixRootThenSharpsAbove) {
    struct Case {
        const char* root;
        int row;
        const char* text;
    } const cases[] = {
        {"Eb", 0, "Eb (no offset)"},      {"Eb", 1, "E (+1 semitones)"},  {"Eb", 2, "F (+2 semitones)"},
        {"Eb", 12, "D# (+12 semitones)"}, {"A", 12, "A (+12 semitones)"}, {"ab", 1, "A (+1 semitones)"},
        {"H", 0, "H (no offset)"},        {"H", 1, "C# (+1 semitones)"},  {"", 3, "D# (+3 semitones)"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> rows = RaveloxOmbrileDialog::rootRows(c.root);
        ASSERT_EQ(rows.size(), 13u);
        EXPECT_EQ(rows[static_cast<size_t>(c.row)], c.text) << c.root << " " << c.row;
    }
}

TEST_F(RuleDialogs, CompositionCellDialogLiveEditsEscapeKeepsCancelRestores) {
    mixer()->setTempoAndRoot(0, "Eb");
    playWithComposition();
    mm_cellinfo* piece = cell(c0 + 1, t0 + 1);
    piece->data.rule.pitchOffset = 30;  // no row: the first row stays selected, the cell keeps it
    RaveloxOmbrileDialog* d = openRootsAndRules();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->findGadget("patternbutton")->isVisible());
    EXPECT_EQ(d->pitchList()->getCount(), 48);
    EXPECT_STREQ(d->pitchList()->getItemText(47), "23");
    EXPECT_EQ(d->pitchList()->getSelectedIndex(), 0);
    EXPECT_EQ(piece->data.rule.pitchOffset, 30);
    EXPECT_STREQ(d->rootList()->getItemText(12), "D# (+12 semitones)");
    EXPECT_STREQ(text(d, "scalerulevalue"), "Use Cell Rules");

    // Escape: like OK, the edits stay, and the content dialog beneath names the new root.
    pickRow(d->pitchList(), "-3");
    d->rootList()->pick(2);
    EXPECT_EQ(piece->data.rule.pitchOffset, -3);
    EXPECT_EQ(compositionUnit()->getFile()->pitchOffset, -3);
    EXPECT_EQ(compositionUnit()->getFile()->rootChoice, 2);
    mixer()->gridMode = 3;
    mixer()->micDialogOpen = 1;
    key(juce::KeyPress::escapeKey);
    settle();
    EXPECT_EQ(topDialog(), content);
    EXPECT_EQ(mixer()->gridMode, 0);
    EXPECT_EQ(mixer()->micDialogOpen, 0);
    EXPECT_EQ(piece->data.rule.rootChoice, 2);
    EXPECT_STREQ(text(content, "rootvalue"), "F");

    // Cancel after edits of every kind puts back exactly what it opened with.
    clickGadget(content, "ombrileeditorbutton");
    d = top<RaveloxOmbrileDialog>();
    ASSERT_NE(d, nullptr);
    const OmbrileRule opened = piece->data.rule;
    clickGadget(d, "harmonizemewithotherscheck");
    clickGadget(d, "othercellsharmonizewithmecheck");
    EXPECT_EQ(piece->data.rule.harmonizeWithOthers, opened.harmonizeWithOthers ? 0 : 1);
    pickRow(d->pitchList(), "12");
    d->rootList()->pick(7);
    pickRule(d, "scaleruleeditorbutton", 3);
    pickRule(d, "harmonyruleeditorbutton", 2);
    EXPECT_EQ(piece->data.rule.scaleRulePreset, 3);
    EXPECT_EQ(piece->data.rule.harmonyRulePreset, 2);
    EXPECT_STREQ(text(content, "rootvalue"), "F") << "refreshed only when the dialog closes";
    clickGadget(d, "cancelbutton");
    settle();
    const OmbrileRule& now = piece->data.rule;
    EXPECT_EQ(now.harmonizeWithOthers, opened.harmonizeWithOthers);
    EXPECT_EQ(now.othersHarmonizeWithMe, opened.othersHarmonizeWithMe);
    EXPECT_EQ(now.pitchOffset, opened.pitchOffset);
    EXPECT_EQ(now.rootChoice, opened.rootChoice);
    EXPECT_EQ(now.scaleRulePreset, opened.scaleRulePreset);
    EXPECT_STREQ(now.scaleRuleValues.c_str(), opened.scaleRuleValues.c_str());
    EXPECT_EQ(now.harmonyRulePreset, opened.harmonyRulePreset);
    EXPECT_STREQ(now.harmonyRuleValues.c_str(), opened.harmonyRuleValues.c_str());
    EXPECT_FALSE(compositionUnit()->getFile()->scaleOverride);
    EXPECT_FALSE(compositionUnit()->getFile()->harmonyOverride);
    EXPECT_EQ(topDialog(), content);
}

TEST_F(RuleDialogs, ARuleChosenInTheEditorShowsAtOnceAndReachesTheComposition) {
    playWithComposition();
    RaveloxOmbrileDialog* d = openRootsAndRules();
    ASSERT_NE(d, nullptr);
    clickGadget(d, "scaleruleeditorbutton");
    auto* editor = top<OmbrileRuleEditorDialog>();
    ASSERT_NE(editor, nullptr);
    clickRow(editor->rulesList(), 1);
    EXPECT_STREQ(text(d, "scalerulevalue"), "Custom");
    const std::string defaults = rulePresetValues(7, 2);
    EXPECT_STREQ(cell(c0 + 1, t0 + 1)->data.rule.scaleRuleValues.c_str(), defaults.c_str());
    EXPECT_TRUE(compositionUnit()->getFile()->scaleOverride);
    EXPECT_EQ(overrideValues(kPieceTypeScaleRule, 7), defaults);
    clickRow(editor->rulesList(), 4);
    EXPECT_STREQ(text(d, "scalerulevalue"), "Minor");
    EXPECT_EQ(overrideValues(kPieceTypeScaleRule, 7), rulePresetValues(7, 4));
    clickGadget(editor, "okbutton");
    settle();
    pickRule(d, "harmonyruleeditorbutton", 2);
    EXPECT_STREQ(text(d, "harmonyrulevalue"), "Default");
    EXPECT_TRUE(compositionUnit()->getFile()->harmonyOverride);
    EXPECT_EQ(overrideValues(kPieceTypeHarmonyRule, 5), rulePresetValues(5, 2));
}

// ---------------------------------------------------------------- the rule editor

TEST_F(RuleDialogs, RuleEditorOpensOnItsRowOrNoneAndReportsNothingUntilAChange) {
    const std::string custom = "1 0 0 0 0 0 0 0 0 0 0 0";
    struct Case {
        int kind, index;
        std::string values;
        const char* title;
        int rows, selected;
        bool editorShown;
        std::string editorText;
    } const cases[] = {
        {7, 0, "", "Scale Rules", 14, 0, false, ""},
        {5, 2, "", "Harmony Rules", 3, 2, true, rulePresetValues(5, 2)},
        {7, 1, custom, "Scale Rules", 14, 1, true, custom},
        {7, 3, "", "Scale Rules", 14, 3, true, rulePresetValues(7, 3)},
        {7, -1, custom, "Scale Rules", 14, -1, true, custom},
        {7, 14, custom, "Scale Rules", 14, -1, true, custom},
        {6, 0, "", "Frequency Jump Rules", rulePresetCount(6), 0, false, ""},
        {8, 0, "", "Rhythm Rules", rulePresetCount(8), 0, false, ""},
        {9, 0, "", "Rules", 14, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 100 + c.index);
        OmbrileRuleEditorDialog* e = openEditor(c.kind, c.index, c.values.c_str());
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(text(e, "titletext"), c.title);
        EXPECT_STREQ(text(e, "ombrileruletext"), "Ombrile Rule Editor");
        EXPECT_EQ(e->rulesList()->getCount(), c.rows);
        EXPECT_EQ(e->rulesList()->getSelectedIndex(), c.selected);
        EXPECT_STREQ(e->rulesList()->getItemText(0), "Use Cell Rules");
        ASSERT_NE(e->editor(), nullptr);
        EXPECT_EQ(e->editor()->isVisible(), c.editorShown);
        EXPECT_FALSE(e->findGadget("ruleeditorgadget")->isVisible());
        if (c.editorShown) EXPECT_EQ(std::string(e->editor()->getText()), c.editorText);
        EXPECT_TRUE(reports.got.empty());
        // Rows outside the table: the first pick is the first report.
        if (c.index < 0 || c.index >= c.rows) {
            e->rulesList()->pick(3);
            ASSERT_EQ(reports.got.size(), 1u);
            EXPECT_EQ(reports.got[0], (Report{7, 3, rulePresetValues(7, 3)}));
        }
        clickGadget(e, "okbutton");
        settle();
        EXPECT_EQ(topDialog(), nullptr);
        reports.got.clear();
    }
    EXPECT_STREQ(rulePresetName(7, 9), "Hypophyrgian");
}

TEST_F(RuleDialogs, RuleEditorCustomEditsCancelAndEscape) {
    const std::string defaults = rulePresetValues(7, 2), major = rulePresetValues(7, 3);
    OmbrileRuleEditorDialog* e = openEditor(7, 0, "");
    ASSERT_NE(e, nullptr);
    // "Custom" without values of its own starts from the defaults.
    e->rulesList()->pick(1);
    EXPECT_EQ(reports.got.back(), (Report{7, 1, defaults}));
    EXPECT_TRUE(e->editor()->isVisible());
    EXPECT_EQ(std::string(e->editor()->getText()), defaults);
    // A preset, then an edit of its first bar: back to "Custom" with the edited values.
    e->rulesList()->pick(3);
    EXPECT_EQ(reports.got.back(), (Report{7, 3, major}));
    QvKeyEvent up{QV_KEY_UP};
    ASSERT_TRUE(e->editor()->handleEvent(&up));
    const std::string edited = e->editor()->getText();
    EXPECT_EQ(edited.substr(0, 13), "1.001 0.0000 ") << "the edited bar, the others as written";
    EXPECT_EQ(reports.got.back(), (Report{7, 1, edited}));
    EXPECT_EQ(e->rulesList()->getSelectedIndex(), 1);
    // "Use Cell Rules" hides the bars.
    e->rulesList()->pick(0);
    EXPECT_EQ(reports.got.back().index, 0);
    EXPECT_FALSE(e->editor()->isVisible());
    const size_t before = reports.got.size();
    clickGadget(e, "cancelbutton");
    settle();
    ASSERT_EQ(reports.got.size(), before + 1);
    EXPECT_EQ(reports.got.back(), (Report{7, 0, ""}));

    // Escape keeps: nothing more is reported.
    reports.got.clear();
    e = openEditor(5, 2, rulePresetValues(5, 2));
    ASSERT_NE(e, nullptr);
    e->rulesList()->pick(1);
    ASSERT_EQ(reports.got.size(), 1u);
    key(juce::KeyPress::escapeKey);
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(reports.got.size(), 1u);
}

TEST_F(RuleDialogs, NotifyChangedReachesTheObserverOrNobody) {
    OmbrileRuleEditorDialog* e = openEditor(7, 3, rulePresetValues(7, 3));
    ASSERT_NE(e, nullptr);
    e->notifyChanged();
    ASSERT_EQ(reports.got.size(), 1u);
    EXPECT_EQ(reports.got[0], (Report{7, 3, rulePresetValues(7, 3)}));
    e->setObserver(nullptr);
    e->notifyChanged();
    e->rulesList()->pick(4);
    clickGadget(e, "cancelbutton");
    settle();
    EXPECT_EQ(reports.got.size(), 1u);
    EXPECT_EQ(topDialog(), nullptr);
}

// ---------------------------------------------------------------- the mix settings

TEST_F(RuleDialogs, MixSettingsRowsForTempoAndRoot) {
    struct Case {
        int tempo;
        const char* root;
        int rows, tempoRow, rootRow;
    } const cases[] = {
        {120, "C", 215, 120 - 35, 5}, {30, "Eb", 216, 0, 10}, {250, "G#", 216, 0, 16}, {35, "eb", 215, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        mixer()->tempo.bpm = c.tempo;
        mixer()->rootName = c.root;
        RaveloxTempoRootDialog* d = showTempoRootDialog(*screen());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(hostKeys.first, "OK");
        EXPECT_EQ(hostKeys.second, "Cancel");
        EXPECT_EQ(d->tempoList()->getCount(), c.rows);
        EXPECT_EQ(d->tempoList()->getSelectedIndex(), c.tempoRow);
        EXPECT_STREQ(d->tempoList()->getItemText(c.rows - 1), std::to_string(c.rows == 216 ? c.tempo : 249).c_str());
        EXPECT_EQ(d->rootList()->getCount(), 17);
        EXPECT_EQ(d->rootList()->getSelectedIndex(), c.rootRow);
        clickGadget(d, "okbutton");
        settle();
        EXPECT_EQ(mixer()->tempo.bpm, c.tempo) << "nothing picked, nothing changed";
        EXPECT_STREQ(mixer()->rootName.c_str(), c.root);
    }
}

TEST_F(RuleDialogs, MixSettingsCancelAndEscapeRestoreAllSixOkKeeps) {
    for (const char* way : {"cancelbutton", "escape", "okbutton"}) {
        SCOPED_TRACE(way);
        mixer()->setTempoAndRoot(120, "C");
        mixer()->setGlobalHarmony(1);
        mixer()->setStrictHarmony(0);
        mixer()->setRuleOverride(7, "", 0);
        mixer()->setRuleOverride(5, "", 0);
        RaveloxTempoRootDialog* d = showTempoRootDialog(*screen());
        ASSERT_NE(d, nullptr);
        pickRow(d->tempoList(), "100");
        EXPECT_EQ(mixer()->tempo.bpm, 100) << "at once";
        pickRow(d->rootList(), "F#");
        EXPECT_STREQ(mixer()->rootName.c_str(), "F#");
        clickGadget(d, "globalharmonycheckbox");
        clickGadget(d, "strictcheckbox");
        EXPECT_FALSE(mixer()->isGlobalHarmony());
        EXPECT_TRUE(mixer()->isStrictHarmony());
        pickRule(d, "scaleruleeditorbutton", 3);
        pickRule(d, "harmonyruleeditorbutton", 2);
        EXPECT_STREQ(text(d, "scalerulevalue"), "Major");
        EXPECT_STREQ(text(d, "harmonyrulevalue"), "Default");
        EXPECT_EQ(mixer()->scaleRulePreset, 3);
        EXPECT_EQ(mixer()->harmonyRulePreset, 2);
        if (std::string(way) == "escape")
            key(juce::KeyPress::escapeKey);
        else
            clickGadget(d, way);
        settle();
        EXPECT_EQ(topDialog(), nullptr);
        const bool kept = std::string(way) == "okbutton";
        EXPECT_EQ(mixer()->tempo.bpm, kept ? 100 : 120);
        EXPECT_STREQ(mixer()->rootName.c_str(), kept ? "F#" : "C");
        EXPECT_EQ(mixer()->isGlobalHarmony(), !kept);
        EXPECT_EQ(mixer()->isStrictHarmony(), kept);
        EXPECT_EQ(mixer()->scaleRulePreset, kept ? 3 : 0);
        EXPECT_EQ(mixer()->harmonyRulePreset, kept ? 2 : 0);
        EXPECT_STREQ(mixer()->scaleRuleText.c_str(), kept ? rulePresetValues(7, 3) : "");
    }
}

TEST_F(RuleDialogs, TheSamePresetAgainSendsNothingToTheCells) {
    playWithComposition();
    RaveloxTempoRootDialog* d = showTempoRootDialog(*screen());
    ASSERT_NE(d, nullptr);
    pickRule(d, "scaleruleeditorbutton", 3);
    ASSERT_EQ(overrideValues(kPieceTypeScaleRule, 7), rulePresetValues(7, 3));
    // Marked in the composition: a value sent again would overwrite the mark.
    Ombrile_File* document = compositionUnit()->getFile();
    document->objectByType(kPieceTypeScaleRule)
        ->instanceByName(kOmbrileOverrideRuleName)
        ->parameterInstanceById(7)
        ->setValue("0 0 0 0 0 0 0 0 0 0 0 1");
    pickRule(d, "scaleruleeditorbutton", 3);
    EXPECT_EQ(overrideValues(kPieceTypeScaleRule, 7), "0 0 0 0 0 0 0 0 0 0 0 1");
    pickRule(d, "scaleruleeditorbutton", 4);
    EXPECT_EQ(overrideValues(kPieceTypeScaleRule, 7), rulePresetValues(7, 4));
}

}  // namespace
}  // namespace mixeruitest
