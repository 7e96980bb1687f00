// Parameter and file number texts: plain integers or 8.24 fixed point.
#include <gtest/gtest.h>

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

}  // namespace
