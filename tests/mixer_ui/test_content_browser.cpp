// The content browser over the test pak: what Cancel reports, the preview icon's taps, the folder and row it
// opens on, how rows sort and read, the same choices made by a host through the popup selector, and content
// it must refuse or cannot load.
#include <gtest/gtest.h>

#include <tuple>

#include "content/ListList.h"
#include "mixer_ui/RaveloxSampleBrowse.h"
#include "tests/mixer_ui/CellDialogHarness.h"

namespace mixeruitest {
namespace {

constexpr const char* kPak = "quorvane/ravelox/paks/QV_Screen";
constexpr const char* kOne = "quorvane/ravelox/paks/QV_Screen/one.wav";
constexpr const char* kTwo = "quorvane/ravelox/paks/QV_Screen/two.wav";

struct Answers : IDialogItemSelector {
    void dialogItemSelected(int id, int row, const char* text) override { got.emplace_back(id, row, text ? text : ""); }
    std::vector<std::tuple<int, int, std::string>> got;
};

class ContentBrowser : public CellDialogHarness {
protected:
    void TearDown() override {
        QssAppRavelox::stopContentPreview();
        CellDialogHarness::TearDown();
    }
    // The browser for a cell of track 0: c1 has a file, c1 + 1 one that is missing.
    Ravelox_SampleBrowse* open(int column) {
        mixer()->selectCell(column, t0);
        Ravelox_SampleBrowse* b = showSampleBrowser(*screen(), &answers, 3);
        // Painted: the rows know their icons.
        advance(20);
        snapshot();
        return b;
    }
    static int rowOf(Ravelox_SampleBrowse* b, const char* entry) {
        for (int i = 0; b->entries()->entryName(i); ++i)
            if (std::string(b->entries()->entryName(i)) == entry) return i;
        return -1;
    }
    void tapIcon(Ravelox_SampleBrowse* b, int row) {
        QvGadget_List* list = b->list();
        ASSERT_GE(list->rowIconLeft(row), 0);
        clickRow(list, row, (static_cast<float>(list->rowIconLeft(row)) + 4.0f) / static_cast<float>(list->getWidth()));
    }
    std::string previewing() const { return QssAppRavelox::contentPreviewPath(); }
    std::string alertText(const char* gadget) {
        auto* box = top<QvDialog_Alert>();
        return box && box->findGadget(gadget) ? box->findGadget(gadget)->getText() : "(no box)";
    }

    Answers answers;
};

TEST_F(ContentBrowser, CancelReportsMinusOneAndLeavesTheCell) {
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey);
        answers.got.clear();
        Ravelox_SampleBrowse* b = open(c0);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(topDialog(), b);
        if (byKey)
            key(juce::KeyPress::escapeKey);
        else
            clickGadget(b, "cancelbutton");
        settle();
        EXPECT_EQ(topDialog(), nullptr);
        ASSERT_EQ(answers.got.size(), 1u);
        EXPECT_EQ(answers.got[0], std::make_tuple(3, -1, std::string()));
        EXPECT_STREQ(cell(c0, t0)->data.contentPath.c_str(), kOne);
    }
}

TEST_F(ContentBrowser, ThePreviewIconPlaysAndStopsAndChoosingStopsItFirst) {
    Ravelox_SampleBrowse* b = open(c0);
    ASSERT_NE(b, nullptr);
    const int one = rowOf(b, kOne), two = rowOf(b, kTwo);
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    tapIcon(b, one);
    EXPECT_EQ(previewing(), kOne);
    EXPECT_EQ(topDialog(), b);
    tapIcon(b, one);
    EXPECT_EQ(previewing(), "");
    // While one plays, any row's icon only stops it.
    tapIcon(b, one);
    tapIcon(b, two);
    EXPECT_EQ(previewing(), "");
    EXPECT_TRUE(answers.got.empty());
    // Choosing a row while a preview plays: the preview stops, then the row is reported.
    tapIcon(b, one);
    ASSERT_EQ(previewing(), kOne);
    clickRow(b->list(), two);
    EXPECT_EQ(previewing(), "");
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(answers.got[0], std::make_tuple(3, two, std::string("two.wav")));
    EXPECT_STREQ(cell(c0, t0)->data.contentPath.c_str(), kTwo);
    EXPECT_EQ(mixer()->lastBrowserIndex[0], two);
}

