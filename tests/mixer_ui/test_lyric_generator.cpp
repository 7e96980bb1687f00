// The verse generator: the pool it reads from the texts, the rhyme it keeps, the shape it keeps, and the
// word map that never grows past its bounds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/QvString.h"
#include "mixer_ui/LyricGenerator.h"

namespace {

std::vector<std::vector<std::string>> linesOf(const WordMap& m) {
    std::vector<std::vector<std::string>> out;
    for (int l = 0; l < m.lineCount(); ++l) {
        out.emplace_back();
        for (int w = 0; w < m.wordCount(l); ++w) out.back().push_back(m.entry(l, w).c_str());
    }
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool rhymesWithDances(const std::string& w) {
    return w.size() >= 5 && lower(w.substr(w.size() - 5)) == "ances";
}

}  // namespace

TEST(LyricGenerator, OneWordFillsEveryPlaceAndTheLinesEndCommaCommaCommaStop) {
    Dralune d;
    d.random().setSeed(7);
    QvString text;
    ASSERT_TRUE(d.generate("moon", nullptr, ""));
    ASSERT_TRUE(d.generate("moon", nullptr, "", &text));
    EXPECT_STREQ(text.c_str(),
                 "Moon moon moon moon,\nMoon moon moon moon,\nMoon moon moon moon,\nMoon moon moon moon.\n");
    EXPECT_EQ(d.wordMap().lineCount(), 4);
}

TEST(LyricGenerator, NoUsableWordLeavesTheMapAsItWas) {
    Dralune d;
    ASSERT_TRUE(d.generate("sun sky", nullptr, nullptr));
    auto before = linesOf(d.wordMap());
    QvString text = "kept";
    EXPECT_FALSE(d.generate("x , ; .", "", nullptr, &text));
    EXPECT_STREQ(text.c_str(), "kept");
    EXPECT_EQ(linesOf(d.wordMap()), before);
}

TEST(LyricGenerator, EndingsFirstMatchInTableOrder) {
    struct Case {
        const char* word;
        const char* ending;
    } cases[] = {{"dances", "ances"}, {"places", "aces"}, {"PLACES", "aces"}, {"sing", "ing"},
                 {"blue", nullptr},   {"ly", "ly"},       {"y", nullptr}};
    for (const Case& c : cases) {
        const char* got = Dralune::endingText(Dralune::endingOf(c.word));
        if (c.ending)
            EXPECT_STREQ(got, c.ending) << c.word;
        else
            EXPECT_EQ(got, nullptr) << c.word;
    }
}

TEST(LyricGenerator, PoolSplitsAtPunctuationAndKeepsOnlyFourSingleLetters) {
    struct Case {
        const char* text;
        std::set<std::string> allowed;  // lower-cased words the verse may hold
    } cases[] = {
        {"one;two.three", {"one", "two", "three"}},
        {"x A y a O z I q", {"a", "o", "i"}},
        {"[red]\"blue\"?green)", {"red", "blue", "green"}},
    };
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            Dralune d;
            d.random().setSeed(seed);
            ASSERT_TRUE(d.generate(c.text, nullptr, nullptr)) << c.text;
            for (const auto& line : linesOf(d.wordMap()))
                for (const std::string& w : line) EXPECT_TRUE(c.allowed.count(lower(w))) << c.text << ": " << w;
        }
    }
}

