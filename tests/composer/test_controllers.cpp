#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/QvRandom.h"
#include "composer/MicroController.h"
#include "midi/QvMidiEventList.h"

namespace {

constexpr int kChannel = 3;
constexpr int kTimeBase = 960;
constexpr int kUnitsAt120 = 115200;

struct Sent {
    int64_t tick;
    int value;
};

struct Settings {
    int mode;
    int minimum;
    int range;
    int change = 1;
    int cycle = 0;
    int phase = 0;
    int update = 0;
    int unit = kControllerUnitMilliseconds;
};

void configure(MicroController& c, const Settings& s) {
    c.setController(74);
    c.setMode(s.mode);
    c.setMinimum(s.minimum);
    c.setRange(s.range);
    c.setChange(s.change);
    c.setChangeRange(0);
    c.setUpdate(s.update);
    c.setUpdateRange(0);
    c.setUpdateUnit(s.unit);
    c.setPhaseShift(s.phase);
    c.setCycleLength(s.cycle);
}

// Steps the controller as the composer does, every 5 ticks from tick 0 through lastTick, stamping each update
// with its tick as the time; returns the messages, checking each one's bytes.
std::vector<Sent> run(MicroController& c, int64_t lastTick, int channel = kChannel) {
    QvMidiEventList list;
    for (int64_t tick = 0; tick <= lastTick; tick += 5)
        c.updateWith(tick, tick, &list, channel, kTimeBase, kUnitsAt120);
    std::vector<Sent> out;
    for (qv_midi_event* e = list.getHead(); e; e = e->next) {
        EXPECT_EQ(e->length, 3);
        EXPECT_EQ(e->bytes[0], 0xB0 | kChannel);
        EXPECT_EQ(e->bytes[1], 74);
        out.push_back({e->time, e->bytes[2]});
    }
    for (size_t i = 1; i < out.size(); ++i) EXPECT_NE(out[i].value, out[i - 1].value) << "repeated value";
    return out;
}

std::vector<int> values(const std::vector<Sent>& sent) {
    std::vector<int> v;
    for (const Sent& s : sent) v.push_back(s.value);
    return v;
}

}  // namespace

TEST(Controllers, OffOrWithoutChannelSendsNothing) {
    const Settings cases[] = {
        {kControllerOff, 0, 127},
        {kControllerSawUp, -1, 127},
        {kControllerLfoMinMaxMin, -1, 127, 1, 240},
    };
    for (const Settings& s : cases) {
        MicroController c;
        configure(c, s);
        EXPECT_TRUE(run(c, 1000).empty()) << s.mode << " " << s.minimum;
        EXPECT_FALSE(c.isStarted());
    }
    // A voice without a channel keeps its shape but posts nothing: 0xB0 | -1 would be a system reset.
    MicroController c;
    configure(c, {kControllerSawUp, 0, 127});
    EXPECT_TRUE(run(c, 100, -1).empty());
    EXPECT_GT(c.getValue(), 0);
}

TEST(Controllers, CycleLfoRisesForHalfTheCycleAndFallsBack) {
    MicroController c;
    configure(c, {kControllerLfoMinMaxMin, 0, 127, 1, 240});
    const std::vector<Sent> sent = run(c, 480);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().tick, 5);  // nothing at tick 0: the clock has not moved yet
    auto valueAt = [&](int64_t tick) {
        int v = -1;
        for (const Sent& s : sent)
            if (s.tick <= tick) v = s.value;
        return v;
    };
    EXPECT_EQ(valueAt(5), 5);
    EXPECT_EQ(valueAt(60), 63);
    EXPECT_EQ(valueAt(120), 127);
    EXPECT_EQ(valueAt(180), 63);
    EXPECT_EQ(valueAt(240), 0);
    EXPECT_EQ(valueAt(360), 127);
    for (const Sent& s : sent) {
        const int64_t inCycle = s.tick % 240;
        const Sent* prev = &s == &sent.front() ? nullptr : &s - 1;
        if (!prev || inCycle == 0) continue;
        if (inCycle <= 120)
            EXPECT_GT(s.value, prev->value) << s.tick;
        else
            EXPECT_LT(s.value, prev->value) << s.tick;
    }
}

