#include <functional>
#include <set>
#include <string>

#include "sound/QssBuiltinArchives.h"
#include "sound/QssContext.h"
#include "tests/content/SkinFixture.h"
#include "ui/StringResource.h"

namespace {

using skintest::kSkinPath;
using skintest::replaced;
using skintest::withoutElement;

class GridSkin : public skintest::SkinFixture {};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The kind every cell of the shipped grid has, from the table of cell roles.
int expectedKind(int c, int r) {
    if (c == 8) return 0;
    if (r == 0) {
        const int top[] = {29, 1, 2, 3, 4, 6, 12, 11};
        return top[c];
    }
    if (r == 13) {
        const int bottom[] = {28, 19, 20, 20, 20, 20, 10, 5};
        return bottom[c];
    }
    const int track[] = {13, 14, 15, 15, 15, 15, 16, 17};
    return track[c];
}

TEST_F(GridSkin, TheShippedSkinGivesTheMixersGrid) {
    mountShippedSkin();
    int status = 1;
    auto skin = loadSkin(kSkinPath, &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(skin->absentAttributes().empty()) << skin->absentAttributes().front();

    EXPECT_EQ(skin->columns, 9);
    EXPECT_EQ(skin->visibleColumns, 8);
    EXPECT_EQ(skin->serverColumns, 9);
    EXPECT_EQ(skin->rows, 14);
    EXPECT_EQ(skin->trackCount, 12);
    EXPECT_EQ(skin->cellsPerTrack, 4);
    EXPECT_EQ(skin->serverCellsPerTrack, 4);
    EXPECT_EQ(skin->trackSlots, 5);
    EXPECT_EQ(skin->firstTrackColumn, 2);
    EXPECT_EQ(skin->firstTrackRow, 1);
    EXPECT_EQ(skin->fxColumn, 7);
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 9; ++c) EXPECT_EQ(skin->cellRecord(c, r)->kind, expectedKind(c, r)) << c << "," << r;

    // Every column from 2 + 80c to 78 + 80c; row 0 at 116..164, then 56 pixels a row from 172..220.
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(skin->columnBounds[c][0], 2 + 80 * c);
        EXPECT_EQ(skin->columnBounds[c][1], 78 + 80 * c);
    }
    EXPECT_EQ(skin->columnBounds[8][0], 0);
    EXPECT_EQ(skin->columnBounds[8][1], 0);
    EXPECT_EQ(skin->rowBounds[0][0], 116);
    EXPECT_EQ(skin->rowBounds[0][1], 164);
    EXPECT_EQ(skin->rowBounds[13][0], 172 + 56 * 12);
    EXPECT_EQ(skin->rowBounds[13][1], 220 + 56 * 12);
    const mm_cellinfo* cell = skin->cellRecord(2, 1);
    EXPECT_EQ(cell->left, 162);
    EXPECT_EQ(cell->right, 238);
    EXPECT_EQ(cell->width, 77);
    EXPECT_EQ(cell->top, 172);
    EXPECT_EQ(cell->bottom, 220);
    EXPECT_EQ(cell->height, 49);

    // The control cells that occur once.
    struct Place {
        int kind, column, row;
    } places[] = {{1, 1, 0},  {2, 2, 0},   {3, 3, 0},   {4, 4, 0},  {5, 7, 13},  {7, 7, 13}, {6, 5, 0},
                  {8, -1, -1}, {9, -1, -1}, {10, 6, 13}, {11, 7, 0}, {12, 6, 0},  {19, 1, 13}, {20, 2, 13},
                  {28, 0, 13}};
    for (const Place& p : places) {
        EXPECT_EQ(skin->singleUsePosition(p.kind).column, p.column) << p.kind;
        EXPECT_EQ(skin->singleUsePosition(p.kind).row, p.row) << p.kind;
    }
    EXPECT_EQ(skin->trackRulesColumn, 6);
    EXPECT_EQ(skin->trackRulesFirstRow, 1);
    EXPECT_EQ(skin->trackFxFirstRow, 1);

    for (int t = 0; t < 12; ++t) {
        EXPECT_EQ(skin->trackColour(t), 0xFF000000u);
        EXPECT_EQ(skin->trackSpecs[t].labelTextId, 20);
        EXPECT_EQ(skin->trackSpecs[t].labelAlignment, 0);
    }
    ASSERT_EQ(skin->hotAreaCount, 1);
    EXPECT_EQ(skin->hotAreas[0].x, 2);
    EXPECT_EQ(skin->hotAreas[0].y, 2);
    EXPECT_EQ(skin->hotAreas[0].w, 638);
    EXPECT_EQ(skin->hotAreas[0].h, 88);
    EXPECT_EQ(skin->hotAreas[0].key, '*');
    EXPECT_STREQ(skin->help.tags.c_str(), "desktop;640x832");
    EXPECT_EQ(skin->scaleX, 1.0f);

