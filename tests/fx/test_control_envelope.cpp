#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/FixedMath.h"
#include "dsp/MixerMath.h"
#include "fx/FxAmplifier.h"
#include "fx/FxControlEnvelope.h"
#include "fx/FxRegistry.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;

struct Env {
    explicit Env(int frames, int rate = 44100) {
        QssFxPOpenRecord record;
        record.userData = &context;
        const intptr_t made = createFxUnit("c/envelope", &record);
        EXPECT_FALSE(made == 0 || qvIsErrorResult(made));
        unit = static_cast<QssFxPCEnvelope*>(reinterpret_cast<QssFxP*>(made));
        const QssBlockFormat f{24, rate, 1, frames, frames, frames * 4};
        EXPECT_EQ(unit->configure(&f), 0);
    }
    ~Env() { unit->release(); }
    int32_t block() {
        int32_t v = -1;
        EXPECT_EQ(unit->process(&v, nullptr), 0);
        return v;
    }
    int32_t at(int64_t t) const {
        int32_t v = -1;
        unit->valueAt(t, &v);
        return v;
    }
    int context = 0;
    QssFxPCEnvelope* unit = nullptr;
};

TEST(ControlEnvelope, DefaultStagesAt44100) {
    Env env(64);
    const auto& s = env.unit->stages();
    EXPECT_EQ(s.attackLength, 441);
    EXPECT_EQ(s.holdEnd - s.attackEnd, 441);
    EXPECT_EQ(s.decayPeriod, 275);
    // The sustain level 8388600 lies just below 0.5, which the halving curve reaches after one period.
    EXPECT_EQ(s.decayLength, 275);
    EXPECT_EQ(s.sustainStart, 1157);
    EXPECT_EQ(env.at(1157), kOne / 2);
    EXPECT_EQ(env.at(1158), 8388600);
    EXPECT_EQ(env.at(0), 0);
    EXPECT_EQ(env.at(500), 16777200);
}

TEST(ControlEnvelope, ReleaseFromHalfLastsEightPeriodsThenReportsFinished) {
    // 13 blocks of 89 frames end exactly where the decay passes 0.5.
    Env env(89);
    for (int i = 0; i < 13; ++i) env.block();
    ASSERT_EQ(env.unit->position(), 1157);
    ASSERT_EQ(env.at(1157), kOne / 2);
    env.unit->setParameter(QssFxPCEnvelope::kParamRelease, 0);
    const auto& r = env.unit->releaseState();
    EXPECT_EQ(r.level, kOne / 2);
    EXPECT_EQ(r.length, 8820);
    EXPECT_EQ(r.period, 1102);

    int32_t v = 0;
    EXPECT_EQ(env.unit->valueAt(1157 + 8819, &v), 0);
    EXPECT_EQ(env.unit->valueAt(1157 + 8820, &v), 1);
    EXPECT_EQ(v, 0);

    int blocks = 0;
    while (env.unit->info(QssFxPCEnvelope::kInfoFinished) != 1 && blocks < 1000) {
        env.block();
        ++blocks;
    }
    // The block that reports the end is the one whose end reaches 1157 + 8820.
    EXPECT_EQ(env.unit->position(), 1157 + 89 * ((8820 + 88) / 89));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(env.block(), 0);
        EXPECT_EQ(env.unit->info(QssFxPCEnvelope::kInfoFinished), 1);
        EXPECT_EQ(env.unit->info(QssFxPCEnvelope::kInfoEndValue), 0);
    }
}

TEST(ControlEnvelope, BlockOutputsAndIncrement) {
    Env env(64);
    const int32_t start = env.block();
    EXPECT_EQ(start, 0);
    const int32_t end = static_cast<int32_t>(env.unit->info(QssFxPCEnvelope::kInfoEndValue));
    EXPECT_EQ(end, env.at(64));
    EXPECT_EQ(env.unit->info(QssFxPCEnvelope::kInfoIncrement), (end - start) / 64);
    EXPECT_EQ(env.block(), end);
}