TEST_F(ContentBrowser, OpensOnTheCellsFolderOrTheRememberedRow) {
    struct Case {
        const char* what;
        int column;
        const char* cellPath;  // null: as the mix has it
        const char* lastFolder;
        int remembered;
        const char* folder;    // listed
        const char* selected;  // the selected entry; null: the first file row
    } const cases[] = {
        {"a file in another folder", c0, kSubLoop, kPak, -1, "quorvane/ravelox/paks/QV_Screen/loops", kSubLoop},
        {"the last folder does not open", c0, kSubLoop, "quorvane/ravelox/paks/Gone", -1, kPak, nullptr},
        {"a file of the listed folder", c0, nullptr, kPak, -1, kPak, kOne},
        {"a missing file: the remembered row", c0 + 1, nullptr, kPak, 6, kPak, "@6"},
        {"a remembered row past the end", c0 + 1, nullptr, kPak, 99, kPak, nullptr},
        {"nothing remembered", c0 + 1, nullptr, kPak, -1, kPak, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.cellPath) cell(c.column, t0)->data.contentPath = c.cellPath;
        mixer()->lastContentFolder = c.lastFolder;
        mixer()->lastBrowserIndex[0] = c.remembered;
        Ravelox_SampleBrowse* b = open(c.column);
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->entries()->currentFolder(), c.folder);
        const int row = b->list()->getSelectedIndex();
        const std::string entry = b->entries()->entryName(row) ? b->entries()->entryName(row) : "";
        if (!c.selected) {
            // The first row that is neither a folder nor a label.
            int first = 0;
            while (std::strchr("([<+- ", b->entries()->entryName(first)[0])) ++first;
            EXPECT_EQ(row, first) << entry;
        } else if (c.selected[0] == '@') {
            EXPECT_EQ(row, std::atoi(c.selected + 1));
        } else {
            EXPECT_EQ(entry, c.selected);
        }
        b->cancel();
        settle();
        if (c.cellPath) cell(c.column, t0)->data.contentPath = kOne;
    }
}

TEST_F(ContentBrowser, RowsSortByNameWithoutKindPrefixAndShowDisplayNames) {
    struct Order {
        const char *a, *b;
        int sign;
    } const orders[] = {
        {"x/c_Alpha.ogg", "y/b_Beta.ogg", -1},
        {"x/l_0-Drums-a.ogg", "c_alpha.ogg", -1},
        {"(Zed)", "a/b_Beta.ogg", -1},
        {"(..)", "(Loops)", -1},
        {"x/U_Same.ogg", "y/same.ogg", 0},
        {"x/e_Echo.ogg", "y/f.ogg", -1},  // e is no kind letter: "e_Echo" sorts by its e
    };
    for (const Order& o : orders) {
        const int r = Ravelox_SampleBrowse::compareRows(o.a, o.b);
        EXPECT_EQ((r > 0) - (r < 0), o.sign) << o.a << " " << o.b;
    }
    mixer()->lastContentFolder = kNamesFolder;
    mixer()->lastBrowserIndex[0] = -1;
    Ravelox_SampleBrowse* b = open(c0 + 1);
    ASSERT_NE(b, nullptr);
    const std::string folder = std::string(kNamesFolder) + "/";
    std::vector<std::string> shown;
    for (const char* name : {"l_0-Drums-a.ogg", "c_Alpha.ogg", "b_Beta.ogg", "c_Pads-k.ombrile", "tune.mid"}) {
        const int row = rowOf(b, (folder + name).c_str());
        ASSERT_GE(row, 0) << name;
        shown.push_back(b->displayInfo(row, false).text);
        if (!shown.empty() && shown.size() > 1) EXPECT_GT(row, rowOf(b, (folder + "l_0-Drums-a.ogg").c_str()));
        EXPECT_TRUE(b->displayInfo(row, false).previewable);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"0-Drums", "Alpha", "Beta", "Pads", "tune"}));
    EXPECT_LT(rowOf(b, (folder + "c_Alpha.ogg").c_str()), rowOf(b, (folder + "b_Beta.ogg").c_str()));
    EXPECT_FALSE(b->displayInfo(rowOf(b, "(..)"), false).previewable);
    // The full-names option shows the file names as they are.
    mixer()->fullContentNames = 1;
    EXPECT_EQ(b->displayInfo(rowOf(b, (folder + "tune.mid").c_str()), false).text, "tune.mid");
    mixer()->fullContentNames = 0;
    // A selected row swaps its colours; a composition reads in the skin's composition colour.
    const int pads = rowOf(b, (folder + "c_Pads-k.ombrile").c_str());
    const Ravelox_SampleBrowse::RowDisplay plain = b->displayInfo(pads, false), marked = b->displayInfo(pads, true);
    EXPECT_EQ(plain.textColour, skin()->colours.ombrilecelltextc);
    EXPECT_EQ(marked.textColour, plain.backgroundColour);
    EXPECT_EQ(marked.backgroundColour, plain.textColour);
}

