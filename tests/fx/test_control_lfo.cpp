#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvSongClock.h"
#include "dsp/PanLaw.h"
#include "fx/FxControlLfo.h"
#include "fx/FxControlRandom.h"
#include "fx/FxNetwork.h"
#include "fx/FxRegistry.h"
#include "sound/QssContext.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int kFrames = 441;  // 10 ms at 44100 Hz

struct ManualClock : QvSongClock {
    int64_t position = 0;
    int32_t tempo = 120;
    int64_t songPosition() const override { return position; }
    int32_t songTempo() const override { return tempo; }
};

// A sound-system context with a song clock, and one controller made through the registry.
template <typename T> struct Controller {
    explicit Controller(const char* path, const std::string& params, bool withClock = true) {
        EXPECT_TRUE(sound.init(&base));
        if (withClock) base.setSongClock(&clock);
        QssFxPOpenRecord record;
        record.userData = &sound;
        const intptr_t made = createFxUnit(path, &record);
        EXPECT_FALSE(made == 0 || qvIsErrorResult(made)) << path;
        unit = reinterpret_cast<T*>(made);
        unit->setParameters(params.c_str());
        const QssBlockFormat f{24, 44100, 1, kFrames, kFrames, kFrames * 4};
        unit->configure(&f);
    }
    ~Controller() {
        if (unit) unit->release();
        base.setSongClock(nullptr);
    }
    int32_t value() {
        std::vector<int32_t> block(kFrames, 0x5A5A5A5);
        unit->process(block.data(), nullptr);
        return block[0];
    }
    QvContext base{"Ravelox"};
    QssContext sound;
    ManualClock clock;
    T* unit = nullptr;
};

using Lfo = Controller<QssFxPCLfo>;