TEST(ControlEnvelope, ReleaseBeforeTheFirstBlockTakesTheLevelOneBlockIn) {
    Env env(64);
    env.unit->setParameter(QssFxPCEnvelope::kParamStart, 0);
    const int32_t oneBlockIn = env.at(64);
    ASSERT_GT(oneBlockIn, 0);
    env.unit->setParameter(QssFxPCEnvelope::kParamRelease, 0);
    EXPECT_EQ(env.unit->releaseState().level, oneBlockIn);
    EXPECT_EQ(env.unit->releaseState().start, 0);
}

TEST(ControlEnvelope, ModulationWaitsForTheNextStart) {
    Env env(64);
    env.block();
    env.unit->setParameter(QssFxPCEnvelope::kParamAttack + 1, kOne);  // +1.0: factor 1.5
    EXPECT_EQ(env.unit->stages().attackLength, 441);
    env.unit->setParameter(QssFxPCEnvelope::kParamStart, 0);
    EXPECT_EQ(env.unit->stages().attackLength, 661);
    // -2.0 stops the stage altogether.
    env.unit->setParameter(QssFxPCEnvelope::kParamHold + 1, -2 * kOne);
    env.unit->setParameter(QssFxPCEnvelope::kParamStart, 0);
    EXPECT_EQ(env.unit->stages().holdEnd, env.unit->stages().attackEnd);
}

TEST(ControlEnvelope, HalfPeakHoldsAtHalfAndDecayStartsFromFullScale) {
    Env env(64);
    env.unit->setParameter(QssFxPCEnvelope::kParamPeakLevel, 50);
    env.unit->setParameter(QssFxPCEnvelope::kParamStart, 0);
    EXPECT_EQ(env.at(600), 8388600);
    EXPECT_NEAR(env.at(441), 8388600, 441);
    EXPECT_GT(env.at(883), kOne * 99 / 100);
}

TEST(ControlEnvelope, ZeroSustainRunsTheWholeDecayThenSilence) {
    Env env(64);
    env.unit->setParameter(QssFxPCEnvelope::kParamSustainLevel, 0);
    env.unit->setParameter(QssFxPCEnvelope::kParamStart, 0);
    const auto& s = env.unit->stages();
    EXPECT_EQ(s.decayLength, 2205);
    EXPECT_GT(env.at(s.sustainStart), 0);
    EXPECT_LT(env.at(s.sustainStart), kOne / 256);
    EXPECT_EQ(env.at(s.sustainStart + 1), 0);
}

TEST(ControlEnvelope, FastStopWithoutReleaseFallsToZeroAtTheNextBlock) {
    Env env(64);
    for (int i = 0; i < 5; ++i) env.block();
    ASSERT_GT(env.at(env.unit->position()), 0);
    env.unit->setParameter(QssFxPCEnvelope::kParamFastStop, 0);
    EXPECT_EQ(env.block(), 0);
    EXPECT_EQ(env.unit->info(QssFxPCEnvelope::kInfoFinished), 1);
    // 514 returns to the start with the same stages.
    env.unit->setParameter(QssFxPCEnvelope::kParamReset, 0);
    EXPECT_EQ(env.unit->position(), 0);
    EXPECT_FALSE(env.unit->releasing());
    env.block();
    EXPECT_EQ(env.unit->info(QssFxPCEnvelope::kInfoFinished), 0);
}

TEST(ControlEnvelope, FastStopDuringAReleaseEndsItWithinTheNextBlock) {
    Env env(64);
    for (int i = 0; i < 30; ++i) env.block();
    env.unit->setParameter(QssFxPCEnvelope::kParamRelease, 0);
    env.block();
    env.unit->setParameter(QssFxPCEnvelope::kParamFastStop, 0);
    EXPECT_GT(env.block(), 0);  // the release runs on through this block
    EXPECT_EQ(env.unit->info(QssFxPCEnvelope::kInfoFinished), 1);
}

TEST(ControlEnvelope, CurvedSegmentsFollowTheVolumeCurve) {
    Env env(64);
    env.unit->setCurved();
    env.unit->setParameter(QssFxPCEnvelope::kParamStart, 0);
    // Elapsed 220 of 441 is step 63 of the 128-step curve.
    EXPECT_EQ(env.at(220), mulFixed24(16777200, volumeGainTable()[63]));
    EXPECT_EQ(env.at(441), 16777200);
}

