#include "composer/ObTime.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// a x b / d truncated toward zero, in 128-bit steps; saturated to the 64-bit range; 0 when d is not above 0.
int64_t mulDiv(int64_t a, int64_t b, int64_t d) {
    if (d <= 0) return 0;
    __int128 q = static_cast<__int128>(a) * b / d;
    if (q > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (q < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(q);
}

// Milliseconds as the span bounds read them: truncated, and kept inside the 64-bit range.
int64_t truncatedMs(double ms) {
    if (!(ms == ms)) return 0;
    if (ms >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (ms <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(ms);
}

}  // namespace

int64_t timeFromTicks(int64_t timeBase, int64_t ticks) {
    return mulDiv(timeBase, ticks, kObTicksPerBeat);
}

int64_t ticksFromTime(int64_t timeBase, int64_t time) {
    return mulDiv(time, kObTicksPerBeat, timeBase);
}

int64_t unitsFromMilliseconds(int64_t ms, int64_t unitsPerMinute) {
    return mulDiv(ms, unitsPerMinute, 60000);
}

int64_t unitsFromSeconds(int64_t seconds, int64_t unitsPerMinute) {
    return mulDiv(seconds, static_cast<int64_t>(1000) * unitsPerMinute, 60000);
}

int64_t ticksFromSeconds(int64_t seconds, int64_t timeBase, int64_t unitsPerMinute) {
    return ticksFromTime(timeBase, unitsFromSeconds(seconds, unitsPerMinute));
}

int64_t millisecondsFromUnits(int64_t time, int64_t unitsPerMinute) {
    return mulDiv(time, 60000, unitsPerMinute);
}

void ObSpanClock::configure(int32_t sampleRate, int32_t framesPerBlock) {
    blockMs = sampleRate > 0 && framesPerBlock > 0 ? 1000.0 * framesPerBlock / sampleRate : 0.0;
    reset();
}

void ObSpanClock::reset() {
    positionMs = 0.0;
    anchorMs = 0;
    anchorUnits = 0;
    anchorUpm = 0;
}

ObSpan ObSpanClock::span(int64_t timeBase, int64_t unitsPerMinute, int64_t barTicks) {
    const int64_t startMs = truncatedMs(positionMs);
    const int64_t endMs = truncatedMs(positionMs + blockMs);
    if (anchorUpm == 0) {
        anchorUpm = unitsPerMinute;
    } else if (unitsPerMinute != anchorUpm) {
        // The new tempo takes over where the old one got to; everything before keeps its document time.
        anchorUnits += unitsFromMilliseconds(startMs - anchorMs, anchorUpm);
        anchorMs = startMs;
        anchorUpm = unitsPerMinute;
    }
    ObSpan s;
    s.spanStart = anchorUnits + unitsFromMilliseconds(startMs - anchorMs, unitsPerMinute);
    s.spanEnd = anchorUnits + unitsFromMilliseconds(endMs - anchorMs, unitsPerMinute);
    s.startTicks = ticksFromTime(timeBase, s.spanStart);
    s.barStart = barTicks > 0 ? timeFromTicks(timeBase, barTicks * (s.startTicks / barTicks)) : 0;
    return s;
}

int64_t ObSpanClock::millisecondsOf(int64_t time) const {
    if (time < 0) time = 0;
    if (anchorUpm <= 0) return 0;
    int64_t ms = anchorMs + millisecondsFromUnits(time - anchorUnits, anchorUpm);
    return ms < 0 ? 0 : ms;
}
