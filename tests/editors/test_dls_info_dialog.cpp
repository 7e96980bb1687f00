// The DLS information dialog on banks made with the project's own writer: banks, then the chosen bank's
// instruments, then the chosen instrument's regions and the chosen region's ranges.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editors/QssAppWembricDialog_Samples_Dlsinfo.h"
#include "editors/QssGadgetWrappers.h"
#include "tests/editors/EditorHarness.h"
#include "tests/editors/SamplesOwner.h"
#include "tests/synth/DlsFixtures.h"
#include "ui/QvGadgetList.h"

namespace {

using Dlsinfo = QssAppWembricDialog_Samples_Dlsinfo;
constexpr uint32_t kDrum = 0x80000000u;
constexpr intptr_t kTag = 3;

dlswriter::Region ranged(uint16_t keyLow, uint16_t keyHigh, uint16_t velLow, uint16_t velHigh) {
    dlswriter::Region r = fixtures::region(keyLow, keyHigh, 0);
    r.velocityLow = velLow;
    r.velocityHigh = velHigh;
    return r;
}

std::vector<uint8_t> bankOf(std::vector<dlswriter::Instrument> instruments) {
    dlswriter::Bank b;
    b.waves.push_back(fixtures::monoWave16({0, 1000, 0, -1000}));
    b.instruments = std::move(instruments);
    return dlswriter::writeDls(b);
}

// Programs 5 (melodic) and 0 (drum kit), both in bank 0.
std::vector<uint8_t> melodicAndDrum() {
    return bankOf({fixtures::instrument(0, 5, {ranged(0, 127, 0, 127)}),
                   fixtures::instrument(kDrum, 0, {ranged(35, 81, 0, 127)})});
}

// Program 40 with three regions.
std::vector<uint8_t> threeRegions() {
    return bankOf({fixtures::instrument(0, 40,
                                        {ranged(0, 47, 0, 127), ranged(48, 59, 1, 126), ranged(60, 72, 10, 100)})});
}

std::vector<std::string> rowsOf(QvGadget_List* list) {
    std::vector<std::string> rows;
    for (int i = 0; list && i < list->getCount(); ++i) rows.emplace_back(list->getItemText(i));
    return rows;
}

class DlsInfoDialog : public edtest::SamplesDialogHarness<Dlsinfo> {
protected:
    Dlsinfo* open(const std::vector<uint8_t>& data) {
        bytes = data;
        QssDialogOpenParams p = owner->params(kTag, sound.get());
        p.text = reinterpret_cast<const char*>(bytes.data());
        p.textLength = static_cast<int32_t>(bytes.size());
        return openWith(p);
    }
    QvGadget_List* list(const char* name) { return asList(gadget(dialog, name)); }
    std::vector<std::string> rows(const char* name) { return rowsOf(list(name)); }
    void clickRow(const char* name, int row) {
        QvGadget_List* l = list(name);
        ASSERT_NE(l, nullptr);
        ASSERT_GE(l->rowTop(row), 0) << name << " row " << row;
        const QvPoint o = l->surfaceOrigin();
        click(o.x + l->getWidth() / 2, o.y + l->rowTop(row) + l->getRowHeight() / 2);
        ASSERT_EQ(l->getSelectedIndex(), row);
    }
    std::vector<std::string> labels() {
        return {text("kminlabel"), text("kmaxlabel"), text("vminlabel"), text("vmaxlabel")};
    }