TEST(ControlLfo, SyncRateTableGivesTheCycleInTicks) {
    const struct {
        int index;
        int ticks;
    } cases[] = {{0, 0}, {1, 60}, {3, 15}, {5, 240}, {13, 1920}, {16, 1}, {21, 3}, {22, 1}, {23, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(QssFxPCLfo::syncCycleTicks(c.index), c.ticks) << c.index;
}

TEST(ControlLfo, IndexFiveAt120BpmCyclesEvery240Ticks) {
    // A rising saw, so that each new cycle shows as a drop; the clock advances as the mixer's would at
    // 120 bpm: 1.2 ticks a 10 ms block.
    Lfo lfo("c/lfo", "1280=1;1346=5;");
    std::vector<int> drops;
    std::set<int64_t> starts;
    int32_t previous = lfo.value();
    for (int k = 1; k <= 1000; ++k) {
        lfo.clock.position = static_cast<int64_t>(k) * kFrames * lfo.clock.tempo * 60 / (60 * 44100);
        const int32_t v = lfo.value();
        if (v < previous) drops.push_back(k);
        previous = v;
        starts.insert(lfo.unit->cycleStartTick());
    }
    EXPECT_EQ(starts, (std::set<int64_t>{0, 240, 480, 720, 960}));
    ASSERT_EQ(drops.size(), 4u);
    for (size_t i = 1; i < drops.size(); ++i) EXPECT_EQ(drops[i] - drops[i - 1], 200);  // two seconds
    // Half way through a cycle the saw is at its middle.
    lfo.clock.position = 960 + 120;
    EXPECT_NEAR(lfo.value(), 0, kOne / 1000);
}

TEST(ControlLfo, SyncedSineIsTheFullScaleSineClippedToTheLevels) {
    Lfo lfo("c/lfo", "1346=1;1288=-.5;1289=.5;");
    const int32_t* sine = getSineTable();
    for (int64_t c = 0; c < 60; ++c) {
        lfo.clock.position = c;
        const int32_t phase = static_cast<int32_t>(static_cast<double>(c) / 60 * kOne);
        const int32_t expected = std::clamp(sine[(phase >> 12) & 0xFFF], -kOne / 2, kOne / 2);
        ASSERT_EQ(lfo.value(), expected) << c;
    }
    lfo.clock.position = 15;  // a quarter cycle: the sine's peak, clipped
    EXPECT_EQ(lfo.value(), kOne / 2);
}

TEST(ControlLfo, RandomLevelsFallInTheLowerAndUpperHalves) {
    // One tick a cycle, so every block starts a cycle of its own.
    Lfo lfo("c/lfo", "1346=22;1347=1;1288=-.8;1289=.6;");
    const int32_t minimum = -13421772, maximum = 10066329;
    const int32_t mid = minimum + (maximum - minimum) / 2;
    std::set<int32_t> lows, highs;
    for (int64_t c = 0; c < 400; ++c) {
        lfo.clock.position = c;
        const int32_t v = lfo.value();
        const int32_t low = lfo.unit->cycleLowLevel(), high = lfo.unit->cycleHighLevel();
        ASSERT_GE(low, minimum);
        ASSERT_LT(low, mid);
        ASSERT_GE(high, mid);
        ASSERT_LT(high, maximum);
        ASSERT_GE(v, low);
        ASSERT_LE(v, high);
        lows.insert(low);
        highs.insert(high);
    }
    EXPECT_GT(lows.size(), 300u);
    EXPECT_GT(highs.size(), 300u);
}

TEST(ControlLfo, ClockJumpingBackRealignsTheGrid) {
    Lfo lfo("c/lfo", "1280=1;1346=5;");
    lfo.clock.position = 1000;
    lfo.value();
    EXPECT_EQ(lfo.unit->cycleStartTick(), 960);
    lfo.clock.position = 100;  // a new start
    EXPECT_NEAR(lfo.value(), 2 * int64_t{kOne} * 100 / 240 - kOne, kOne / 1000);
    EXPECT_EQ(lfo.unit->cycleStartTick(), 0);
    // A new format realigns too.
    lfo.clock.position = 500;
    const QssBlockFormat f{24, 44100, 1, kFrames, kFrames, kFrames * 4};
    lfo.unit->configure(&f);
    lfo.value();
    EXPECT_EQ(lfo.unit->cycleStartTick(), 480);
}

TEST(ControlLfo, WithoutASongClockTheSyncedValueIsZero) {
    Controller<QssFxPCLfo> lfo("c/lfo", "1280=2;1346=3;", false);
    EXPECT_EQ(lfo.value(), 0);
}

TEST(ControlLfo, FreeRunningSineStaysWithinItsLevelsAndIgnoresNotes) {
    // 2 Hz: one cycle in 50 blocks.
    Lfo lfo("c/lfo", "1288=-.36;1289=.36;1028=2000;");
    EXPECT_EQ(lfo.unit->setParameter(512, 0), 0);  // notes never reach the oscillator
    EXPECT_EQ(lfo.unit->setParameter(513, 0), 0);
    int32_t low = kOne, high = -kOne;
    for (int k = 0; k < 200; ++k) {
        const int32_t v = lfo.value();
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const int32_t bound = static_cast<int32_t>(0.36 * kOne) + 1024;
    EXPECT_LE(high, bound);
    EXPECT_GE(low, -bound);
    EXPECT_GT(high, static_cast<int32_t>(0.33 * kOne));
    EXPECT_LT(low, -static_cast<int32_t>(0.33 * kOne));
}

TEST(ControlLfo, AnswersAsAController) {
    Lfo lfo("c/lfo", "");
    EXPECT_EQ(lfo.unit->info(6), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(lfo.unit->info(2)), "quorvane/wembric/p/c/lfo/gui2");
    EXPECT_STREQ(lfo.unit->getDisplayName(), "Control: LFO");
    EXPECT_NE(lfo.unit->info(5), 0);  // the oscillator's parameter list
}

TEST(ControlLfo, DrivesAnAmplifierInANetworkThroughOneWord) {
    // The network hands a controller a single word: every waveform, synced or not, writes just that.
    QvContext base{"Ravelox"};
    QssContext sound;
    ASSERT_TRUE(sound.init(&base));
    ManualClock clock;
    base.setSongClock(&clock);
    for (const char* lfo : {"1280=1;1346=1;", "1280=6;", "1028=5000;", "1280=6;1346=4;"}) {
        SCOPED_TRACE(lfo);
        const std::string text = std::string("<fxm><unit t=\"c/lfo\" r=\"c\" p=\"") + lfo +
                                 "\"/><unit t=\"amplifier\" p=\"1024=1.;\" c=\"1#1025,1.\"/></fxm>";
        QssFxPOpenRecord record;
        record.userData = &sound;
        record.data = text.data();
        record.dataLength = static_cast<int32_t>(text.size());
        const intptr_t made = createFxUnit("qss/fx/m/class", &record);
        ASSERT_FALSE(made == 0 || qvIsErrorResult(made));
        auto* net = reinterpret_cast<QssFxP*>(made);
        const QssBlockFormat f{24, 44100, 2, kFrames, 2 * kFrames, 8 * kFrames};
        net->configure(&f);
        std::set<int32_t> outputs;
        for (int k = 0; k < 8; ++k) {
            clock.position = 7 * k;
            std::vector<int32_t> block(2 * kFrames, kOne / 4);
            EXPECT_EQ(net->process(block.data(), nullptr), 0);
            outputs.insert(block[0]);
        }
        EXPECT_GT(outputs.size(), 1u);  // the controller moved the gain
        net->release();
    }
    base.setSongClock(nullptr);
}

TEST(ControlRandom, EveryBlockIsTheGeneratorsNextDrawBelowOne) {
    Controller<QssFxPCRandom> r("c/random", "");
    EXPECT_EQ(r.unit->info(6), 1);
    EXPECT_STREQ(r.unit->getDisplayName(), "Control: Random");
    QvRandom copy(r.unit->generator().getState());
    std::set<int32_t> seen;
    for (int k = 0; k < 100; ++k) {
        const int32_t v = r.value();
        ASSERT_EQ(v, static_cast<int32_t>(copy.next() & 0xFFFFFF));
        ASSERT_GE(v, 0);
        ASSERT_LT(v, kOne);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 100u);
    // Seeded from their addresses, two units start from different states.
    Controller<QssFxPCRandom> other("c/random", "");
    EXPECT_NE(other.unit->generator().getState(), r.unit->generator().getState());
}

}  // namespace
