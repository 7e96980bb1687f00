#pragma once
// What the synthesised tone generators (drum synth, particles) share: the saturating helpers of
// their once-per-block set-up arithmetic, and the way a unit renders its mono voice and takes a
// parameter text under the sound-system lock, so that a text from the user-interface thread
// replaces the whole parameter set between two blocks, never inside one.

#include <climits>
#include <cstdint>

#include "dsp/FixedMath.h"
#include "fx/FxContextLock.h"
#include "sound/QssFxP.h"

inline int32_t synthSaturate(int64_t v) {
    return saturate32(v);
}
// A float truncated into the int32 range (NaN gives 0).
inline int32_t synthTruncate(double v) {
    return truncateToInt32(v);
}
// The 8.24 product of two wide operands, saturated.
inline int32_t synthMulWide(int64_t a, int64_t b) {
    return synthSaturate(mulFixed24Wide(a, b));
}
// a * 2^24 / b with wide operands, saturated; a divisor of 0 saturates by the sign of a.
inline int32_t synthRatio(int64_t a, int64_t b) {
    if (b == 0) return a > 0 ? INT32_MAX : (a < 0 ? INT32_MIN : 0);
    return synthSaturate(static_cast<int64_t>((static_cast<__int128>(a) << 24) / b));
}

// render(block) writes the first frames words; a two-channel format then carries it on both sides.
template <typename Render> void renderMonoVoiceLocked(void* context, const QssBlockFormat& f, int32_t* block,
                                                      Render render) {
    auto* sound = static_cast<QssContext*>(context);
    lockUnitContext(sound);
    render(block);
    if (f.channels == 2 && f.frames > 0 && f.samples >= 2 * f.frames) monoToStereoInPlace(block, f.frames);
    unlockUnitContext(sound);
}

// restore() puts the defaults back, then the text's pairs are applied to the unit.
template <typename Restore> int applyParameterTextLocked(QssFxP* unit, void* context, const char* text,
                                                         Restore restore) {
    auto* sound = static_cast<QssContext*>(context);
    lockUnitContext(sound);
    restore();
    unit->QssFxP::setParameters(text);
    unlockUnitContext(sound);
    return 0;
}