// Over many seeds: the rules hold whenever the pool lets them.
TEST(LyricGenerator, RhymeAndPlacementRulesHoldOverSeeds) {
    const char* rhyming = "dances chances prances glances sky blue tree of the and go now";
    const char* letters = "A I cat dog bird fish";
    const char* unrhymable = "dancing sky blue tree go";  // one word of "ing": it does not rhyme, k = 0
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        Dralune d;
        d.random().setSeed(seed * 2654435761u);
        ASSERT_TRUE(d.generate(rhyming, nullptr, nullptr));
        auto v = linesOf(d.wordMap());
        ASSERT_EQ(v.size(), 4u);
        for (const auto& line : v) ASSERT_EQ(line.size(), 4u);
        // Lines 1 and 3 end in different words of the same ending; lines 0 and 2 in words without one.
        const std::string& e1 = v[1].back();
        const std::string& e3 = v[3].back();
        EXPECT_STREQ(Dralune::endingText(Dralune::endingOf(e1.c_str())), "ances") << seed;
        EXPECT_STREQ(Dralune::endingText(Dralune::endingOf(e3.c_str())), "ances") << seed;
        EXPECT_NE(lower(e1), lower(e3)) << seed;
        // ("now" has a table ending but no second word of it: it counts as none.)
        EXPECT_FALSE(rhymesWithDances(v[0].back())) << seed;
        EXPECT_FALSE(rhymesWithDances(v[2].back())) << seed;
        // A pool of at least as many words as a line never repeats a word in it.
        for (const auto& line : v) {
            std::set<std::string> seen;
            for (const std::string& w : line) EXPECT_TRUE(seen.insert(lower(w)).second) << seed << ": " << w;
        }

        Dralune l;
        l.random().setSeed(seed);
        ASSERT_TRUE(l.generate(letters, nullptr, nullptr));
        for (const auto& line : linesOf(l.wordMap()))
            for (size_t p = 0; p < line.size(); ++p) {
                if (p != 0) EXPECT_NE(line[p], "A") << seed;
                if (p + 1 == line.size()) EXPECT_NE(line[p], "I") << seed;
            }

        Dralune f;
        f.random().setSeed(seed);
        QvString text;
        ASSERT_TRUE(f.generate(unrhymable, nullptr, nullptr, &text));
        EXPECT_EQ(f.wordMap().lineCount(), 4) << text.c_str();
    }
}

TEST(LyricGenerator, AVerseKeepsTheShapeOfTheOneBefore) {
    Dralune d;
    d.random().setSeed(3);
    ASSERT_TRUE(d.generate("night bright day way sun fun", nullptr, nullptr));
    for (int round = 0; round < 5; ++round) {
        QvString t;
        ASSERT_TRUE(d.generate("night bright day way sun fun", nullptr, nullptr, &t));
        ASSERT_EQ(d.wordMap().lineCount(), 4);
        for (int l = 0; l < 4; ++l) EXPECT_EQ(d.wordMap().wordCount(l), 4) << t.c_str();
    }
    EXPECT_EQ(d.wordMap().wordCount(4), 0);
    EXPECT_EQ(d.wordMap().wordCount(-1), 0);
}

// "/" is no pool separator but ends words when the verse is read back: a line grows, and stops at 20.
TEST(LyricGenerator, AWordOfSlashesGrowsALineOnlyToTwenty) {
    Dralune d;
    d.random().setSeed(11);
    const char* pool = "a1/b2/c3/d4/e5/f6/g7";
    ASSERT_TRUE(d.generate(pool, nullptr, nullptr));  // four copies of seven parts: 28 words a line
    for (int l = 0; l < 4; ++l) EXPECT_EQ(d.wordMap().wordCount(l), WordMap::kMaxWords);
    QvString t;
    ASSERT_TRUE(d.generate(pool, nullptr, nullptr, &t));
    for (int l = 0; l < 4; ++l) EXPECT_EQ(d.wordMap().wordCount(l), WordMap::kMaxWords);
    EXPECT_EQ(d.wordMap().entry(0, WordMap::kMaxWords).length(), 0);

    WordMap m;
    std::string many;
    for (int l = 0; l < 60; ++l) many += "w" + std::to_string(l) + "\n";
    m.load(many.c_str());
    EXPECT_EQ(m.lineCount(), WordMap::kMaxLines);
    EXPECT_STREQ(m.entry(49, 0).c_str(), "w49");
}
