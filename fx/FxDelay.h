#pragma once
// The echo effect: one circular line per channel read by up to four taps at evenly spaced delays, each tap
// weaker than the next shorter one (fb, fb^2, fb^4, fb^8), their sum fed back into the line; in stereo the taps
// are panned ping-pong along a sine. The tap spacing comes from a time exponent and fine factor, or, in sync
// mode, from a note value at the song clock's tempo.
//
// The lines are made for the longest time the unit can play (kMaxLineSeconds) whenever the format changes,
// on the message thread; a tempo change on the audio thread only re-dimensions them inside that room.

#include <cstdint>
#include <mutex>

#include "fx/FxAmplifier.h"  // QssFxParamInfo
#include "sound/QssFxP.h"

class QvSongClock;
class QssFxPDelay;

class ZSynthDelay {
public:
    static constexpr int kMaxTaps = 4;        // taps one block processes
    static constexpr int kMaxAcceptedTaps = 20;
    static constexpr int kMaxLineSeconds = 8;  // the longest line: four taps of 2 s

    explicit ZSynthDelay(QssFxPDelay* owner);
    virtual ~ZSynthDelay();
    ZSynthDelay(const ZSynthDelay&) = delete;
    ZSynthDelay& operator=(const ZSynthDelay&) = delete;

    // Makes room for the longest line at this rate and channel count and lays the line out again. False when
    // the room cannot be allocated (the unit then passes blocks through).
    bool setFormat(int sampleRate, int channels);
    void setTaps(int n);
    void setExponent(int32_t e);     // 8.24
    void setFine(int32_t m);         // 8.24, 1.0 .. 2.0
    void setDecay(int32_t fb) { decay = fb; }
    void setPanStep(int32_t v);
    void setPanStart(int32_t v);
    void setSyncMode(int mode) { syncMode = mode; }
    void setSongClock(QvSongClock* clock) { songClock = clock; }
    void reset();

    // The delay unit's two levels, the bases its level modulation adds to.
    void setLevel0(int32_t value) { level0 = value; }
    void setLevel1(int32_t value) { level1 = value; }
    int32_t levelCopy0() const { return level0; }
    int32_t levelCopy1() const { return level1; }

    // Tap count, wet, dry, decay, pan step and pan start offsets of one block.
    struct Inputs {
        bool pending = false;
        int32_t taps = 0, wet = 0, dry = 0, decay = 0, panStep = 0, panStart = 0;
    };
    int process(int32_t* block, const Inputs& inputs);

    int32_t tapTime() const { return time; }
    int lineFrames() const { return frames; }
    int tapCount() const { return taps; }
    int32_t panOf(int tap) const { return tap >= 0 && tap < kMaxTaps ? pans[tap] : 0; }
    bool ready() const { return left != nullptr; }

    // The tap time of a sync note value at a tempo (8.24 s); 0 for the modes without one.
    static int32_t syncedTime(int mode, int32_t tempo);

private:
    friend class QssFxPDelay;
    void recomputeTime();
    bool syncCheck(bool* changed);
    void layOut();
    void computePans(int n, int32_t start, int32_t step);

    QssFxPDelay* owner;
    const int32_t* sine;
    QvSongClock* songClock = nullptr;
    int32_t* left = nullptr;
    int32_t* right = nullptr;
    int capacity = 0;  // samples each line can hold
    int frames = 16;   // F
    int length = 16;   // L = F x channels
    int writePos = 0;
    int taps = 4;
    int32_t exponent = 9 << 24;
    int32_t fine = 1 << 24;
    int32_t time = 12582912;  // 0.75 s
    int32_t decay = 10066330;
    int32_t panStep = 0x400000;
    int32_t panStart = 0x800000;
    int32_t lastTempo = 0;
    int32_t syncTime = 0;
    int syncMode = 0;
    int lastSyncMode = 0;
    int rate = 11025;
    int channels = 1;
    int32_t pans[kMaxTaps] = {};
    int32_t level0 = 0;
    int32_t level1 = 1 << 24;
};

class QssFxPDelay : public QssFxP {
public:
    enum Param : int {
        kParamReset = 514,
        kParamTaps = 1024,
        kParamExponent = 1025,
        kParamFine = 1026,
        kParamDecay = 1027,
        kParamPanStep = 1028,
        kParamPanStart = 1029,
        kInputTaps = 1040,
        kInputWet = 1041,
        kInputDry = 1042,
        kInputDecay = 1043,
        kInputPanStep = 1044,
        kInputPanStart = 1045,
        kParamSyncMode = 1046,
    };

    QssFxPDelay() = default;
    ~QssFxPDelay() override;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    int setParameter(int id, intptr_t value) override;
    intptr_t info(int code) override;

    ZSynthDelay* engine() const { return delay; }
    void setLevels(int32_t newDry, int32_t newWet) {
        dry = newDry;
        wet = newWet;
    }

private:
    ZSynthDelay* delay = nullptr;
    std::mutex mutex;  // parameter changes against blocks; the audio thread only tries it
    ZSynthDelay::Inputs inputs;
};
