// The new-mix dialog and its randomisation settings over the mixer screen, with test paks beside the built-in
// ones: which paks the filters list and which keep their check marks, the reminder when nothing is checked,
// the default paks, the cursor's start, Escape, and a new user's random mix from the main menu that plays.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "mixer/RaveloxPak.h"
#include "mixer_ui/RaveloxGridPainter.h"
#include "mixer_ui/RaveloxMenuDialog.h"
#include "mixer_ui/RaveloxNewDialog.h"
#include "mixer_ui/RaveloxNewSettingsDialog.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvKeys.h"

namespace mixeruitest {
namespace {

// Folder name, display name, hidden: the loop paks are told by their folder names' first letters only.
struct TestPak {
    const char* folder;
    const char* display;
    bool hidden;
};
constexpr TestPak kTestPaks[] = {{"QV_ALto", "ALto", false},
                                 {"QV_Looper", "Looper", false},
                                 {"user_content_mine", "Mine", false},
                                 {"QV_Hidden", "Hidden", true},
                                 // Its first five letters in any case make it a loop pak too.
                                 {"QV_Albatross", "Albatross", false},
                                 {"QV_GenTest", "Gen Test", false}};

class NewMix : public MixerHarness {
protected:
    void prepareDocuments() override {
        for (const TestPak& p : kTestPaks)
            write(std::string("quorvane/ravelox/paks/") + p.folder + "/pak.xml",
                  std::string("<pak displayname=\"") + p.display + "\" hidden=\"" + (p.hidden ? "1" : "0") +
                      "\"> </pak>");
    }
    RaveloxPak& pak(const char* folder) {
        for (RaveloxPak& p : mixer()->editPaks())
            if (p.folderName.compare(folder) == 0) return p;
        ADD_FAILURE() << "no pak " << folder;
        return mixer()->editPaks().front();
    }
    RaveloxNewDialog* open() {
        screen()->runMenuAction(1);
        return dynamic_cast<RaveloxNewDialog*>(topDialog());
    }
    std::set<std::string> rows(RaveloxNewDialog* d) {
        std::set<std::string> out;
        for (int i = 0; i < d->pakList()->getCount(); ++i) out.insert(d->pakList()->getItemText(i));
        return out;
    }
    int rowOf(RaveloxNewDialog* d, const char* display) { return d->pakList()->findItem(display, -1, false); }
    // The press on a row's check box, as the user makes it.
    void pressBox(RaveloxNewDialog* d, int row) {
        QvGadget_List* list = d->pakList();
        ASSERT_GE(row, 0);
        list->select(row);
        const QvPoint o = list->surfaceOrigin();
        click(o.x + list->getWidth() - 20, o.y + list->rowTop(row) + list->getRowHeight() / 2);
    }
    void settle() {
        for (int i = 0; i < 3; ++i) advance(1);
    }
    // Every pak records unchecked, but for the one folder.
    void checkOnly(const char* folder) {
        for (RaveloxPak& p : mixer()->editPaks()) p.inKitFlag = p.folderName.compare(folder) == 0 ? 1 : 0;
    }
};

TEST_F(NewMix, FiltersListGenerativeAndLoopPaksByTheirFoldersFirstLetters) {
    const struct {
        int gen, loop;
        std::set<std::string> shown;  // of the test paks
    } cases[] = {
        {1, 0, {"Gen Test", "Screen Test"}},
        {0, 1, {"ALto", "Looper", "Mine", "Albatross"}},
        {1, 1, {"ALto", "Looper", "Mine", "Albatross", "Gen Test", "Screen Test"}},
        {0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.gen) + std::to_string(c.loop));
        mixer()->options.random.showgenpaks = c.gen;
        mixer()->options.random.showlooppaks = c.loop;
        RaveloxNewDialog* d = open();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->findCheckbox("showgenpaks")->isChecked(), c.gen);
        EXPECT_EQ(d->findCheckbox("showlooppaks")->isChecked(), c.loop);
        std::set<std::string> shown;
        for (const TestPak& p : kTestPaks)
            if (rows(d).count(p.display)) shown.insert(p.display);
        if (rows(d).count("Screen Test")) shown.insert("Screen Test");
        EXPECT_EQ(shown, c.shown);
        // Rows and records agree: a record has a row exactly while its flag is 1; hidden ones never.
        int visible = 0;
        for (const RaveloxPak& p : mixer()->getPaks()) {
            EXPECT_EQ(p.listVisible == 1, rows(d).count(p.displayName.c_str()) == 1) << p.folderName.c_str();
            EXPECT_FALSE(p.hidden && p.listVisible) << p.folderName.c_str();
            visible += p.listVisible;
        }
        EXPECT_EQ(visible, d->pakList()->getCount());
        if (c.gen == 0 && c.loop == 0) EXPECT_EQ(d->pakList()->getCount(), 0);
        key(juce::KeyPress::escapeKey);
        settle();
        ASSERT_EQ(topDialog(), nullptr);
    }
}

