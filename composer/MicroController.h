#pragma once
// A voice's user controller: a stream of MIDI control changes on the voice's channel, shaped as a random drift,
// a triangle LFO or a sawtooth, stepped at timed intervals or locked to a cycle of ticks with a phase shift.
// The voice updates it on every composer step; a message leaves only when the value changes.

#include <cstdint>

class Voice;
class PlayingFile;
class QvMidiEventList;

// Shapes of the "Mode" setting (the leading integer of its option text).
enum : int {
    kControllerOff = -1,
    kControllerRandomDrift = 0,
    kControllerLfoMinMaxMin = 1,
    kControllerLfoMaxMinMax = 2,
    kControllerSawUp = 3,
    kControllerSawDown = 4,
};

// Units of the "Update Unit" setting.
enum : int {
    kControllerUnitMilliseconds = 0,
    kControllerUnitSeconds = 1,
};

class MicroController {
public:
    MicroController() = default;
    virtual ~MicroController() = default;
    MicroController(const MicroController&) = delete;
    MicroController& operator=(const MicroController&) = delete;

    // Remembers the owning voice and its playing file.
    void attach(Voice* owner);

    // ---- Settings (the voice's apply callbacks) ----
    void setController(int number) { controller = static_cast<uint8_t>(number & 0x7F); }  // "Midi Command"
    void setMode(int m) { mode = m; }                                                     // -1 off .. 4
    void setMinimum(int m) { minimum = m; }                                               // -1 off
    void setRange(int r) { range = r; }
    void setChange(int c) { change = c; }
    void setChangeRange(int r) { changeRange = r; }
    void setUpdate(int u) { updateTime = u; }
    void setUpdateRange(int r) { updateRange = r; }
    void setUpdateUnit(int u) { updateUnit = u; }  // kControllerUnitMilliseconds or kControllerUnitSeconds
    void setPhaseShift(int percent) { phaseShift = percent; }
    void setCycleLength(int ticks) { cycleLength = ticks; }  // "Beat Cycle Length"; below 1 = timed mode

    // Once per composer step: reads the voice's channel and the piece's tempo and posts into the event list.
    void update(int64_t time, int64_t tick, QvMidiEventList* list);
    // The same with the channel and tempo given (the voice-free core). A channel outside 0..15 posts nothing.
    void updateWith(int64_t time, int64_t tick, QvMidiEventList* list, int channel, int32_t timeBase,
                    int32_t unitsPerMinute);

    // ---- State ----
    int getValue() const { return value; }
    int getDirection() const { return direction; }
    bool isStarted() const { return started; }
    int getController() const { return controller; }
    int getMode() const { return mode; }
    int getMinimum() const { return minimum; }
    int getRange() const { return range; }
    int getCycleLength() const { return cycleLength; }
    int getPhaseShift() const { return phaseShift; }
    int getUpdateUnit() const { return updateUnit; }
    int maximum() const { return minimum + range; }

private:
    void start();
    // One step of the random drift: change + spread, down or up with even odds.
    int driftStep(int v);

    PlayingFile* playingFile = nullptr;
    Voice* voice = nullptr;
    int64_t lastTick = 0;
    int value = -1;
    int64_t cycleStart = 0;
    int64_t cyclePosition = 0;
    int64_t nextUpdate = 0;
    int direction = 0;  // 0 rising (first half), 1 falling
    bool started = false;
    int cycleLength = 0;
    int change = 0;
    int changeRange = 0;
    uint8_t controller = 0;
    int minimum = -1;
    int mode = kControllerOff;
    int range = 0;
    int updateTime = 0;
    int updateRange = 0;
    int updateUnit = kControllerUnitMilliseconds;
    int phaseShift = 0;
    int64_t phaseOffset = 0;
};
