// The message painter: verses from paragraphs, the looping cursor, the jumbled message and its word-bank
// swaps, and the centred, wrapped layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/QvRandom.h"
#include "mixer/RaveloxOptions.h"
#include "mixer_ui/LyricPainter.h"
#include "tests/mixer_ui/VisualTestSupport.h"

namespace {

struct Painter {
    RaveloxVisualOptions options;
    QvString bank = "Paris river stone";
    QvLyricPainter painter;
    explicit Painter(int rm, int mwwyw = 0) {
        options.rm = rm;
        options.mwwyw = mwwyw;
    }
    void load(const char* text) {
        painter.attach(&options, &bank, "");
        painter.load(text);
    }
    std::vector<std::string> words(int verse = 0) const {
        std::vector<std::string> out;
        Verse* v = painter.verses().verse(verse);
        for (int l = 0; v && l < v->lineCount(); ++l)
            for (int w = 0; w < v->wordCount(l); ++w) out.push_back(v->word(l, w).c_str());
        return out;
    }
};

}  // namespace

TEST(LyricPainter, AnEmptyMessageHasNoVerseAndABlankWord) {
    Painter p(0);
    p.load("");
    p.painter.step();
    EXPECT_EQ(p.painter.verses().verseCount(), 0);
    EXPECT_STREQ(p.painter.currentWord(), " ");
    LyricTestFont font;
    std::vector<QvLyricPainter::PlacedWord> placed;
    p.painter.layoutMessage(&font, 640, 920, &placed);
    EXPECT_TRUE(placed.empty());
}

TEST(LyricPainter, LoadsOnlyOnceAttachedAndOnlyANewText) {
    RaveloxVisualOptions options;
    options.rm = 0;
    QvLyricPainter painter;
    EXPECT_FALSE(painter.load("one two"));
    painter.attach(&options, nullptr, "one two");
    EXPECT_FALSE(painter.load("one two"));
    EXPECT_TRUE(painter.load("One two"));
}

TEST(LyricPainter, ParagraphsBecomeVersesAndTheCursorLoops) {
    Painter p(0);
    p.load("\n\nsun rises\nslowly\n\n\nmoon\n");
    ASSERT_EQ(p.painter.verses().verseCount(), 2);
    EXPECT_EQ(p.words(0), (std::vector<std::string>{"sun", "rises", "slowly"}));
    EXPECT_EQ(p.words(1), (std::vector<std::string>{"moon"}));
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        seen.push_back(p.painter.currentWord());
        p.painter.step();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"sun", "rises", "slowly", "moon", "sun"}));
}

TEST(LyricPainter, AJumbledMessageIsOneLowerCaseLineOfItsWords) {
    for (uint32_t seed : {1u, 2u, 3u, 99u}) {
        qvVisualRandom().setSeed(seed);
        Painter p(1);
        p.load("Hello World\nHello");
        ASSERT_EQ(p.painter.verses().verseCount(), 1);
        EXPECT_EQ(p.painter.verses().verse(0)->lineCount(), 1);
        std::vector<std::string> w = p.words();
        std::sort(w.begin(), w.end());
        EXPECT_EQ(w, (std::vector<std::string>{"hello", "hello", "world"}));
    }
}

TEST(LyricPainter, TheWordBankReplacesAboutAQuarterOfTheWords) {
    qvVisualRandom().setSeed(12345);
    Painter p(1, 1);
    std::string message;
    for (int i = 0; i < 4000; ++i) message += "w" + std::to_string(i) + " ";
    p.load(message.c_str());
    std::vector<std::string> w = p.words();
    ASSERT_EQ(w.size(), 4000u);
    int swapped = 0;
    for (const std::string& s : w) swapped += s == "Paris" || s == "river" || s == "stone";
    EXPECT_GE(swapped, 4000 * 22 / 100);
    EXPECT_LE(swapped, 4000 * 30 / 100);
}

TEST(LyricPainter, LinesWrapAtTheMarginsAndALongWordStaysAlone) {
    Painter p(0);
    // W = 300: the rows end at 260. Words are 10 px a byte, a blank 10 px.
    p.load("aaaa bbbb cccc dddd eeee ffff\nxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx yy");
    LyricTestFont font(20);
    std::vector<QvLyricPainter::PlacedWord> placed;
    p.painter.layoutMessage(&font, 300, 400, &placed);
    ASSERT_EQ(placed.size(), 8u);
    auto at = [&](size_t i) { return std::make_pair(placed[i].x, placed[i].y); };
    // Rows: "aaaa bbbb cccc dddd " (200 wide: 40 + 200 would pass 260 with the fifth), "eeee ffff ",
    // the long word alone, then "yy ". Four rows of 30 px: the block starts at (400 - 120) / 2.
    EXPECT_EQ(at(0), std::make_pair(50, 140));
    EXPECT_EQ(at(3), std::make_pair(200, 140));
    EXPECT_EQ(at(4), std::make_pair(100, 170));
    EXPECT_EQ(at(6), std::make_pair(40, 200));  // 310 wide: the line's start keeps the margin
    EXPECT_EQ(at(7), std::make_pair(135, 230));
    EXPECT_TRUE(placed[0].current);
    EXPECT_FALSE(placed[1].current);
}