    // The spare record and the fixed list values.
    const mm_cellinfo* spare = skin->cellRecord(3, -1);
    EXPECT_EQ(spare->kind, 18);
    EXPECT_EQ(spare->subKind, 18);
    EXPECT_EQ(spare->width, 1);
    EXPECT_EQ(skin->listStyle.scrollBarHeight, 39);
    EXPECT_EQ(skin->listStyle.fixedColours[1], 0xFFFF00u);
    EXPECT_EQ(skin->listStyle.fixedValue, 0xFF000000u);

    // Every key of the four style maps, and the skin's texts, empty.
    for (int i = 0; RaveloxSkin::kFxCellKeys[i][0]; ++i)
        EXPECT_EQ(skin->fxCellStyles.count(RaveloxSkin::kFxCellKeys[i][0]), 1u) << RaveloxSkin::kFxCellKeys[i][0];
    for (int i = 0; RaveloxSkin::kCellButtonKeys[i]; ++i)
        EXPECT_EQ(skin->cellButtonStyles.count(RaveloxSkin::kCellButtonKeys[i]), 1u) << RaveloxSkin::kCellButtonKeys[i];
    for (int i = 0; RaveloxSkin::kOverlayKeys[i]; ++i)
        EXPECT_EQ(skin->cellOverlays.count(RaveloxSkin::kOverlayKeys[i]), 1u) << RaveloxSkin::kOverlayKeys[i];
    for (int i = 0; RaveloxSkin::kOmbrileCellKeys[i]; ++i)
        EXPECT_EQ(skin->ombrileCellStyles.count(RaveloxSkin::kOmbrileCellKeys[i]), 1u)
            << RaveloxSkin::kOmbrileCellKeys[i];
    EXPECT_STREQ(skin->fxCellStyles["filter"].c_str(), "np=1;i=;m=1386;t=16;f=18;c=0xffffff");
    EXPECT_STREQ(skin->cellOverlays["trackmute"].c_str(), "[skin]/generic/icons/orange/mute.png;p=0.15");
    ASSERT_NE(skin->catalogue(), nullptr);
    EXPECT_EQ(skin->catalogue()->count(), 23);
    std::set<int> ids = {5, 6};
    for (int id = 11; id <= 31; ++id) ids.insert(id);
    for (int id : ids) {
        EXPECT_TRUE(skin->catalogue()->contains(std::to_string(id).c_str())) << id;
        int n = -1;
        EXPECT_STREQ(skin->textById(id, &n), "");
        EXPECT_EQ(n, 0);
    }
    // The tracks' label text id lies in the catalogue too.
    EXPECT_TRUE(skin->catalogue()->contains("20"));
}

TEST_F(GridSkin, TheBuiltInSkinArchiveIsTheShippedSkin) {
    QssContext* sound = new QssContext;
    ASSERT_TRUE(sound->init(context.get()));
    registerSkinArchive(context.get());
    int status = 1;
    auto skin = loadSkin(nullptr, &status);  // chosen among the skins for the surface
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(skin->getSkinFolder().c_str(), "quorvane/ravelox/skins/640x920");
    EXPECT_NE(skin->catalogue(), nullptr);
    int size = 0;
    unsigned char* built = context->loadFile(kSkinPath, &size, false);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(built), static_cast<size_t>(size)), shippedText());
    qvFree(built);
    skin.reset();
    sound->release();
}

