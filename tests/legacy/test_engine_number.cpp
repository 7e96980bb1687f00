// Parameter and file number texts: plain integers or 8.24 fixed point.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "legacy/EngineNumber.h"

namespace {

TEST(ParseEngineNumber, PlainAndFixedReadings) {
    struct Case {
        const char* text;
        int mode;
        int32_t value;
    } cases[] = {
        {"64", 0, 64},
        {"0.5", 0, 8388608},
        {"1.", 0, 16777216},
        {"1.0", 0, 16777216},
        {"-0.25", 0, -4194304},
        {"12;3.5", 0, 12},  // the ';' ends the search before the point
        {" 0.5", 0, 0},     // a leading blank ends the search: integer reading
        {"1e3", 0, 1000},
        {"1.e3", 0, 16777216},  // "1." before a non-digit is exactly one
        {"0.x", 0, 0},
        {"-7.9", 0, -132540006},  // -132540006.4 truncates toward zero
        {"+3", 0, 3},
        {"2", 1, 33554432},
        {" 0.5", 1, 8388608},
        {"1.5;1024=3", 0, 25165824},
        {"-42.75 dB", 0, -717225984},
        {"word", 0, 0},
        {"", 0, 0},
        {nullptr, 0, 0},
        {nullptr, 1, 0},
        // Outside the int32 range the value stops at its ends.
        {"1e20", 0, INT32_MAX},
        {"-1e20", 0, INT32_MIN},
        {"200.0", 0, INT32_MAX},
        {"-200.0", 0, INT32_MIN},
        {"nan", 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseEngineNumber(c.text, c.mode), c.value) << (c.text ? c.text : "null") << " mode " << c.mode;
}

TEST(FormatDecimal, RoundsTheLastDecimalAndDropsTrailingZeros) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.5, 4, ".5"},        {1.25, 4, "1.25"},       {2.0, 4, "2"},         {0.0, 4, "0"},
        {-0.0, 4, "0"},        {0.00005, 4, ".0001"},   {1.23456, 4, "1.2346"}, {-1.23456, 4, "-1.2345"},
        {-0.5, 4, "-.5"},      {0.99996, 4, "1"},       {1.99996, 4, "2"},     {-0.00001, 4, "0"},
        {3.14159, 2, "3.14"},  {0.125, 2, ".13"},       {0.125, 1, ".1"},      {2.25, 9, "2.25"},
        {0.96, 1, "1"},        {123.456, 3, "123.456"}, {-7.0, 3, "-7"},
        // Beyond the 32-bit range the whole part stops at its end, and the text still fits 17 bytes.
        {2147483648.0, 4, "2147483647"}, {-1e300, 4, "-2147483647"}, {2147483647.99999, 4, "2147483647"},
    };
    for (const auto& c : cases) {
        char out[kDecimalTextSize];
        formatDecimal(out, c.value, c.decimals);
        EXPECT_STREQ(out, c.text) << c.value << " with " << c.decimals;
    }
    char widest[kDecimalTextSize];
    formatDecimal(widest, -2147483647.0625, 4);
    EXPECT_STREQ(widest, "-2147483647.0625");
}

TEST(FloatList, FormatsAndReadsBack) {
    const float values[] = {0.5f, 1.0f, -2.25f};
    char out[264];
    formatFloatList(values, 3, out, 255);
    EXPECT_STREQ(out, ".5 1 -2.25");

    float read[4] = {9, 9, 9, 9};
    parseFloatList(read, 4, out);
    EXPECT_FLOAT_EQ(read[0], 0.5f);
    EXPECT_FLOAT_EQ(read[1], 1.0f);
    EXPECT_FLOAT_EQ(read[2], -2.25f);
    EXPECT_FLOAT_EQ(read[3], 0.0f);

    float two[2];
    parseFloatList(two, 2, "  1   2  ");
    EXPECT_FLOAT_EQ(two[0], 1.0f);
    EXPECT_FLOAT_EQ(two[1], 2.0f);

    float untouched = 7;
    parseFloatList(&untouched, 1, nullptr);
    parseFloatList(&untouched, 0, "3");
    EXPECT_FLOAT_EQ(untouched, 7.0f);
}

TEST(FloatList, LongTextsAreReadWholeAndWritesStayInTheBuffer) {
    // Far longer than a fixed copy of 207 characters would hold: the last number is still read.
    std::string text(300, ' ');
    text += "1 2 3";
    float values[3] = {};
    parseFloatList(values, 3, text.c_str());
    EXPECT_FLOAT_EQ(values[2], 3.0f);

    const float many[] = {-123.4567f, -123.4567f, -123.4567f};
    char small[19];
    std::memset(small, 'x', sizeof small);
    formatFloatList(many, 3, small, 19);
    EXPECT_STREQ(small, "-123.4567");  // a second value would not fit whole
}

TEST(ScaleBlockFixed24, HalvesEveryChannelSample) {
    int32_t block[8] = {16777216, -3, 2, 4, 6, 8, 10, 12};
    scaleBlockFixed24(block, 2, 8388608, 1);
    EXPECT_EQ(block[0], 8388608);
    EXPECT_EQ(block[1], -2);  // the arithmetic shift rounds toward minus infinity
    EXPECT_EQ(block[2], 2);

    int32_t stereo[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    scaleBlockFixed24(stereo, 4, 8388608, 2);
    for (int32_t s : stereo) EXPECT_EQ(s, 1);
    int32_t mono[8] = {2, 2, 2, 2, 2, 2, 2, 2};
    scaleBlockFixed24(mono, 4, 8388608, 1);
    EXPECT_EQ(mono[3], 1);
    EXPECT_EQ(mono[4], 2);
}

}  // namespace
