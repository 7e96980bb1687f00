#include "fx/FxControlLfo.h"

#include "dsp/FixedMath.h"
#include "dsp/PanLaw.h"
#include "fx/FxSongClock.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;

// Index 16 has no length of its own and runs like 22, one tick a cycle.
constexpr int32_t kCycleTicks[QssFxPCLfo::kSyncRates + 1] = {0,   60,  30,  15,  120, 240, 180, 300,
                                                              420, 480, 540, 660, 960, 1920, 20, 12,
                                                              1,   8,   7,   6,   5,   3,   1};

}  // namespace

int32_t QssFxPCLfo::syncCycleTicks(int32_t index) {
    return index >= 1 && index <= kSyncRates ? kCycleTicks[index] : 0;
}

bool QssFxPCLfo::init(const QssFxPOpenRecord* record) {
    lfoFormat = QssBlockFormat{0, 0, 0, 0, 0, 0};
    if (!QssFxPTgOsc::init(record)) return false;
    songClock = fxSongClockOf(record);
    // The frequency parameter sets the rate, and the level is the amplitude alone.
    setParameter(kParamKeyTracking, 0);
    setParameter(kParamUseEnvelope, 0);
    lastClock = cycleStart = nextCycleStart = -1;
    cycleLow = minimum;
    cycleHigh = maximum;
    return true;
}

int QssFxPCLfo::configure(const QssBlockFormat* f) {
    if (!f) return QV_ERROR;
    lfoFormat = *f;
    setParameter(kParamControllerMode, 1);
    // The first block after a new format lines up with the clock's grid again.
    lastClock = -1;
    nextCycleStart = -1;
    return QssFxPTgOsc::configure(f);
}

int32_t QssFxPCLfo::syncedValue() {
    if (!songClock) return 0;
    const int64_t d = kCycleTicks[syncRate];
    const int64_t c = songClock->songPosition();
    bool aligned = false;
    if (lastClock == -1 || c < lastClock) {
        // Start, or the song jumped back: the grid starts again from the whole cycle before c.
        nextCycleStart = d * (c / d);
        aligned = true;
    }
    lastClock = c;
    if (aligned || nextCycleStart < c) {
        cycleStart = nextCycleStart;
        nextCycleStart += d;
        if (randomLevels) {
            const int32_t half = static_cast<int32_t>((static_cast<int64_t>(maximum) - minimum) / 2);
            const int32_t r1 = static_cast<int32_t>(random.next() & 0xFFFFFF);
            const int32_t r2 = static_cast<int32_t>(random.next() & 0xFFFFFF);
            cycleLow = minimum + mulFixed24(half, r1);
            cycleHigh = minimum + half + mulFixed24(half, r2);
        } else {
            cycleLow = minimum;
            cycleHigh = maximum;
        }
    }
    int64_t n = static_cast<int64_t>(static_cast<double>(c - cycleStart) / static_cast<double>(d) * kOne);
    if (phase != 0) {
        n += static_cast<int64_t>(phase) * 4096;
        while (n > kOne) n -= kOne;
    }
    if (n > kOne) n %= kOne;
    if (n < 0) n = n % kOne + kOne;  // a negative offset counts back from the cycle's end
    const int32_t p = static_cast<int32_t>(n);
    int32_t v = waveform == kSine ? getSineTable()[(p >> 12) & 0xFFF] : waveformValue(waveform, p, parts);
    if (v < cycleLow) v = cycleLow;
    if (v > cycleHigh) v = cycleHigh;
    return v;
}

int QssFxPCLfo::process(int32_t* block, void* info) {
    if (!block) return 0;
    if (syncRate >= 1 && syncRate <= kSyncRates && waveform != kNoise) {
        block[0] = syncedValue();
        return 0;
    }
    return QssFxPTgOsc::process(block, info);
}

int QssFxPCLfo::setParameter(int id, intptr_t value) {
    if (id == kParamNoteOn || id == kParamNoteOff) return 0;
    return QssFxPTgOsc::setParameter(id, value);
}

intptr_t QssFxPCLfo::info(int code) {
    switch (code) {
        case kInfoEditorKey:
            return reinterpret_cast<intptr_t>("quorvane/wembric/p/c/lfo/gui2");
        case kInfoParamText:
            return 1;
        case kInfoDisplayName:
            return reinterpret_cast<intptr_t>("Control: LFO");
        default:
            return QssFxPTgOsc::info(code);
    }
}