TEST_F(GridSkin, TheShippedSkinScalesToTheSurface) {
    mountShippedSkin();
    int status = 1;
    auto skin = loadSkin(kSkinPath, &status, 320, 460);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(skin->scaleX, 0.5f);
    EXPECT_EQ(skin->scaleY, 0.5f);
    const mm_cellinfo* cell = skin->cellRecord(2, 1);
    EXPECT_EQ(cell->left, 81);
    EXPECT_EQ(cell->right, 119);
    EXPECT_EQ(cell->width, 38);
    EXPECT_EQ(cell->top, 86);
    EXPECT_EQ(cell->bottom, 110);
    EXPECT_EQ(cell->height, 24);
    EXPECT_EQ(skin->columnBounds[2][0], 81);
    EXPECT_EQ(skin->rowBounds[1][1], 110);
    EXPECT_EQ(skin->hotAreas[0].w, 319);
    EXPECT_EQ(skin->hotAreas[0].h, 44);
    EXPECT_EQ(skin->ui.fontlist, 12);
    EXPECT_EQ(skin->ui.helpitemdepth, 22);
    EXPECT_EQ(skin->ui.boxborderwidth, 1);
    EXPECT_EQ(skin->listStyle.scrollBarWidth, 12);
    EXPECT_EQ(skin->draw.pbf, 7);
    EXPECT_EQ(skin->close.tfs, 12);
    EXPECT_EQ(skin->help.hbwi, 3);
    EXPECT_EQ(skin->gadgets.dfs, 11);
    EXPECT_EQ(skin->cellLines[0], 0);
    EXPECT_EQ(skin->cellLines[2], 319);
    EXPECT_EQ(skin->cellLines[3], 84);
    // Not scaled: counts, colours, line spacing, increments, the recorded places and the design size.
    EXPECT_EQ(skin->close.ts, 32);
    EXPECT_EQ(skin->volCell.increment, 10);
    EXPECT_EQ(skin->colours.trackfxfillc, 0x505860u);
    EXPECT_EQ(skin->singleUsePosition(5).column, 7);
    EXPECT_EQ(skin->trackCount, 12);
    EXPECT_EQ(skin->getDesignWidth(), 640);
}

TEST_F(GridSkin, TheSmallShippedSkinLacksItsSplashAndFails) {
    write("quorvane/ravelox/skins/320x480/skin.xml",
          skintest::readFile(RAVELOX_SOURCE_DIR "/tests/content/data/skins/320x480/skin.xml"));
    int status = 0;
    auto skin = loadSkin("quorvane/ravelox/skins/320x480/skin.xml", &status, 320, 480);
    EXPECT_EQ(status, -999);
    EXPECT_EQ(skin->columns, 9);  // what was read before the missing element stays
}

