#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "base/QvParamString.h"
#include "base/QvString.h"

namespace {

using Pairs = std::vector<std::pair<int, std::string>>;

int record(void* target, int id, const char* value) {
    static_cast<Pairs*>(target)->emplace_back(id, value);
    return 0;
}

Pairs parse(const char* text) {
    Pairs out;
    int n = parseParamString(&out, text, record);
    EXPECT_EQ(n, static_cast<int>(out.size())) << text;
    return out;
}

TEST(ParamString, PairsAreDeliveredInOrder) {
    struct Case {
        const char* text;
        Pairs expected;
    } cases[] = {
        {"p=0=0.5;1=1.;", {{0, "0.5"}, {1, "1."}}},
        {"P=1024=3;", {{1024, "3"}}},
        {"  \t1024=7;1025=-2;", {{1024, "7"}, {1025, "-2"}}},
        // The last pair counts without its ';'.
        {"1=0.", {{1, "0."}}},
        {"1=2; \n3=4;", {{1, "2"}, {3, "4"}}},
        {"7=;", {{7, ""}}},
        // The value runs to the next ';', '=' included.
        {"5=a=b;6=c", {{5, "a=b"}, {6, "c"}}},
        // A pair without '=' ends the text.
        {"1=2;junk;3=4;", {{1, "2"}}},
        {"1=2;;3=4", {{1, "2"}}},
        // "p" is a prefix only when "=" follows it.
        {"pa=1;", {{0, "1"}}},
        {"99999999999=1;", {{INT_MAX, "1"}}},
        {"-99999999999=1;", {{INT_MIN, "1"}}},
        {"", {}},
        {"p=", {}},
        {"   ", {}},
        {"novalue", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.expected) << c.text;
}

TEST(ParamString, NullTextOrCallbackDeliversNothing) {
    Pairs out;
    EXPECT_EQ(parseParamString(&out, nullptr, record), 0);
    EXPECT_EQ(parseParamString(&out, "1=2;", nullptr), 0);
    EXPECT_TRUE(out.empty());
}

}  // namespace

namespace {

TEST(ParamString, AppendWritesTheFullTextAndTheNonDefaultOnlyWhenItDiffers) {
    struct Case {
        bool fixed;
        double value, defaultValue;
        int precision;
        const char* full;
        const char* nonDefault;
    } cases[] = {
        // Equal once printed: the difference lies below the precision.
        {true, .6, .6004, 3, "1024=.6;", ""},
        {true, .6, .6006, 3, "1024=.6;", "1024=.6;"},
        {true, 1.0, 0.0, 3, "1024=1.;", "1024=1.;"},
        {true, 0.0, 0.0, 2, "1024=0.;", ""},
        {true, -0.25, 0.0, 3, "1024=-0.25;", "1024=-0.25;"},
        {false, 3, 3, 0, "1024=3;", ""},
        {false, -7, 3, 0, "1024=-7;", "1024=-7;"},
    };
    for (const Case& c : cases) {
        QvString nonDefault("x;"), full("y;");
        if (c.fixed) appendParamFixed(&nonDefault, &full, 1024, c.value, c.precision, c.defaultValue);
        else appendParamInt(&nonDefault, &full, 1024, static_cast<int>(c.value), static_cast<int>(c.defaultValue));
        EXPECT_EQ(std::string(full.c_str()), std::string("y;") + c.full) << c.value;
        EXPECT_EQ(std::string(nonDefault.c_str()), std::string("x;") + c.nonDefault) << c.value;
    }
    // Either text may be absent, and a wild value stays inside the buffer.
    QvString full;
    appendParamFixed(nullptr, &full, 1, 1e300, 20, 0.0);
    appendParamInt(nullptr, nullptr, 1, 1, 0);
    EXPECT_EQ(full.c_str()[0], '1');
}

}  // namespace