TEST(ControlEnvelope, RampAndHoldBeforeTheFade) {
    Env env(64);
    env.unit->setParameter(QssFxPCEnvelope::kParamReleaseRampTime, 10);
    env.unit->setParameter(QssFxPCEnvelope::kParamReleaseHoldTime, 10);
    env.unit->setParameter(QssFxPCEnvelope::kParamReleaseRampLevel, 25);
    env.unit->setParameter(QssFxPCEnvelope::kParamStart, 0);
    for (int i = 0; i < 40; ++i) env.block();
    env.unit->setParameter(QssFxPCEnvelope::kParamRelease, 0);
    const auto r = env.unit->releaseState();
    EXPECT_EQ(r.rampEnd - r.start, 441);
    EXPECT_EQ(r.holdEnd - r.rampEnd, 441);
    // The fade is measured from the ramp level, not from the level at release.
    EXPECT_EQ(r.length, static_cast<int64_t>(25 * 167772 / 16777216.0f * 17640.0f));
    EXPECT_EQ(env.at(r.rampEnd + 10), 25 * 167772);
    EXPECT_EQ(env.at(r.start - 1), 0);
}

TEST(ControlEnvelope, LongTimesAtHighRatesDoNotOverflow) {
    // 60 s at 48 kHz: the product of milliseconds and rate exceeds 32 bits.
    Env env(64, 48000);
    env.unit->setParameter(QssFxPCEnvelope::kParamAttack, 60000);
    env.unit->setParameter(QssFxPCEnvelope::kParamReleaseTime, 60000);
    env.unit->setParameter(QssFxPCEnvelope::kParamStart, 0);
    EXPECT_EQ(env.unit->stages().attackLength, 2880000);
    EXPECT_EQ(env.unit->stages().releaseSamples, 2880000);
    EXPECT_EQ(QssFxPCEnvelope::msToSamples(-5, 48000), 0);
}

TEST(ControlEnvelope, DescribesItselfAsAController) {
    Env env(64);
    EXPECT_EQ(env.unit->info(QssFxP::kInfoParamText), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(env.unit->info(QssFxP::kInfoEditorKey)),
                 "quorvane/wembric/p/c/envelope/gui2");
    EXPECT_STREQ(env.unit->getDisplayName(), "Control: Envelope");
    const auto* list = reinterpret_cast<const QssFxParamInfoList*>(env.unit->info(QssFxP::kInfoParamDescription));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 6);
    EXPECT_EQ(list->entrySize, 32);
    EXPECT_EQ(list->entries[5].id, 1056);
    EXPECT_EQ(list->entries[5].modulationId, 1057);
    EXPECT_STREQ(list->entries[5].name, "Sustain Percent");
}

TEST(ControlEnvelope, RunsAsAControllerOfANetwork) {
    // The envelope drives the amplifier's gain input; a network's 512 restarts it.
    const char* text =
        "<fxm><unit t=\"c/envelope\" p=\"1042=0;1044=1000;\"/>"
        "<unit t=\"amplifier\" c=\"1#1025,1.\"/></fxm>";
    QssFxPOpenRecord record;
    int context = 0;
    record.userData = &context;
    record.data = text;
    record.dataLength = static_cast<int32_t>(std::strlen(text));
    const intptr_t made = createFxUnit("qss/fx/m/class", &record);
    ASSERT_FALSE(made == 0 || qvIsErrorResult(made));
    auto* net = reinterpret_cast<QssFxP*>(made);
    const QssBlockFormat f{24, 44100, 1, 64, 64, 256};
    net->configure(&f);
    std::vector<int32_t> block(64, kOne / 4);
    net->process(block.data(), nullptr);  // the envelope's first value is 0
    EXPECT_EQ(block[63], 0);
    block.assign(64, kOne / 4);
    net->process(block.data(), nullptr);
    EXPECT_GT(block[63], kOne / 8);
    net->release();
}

}  // namespace