TEST_F(GridSkin, EdgeCasesOfTheGrid) {
    const std::string base = shippedText();
    struct Case {
        const char* name;
        std::function<std::string(std::string)> edit;
        int status;
        std::function<void(RaveloxSkin&)> check;
    };
    auto same = [](std::string t) { return t; };
    const Case cases[] = {
        {"records by place", same, 0,
         [](RaveloxSkin& s) {
             EXPECT_EQ(s.cellRecord(3, -1), s.cellRecord(0, -1));
             EXPECT_EQ(s.cellRecord(3, -1)->kind, 18);
             EXPECT_EQ(s.cellRecord(0, 14), nullptr);
             EXPECT_EQ(s.cellRecord(-1, 2), s.cellRecord(1, 2));
             EXPECT_EQ(s.cellRecord(9, 2), s.cellRecord(0, 3));  // a column past the grid is the next row's
             EXPECT_EQ(s.cellRecord(9, 13), nullptr);
         }},
        {"rows 0-99 are clipped to the grid",
         [](std::string t) { return replaced(t, "7,1-12,17:", "7,0-99,17:"); }, 0,
         [](RaveloxSkin& s) {
             for (int r = 0; r < 13; ++r) EXPECT_EQ(s.cellRecord(7, r)->kind, 17) << r;
             EXPECT_EQ(s.cellRecord(7, 13)->kind, 5);  // a later entry wins
             EXPECT_EQ(s.cellRecord(8, 0)->kind, 0);
             EXPECT_EQ(s.trackFxFirstRow, 1);  // row 0 does not count as set
         }},
        {"a reversed range ends the list and keeps the entries before it",
         [](std::string t) { return replaced(t, "7,13,5:", "7,13,5:\n6-5,1,3:"); }, 0,
         [](RaveloxSkin& s) {
             EXPECT_EQ(s.cellRecord(7, 13)->kind, 5);
             EXPECT_EQ(s.cellRecord(1, 13)->kind, 0);
             EXPECT_EQ(s.cellRecord(6, 1)->kind, 0);
             EXPECT_EQ(s.cellRecord(5, 1)->kind, 15);
         }},
        {"an entry short of a comma ends the list",
         [](std::string t) { return replaced(t, "7,13,5:", "7,13:"); }, 0,
         [](RaveloxSkin& s) {
             EXPECT_EQ(s.cellRecord(7, 12)->kind, 17);
             EXPECT_EQ(s.cellRecord(7, 13)->kind, 0);
         }},
        {"sub-kinds, and sub-kind 5 records the tools place",
         [](std::string t) {
             return replaced(t, "<cellboundsx", "<celladvlist value=\"0-1,0,7:3,5,5\"></celladvlist>\n<cellboundsx");
         },
         0,
         [](RaveloxSkin& s) {
             EXPECT_EQ(s.cellRecord(1, 0)->subKind, 7);
             EXPECT_EQ(s.cellRecord(1, 0)->kind, 1);
             EXPECT_EQ(s.singleUsePosition(5).column, 3);
             EXPECT_EQ(s.singleUsePosition(5).row, 5);
         }},
        {"a short tracks entry",
         [](std::string t) {
             return replaced(t, "tracks=\"0xff000000,_,20,0:", "tracks=\"0x00123456,A:0xff000000,,20,0:");
         },
         0,
         [](RaveloxSkin& s) {
             EXPECT_EQ(s.trackSpecs[0].colour, 0x123456u);
             EXPECT_EQ(s.trackSpecs[0].labelTextId, -1);
             EXPECT_EQ(s.trackSpecs[0].labelAlignment, 0);
             EXPECT_EQ(s.trackSpecs[1].colour, 0u);  // an empty label ends the list
         }},
        {"ts follows tfs", [](std::string t) { return replaced(replaced(t, "tfs=\"24\"", "tfs=\"42\""), " ts=\"32\"", ""); },
         0,
         [](RaveloxSkin& s) {
             EXPECT_EQ(s.close.ts, 44);
             ASSERT_EQ(s.absentAttributes().size(), 1u);
             EXPECT_EQ(s.absentAttributes()[0], "close/ts");
         }},
        {"ts follows the largest tfs without overflowing",
         [](std::string t) { return replaced(replaced(t, "tfs=\"24\"", "tfs=\"2147483647\""), " ts=\"32\"", ""); },
         0, [](RaveloxSkin& s) { EXPECT_EQ(s.close.ts, INT32_MAX); }},
        {"fontviewhelp and helpitemdepth default",
         [](std::string t) {
             return replaced(replaced(t, " fontviewhelp=\"22\"", ""), " helpitemdepth=\"44\"", "");
         },
         0,
         [](RaveloxSkin& s) {
             EXPECT_EQ(s.ui.fontviewhelp, 24);
             EXPECT_EQ(s.ui.helpitemdepth, 48);
         }},
        {"helpitemdepth of the list wins", [](std::string t) { return replaced(t, " fontviewhelp=\"22\"", ""); }, 0,
         [](RaveloxSkin& s) { EXPECT_EQ(s.ui.helpitemdepth, 44); }},
        {"bounds at the ends of the int range give the widest cell, not an overflow",
         [](std::string t) {
             return replaced(t, "<cellboundsx value=\"2,78:", "<cellboundsx value=\"-2147483648,2147483647:");
         },
         0,
         [](RaveloxSkin& s) {
             EXPECT_EQ(s.cellRecord(0, 1)->width, INT32_MAX);
             EXPECT_EQ(s.cellRecord(1, 1)->width, 77);
         }},
        {"more cells in a track than a grid holds",
         [](std::string t) { return replaced(t, "cellsintrack=\"4\"", "cellsintrack=\"2147483647\""); }, -999,
         nullptr},
        {"six magic entries give no hot area",
         [](std::string t) { return replaced(t, "magic=\"2,2,638,88,*\"", "magic=\"1,1,1,1,a:2,2,2,2,b:3,3,3,3,c:4,4,4,4,d:5,5,5,5,e:6,6,6,6,f\""); },
         0, [](RaveloxSkin& s) { EXPECT_EQ(s.hotAreaCount, 0); }},
        {"five magic entries",
         [](std::string t) { return replaced(t, "magic=\"2,2,638,88,*\"", "magic=\"1,1,1,1,a:2,2,2,2,b:3,3,3,3,c:4,4,4,4,d:5,5,5,5,e\""); },
         0,
         [](RaveloxSkin& s) {
             ASSERT_EQ(s.hotAreaCount, 5);
             EXPECT_EQ(s.hotAreas[4].key, 'e');
         }},
        {"a magic entry short of its key gives no hot area",
         [](std::string t) { return replaced(t, "magic=\"2,2,638,88,*\"", "magic=\"2,2,638,88\""); }, 0,
         [](RaveloxSkin& s) { EXPECT_EQ(s.hotAreaCount, 0); }},
        {"a bounds pair without its comma keeps the pairs before it",
         [](std::string t) { return replaced(t, "562,638\"", "562\""); }, 0,
         [](RaveloxSkin& s) {
             EXPECT_EQ(s.columnBounds[6][1], 558);
             EXPECT_EQ(s.columnBounds[7][1], 0);
             EXPECT_EQ(s.cellRecord(7, 1)->right, 0);
         }},
        {"a cell line short of a number is left out whole",
         [](std::string t) { return replaced(t, "0,896,639,896,0x606060\"", "0,896,639,896,0x606060:1,2,3\""); }, 0,
         [](RaveloxSkin& s) {
             ASSERT_EQ(s.cellLines.size(), 10u);
             EXPECT_EQ(s.cellLines[9], 0x606060);
         }},
        {"element names match whole",
         [](std::string t) { return replaced(t, "<list x=", "<listing x=\"999\"></listing>\n  <list x="); }, 0,
         [](RaveloxSkin& s) { EXPECT_EQ(s.list.box.x, 0); }},
        {"absent optional elements take their defaults",
         [](std::string t) {
             for (const char* e : {"colours", "close", "celllines", "helppanel"}) t = withoutElement(t, e);
             return t;
         },
         0,
         [](RaveloxSkin& s) {
             EXPECT_EQ(s.colours.volbarfillc, 0x40A0FFu);  // specialcol
             EXPECT_EQ(s.colours.panbarfillc, 0xFF0000u);
             EXPECT_EQ(s.close.ts, 11);
             EXPECT_EQ(s.close.ti[3], -1);
             EXPECT_TRUE(s.cellLines.empty());
             EXPECT_EQ(s.helpPanel.x1, 0);
         }},
        // Beyond what the skin can hold, and grids without cells or tracks.
        {"19 visible columns", [](std::string t) { return replaced(t, "viscellsx=\"8\"", "viscellsx=\"19\""); }, 0,
         [](RaveloxSkin& s) { EXPECT_EQ(s.columns, 20); }},
        {"20 visible columns", [](std::string t) { return replaced(t, "viscellsx=\"8\"", "viscellsx=\"20\""); }, -999,
         nullptr},
        {"21 rows", [](std::string t) { return replaced(t, "cellsy=\"14\"", "cellsy=\"21\""); }, -999, nullptr},
        {"no rows", [](std::string t) { return replaced(t, "cellsy=\"14\"", "cellsy=\"0\""); }, -999, nullptr},
        {"no columns", [](std::string t) { return replaced(t, "viscellsx=\"8\"", "viscellsx=\"0\""); }, -999, nullptr},
        {"21 tracks", [](std::string t) { return replaced(t, "trackcount=\"12\"", "trackcount=\"21\""); }, -999,
         nullptr},
        {"no tracks", [](std::string t) { return replaced(t, "trackcount=\"12\"", "trackcount=\"0\""); }, -999, nullptr},
        {"no cells in a track", [](std::string t) { return replaced(t, "cellsintrack=\"4\"", "cellsintrack=\"0\""); },
         -999, nullptr},
        {"20 column bounds", [](std::string t) { return replaced(t, "562,638\"", "562,638" + repeat(":1,2", 12) + "\""); },
         0, [](RaveloxSkin& s) { EXPECT_EQ(s.columnBounds[19][0], 1); }},
        {"21 column bounds", [](std::string t) { return replaced(t, "562,638\"", "562,638" + repeat(":1,2", 13) + "\""); },
         -999, nullptr},
        {"20 row bounds", [](std::string t) { return replaced(t, "892\"", "892:1,2:1,2:1,2:1,2:1,2:1,2\""); }, 0,
         [](RaveloxSkin& s) { EXPECT_EQ(s.rowBounds[19][1], 2); }},
        {"21 row bounds", [](std::string t) { return replaced(t, "892\"", "892:1,2:1,2:1,2:1,2:1,2:1,2:1,2\""); }, -999,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = 1;
        auto skin = loadText(c.edit(base), &status);
        EXPECT_EQ(status, c.status);
        if (status == 0 && c.check) c.check(*skin);
    }
    for (const char* element : {"grid", "celllist", "cellboundsx", "cellboundsy", "volcell", "list", "ksplash",
                                "splash", "vis", "draw", "ui"}) {
        int status = 0;
        auto skin = loadText(withoutElement(base, element), &status);
        EXPECT_EQ(status, -999) << element;
    }
}

}  // namespace
