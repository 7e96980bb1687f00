#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/ListList.h"
#include "content/ZipMount.h"
#include "sound/QssHostinfo.h"
#include "tests/content/ContentFixture.h"

namespace {

// The rows as a list gadget would hold them.
class RowsView : public IContentListView {
public:
    void addRow(const char* text, bool reference) override {
        rows.push_back(text);
        references.push_back(reference);
    }
    void clearRows() override {
        rows.clear();
        references.clear();
        selected = -1;
    }
    int rowCount() const override { return static_cast<int>(rows.size()); }
    void selectRow(int row) override { selected = row; }
    int selectedRow() const override { return selected; }
    const char* rowText(int row) const override { return rows[static_cast<size_t>(row)].c_str(); }
    void makeLastRowCurrent() override { scrolledToEnd = true; }
    void beginUpdate() override {}
    void endUpdate() override {}
    void repaint() override { ++repaints; }
    void setRowPainter(RowPainter, void*) override { ++painters; }

    std::vector<std::string> rows;
    std::vector<bool> references;
    int selected = -1;
    bool scrolledToEnd = false;
    int repaints = 0, painters = 0;
};

class ListTest : public ContentFixture {};

TEST_F(ListTest, FoldersRootsAndFlags) {
    writeFile("rec/take1.wav", "x");
    writeFile("rec/sub/take2.ogg", "x");
    writeFile("rec/.hidden/x.wav", "x");
    writeFile("rec/sub/deeper/x.wav", "x");
    writeFile("rec/noext", "x");
    RowsView view;
    ListList list(0, nullptr, base.get());
    list.setListGadget(&view);
    list.setRootFolder("rec");
    list.fillFromFolder("rec", nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(view.rows, (std::vector<std::string>{"(sub)", "noext", "take1.wav"}));
    EXPECT_EQ(view.selected, 1);  // the first file

    list.fillFromFolder("rec/sub", nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(view.rows, (std::vector<std::string>{"(..)", "take2.ogg"}));  // no folders below the root's children
    QvString up;
    list.select(0, false);
    ASSERT_TRUE(list.enterSelectedFolder(nullptr, up));
    EXPECT_STREQ(up.c_str(), "rec");

    ListList plain(0, nullptr, base.get());
    plain.setListGadget(&view);
    const char* extras[] = {"[NONE]", nullptr};
    plain.fillFromFolder("rec", [](void*, const char* name) { return name[0] == 't' ? 1 : 0; }, nullptr, extras,
                         ListList::kNoExtension, nullptr);
    EXPECT_EQ(view.rows, (std::vector<std::string>{"[NONE]", "(..)", "(sub)", "take1"}));
    EXPECT_STREQ(plain.entryName(3), "rec/take1");
    QvString path;
    plain.select(3, false);
    ASSERT_TRUE(plain.selectedPath(path));
    EXPECT_STREQ(path.c_str(), "rec/take1");

    // Selection clamps; an empty list selects nothing.
    plain.select(-5, false);
    EXPECT_EQ(view.selected, 0);
    plain.select(99, true);
    EXPECT_EQ(view.selected, 3);
    EXPECT_TRUE(view.scrolledToEnd);
    RowsView empty;
    ListList none(0, nullptr, base.get());
    none.setListGadget(&empty);
    none.select(2, false);
    EXPECT_EQ(empty.selected, -1);

    ListList top(0, nullptr, base.get());
    top.fillFromFolder("recordings", nullptr, nullptr, nullptr, ListList::kNoDiskScan, nullptr);
    ASSERT_TRUE(top.enterSelectedFolder("(..)", up));
    EXPECT_STREQ(up.c_str(), "/");
}

TEST_F(ListTest, UniqueModeShowsTheHoldingFolder) {
    RowsView view;
    ListList list(2, nullptr, base.get());
    list.setListGadget(&view);
    list.addEntry("paks/Drums/loop.wav", 0x7FFFFFFF, -1);
    list.addEntry("PAKS/drums/LOOP.WAV", 0x7FFFFFFF, -1);
    list.addEntry("paks/Bass/loop.wav", 0x7FFFFFFF, -1);
    list.showEntries(false);
    EXPECT_EQ(view.rows, (std::vector<std::string>{"Drums", "Bass"}));

    RowsView external;
    ListList shown(5, nullptr, base.get());
    shown.setListGadget(&external);
    static const char kShown[] = "Shown";
    shown.addEntry(kShown, 0x7FFFFFFF, -2);
    shown.showEntries(false);
    EXPECT_EQ(external.rows, (std::vector<std::string>{"Shown"}));
    EXPECT_TRUE(external.references[0]);
    EXPECT_TRUE(isPlayableFile(".MXMF"));
    for (const char* e : {".mid", ".midi", ".wembric", ".mod", ".kar", ".rtttl", ".imy", ".mfi", ".ombrile", ".ogg", ".wav", ".au", ".xmf", ".mxmf"})
        EXPECT_TRUE(isPlayableFile(e)) << e;
    for (const char* e : {".mp3", ".txt", "", "wav"}) EXPECT_FALSE(isPlayableFile(e));
    EXPECT_FALSE(isPlayableFile(nullptr));
}

TEST_F(ListTest, PlaylistsReadForgivinglyAndWriteAsTheyAre) {
    writeFile("lists/in.xspf",
              "<playlist><trackList><track><location>FILE://paks/a/x.ogg</location></track>"
              "<track><location>http://example/y.ogg</location></track>"
              "<track><location>file://rec/a&b.wav</location></track></trackList></playlist>");
    {
        ListList list(3, "lists/in.xspf", base.get());
        EXPECT_EQ(list.entryList().size(), 2u);
        EXPECT_EQ(list.entryList()[0].text, "paks/a/x.ogg");
        EXPECT_EQ(list.entryList()[1].text, "rec/a&b.wav");
    }
    std::ifstream written(root + "/lists/in.xspf");
    std::stringstream all;
    all << written.rdbuf();
    EXPECT_EQ(all.str(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">\n"
              "  <tracklist>\n"
              "    <track><location>file://paks/a/x.ogg</location></track>\n"
              "    <track><location>file://rec/a&b.wav</location></track>\n"
              "  </tracklist>\n"
              "</playlist>\n");
    writeFile("lists/none.xspf", "<playlist></playlist>");
    ListList none(0, "lists/none.xspf", base.get());
    EXPECT_EQ(none.readXspfPlaylist("lists/none.xspf"), 0);
    EXPECT_TRUE(none.entryList().empty());
    EXPECT_EQ(none.readXspfPlaylist("lists/missing.xspf"), QV_ERROR);
    ListList unnamed(0, nullptr, base.get());
    EXPECT_EQ(unnamed.readXspfPlaylist("lists/none.xspf"), QV_ERROR);
}

TEST_F(ListTest, ZipMountKeepsTheHostInformationOfItsStart) {
    QssAppLibHostinfo* info = createHostinfo(base.get());
    ASSERT_NE(info, nullptr);
    ZipMount mount(info, "quorvane/ravelox/paks/zips");
    info->release();
    EXPECT_STREQ(mount.text(QssAppLibHostinfo::kDocuments), root.c_str());
    EXPECT_EQ(std::string(mount.documentsWithApplicationFolder()), root + "/ravelox");
    EXPECT_EQ(mount.value(20), 0);  // not copied
    EXPECT_STREQ(mount.path(), "quorvane/ravelox/paks/zips");
}

TEST(ContentListRows, ColoursFontsAndSpans) {
    ContentListColours c;
    c.text = 1; c.background = 2; c.stText = 3; c.stBackground = 4; c.st2Text = 5; c.st2Background = 6;
    c.stecText = 7; c.stecBackground = 8; c.contentKindText = 9;
    struct Case {
        ContentListKind kind;
        const char* text;
        bool selected;
        uint32_t fg, bg;
        int font;
        const char* shown;
    };
    const Case cases[] = {
        {ContentListKind::Other, "plain", false, 1, 2, 0, "plain"},
        {ContentListKind::Other, "plain", true, 2, 1, 0, "plain"},
        {ContentListKind::Other, "+<x", false, 7, 8, 1, "+<x"},
        {ContentListKind::Other, "[NONE]", false, 3, 4, 1, "[NONE]"},
        {ContentListKind::Other, "  -tip", false, 5, 6, 1, "  -tip"},
        {ContentListKind::Other, "(sub)", false, 1, 2, 0, "(sub)"},
        {ContentListKind::Mixes, "quorvane/User_Content/My Mix.ravelox", false, 3, 4, 0, "My Mix"},
        {ContentListKind::Content, "l_Loop.ogg", false, 9, 2, 0, "Loop"},
        {ContentListKind::Content, "l_Loop.ogg", true, 2, 9, 0, "Loop"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const ContentListRowLook look = paintContentListRow(c, k.kind, k.text, k.selected, true);
        EXPECT_EQ(look.textColour, k.fg);
        EXPECT_EQ(look.backgroundColour, k.bg);
        EXPECT_EQ(look.font, k.font);
        EXPECT_EQ(std::string(look.text, static_cast<size_t>(look.length)), k.shown);
    }
}

}  // namespace
