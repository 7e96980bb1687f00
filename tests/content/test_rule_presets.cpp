#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "content/RulePresets.h"

namespace {

TEST(RulePresets, Lookups) {
    struct Find {
        int kind;
        const char* name;
        int row;
    };
    const Find finds[] = {
        {7, "Major", 3}, {7, "major", -1}, {8, "Middle", 9}, {5, "Major", -1}, {4, "Minor", 4},
        {7, "Phyrgian", 13}, {8, "Everything", 10}, {6, "Default", 2}, {7, nullptr, -1},
    };
    for (const Find& f : finds) EXPECT_EQ(findRulePreset(f.kind, f.name), f.row) << f.kind << " " << (f.name ? f.name : "null");

    EXPECT_STREQ(rulePresetValues(8, 11), "");
    EXPECT_STREQ(rulePresetName(8, 11), "Unknown");
    EXPECT_STREQ(rulePresetValues(4, 0), "Unknown");
    EXPECT_STREQ(rulePresetName(9, 0), "Unknown");
    EXPECT_STREQ(rulePresetName(7, -1), "Unknown");
    EXPECT_STREQ(rulePresetName(8, 10), "Everything");
    EXPECT_STREQ(rulePresetValues(5, 2), ".0469 0 0 .079 .1099 .127 .079 .079 .079 .0149 .012 0 0");
}

TEST(RulePresets, EveryTableStartsAlikeAndCarriesItsValueCount) {
    struct Kind {
        int kind;
        int values;
        int rows;
    };
    for (const Kind k : {Kind{5, 13, 3}, Kind{6, 13, 3}, Kind{7, 12, 14}, Kind{8, 9, 11}}) {
        ASSERT_EQ(rulePresetCount(k.kind), k.rows);
        EXPECT_STREQ(rulePresetName(k.kind, 0), "Use Cell Rules");
        EXPECT_STREQ(rulePresetName(k.kind, 1), "Custom");
        EXPECT_STREQ(rulePresetName(k.kind, 2), "Default");
        EXPECT_STREQ(rulePresetValues(k.kind, 0), "");
        EXPECT_STREQ(rulePresetValues(k.kind, 1), "");
        for (int r = 2; r < k.rows; ++r) {
            std::istringstream in(rulePresetValues(k.kind, r));
            std::string word;
            int n = 0;
            while (in >> word) ++n;
            EXPECT_EQ(n, k.values) << k.kind << " row " << r;
        }
    }
}

}  // namespace
