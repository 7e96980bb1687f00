// Fixed-point arithmetic, conversions, tables, number formatting and mixer tempo/key math.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "dsp/FixedFormat.h"
#include "dsp/FixedMath.h"
#include "dsp/Kernels.h"
#include "dsp/MixerMath.h"
#include "dsp/PanLaw.h"

namespace {

constexpr int32_t kOne = 1 << 24;
int32_t fx(double v) {
    return static_cast<int32_t>(v * kOne);
}

struct IntCase {
    int32_t in;
    int32_t out;
};

TEST(Exp2Fixed24, KnownPointsAndSaturation) {
    const IntCase cases[] = {
        {0, kOne},           {kOne, 1 << 25},       {-kOne, 1 << 23},       {-24 * kOne, 1},
        {-24 * kOne - 1, 0}, {7 * kOne, INT32_MAX}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(exp2Fixed24(c.in), c.out) << c.in;
    // Just below 7.0 the result must still be a large positive value, not wrapped.
    EXPECT_GT(exp2Fixed24(7 * kOne - 1), 2000000000);
    // The polynomial tracks 2^x within 1e-4 relative across one octave.
    for (int32_t x = -kOne; x < kOne; x += 65537) {
        const double want = std::exp2(static_cast<double>(x) / kOne);
        EXPECT_NEAR(exp2Fixed24(x) / double(kOne), want, want * 1e-4) << x;
    }
}

TEST(Log2Fixed24, PowersOfTwoAreExactAndSmallInputsSaturate) {
    for (int k = 0; k < 31; ++k) EXPECT_EQ(log2Fixed24(1 << k), (k - 24) * kOne) << k;
    EXPECT_EQ(log2Fixed24(1), -402653184);
    EXPECT_EQ(log2Fixed24(0), INT32_MIN);
    EXPECT_EQ(log2Fixed24(-kOne), INT32_MIN);
    for (int32_t x : {fx(0.3), fx(1.5), fx(3.0), fx(100.0), INT32_MAX})
        EXPECT_NEAR(log2Fixed24(x) / double(kOne), std::log2(x / double(kOne)), 1e-4) << x;
}

TEST(SqrtFixed24, KnownPointsAndAccuracy) {
    const IntCase cases[] = {
        {fx(0.25), 8388607}, {kOne, 16777214}, {4 * kOne, 33554428}, {0, 0}, {-kOne, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(sqrtFixed24(c.in), c.out) << c.in;
    for (int32_t x : {1, 1000, fx(0.01), fx(0.5), fx(2.0), fx(3.7), fx(50.0), INT32_MAX}) {
        const double want = std::sqrt(x / double(kOne));
        EXPECT_NEAR(sqrtFixed24(x) / double(kOne), want, want * 2e-4 + 1e-6) << x;
    }
}

TEST(Exp2Fixed, TwelveTwentyResults) {
    struct Case {
        double in;
        int32_t out;
    } cases[] = {
        {0.0, 1 << 20}, {0.5, 1482910}, {-1.0, 524288},    {1.0, 1 << 21},     {10.0, 1 << 30},
        {-21.0, 0},     {-40.0, 0},     {11.0, INT32_MAX}, {1e300, INT32_MAX}, {NAN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(exp2Fixed(c.in), c.out) << c.in;
    // Negative fractions take the floor: -0.5 is 2^-1 * 2^0.5.
    EXPECT_EQ(exp2Fixed(-0.5), 1482910 >> 1);
}

TEST(HighestBitIndex, IsTheBitLength) {
    EXPECT_EQ(highestBitIndex(0), 0);
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(highestBitIndex(1u << k), k + 1) << k;
        EXPECT_EQ(highestBitIndex((2u << k) - 1), k + 1) << k;
    }
}

TEST(FixedMath, ProductsShiftTowardMinusInfinity) {
    EXPECT_EQ(mulFixed24(-1, kOne / 2), -1);
    EXPECT_EQ(mulFixed24(3 * kOne, -kOne / 2), -3 * kOne / 2);
    EXPECT_EQ(fixedMul24(int64_t{1} << 40, kOne), int32_t{0});  // low 32 bits of 2^40
    EXPECT_EQ(mulFixed24Wide(int64_t{1} << 40, int64_t{1} << 40), int64_t{1} << 56);
    EXPECT_EQ(fixedMul20(-1, 1 << 19), -1);
    EXPECT_EQ(mulShift16(3 << 16, 5 << 16), 15 << 16);
    EXPECT_EQ(fixMul12(-3, 1 << 11), -2);
}

TEST(FixedMath, RatiosTruncateAndSurviveZeroDivisors) {
    EXPECT_EQ(fixedRatio24(kOne, 2 * kOne), kOne / 2);
    EXPECT_EQ(fixedRatio24(-1, 3 * kOne), 0);  // -1/3 of a unit truncates toward zero
    EXPECT_EQ(fixedDiv16(1, 3), 21845);
    EXPECT_EQ(fixedRatio12(-7, 2), -14336);
    EXPECT_EQ(fixedRatio24(5, 0), INT32_MAX);
    EXPECT_EQ(fixedRatio24(-5, 0), INT32_MIN);
    EXPECT_EQ(fixedRatio12(0, 0), 0);
}

TEST(FixedMath, DecibelsToGain) {
    const IntCase cases[] = {
        {0, 16777216}, {fx(-20.0), 1677720}, {fx(-2.0), 13326575}, {fx(6.4), 35052424}, {fx(50.0), INT32_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(dbToGain24(c.in), c.out) << c.in;
}

TEST(FixedMath, ExpThroughTables) {
    const int32_t* pos = getExpPosTable();
    const int32_t* neg = getExpNegTable();
    EXPECT_EQ(expFixed24(0), kOne);
    EXPECT_EQ(expFixed24(fx(5.0)), 0x7F000000);
    EXPECT_EQ(expFixed24(INT32_MAX), 0x7F000000);
    EXPECT_EQ(expFixed24(kOne), pos[1024]);
    EXPECT_EQ(expFixed24(-kOne), neg[1024]);
    // Past the tables the result keeps tracking e^x.
    for (double x : {4.2, 4.8, -4.5, -6.0, -10.0}) {
        const double want = std::exp(x);
        EXPECT_NEAR(expFixed24(fx(x)) / double(kOne), want, want * 0.01 + 2.0 / kOne) << x;
    }
    EXPECT_GT(expFixed24(fx(-10.0)), 0);
    EXPECT_GE(expFixed24(INT32_MIN), 0);
}

TEST(FixedMath, DriveLookup) {
    EXPECT_EQ(driveGainLookup(0), kOne);
    EXPECT_EQ(driveGainLookup(-kOne), kOne);
    EXPECT_EQ(driveGainLookup(kOne), 10 * kOne);
    EXPECT_EQ(driveGainLookup(2 * kOne), 0x64000000);
    EXPECT_EQ(driveGainLookup(INT32_MAX), 0x64000000);
}

TEST(Tables, SpotEntries) {
    struct Entry {
        const int32_t* table;
        int index;
        int32_t value;
    } entries[] = {
        {getExpNegTable(), 0, 0x1000000},
        {getExpNegTable(), 1, 16760840},
        {getExpNegTable(), 1024, 6171993},
        {getExpNegTable(), 4095, 307585},
        {getExpPosTable(), 1, 16793608},
        {getExpPosTable(), 1024, 45605200},
        {getExpPosTable(), 4095, 915110848},
        {getTangentTable(), 1, 205897},
        {getTangentTable(), 64, 16777215},
        {getTangentTable(), 127, 1367061921},
        {getTangentTable(), 128, 0x7FFFFFFF},
        {getTangentTable(), 129, -1367061921},
        {getTangentTable(), 255, -205897},
        {getDriveTable(), 0, kOne},
        {getDriveTable(), 2048, 10 * kOne},
        {getSineTable(), 0, 0},
        {getSineTable(), 1024, kOne},
        {getSineTable(), 3072, -kOne},
        {volumeGainTable(), 0, 0},
        {volumeGainTable(), 1, 1006},
        {volumeGainTable(), 64, 4240613},
        {volumeGainTable(), 127, 16777216},
    };
    for (const auto& e : entries) EXPECT_EQ(e.table[e.index], e.value) << e.index;
    EXPECT_NEAR(getDriveTable()[1024] / double(kOne), 3.1623, 1e-4);
    EXPECT_NEAR(getDriveTable()[4095] / double(kOne), 99.888, 1e-3);
    const int32_t* vol = volumeGainTable();
    for (int i = 1; i < 128; ++i) EXPECT_LT(vol[i - 1], vol[i]) << i;
}

TEST(PanLaw, SidesAndClamping) {
    struct Case {
        int pan;
        int32_t left;
        int32_t right;
    } cases[] = {
        {64, kOne, kOne},     {0, kOne, 0},      {127, 0, kOne}, {63, kOne, 16772163},
        {65, 16757007, kOne}, {1, kOne, 411733}, {200, 0, kOne}, {-9, kOne, 0},
    };
    for (const auto& c : cases) {
        int32_t right = -1;
        EXPECT_EQ(panSideGain(c.pan, &right), c.left) << c.pan;
        EXPECT_EQ(right, c.right) << c.pan;
    }
}

TEST(FormatTrimmedDecimal, TrimsZerosAndLeadingZero) {
    struct Case {
        double value;
        int precision;
        bool keep;
        const char* text;
    } cases[] = {
        {50.0, 3, true, "50."}, {0.5, 3, true, ".5"},    {0.0, 3, true, "0."},     {-0.523, 3, true, "-0.523"},
        {50.0, 3, false, "50"}, {0.0, 3, false, "0"},    {1.25, 4, true, "1.25"},  {-2.5, 3, false, "-2.5"},
        {7.0, 0, false, "7"},   {0.126, 2, true, ".13"}, {100.0, 2, true, "100."},
    };
    for (const auto& c : cases) {
        char buffer[32];
        EXPECT_EQ(formatTrimmedDecimal(buffer, sizeof buffer, c.value, c.precision, c.keep), 0);
        EXPECT_STREQ(buffer, c.text) << c.value;
    }
}

TEST(FormatTrimmedDecimal, NeverWritesPastTheBuffer) {
    char buffer[5];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(formatTrimmedDecimal(buffer, 4, 12345.678, 3, true), -1);
    EXPECT_STREQ(buffer, "123");
    EXPECT_EQ(buffer[4], 'x');
    EXPECT_EQ(formatTrimmedDecimal(buffer, 0, 1.0, 3, true), -1);
}

TEST(MixerMath, BarsAndTicks) {
    EXPECT_EQ(samplesPerBar(0, 0, 0, 0), 88200);
    EXPECT_EQ(samplesPerBar(22050, 60, 4, 4), 88200);
    EXPECT_EQ(samplesPerBar(48000, 90, 3, 4), 96000);
    EXPECT_EQ(samplesPerBar(44100, 140, 4, 4), 75600);
    EXPECT_EQ(samplesPerBar(44100, 70, 7, 8), 132300);
    EXPECT_EQ(samplesPerBar(44100, 127, 4, 4), 83339);  // 83338.58 rounds up
    EXPECT_EQ(ticksPerBar(4, 4), 3840);
    EXPECT_EQ(ticksPerBar(6, 8), 2880);
    EXPECT_EQ(ticksPerBar(7, 16), 1680);
    EXPECT_EQ(ticksPerBar(0, 4), 3840);
    EXPECT_EQ(ticksPerBar(INT32_MAX, 4), INT32_MAX);
    EXPECT_EQ(ticksPerBar(INT32_MAX, 16), INT32_MAX);
    EXPECT_EQ(mulDiv60000(1000, 60, 60), 1);
    EXPECT_EQ(mulDiv60000(500, 120, 480), 2);
    // A product past 64 bits still divides correctly.
    EXPECT_EQ(mulDiv60000(int64_t{1} << 45, 60, 1 << 25), 19676527011956855);
    EXPECT_EQ(mulDiv60000(1000, 0, 60), 0);
}

TEST(MixerMath, RootNotesAndNames) {
    struct Root {
        const char* name;
        int32_t note;
    } roots[] = {
        {"Eb", 63}, {"", 60},  {nullptr, 60}, {"A", 57},  {"B", 59},  {"C", 60}, {"D", 62},  {"E", 64},
        {"F", 65},  {"G", 67}, {"C#", 61},    {"Bb", 58}, {"G#", 68}, {"X", 60}, {"X#", 61},
    };
    for (const auto& r : roots) EXPECT_EQ(rootNoteNumber(r.name), r.note) << (r.name ? r.name : "null");
    struct Name {
        int32_t pitchClass;
        int32_t offset;
        const char* text;
    } names[] = {
        {0, 0, "C"},  {3, 0, "D#"},  {1, 0, "C#"},  {11, 1, "C"},
        {-1, 0, "B"}, {0, -9, "Eb"}, {10, -3, "G"}, {8, -12, "Ab"},
    };
    for (const auto& n : names) EXPECT_STREQ(noteName(n.pitchClass, n.offset), n.text) << n.pitchClass << n.offset;
}

}  // namespace
