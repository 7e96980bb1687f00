#pragma once
// The LFO controller: the oscillator tone generator run in controller mode, one value of its
// waveform per block. Free-running it cycles at its frequency parameter (thousandths of a hertz);
// with a sync rate it follows the song clock instead, one cycle per musical length (a beat, a
// bar, a triplet ...), optionally drawing a fresh low and high level for every cycle. Notes do
// not reach it: it never gates and its amplitude follows no envelope.

#include <cstdint>

#include "base/QvSongClock.h"
#include "fx/FxOscillator.h"

class QssFxPCLfo : public QssFxPTgOsc {
public:
    static constexpr int kSyncRates = 22;

    using QssFxPTgOsc::init;
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    intptr_t info(int code) override;

    // The cycle of a sync rate in song-clock ticks (60 a beat); 0 for index 0 or one out of range.
    static int32_t syncCycleTicks(int32_t index);

    int64_t cycleStartTick() const { return cycleStart; }
    int32_t cycleLowLevel() const { return cycleLow; }
    int32_t cycleHighLevel() const { return cycleHigh; }

private:
    int32_t syncedValue();

    QssBlockFormat lfoFormat{0, 0, 0, 0, 0, 0};
    QvSongClock* songClock = nullptr;
    int64_t lastClock = -1;
    int64_t cycleStart = -1;
    int64_t nextCycleStart = -1;
    int32_t cycleLow = -kUnity;
    int32_t cycleHigh = kUnity;
};