TEST_F(ContentBrowser, AHostMakesTheSameChoicesThroughThePopupSelector) {
    Ravelox_SampleBrowse* b = open(c0);
    ASSERT_NE(b, nullptr);
    IPopupSelectorController& host = *b;
    EXPECT_STREQ(host.title(), "Select Content");
    EXPECT_EQ(host.rowCount(), b->list()->getCount());
    EXPECT_EQ(host.selectedIndex(), rowOf(b, kOne));
    EXPECT_STREQ(host.rowText(rowOf(b, kOne)), "one.wav");
    ASSERT_TRUE(host.offersRowDisplayInfo());
    QvString text;
    QvColour colour = 0;
    ASSERT_TRUE(host.rowDisplayInfo(rowOf(b, kOne), &text, &colour));
    EXPECT_STREQ(text.c_str(), "one");
    // The preview toggles; a folder row opens the folder and is no choice; a file row is.
    host.previewRow(rowOf(b, kTwo));
    EXPECT_EQ(previewing(), kTwo);
    host.previewRow(rowOf(b, kTwo));
    EXPECT_EQ(previewing(), "");
    EXPECT_FALSE(host.chooseRow(rowOf(b, "(loops)")));
    EXPECT_STREQ(b->entries()->currentFolder(), "quorvane/ravelox/paks/QV_Screen/loops");
    EXPECT_STREQ(mixer()->lastContentFolder.c_str(), "quorvane/ravelox/paks/QV_Screen/loops");
    EXPECT_TRUE(answers.got.empty());
    EXPECT_TRUE(host.chooseRow(rowOf(b, kSubLoop)));
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    ASSERT_EQ(answers.got.size(), 1u);
    EXPECT_EQ(std::get<1>(answers.got[0]), rowOf(b, kSubLoop));
    EXPECT_STREQ(cell(c0, t0)->data.contentPath.c_str(), kSubLoop);
    EXPECT_EQ(cell(c0, t0)->data.missing, 0);
    // And cancel.
    b = open(c0);
    ASSERT_NE(b, nullptr);
    static_cast<IPopupSelectorController*>(b)->cancel();
    settle();
    ASSERT_EQ(answers.got.size(), 2u);
    EXPECT_EQ(answers.got[1], std::make_tuple(3, -1, std::string()));
    // A browser that goes without an answer takes its preview with it.
    b = open(c0);
    ASSERT_NE(b, nullptr);
    b->previewRow(rowOf(b, kSubLoop));
    ASSERT_EQ(previewing(), kSubLoop);
    b->QvStdDialog::close();
    advance(50);
    EXPECT_EQ(previewing(), "");
    EXPECT_EQ(answers.got.size(), 2u);
}

TEST_F(ContentBrowser, RefusedContentAlertsAndALoopThatDoesNotDecodeIsMissing) {
    mixer()->lastContentFolder = "quorvane/ravelox/paks/QV_Other";
    Ravelox_SampleBrowse* b = open(c0 + 1);
    ASSERT_NE(b, nullptr);
    ASSERT_STREQ(b->entries()->currentFolder(), "quorvane/ravelox/paks/QV_Other");
    const std::string before = cell(c0 + 1, t0)->data.contentPath.c_str();
    clickRow(b->list(), rowOf(b, kOtherLoop));
    EXPECT_EQ(alertText("messagetext"), mixer()->appText(166));
    key(juce::KeyPress::returnKey);
    settle();
    EXPECT_EQ(topDialog(), b) << "the browser stays";
    EXPECT_TRUE(answers.got.empty());
    EXPECT_EQ(cell(c0 + 1, t0)->data.contentPath.c_str(), before);

    EXPECT_FALSE(b->chooseRow(rowOf(b, "(..)")));
    EXPECT_FALSE(b->chooseRow(rowOf(b, "(QV_Screen)")));
    ASSERT_STREQ(b->entries()->currentFolder(), kPak);
    clickRow(b->list(), rowOf(b, kBadLoop));
    EXPECT_EQ(cell(c0 + 1, t0)->data.missing, 1);
    EXPECT_STREQ(cell(c0 + 1, t0)->data.contentPath.c_str(), kBadLoop);
    EXPECT_EQ(answers.got.size(), 1u);
    settle();
    EXPECT_EQ(alertText("headingtext"), "Problem loading file");
}

}  // namespace
}  // namespace mixeruitest
