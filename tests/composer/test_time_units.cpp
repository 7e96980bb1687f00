#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "composer/ObTime.h"

namespace {

constexpr int64_t kUpm120 = 115200;  // 120 bpm x 960

TEST(TimeUnits, Conversions) {
    struct Case {
        const char* what;
        int64_t got;
        int64_t want;
    } cases[] = {
        {"one 4:4 bar in units", timeFromTicks(960, 240), 3840},
        {"back to ticks", ticksFromTime(960, 3840), 240},
        {"1000 ms at 120 bpm", unitsFromMilliseconds(1000, kUpm120), 1920},
        {"1920 units in ticks", ticksFromTime(960, 1920), 120},
        {"1920 units in ms", millisecondsFromUnits(1920, kUpm120), 1000},
        {"below one tick", ticksFromTime(960, 15), 0},
        {"negative truncates toward zero", ticksFromTime(960, -15), 0},
        {"negative ticks", ticksFromTime(960, -17), -1},
        {"3 s at 120 bpm in units", unitsFromSeconds(3, kUpm120), 5760},
        {"3 s at 120 bpm in ticks", ticksFromSeconds(3, 960, kUpm120), 360},
        // Values a broken piece could bring: no division by zero, no wrap-around.
        {"time base 0", ticksFromTime(0, 3840), 0},
        {"units per minute 0", millisecondsFromUnits(1920, 0), 0},
        {"negative units per minute", millisecondsFromUnits(1920, -5), 0},
        {"huge product saturates", timeFromTicks(960, std::numeric_limits<int64_t>::max()),
         std::numeric_limits<int64_t>::max()},
        {"huge negative product saturates", unitsFromMilliseconds(std::numeric_limits<int64_t>::min(), kUpm120),
         std::numeric_limits<int64_t>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(TimeUnits, BlockDurationDoesNotDrift) {
    ObSpanClock clock;
    clock.configure(44100, 1024);
    EXPECT_NEAR(clock.blockDuration(), 23.2199546485, 1e-9);
    for (int i = 0; i < 100; ++i) clock.advance();
    EXPECT_NEAR(clock.position(), 2321.9954648526, 1e-9);

    clock.configure(0, 1024);  // no rate yet: blocks of no length rather than a division by zero
    EXPECT_EQ(clock.blockDuration(), 0.0);
}

TEST(TimeUnits, SpansAtConstantTempoAreContiguousAndExact) {
    ObSpanClock clock;
    clock.configure(44100, 1024);
    int64_t previousEnd = 0;
    for (int i = 0; i < 2000; ++i) {
        ObSpan s = clock.span(960, kUpm120, 240);
        const auto startMs = static_cast<int64_t>(clock.position());
        const auto endMs = static_cast<int64_t>(clock.position() + clock.blockDuration());
        ASSERT_EQ(s.spanStart, unitsFromMilliseconds(startMs, kUpm120)) << i;
        ASSERT_EQ(s.spanEnd, unitsFromMilliseconds(endMs, kUpm120)) << i;
        ASSERT_EQ(s.spanStart, previousEnd) << i;
        ASSERT_EQ(s.startTicks, ticksFromTime(960, s.spanStart));
        ASSERT_EQ(s.barStart, timeFromTicks(960, 240 * (s.startTicks / 240)));
        ASSERT_EQ(clock.millisecondsOf(s.spanStart), millisecondsFromUnits(s.spanStart, kUpm120));
        previousEnd = s.spanEnd;
        clock.advance();
    }
}

TEST(TimeUnits, SpanAtGivenPositions) {
    struct Case {
        double ms;
        int64_t spanStart, ticks, barStart;
    } cases[] = {
        {1000.0, 1920, 120, 0},
        {2000.0, 3840, 240, 3840},
        {2999.9, 5758, 359, 3840},
    };
    for (const Case& c : cases) {
        ObSpanClock clock;
        clock.configure(44100, 1024);
        clock.setPosition(c.ms);
        ObSpan s = clock.span(960, kUpm120, 240);
        EXPECT_EQ(s.spanStart, c.spanStart) << c.ms;
        EXPECT_EQ(s.startTicks, c.ticks) << c.ms;
        EXPECT_EQ(s.barStart, c.barStart) << c.ms;
    }
    ObSpanClock clock;
    clock.setPosition(2000.0);
    EXPECT_EQ(clock.span(960, kUpm120, 0).barStart, 0);  // no metre: no division
}

TEST(TimeUnits, TempoChangeRebasesInsteadOfJumping) {
    ObSpanClock clock;
    clock.configure(44100, 1024);
    for (int i = 0; i < 200; ++i) {
        clock.span(960, kUpm120, 240);
        clock.advance();
    }
    // 200 blocks at 120 bpm; the last span ended here.
    clock.setPosition(clock.position() - clock.blockDuration());
    const int64_t reached = clock.span(960, kUpm120, 240).spanEnd;
    clock.advance();

    // Halving the tempo: the old formula would read the whole elapsed time at 60 bpm and jump back ~2.3 s of
    // document time; the rebased clock runs on from where it was, at the new rate.
    ObSpan first = clock.span(960, kUpm120 / 2, 240);
    EXPECT_EQ(first.spanStart, reached);
    const double changeMs = clock.position();
    int64_t previousEnd = first.spanEnd;
    EXPECT_EQ(clock.millisecondsOf(first.spanStart), static_cast<int64_t>(changeMs));
    clock.advance();
    for (int i = 0; i < 100; ++i) {
        ObSpan s = clock.span(960, kUpm120 / 2, 240);
        ASSERT_EQ(s.spanStart, previousEnd) << i;
        previousEnd = s.spanEnd;
        clock.advance();
    }
    // 100 blocks later the document has moved on at 60 bpm: half of what 120 bpm would have made.
    const int64_t elapsedMs = static_cast<int64_t>(clock.position()) - static_cast<int64_t>(changeMs);
    EXPECT_NEAR(static_cast<double>(previousEnd - reached), elapsedMs * 57600.0 / 60000.0, 2.0);
    // Events stamped after the change map back onto wall-clock time.
    EXPECT_NEAR(static_cast<double>(clock.millisecondsOf(previousEnd)), clock.position(), 2.0);
    EXPECT_EQ(clock.millisecondsOf(-50), clock.millisecondsOf(0));

    clock.reset();  // a restart forgets the old tempo
    EXPECT_EQ(clock.span(960, kUpm120, 240).spanStart, 0);
}

}  // namespace
