#pragma once
// The three clocks of the composition engine: ticks (60 a beat), in which voices compose; document time
// (`time base` units a beat, 960 in every document), in which events are stamped; and milliseconds, in which
// audio blocks arrive. A piece converts between wall-clock and document time with its units per minute
// (effective tempo x time base).
//
// All conversions work on signed 64-bit values and truncate toward zero. A zero or negative divisor (a time base
// or a units-per-minute that came from a broken piece) gives 0 instead of dividing, and products that would not
// fit saturate instead of wrapping.

#include <cstdint>

inline constexpr int64_t kObTicksPerBeat = 60;
inline constexpr int64_t kObTimeBase = 960;
// The composer advances in steps of this many ticks.
inline constexpr int64_t kObStepTicks = 5;

// time base x ticks / 60
int64_t timeFromTicks(int64_t timeBase, int64_t ticks);
// time x 60 / time base
int64_t ticksFromTime(int64_t timeBase, int64_t time);
// ms x units per minute / 60000
int64_t unitsFromMilliseconds(int64_t ms, int64_t unitsPerMinute);
// unitsFromMilliseconds(s x 1000, units per minute)
int64_t unitsFromSeconds(int64_t seconds, int64_t unitsPerMinute);
// ticksFromTime(time base, unitsFromSeconds(s, units per minute))
int64_t ticksFromSeconds(int64_t seconds, int64_t timeBase, int64_t unitsPerMinute);
// time x 60000 / units per minute
int64_t millisecondsFromUnits(int64_t time, int64_t unitsPerMinute);

// One audio block's share of document time.
struct ObSpan {
    int64_t barStart = 0;    // document time of the start of the bar that holds spanStart
    int64_t spanStart = 0;   // document time
    int64_t spanEnd = 0;     // document time; the next block's spanStart
    int64_t startTicks = 0;  // spanStart in ticks
};

// Turns a run of audio blocks into contiguous spans of document time. The position is a double number of
// milliseconds so that a block of 23.22 ms does not drift; span bounds come from the truncated milliseconds.
//
// While the tempo stays the same a span is exactly unitsFromMilliseconds(position) ..
// unitsFromMilliseconds(position + block). When the units per minute change, document time is rebased at the
// block where the change is seen: the new tempo runs on from the document time already reached instead of
// re-reading the whole elapsed time at the new rate (which would make the piece jump forwards or back).
//
// Plain data: no allocation, safe on the audio thread.
class ObSpanClock {
public:
    // Milliseconds per block = 1000 x frames / rate; a rate of 0 or less gives blocks of 0 ms. Resets.
    void configure(int32_t sampleRate, int32_t framesPerBlock);
    // Position 0 and no tempo seen yet.
    void reset();

    // The span of the block at the current position at the given tempo; does not move the position.
    // barTicks of 0 or less counts the whole span as one bar (barStart 0).
    ObSpan span(int64_t timeBase, int64_t unitsPerMinute, int64_t barTicks);
    // position += block duration.
    void advance() { positionMs += blockMs; }

    // Document time to milliseconds since the start, for events stamped in the current tempo's stretch;
    // never negative. With a constant tempo this is millisecondsFromUnits(max(time, 0), units per minute).
    int64_t millisecondsOf(int64_t time) const;

    double position() const { return positionMs; }
    double blockDuration() const { return blockMs; }
    void setPosition(double ms) { positionMs = ms; }

private:
    double positionMs = 0.0;
    double blockMs = 0.0;
    // Where the current tempo took over: its milliseconds and document time, and its units per minute
    // (0 before the first span).
    int64_t anchorMs = 0;
    int64_t anchorUnits = 0;
    int64_t anchorUpm = 0;
};
