#include <gtest/gtest.h>

#include <string>

#include "content/ContentNames.h"

namespace {

TEST(ContentNames, KindWordsCountsAndContentFlags) {
    struct Case {
        const char* path;
        int kind;
        bool isContent;
        int count;
    };
    const Case cases[] = {
        {"l_Metal_MajorMinor-arp-aso.wembric", 30, true, -1},  // every letter after the first '-' counts
        {"c_4-Bright_stab-as.wembric", 14, true, 4},           // flags read after the display name
        {"c_0-Pad-k.wembric", 5, true, 2147483647},            // 0 is unlimited; k lies past the name's '-'
        {"drn_M0_lo_breathy-ks.wembric", 5, true, -1},         // no kind letter
        {"paks/x/C_Lead-M.wembric", 5, true, -1},              // capital flags change nothing
        {"paks/x/u_Stab-kso_old.wembric", 5 | 4 | 8 | 16, true, -1},
        {"Loop.OGG", 0, true, -1},
        {"tune.MIDI", 1, true, -1},
        {"song.mod", 1, false, -1},
        {"song.mxmf", 1, false, -1},
        {"piece.ombrile", 5, true, -1},
        {"notes.txt", 0, false, -1},
        {"noextension", 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        bool isContent = !c.isContent;
        int count = 99;
        EXPECT_EQ(contentFlagsFromName(nullptr, c.path, contentExtension(c.path), &isContent, &count), c.kind);
        EXPECT_EQ(isContent, c.isContent);
        EXPECT_EQ(count, c.count);
    }
    // A path that is only the extension.
    bool isContent = false;
    const char* only = ".wembric";
    EXPECT_EQ(contentFlagsFromName(nullptr, only, only, &isContent, nullptr), 5);
    EXPECT_TRUE(isContent);
}

TEST(ContentNames, DisplayNamesAndUnitNames) {
    struct Case {
        const char* name;
        int skip;
        const char* shown;  // null: none
        int characters;
    };
    const Case cases[] = {
        {"l_Bottle_arp-as.wembric", 0, "Bottle_arp", 10},
        {"c_4-Harp-as.wembric", 0, "4-Harp", 6},
        {"c_4-Harp-as.wembric", 1, "Harp", 4},
        {"My Mix.ravelox", 0, "My Mix", 6},
        {"u_Fläche.ogg", 0, "Fläche", 6},
        {"noextension", 0, nullptr, 0},
        {"l_x.ogg", 0, nullptr, 0},  // a one-byte name after a kind prefix is none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int length = -1, characters = -1;
        const char* p = contentDisplayName(c.name, &length, &characters, c.skip);
        if (!c.shown) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(length, 0);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p, static_cast<size_t>(length)), c.shown);
        EXPECT_EQ(characters, c.characters);
    }

    EXPECT_STREQ(fxTextUnitName("fx/b_Big_reverb.fxm"), "Big_reverb.fxm");
    EXPECT_STREQ(fxTextUnitName(""), "");
    const char* text = "<fxm><unit t=\"c/lfo\" p=\"\"/><unit t=\"reverb\" p=\"1024=32\"/></fxm>";
    EXPECT_EQ(std::string(fxTextUnitName(text)).substr(0, 6), "reverb");
    const char* controllers = "<fxm><unit t=\"c/lfo\"/><unit t=\"c/random\"/></fxm>";
    EXPECT_EQ(std::string(fxTextUnitName(controllers)).substr(0, 5), "c/lfo");
    EXPECT_STREQ(fxTextUnitName("<fxm></fxm>"), "");
}

}  // namespace