    std::vector<uint8_t> bytes;
};

TEST_F(DlsInfoDialog, AMelodicAndADrumInstrumentOfBankZeroGiveTwoBankRows) {
    const int stacked = sound->openDialogCount();
    softKeys.clear();
    ASSERT_NE(open(melodicAndDrum()), nullptr);
    EXPECT_STREQ(dialog->getName(), "QssAppWembricDialog_Samples_Dlsinfo");
    EXPECT_EQ(sound->topDialog(), dialog);
    EXPECT_EQ(sound->openDialogCount(), stacked + 1);
    ASSERT_FALSE(softKeys.empty());
    EXPECT_EQ(softKeys.back(), "7fff831d|OK|7fff831e|Cancel");
    EXPECT_STREQ(text("titletext"), "DLS Info");

    EXPECT_EQ(rows("banklist"), (std::vector<std::string>{"0", "0 (drum)"}));
    // The first bank row is chosen from the start, and the fill runs down to its first region.
    EXPECT_EQ(rows("instrumentlist"), std::vector<std::string>{"006-Electric Piano 2"});
    EXPECT_EQ(gadgetGetChecked(gadget(dialog, "bankisdrumcheckbox")), 0);
    EXPECT_EQ(rows("regionlist"), std::vector<std::string>{"0"});
    EXPECT_EQ(labels(), (std::vector<std::string>{"0-C-1", "127-G9", "0", "127"}));

    clickRow("banklist", 1);
    EXPECT_EQ(rows("instrumentlist"), std::vector<std::string>{"001-Acoustic Grand Piano"});
    EXPECT_EQ(gadgetGetChecked(gadget(dialog, "bankisdrumcheckbox")), 1);
    EXPECT_EQ(labels(), (std::vector<std::string>{"35-B1", "81-A5", "0", "127"}));

    // The box shows the bank; pressing it touches no list and no label, and the next fill sets it again.
    clickGadget(dialog, "bankisdrumcheckbox");
    EXPECT_EQ(gadgetGetChecked(gadget(dialog, "bankisdrumcheckbox")), 0) << "the press only flips the box";
    EXPECT_EQ(rows("banklist"), (std::vector<std::string>{"0", "0 (drum)"}));
    EXPECT_EQ(rows("instrumentlist"), std::vector<std::string>{"001-Acoustic Grand Piano"});
    EXPECT_EQ(labels(), (std::vector<std::string>{"35-B1", "81-A5", "0", "127"}));
    clickRow("banklist", 1);
    EXPECT_EQ(gadgetGetChecked(gadget(dialog, "bankisdrumcheckbox")), 1);
    EXPECT_TRUE(owner->log.empty()) << "the dialog reports no change";

    clickGadget(dialog, "okbutton");
    EXPECT_EQ(owner->log, std::vector<std::string>{"ok"});
    letOwnerClose();
    EXPECT_EQ(sound->openDialogCount(), stacked);
}

TEST_F(DlsInfoDialog, BankRowsStandInNumberOrder) {
    ASSERT_NE(open(bankOf({fixtures::instrument(5, 0, {ranged(0, 127, 0, 127)}),
                           fixtures::instrument(1, 0, {ranged(0, 127, 0, 127)}),
                           fixtures::instrument(3, 0, {ranged(0, 127, 0, 127)}),
                           fixtures::instrument(3, 1, {ranged(0, 127, 0, 127)})})),
              nullptr);
    EXPECT_EQ(rows("banklist"), (std::vector<std::string>{"1", "3", "5"}));
    clickRow("banklist", 1);
    EXPECT_EQ(rows("instrumentlist"),
              (std::vector<std::string>{"001-Acoustic Grand Piano", "002-Bright Acoustic Piano"}));
}

TEST_F(DlsInfoDialog, AProgramPastTheGeneralMidiNamesGivesAnEmptyRowWithoutRegions) {
    // 130 + 32 is a drum key's id among the value texts, not a program's.
    ASSERT_NE(open(bankOf({fixtures::instrument(0, 130, {ranged(0, 127, 0, 127)})})), nullptr);
    EXPECT_EQ(rows("instrumentlist"), std::vector<std::string>{""});
    EXPECT_TRUE(rows("regionlist").empty());
    EXPECT_EQ(labels(), (std::vector<std::string>{"12-C1", "12-B8", "0", "127"}));
}

TEST_F(DlsInfoDialog, ThreeRegionsListAndShowTheirRangesWithNoteNames) {
    ASSERT_NE(open(threeRegions()), nullptr);
    EXPECT_EQ(rows("instrumentlist"), std::vector<std::string>{"041-Violin"});
    EXPECT_EQ(rows("regionlist"), (std::vector<std::string>{"0", "1", "2"}));
    const std::vector<std::vector<std::string>> want = {
        {"0-C-1", "47-B2", "0", "127"}, {"48-C3", "59-B3", "1", "126"}, {"60-C4", "72-C5", "10", "100"}};
    for (int r : {2, 0, 1}) {
        SCOPED_TRACE(r);
        clickRow("regionlist", r);
        EXPECT_EQ(labels(), want[static_cast<size_t>(r)]);
    }
    clickRow("regionlist", 2);
    expectMatchesReference(snapshot(), "dlsinfo_three_regions");

    clickGadget(dialog, "cancelbutton");
    EXPECT_EQ(owner->log, std::vector<std::string>{"cancel"});
    letOwnerClose();
}

TEST_F(DlsInfoDialog, DataThatIsNoBankLeavesTheListsEmptyAndTheCatalogueLabels) {
    std::vector<uint8_t> noRiff = threeRegions();
    noRiff[0] = 'X';
    const std::vector<std::vector<uint8_t>> cases = {
        {'R', 'I', 'F'},
        noRiff,
        {},
        // A bank whose one instrument has no region has nothing to show either.
        bankOf({fixtures::instrument(0, 0, {})}),
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(open(cases[i]), nullptr);
        EXPECT_EQ(dialog->hasBank(), i == 3);
        EXPECT_EQ(dialog->description(), nullptr);
        for (const char* name : {"banklist", "instrumentlist", "regionlist"}) EXPECT_TRUE(rows(name).empty()) << name;
        EXPECT_EQ(labels(), (std::vector<std::string>{"12-C1", "12-B8", "0", "127"}));
        EXPECT_EQ(gadgetGetChecked(gadget(dialog, "bankisdrumcheckbox")), 0);
        // Still open and answering.
        key(juce::KeyPress::escapeKey);
        EXPECT_EQ(owner->log.back(), "cancel");
        letOwnerClose();
    }
}

TEST_F(DlsInfoDialog, ClosingLetsGoOfTheBankAndItsDescription) {
    // The leak check of the test run holds the frees: the description's three blocks and the bank's last
    // reference go with the dialog.
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(open(threeRegions()), nullptr);
        ASSERT_TRUE(dialog->hasBank());
        ASSERT_NE(dialog->description(), nullptr);
        EXPECT_EQ(dialog->description()->regionCount, 3);
        sound->hostMenu()->press(0x7FFF831D);
        advance(1);
        EXPECT_EQ(owner->log.back(), "ok");
        letOwnerClose();
    }
}

}  // namespace