TEST_F(NewMix, TheFilterBoxesRefillAndAFinishKeepsTheMarksOfPaksWithoutARow) {
    openTestMixAndLookAtTheGrid();
    const std::string mixBefore = mixer()->mixPath.c_str();
    pak("QV_Hidden").inKitFlag = 1;
    pak("QV_Looper").inKitFlag = 1;
    pak("QV_GenTest").inKitFlag = 0;
    RaveloxNewDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(hostKeys.first, "");
    EXPECT_EQ(hostKeys.second, "");
    EXPECT_EQ(rowOf(d, "Looper"), -1);
    // The loop box lists the loop paks too; the gen box off leaves only them.
    clickGadget(d, "showlooppaks");
    EXPECT_EQ(mixer()->options.random.showlooppaks, 1);
    EXPECT_GE(rowOf(d, "Looper"), 0);
    clickGadget(d, "showgenpaks");
    EXPECT_EQ(mixer()->options.random.showgenpaks, 0);
    EXPECT_EQ(rows(d), (std::set<std::string>{"ALto", "Looper", "Mine", "Albatross", "Loop Beats 1", "Loop Beats 2",
                                      "User Content"}))
        << "the built-in loop paks with the test paks";
    clickGadget(d, "showgenpaks");
    clickGadget(d, "showlooppaks");
    // A generative pak checked by hand; the loop paks are filtered out again before the finish.
    const int gen = rowOf(d, "Gen Test");
    EXPECT_EQ(d->pakList()->getItemData(gen), QvGadget_List::kBoxUnchecked);
    pressBox(d, gen);
    EXPECT_EQ(d->pakList()->getItemData(gen), QvGadget_List::kBoxChecked);
    EXPECT_EQ(pak("QV_GenTest").inKitFlag, 0) << "marks reach the records only at the finish";
    // Escape finishes with -1: the marks are taken, the mix stays.
    key(juce::KeyPress::escapeKey);
    EXPECT_EQ(d->result(), -1);
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(pak("QV_GenTest").inKitFlag, 1);
    EXPECT_EQ(pak("QV_Hidden").inKitFlag, 1);
    EXPECT_EQ(pak("QV_Looper").inKitFlag, 1);
    EXPECT_EQ(mixer()->mixPath.c_str(), mixBefore);
    EXPECT_FALSE(mixer()->isPlaying());
    // The Cancel soft key finishes the same way.
    d = open();
    ASSERT_NE(d, nullptr);
    QvKeyEvent cancel{QV_KEY_SOFT_CANCEL, 0};
    EXPECT_TRUE(d->handleEvent(&cancel));
    EXPECT_EQ(d->result(), -1);
    settle();
    EXPECT_EQ(mixer()->mixPath.c_str(), mixBefore);
}

TEST_F(NewMix, NothingCheckedStopsRandomAndFromMixButNotEmpty) {
    openTestMixAndLookAtTheGrid();
    const std::string mixBefore = mixer()->mixPath.c_str();
    checkOnly("none");
    RaveloxNewDialog* d = open();
    ASSERT_NE(d, nullptr);
    for (const char* button : {"randombutton", "templatebutton"}) {
        SCOPED_TRACE(button);
        clickGadget(d, button);
        ASSERT_NE(topDialog(), nullptr);
        EXPECT_STREQ(topDialog()->getName(), "QvDialog_Alert");
        EXPECT_STREQ(topDialog()->findText("headingtext")->getText(), "You must first select at least one pak!");
        key(juce::KeyPress::returnKey);
        settle();
        EXPECT_EQ(topDialog(), d) << "the dialog waits for a check mark";
        EXPECT_FALSE(d->isClosing());
    }
    EXPECT_EQ(mixer()->mixPath.c_str(), mixBefore);
    // Empty tells the same and makes the mix all the same, from the pak under the cursor.
    const int screenRow = rowOf(d, "Screen Test");
    d->pakList()->select(screenRow);
    clickGadget(d, "emptybutton");
    EXPECT_EQ(d->result(), 1);
    EXPECT_TRUE(d->isClosing());
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_STREQ(topDialog()->getName(), "QvDialog_Alert");
    ASSERT_NE(mixer()->chosenPak, nullptr);
    EXPECT_STREQ(mixer()->chosenPak->folderName.c_str(), "QV_Screen");
    EXPECT_NE(mixer()->mixPath.c_str(), mixBefore);
    EXPECT_STREQ(cell(skin()->fxColumn, 0)->data.contentPath.c_str(),
                 "quorvane/ravelox/fx/Reverb-Light ambience.fxm");
    // Nothing was checked, so the cursor's pak is not remembered.
    EXPECT_STRNE(mixer()->options.pakLastSelected.c_str(), "Screen Test");
}

