#include "composer/MicroController.h"

#include "base/QvRandom.h"
#include "dsp/MixerMath.h"
#include "midi/QvMidiEventList.h"

void MicroController::start() {
    QvRandom& rnd = qvEngineRandom();
    started = true;
    if (mode == kControllerRandomDrift)
        value = minimum + rnd.upTo(range);
    else if (mode == kControllerLfoMinMaxMin || mode == kControllerSawUp)
        value = minimum + phaseShift * range / 100;
    else
        value = minimum + range - phaseShift * range / 100;
    if (phaseShift > 49) direction = 1;
    if (cycleLength > 0) phaseOffset = static_cast<int64_t>(cycleLength) * phaseShift / 100;
}

int MicroController::driftStep(int v) {
    QvRandom& rnd = qvEngineRandom();
    const int step = change + rnd.upTo(changeRange);
    if (rnd.nextBelow(128) < 64) return v - step;
    return v + step;
}

void MicroController::updateWith(int64_t time, int64_t tick, QvMidiEventList* list, int channel, int32_t timeBase,
                                 int32_t unitsPerMinute) {
    if (minimum == -1 || mode == kControllerOff) return;
    if (!started) start();
    if (tick - lastTick < 1) return;

    QvRandom& rnd = qvEngineRandom();
    const int top = maximum();
    int v = value;

    if (cycleLength < 1) {
        if (tick < nextUpdate) {
            lastTick = tick;
            return;
        }
        int64_t ms = static_cast<int64_t>(updateTime) + rnd.upTo(updateRange);
        if (updateUnit == kControllerUnitSeconds) ms *= 1000;
        int64_t ticks = mulDiv60000(ms, timeBase, unitsPerMinute);
        if (ticks < 0) ticks = 1;
        nextUpdate = tick + ticks;

        const int step = change + rnd.upTo(changeRange);
        switch (mode) {
            case kControllerRandomDrift:
                if (rnd.nextBelow(128) < 64)
                    v -= step;
                else
                    v += step;
                break;
            case kControllerLfoMinMaxMin:
                if (direction == 0) {
                    v += step;
                    if (v >= top || v > 127) direction = 1;
                } else {
                    v -= step;
                    if (v <= minimum) direction = 0;
                }
                break;
            case kControllerLfoMaxMinMax:
                if (direction == 0) {
                    v -= step;
                    if (v <= minimum) direction = 1;
                } else {
                    v += step;
                    if (v >= top || v > 127) direction = 0;
                }
                break;
            case kControllerSawUp:
                // Passing the top restarts at 0, which the clamp below lifts to the minimum.
                v += step;
                if (v > top || v > 127) v = 0;
                break;
            case kControllerSawDown:
                // Passing the bottom restarts at the top. The bottom is the minimum, not 0: with a minimum above 0
                // the clamp would otherwise hold the value at the minimum for ever.
                v -= step;
                if (v < 0 || v < minimum) v = top;
                break;
            default:
                lastTick = tick;
                return;
        }
    } else {
        int64_t position = tick - cycleStart + phaseOffset;
        if (position >= cycleLength) position %= cycleLength;
        cyclePosition = position;
        const float f = static_cast<float>(position) / static_cast<float>(cycleLength);
        cycleStart = static_cast<int64_t>(cycleLength) * (tick / cycleLength);
        const float t = f < 0.5f ? 2.0f * f : 2.0f - 2.0f * f;
        switch (mode) {
            case kControllerRandomDrift:
                v = driftStep(v);
                break;
            case kControllerLfoMinMaxMin:
                v = static_cast<int>(t * static_cast<float>(range)) + minimum;
                break;
            case kControllerLfoMaxMinMax:
                v = static_cast<int>((1.0f - t) * static_cast<float>(range)) + minimum;
                break;
            case kControllerSawUp:
                v = static_cast<int>(f * static_cast<float>(range)) + minimum;
                break;
            case kControllerSawDown:
                v = static_cast<int>((1.0f - f) * static_cast<float>(range)) + minimum;
                break;
            default:
                lastTick = tick;
                return;
        }
    }

    if (v < minimum) v = minimum;
    if (v > top) v = top;
    if (v < 0) v = 0;
    if (v > 127) v = 127;

    if (v != value) {
        value = v;
        // Without a channel there is nowhere to send: a status of 0xB0 | -1 would be a system reset.
        if (list && channel >= 0 && channel <= 15)
            list->addMessage(time, static_cast<uint8_t>(0xB0 | channel), controller, static_cast<uint8_t>(v), 3);
    }
    lastTick = tick;
}