TEST(Controllers, CycleShapes) {
    struct Case {
        int mode;
        int phase;
        int64_t tick;
        int expected;
    };
    const Case cases[] = {
        {kControllerLfoMaxMinMax, 0, 60, 63},  // trunc((1 - 0.5) * 127)
        {kControllerLfoMaxMinMax, 0, 120, 0}, {kControllerSawUp, 0, 120, 63},  {kControllerSawUp, 0, 235, 124},
        {kControllerSawDown, 0, 60, 95},      {kControllerSawDown, 0, 235, 2}, {kControllerLfoMinMaxMin, 50, 5, 121},
        {kControllerSawUp, 50, 120, 0},
    };
    for (const Case& k : cases) {
        MicroController c;
        configure(c, {k.mode, 0, 127, 1, 240, k.phase});
        const std::vector<Sent> sent = run(c, k.tick);
        ASSERT_FALSE(sent.empty()) << k.mode;
        EXPECT_EQ(c.getValue(), k.expected) << "mode " << k.mode << " phase " << k.phase << " tick " << k.tick;
    }
}

TEST(Controllers, TimedSteps) {
    struct Case {
        const char* what;
        Settings s;
        int64_t lastTick;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"saw up wraps to the minimum", {kControllerSawUp, 20, 107, 50}, 30, {70, 120, 20, 70, 120, 20}},
        {"saw down wraps to the top", {kControllerSawDown, 20, 107, 50}, 30, {77, 27, 127, 77, 27, 127}},
        {"saw down wraps below a minimum above 0", {kControllerSawDown, 40, 87, 50}, 20, {77, 127, 77, 127}},
        {"minimum 100 with range 127 stays at or below 127",
         {kControllerLfoMinMaxMin, 100, 127, 10},
         35,
         {110, 120, 127, 117, 107, 100, 110}},
        {"phase 50 starts in the middle going down", {kControllerLfoMinMaxMin, 0, 127, 1, 0, 50}, 15, {62, 61, 60}},
        {"phase 50 on the other triangle goes up", {kControllerLfoMaxMinMax, 0, 127, 1, 0, 50}, 15, {65, 66, 67}},
    };
    for (const Case& k : cases) {
        MicroController c;
        configure(c, k.s);
        EXPECT_EQ(values(run(c, k.lastTick)), k.expected) << k.what;
    }
}

TEST(Controllers, TimedIntervalFollowsTheTempoAndUnit) {
    struct Case {
        int update;
        int unit;
        std::vector<int64_t> ticks;
    };
    // At 120 beats per minute 100 ms is 12 ticks and 1 s is 120 ticks.
    const Case cases[] = {
        {0, kControllerUnitMilliseconds, {5, 10, 15, 20, 25, 30}},
        {100, kControllerUnitMilliseconds, {5, 20, 35, 50, 65}},
        {1, kControllerUnitSeconds, {5, 125}},
    };
    for (const Case& k : cases) {
        MicroController c;
        configure(c, {kControllerSawUp, 0, 127, 1, 0, 0, k.update, k.unit});
        std::vector<int64_t> ticks;
        for (const Sent& s : run(c, k.ticks.back() + 4)) ticks.push_back(s.tick);
        EXPECT_EQ(ticks, k.ticks) << k.update << " " << k.unit;
    }
}

TEST(Controllers, RandomDriftStaysInsideItsBounds) {
    for (int cycle : {0, 240}) {
        qvEngineRandom().setSeed(12345);
        MicroController c;
        configure(c, {kControllerRandomDrift, 40, 20, 3, cycle});
        const std::vector<Sent> sent = run(c, 5000);
        ASSERT_GT(sent.size(), 20u);
        int prev = -1;
        for (const Sent& s : sent) {
            EXPECT_GE(s.value, 40);
            EXPECT_LE(s.value, 60);
            if (prev >= 0 && s.value != 40 && s.value != 60 && prev != 40 && prev != 60)
                EXPECT_EQ(std::abs(s.value - prev), 3);
            prev = s.value;
        }
    }
}