TEST_F(NewMix, TheCursorStartsOnTheLastSelectedPakUnlessItIsFilteredOut) {
    RaveloxNewDialog* d = open();
    ASSERT_NE(d, nullptr);
    ASSERT_GT(d->pakList()->getCount(), 2);
    const std::string last = d->pakList()->getItemText(d->pakList()->getCount() - 1);
    std::string lower = last;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    key(juce::KeyPress::escapeKey);
    settle();
    const struct {
        std::string lastSelected;
        bool onIt;  // else row 0
    } cases[] = {{last, true}, {"Looper", false}, {lower, false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastSelected);
        mixer()->options.pakLastSelected = c.lastSelected.c_str();
        d = open();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->pakList()->getCursor(), c.onIt ? d->pakList()->getCount() - 1 : 0);
        EXPECT_EQ(d->pakList()->getSelectedIndex(), d->pakList()->getCursor());
        key(juce::KeyPress::escapeKey);
        settle();
    }
}

TEST_F(NewMix, DefaultPaksCheckExactlyThePaksThatComeWithTheProgram) {
    for (RaveloxPak& p : mixer()->editPaks()) p.inKitFlag = isStandardPak(p.folderName.c_str()) ? 0 : 1;
    mixer()->options.random.showlooppaks = 1;
    RaveloxNewDialog* d = open();
    ASSERT_NE(d, nullptr);
    clickGadget(d, "usedefaultpakselection");
    EXPECT_STREQ(d->findButton("usedefaultpakselection")->getText(), "Default Paks");
    int checked = 0;
    for (int i = 0; i < d->pakList()->getCount(); ++i) {
        const RaveloxPak* p = nullptr;
        for (const RaveloxPak& r : mixer()->getPaks())
            if (r.displayName.compare(d->pakList()->getItemText(i)) == 0) p = &r;
        ASSERT_NE(p, nullptr);
        const bool standard = isStandardPak(p->folderName.c_str());
        EXPECT_EQ(d->pakList()->getItemData(i) == QvGadget_List::kBoxChecked, standard) << p->folderName.c_str();
        checked += standard;
    }
    EXPECT_GE(checked, 15);
    for (const RaveloxPak& p : mixer()->getPaks()) EXPECT_EQ(p.inKitFlag, isStandardPak(p.folderName.c_str()) ? 1 : 0);
    // The content filter box turns the setting over.
    const int ucf = mixer()->options.random.ucf;
    clickGadget(d, "usecontentfilter");
    EXPECT_EQ(mixer()->options.random.ucf, ucf ? 0 : 1);
}

TEST_F(NewMix, ANewUserMakesARandomMixFromTheMenuAndHearsIt) {
    checkOnly("none");
    screen()->showMainMenu();
    ASSERT_NE(RaveloxMenuDialog::current(), nullptr);
    clickGadget(RaveloxMenuDialog::current(), "newbutton");
    auto* d = dynamic_cast<RaveloxNewDialog*>(topDialog());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(mixer()->chosenPak, nullptr);
    // The test pak holds loops only: the settings leave generative content out of the draw.
    clickGadget(d, "settingsbutton");
    auto* settings = dynamic_cast<RaveloxNewSettingsDialog*>(topDialog());
    ASSERT_NE(settings, nullptr);
    settings->findSlider("genslider")->setPosition(0, true);
    clickGadget(settings, "okbutton");
    settle();
    ASSERT_EQ(topDialog(), d);
    EXPECT_EQ(mixer()->options.random.genpercent, 0);
    const int row = rowOf(d, "Screen Test");
    pressBox(d, row);
    ASSERT_EQ(d->pakList()->getItemData(row), QvGadget_List::kBoxChecked);
    clickGadget(d, "randombutton");
    EXPECT_TRUE(d->isClosing());
    EXPECT_STREQ(mixer()->options.pakLastSelected.c_str(), "Screen Test");
    ASSERT_NE(mixer()->chosenPak, nullptr);
    EXPECT_STREQ(mixer()->chosenPak->folderName.c_str(), "QV_Screen");
    EXPECT_EQ(pak("QV_Screen").inKitFlag, 1);
    // The menu closes and the mix starts 10 ms later, not at once.
    EXPECT_FALSE(mixer()->isPlaying());
    advance(12);
    advance(1);
    EXPECT_EQ(RaveloxMenuDialog::current(), nullptr);
    ASSERT_TRUE(mixer()->isPlaying());
    EXPECT_GT(playBlocks(24), 500) << "the new mix sounds";
    // Every filled cell outside the synth track holds content of the checked pak.
    const AudioGrid* grid = mixer()->getGrid();
    int filled = 0;
    for (int row = grid->firstTrackRow; row < grid->rows; ++row) {
        const int track = mixer()->trackOfRow(row);
        if (track < 0 || track == 11) continue;
        for (int column = 0; column < grid->columns; ++column) {
            const mm_cellinfo* c = cell(column, row);
            if (!c || c->kind != kCellContent || c->data.contentPath.isEmpty()) continue;
            ++filled;
            EXPECT_TRUE(c->data.contentPath.startsWith(kPakFolder) == 0) << c->data.contentPath.c_str();
        }
    }
    EXPECT_GT(filled, 3);
    // The global FX cell names the pak's network file; its label is the network's, at once.
    const mm_cellinfo* global = cell(skin()->fxColumn, 0);
    ASSERT_NE(global, nullptr);
    EXPECT_STREQ(global->data.contentPath.c_str(), "quorvane/ravelox/fx/Reverb-Light ambience.fxm");
    QvString label;
    skin()->fxCellStyle(RaveloxGridPainter::fxLabelText(*mixer(), skin()->fxColumn, 0, *global).c_str(), label, nullptr);
    EXPECT_NE(std::string(label.c_str()).find("m=Reverb;"), std::string::npos) << label.c_str();
}

// ---------------------------------------------------------------- the randomisation settings

class NewMixSettings : public NewMix {
protected:
    RaveloxNewSettingsDialog* openSettings() {
        RaveloxNewDialog* d = open();
        if (!d) return nullptr;
        clickGadget(d, "settingsbutton");
        return dynamic_cast<RaveloxNewSettingsDialog*>(topDialog());
    }
    QvGadget_Slider_Base* knob(QvDialog* d, const char* name) { return d->findSlider(name); }
    const char* label(QvDialog* d, const char* name) { return d->findText(name)->getText(); }
    void move(QvDialog* d, const char* name, int position) { knob(d, name)->setPosition(position, true); }
};

TEST_F(NewMixSettings, GenerativeMinimumAtZeroIsInfiniteAndHoldsTheOtherKnobs) {
    RaveloxNewSettingsDialog* s = openSettings();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(hostKeys.first, "OK");
    EXPECT_EQ(hostKeys.firstId, static_cast<int>(QV_KEY_SOFT_OK));
    EXPECT_EQ(hostKeys.second, "Cancel");
    EXPECT_EQ(hostKeys.secondId, static_cast<int>(QV_KEY_SOFT_CANCEL));
    EXPECT_STREQ(label(s, "generativeminlabel"), "8");
    move(s, "generativeminslider", 0);
    EXPECT_STREQ(label(s, "generativeminlabel"), "Infinite");
    EXPECT_EQ(s->values().gbmax, 0);
    EXPECT_STREQ(label(s, "generativemaxlabel"), "0");
    EXPECT_FALSE(knob(s, "generativemaxslider")->isEnabled());
    EXPECT_FALSE(knob(s, "generativerangeslider")->isEnabled());
    move(s, "generativeminslider", 5);
    EXPECT_STREQ(label(s, "generativeminlabel"), "5");
    EXPECT_EQ(s->values().gbmin, 5);
    EXPECT_EQ(s->values().gbmax, 5);
    EXPECT_EQ(knob(s, "generativemaxslider")->getPosition(), 5);
    EXPECT_TRUE(knob(s, "generativemaxslider")->isEnabled());
    EXPECT_TRUE(knob(s, "generativerangeslider")->isEnabled());
}

TEST_F(NewMixSettings, KnobsSetTheirFieldsAndDragTheirPartners) {
    RaveloxNewSettingsDialog* s = openSettings();
    ASSERT_NE(s, nullptr);
    const struct {
        const char* knob;
        int position;
        int RaveloxRandomOptions::*field;
        int value;
        const char* labelName;
        const char* shown;
    } cases[] = {
        {"tracksslider", 11, &RaveloxRandomOptions::tracks, 12, "trackslabel", "12"},
        {"cellsslider", 0, &RaveloxRandomOptions::cells, 1, "cellslabel", "1"},
        {"repeatminslider", 0, &RaveloxRandomOptions::repmin, 1, "repeatminlabel", "1"},
        {"repeatrangeslider", 0, &RaveloxRandomOptions::reprange, 0, "repeatrangelabel", "0"},
        {"volminslider", 60, &RaveloxRandomOptions::volmin, 60, "volminlabel", "60"},
        // Below the minimum: the minimum comes down with it.
        {"volmaxslider", 30, &RaveloxRandomOptions::volmin, 30, "volminlabel", "30"},
        // Above the maximum: the maximum goes up with it.
        {"volminslider", 100, &RaveloxRandomOptions::volmax86, 100, "volmaxlabel", "100"},
        {"repeatmaxslider", 0, &RaveloxRandomOptions::repmax, 1, "repeatmaxlabel", "1"},
        {"repeatminslider", 9, &RaveloxRandomOptions::repmax, 10, "repeatmaxlabel", "10"},
        {"blankcellsslider", 100, &RaveloxRandomOptions::bcp, 100, "blankcellslabel", "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.knob) + " " + std::to_string(c.position));
        move(s, c.knob, c.position);
        EXPECT_EQ(s->values().*(c.field), c.value);
        EXPECT_STREQ(label(s, c.labelName), c.shown);
    }
    EXPECT_EQ(knob(s, "volminslider")->getPosition(), 100);
    EXPECT_EQ(knob(s, "volmaxslider")->getPosition(), 100);
    // The boxes set their switches.
    clickGadget(s, "looptrk");
    EXPECT_EQ(s->values().looptracks, 1);
    clickGadget(s, "rootmix");
    EXPECT_EQ(s->values().rmr, 0);
    // The ramp row and the cell-root box are never shown.
    for (const char* hidden : {"rampminslider", "rampmaxslider", "rampminlabel", "rootcell"})
        EXPECT_FALSE(s->findGadget(hidden)->isVisible()) << hidden;
}

TEST_F(NewMixSettings, CancelLeavesTheRecordAndOkWritesTheWorkingCopyBack) {
    const RaveloxRandomOptions before = mixer()->options.random;
    for (const char* how : {"cancelbutton", "escape", "soft cancel"}) {
        SCOPED_TRACE(how);
        RaveloxNewSettingsDialog* s = openSettings();
        ASSERT_NE(s, nullptr);
        move(s, "tracksslider", 2);
        move(s, "generativeminslider", 0);
        if (std::string(how) == "cancelbutton") {
            clickGadget(s, "cancelbutton");
        } else if (std::string(how) == "escape") {
            key(juce::KeyPress::escapeKey);
        } else {
            QvKeyEvent cancel{QV_KEY_SOFT_CANCEL, 0};
            EXPECT_TRUE(s->handleEvent(&cancel));
        }
        settle();
        EXPECT_EQ(mixer()->options.random.tracks, before.tracks);
        EXPECT_EQ(mixer()->options.random.gbmin, before.gbmin);
        EXPECT_EQ(mixer()->options.random.gbmax, before.gbmax);
        // The new-mix dialog below is still open.
        ASSERT_NE(dynamic_cast<RaveloxNewDialog*>(topDialog()), nullptr);
        key(juce::KeyPress::escapeKey);
        settle();
    }
    RaveloxNewSettingsDialog* s = openSettings();
    ASSERT_NE(s, nullptr);
    move(s, "tracksslider", 3);
    QvKeyEvent ok{QV_KEY_SOFT_OK, 0};
    EXPECT_TRUE(s->handleEvent(&ok));
    EXPECT_EQ(mixer()->options.random.tracks, 4);
    EXPECT_EQ(mixer()->options.random.gbmax, before.gbmax);
    EXPECT_EQ(mixer()->options.random.showgenpaks, before.showgenpaks);
}

}  // namespace
}  // namespace mixeruitest
