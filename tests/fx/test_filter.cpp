#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/NoteRecords.h"
#include "fx/FxFilter.h"
#include "tests/fx/EffectFixture.h"
#include "tests/FailingArrayAllocations.h"

namespace {

using Filter = Effect<QssFxPFilter>;

// A filter at a fixed cutoff with the sweep off.
void fixedCutoff(QssFxPFilter* f, int hz) {
    f->setParameter(QssFxPFilter::kParamSweepOn, 0);
    f->setParameter(QssFxPFilter::kParamCutoff, hz);
}

bool sameCoefficients(const QssFxPFilter::Coefficients& a, const QssFxPFilter::Coefficients& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

TEST(Filter, LowPassDcGainIsOneOverQ) {
    for (int q : {3100, 1000, 8000}) {
        Filter f("filter", 1, 256);
        fixedCutoff(f.unit, 1500);
        f.unit->setParameter(QssFxPFilter::kParamQ, q);
        const std::vector<int32_t> dc(256, kOne / 2);
        const auto out = f.settle(dc, 40);
        EXPECT_NEAR(real(out.back()) / 0.5, 1000.0 / q, 0.01) << q;
    }
}

TEST(Filter, StereoChannelsKeepSeparateHistories) {
    Filter f("filter", 2, 64);
    fixedCutoff(f.unit, 1000);
    std::vector<int32_t> impulse(128, 0);
    impulse[0] = kOne / 2;  // left only
    auto out = f.run(impulse);
    bool leftRings = false;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(out[2 * i + 1], 0) << i;
        leftRings = leftRings || out[2 * i] != 0;
    }
    EXPECT_TRUE(leftRings);
    // The tail goes on in the left channel only.
    out = f.run(std::vector<int32_t>(128, 0));
    EXPECT_NE(out[0], 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(out[2 * i + 1], 0) << i;
}

TEST(Filter, CutoffModulationHoldsForOneBlock) {
    Filter f("filter");
    Filter half("filter");
    Filter plain("filter");
    fixedCutoff(f.unit, 1500);
    fixedCutoff(half.unit, 750);
    fixedCutoff(plain.unit, 1500);
    const auto x = noise(f.samples());
    half.run(x);
    plain.run(x);

    f.unit->setParameter(QssFxPFilter::kParamCutoffModulation, -kOne);
    f.run(x);
    EXPECT_EQ(f.unit->lastCutoff(), 750);
    EXPECT_TRUE(sameCoefficients(f.unit->coefficients(), half.unit->coefficients()));
    f.run(x);
    EXPECT_EQ(f.unit->lastCutoff(), 1500);
    EXPECT_TRUE(sameCoefficients(f.unit->coefficients(), plain.unit->coefficients()));

    // Q modulation +1.0 is a factor 1.5, for one block as well.
    Filter wide("filter");
    fixedCutoff(wide.unit, 1500);
    wide.unit->setParameter(QssFxPFilter::kParamQ, 4650);
    wide.run(x);
    f.unit->setParameter(QssFxPFilter::kParamQModulation, kOne);
    f.run(x);
    EXPECT_TRUE(sameCoefficients(f.unit->coefficients(), wide.unit->coefficients()));
    f.run(x);
    EXPECT_TRUE(sameCoefficients(f.unit->coefficients(), plain.unit->coefficients()));
}

TEST(Filter, LevelOffsetsAddToTheUnitsOwnLevels) {
    Filter f("filter");
    Filter wetHalf("filter");
    f.unit->setParameter(QssFxPFilter::kParamSections, 0);
    wetHalf.unit->setParameter(QssFxPFilter::kParamSections, 0);
    wetHalf.unit->setParameters("1=.5;");
    const auto x = noise(f.samples());
    f.unit->setParameter(QssFxPFilter::kParamWetOffset, -kOne / 2);
    EXPECT_EQ(f.run(x), wetHalf.run(x));
    // The offsets add to the unit's own levels, not to the last modulated ones.
    f.unit->setParameter(QssFxPFilter::kParamWetOffset, 0);
    EXPECT_EQ(f.run(x), x);
    // Sums are held within 0 .. 1.0.
    f.unit->setParameter(QssFxPFilter::kParamWetOffset, 3 * kOne);
    f.unit->setParameter(QssFxPFilter::kParamDryOffset, -3 * kOne);
    EXPECT_EQ(f.run(x), x);
}

TEST(Filter, NoSectionsPassesTheInputAndWetZeroSkipsTheBlock) {
    Filter f("filter", 2, 32);
    f.unit->setParameter(QssFxPFilter::kParamSections, 0);
    const auto x = noise(f.samples());
    EXPECT_EQ(f.run(x), x);

    // Wet 0, dry 1.0: the block stays as it is and the sweep does not move.
    Filter skipped("filter", 2, 32);
    Filter fresh("filter", 2, 32);
    skipped.unit->setParameters("0=1.;1=0.;");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(skipped.run(x), x);
    skipped.unit->setParameters("0=0.;1=1.;");
    skipped.run(x);
    fresh.run(x);
    EXPECT_EQ(skipped.unit->lastCutoff(), fresh.unit->lastCutoff());
    EXPECT_TRUE(sameCoefficients(skipped.unit->coefficients(), fresh.unit->coefficients()));
}

TEST(Filter, CutoffLimitsAndSectionClamp) {
    Filter f("filter");
    fixedCutoff(f.unit, 30000);
    f.run(noise(f.samples()));
    EXPECT_EQ(f.unit->lastCutoff(), 44100 * 2 / 5);

    // A cutoff pushed below 0 by modulation stays a valid (zero-frequency) section.
    f.unit->setParameter(QssFxPFilter::kParamCutoff, 100);
    f.unit->setParameter(QssFxPFilter::kParamCutoffModulation, -4 * kOne);
    f.run(noise(f.samples()));
    EXPECT_LT(f.unit->lastCutoff(), 0);

    // Section counts are clamped to 0 .. 3: 7 filters like 3, -2 like 0.
    Filter seven("filter", 1, 64), three("filter", 1, 64), none("filter", 1, 64);
    for (auto* u : {seven.unit, three.unit, none.unit}) fixedCutoff(u, 800);
    seven.unit->setParameter(QssFxPFilter::kParamSections, 7);
    three.unit->setParameter(QssFxPFilter::kParamSections, 3);
    none.unit->setParameter(QssFxPFilter::kParamSections, -2);
    const auto x = noise(64);
    EXPECT_EQ(seven.run(x), three.run(x));
    EXPECT_EQ(none.run(x), x);
}

TEST(Filter, CutoffsAtTheEndsOfTheTableStayStable) {
    // Below one table step (about 10.8 Hz at 44100) and at half the rate the section is held one
    // step inside, so a ringing history settles instead of growing until it wraps. (So close to
    // DC the truncation bias settles as a small constant offset.)
    struct Case {
        int hz;
        int32_t modulation;
        int32_t bound;
    } cases[] = {{5, 0, kOne / 16}, {0, 0, kOne / 16}, {17640, kOne, kOne / 1000}};
    for (const auto& c : cases) {
        Filter f("filter", 1, 1024);
        fixedCutoff(f.unit, 1000);
        f.run(noise(1024));
        f.unit->setParameter(QssFxPFilter::kParamCutoff, c.hz);
        std::vector<int32_t> peaks;
        for (int b = 0; b < 100; ++b) {
            if (c.modulation) f.unit->setParameter(QssFxPFilter::kParamCutoffModulation, c.modulation);
            peaks.push_back(peakOf(f.run(std::vector<int32_t>(1024, 0))));
        }
        EXPECT_LT(peaks.back(), c.bound) << c.hz;
        EXPECT_LE(peaks.back(), peaks[60] + peaks[60] / 100 + 1) << c.hz;
    }
}

TEST(Filter, TypesAndNotchFallback) {
    const auto x = noise(64);
    Filter notch("filter", 1, 64);
    fixedCutoff(notch.unit, 2000);
    notch.unit->setParameter(QssFxPFilter::kParamType, 4);
    const auto reference = notch.run(x);
    for (int type : {0, 5, -1}) {
        Filter f("filter", 1, 64);
        fixedCutoff(f.unit, 2000);
        f.unit->setParameter(QssFxPFilter::kParamType, type);
        EXPECT_EQ(f.run(x), reference) << type;
    }
    // DC: the low-pass passes it (scaled by 1/Q), high-pass and band-pass block it, the notch passes it.
    struct Case {
        int type;
        double dcGain;
    } cases[] = {{1, 1000.0 / 3100}, {2, 0.0}, {3, 0.0}, {4, 1.0}};
    for (const auto& c : cases) {
        Filter f("filter", 1, 256);
        fixedCutoff(f.unit, 2000);
        f.unit->setParameter(QssFxPFilter::kParamType, c.type);
        const auto out = f.settle(std::vector<int32_t>(256, kOne / 2), 60);
        EXPECT_NEAR(real(out.back()) * 2, c.dcGain, 0.01) << c.type;
    }
}

TEST(Filter, SweepRunsBetweenMinimumAndTop) {
    Filter f("filter", 2, 1024);
    const auto x = noise(f.samples(), kOne / 8);
    int32_t low = INT32_MAX, high = 0;
    // 0.2 Hz at 43 blocks per second: one cycle in about 215 blocks.
    for (int i = 0; i < 240; ++i) {
        f.run(x);
        low = std::min(low, f.unit->lastCutoff());
        high = std::max(high, f.unit->lastCutoff());
    }
    EXPECT_LE(low, 230);
    EXPECT_GE(low, 200);
    EXPECT_GE(high, 4170);
    EXPECT_LE(high, 4200);

    // Offset 2 starts at the bottom going up; offset 0 at the top.
    Filter top("filter", 2, 1024);
    top.unit->setParameter(QssFxPFilter::kParamSweepPhase, 0);
    top.run(x);
    EXPECT_EQ(top.unit->lastCutoff(), 4200);
    Filter bottom("filter", 2, 1024);
    bottom.run(x);
    EXPECT_EQ(bottom.unit->lastCutoff(), 200);
}

TEST(Filter, KeyTrackingFollowsTheNote) {
    Filter f("filter");
    f.unit->setParameters("1031=0;1032=1;");
    QSS_FXSYNTH_NOTEINFO note;
    note.key = 81;
    f.unit->setParameter(QssFxPFilter::kParamNoteOn, reinterpret_cast<intptr_t>(&note));
    EXPECT_NEAR(f.unit->trackedCutoff(), 880, 2);
    f.unit->setParameters("1043=-1;1042=0;1044=0;");
    f.unit->setParameter(QssFxPFilter::kParamNoteOn, reinterpret_cast<intptr_t>(&note));
    EXPECT_NEAR(f.unit->trackedCutoff(), 440, 1);
    f.unit->setParameters("1043=0;1044=-1200;");
    f.unit->setParameter(QssFxPFilter::kParamNoteOn, reinterpret_cast<intptr_t>(&note));
    EXPECT_NEAR(f.unit->trackedCutoff(), 440, 2);
    f.run(noise(f.samples()));
    EXPECT_EQ(f.unit->lastCutoff(), f.unit->trackedCutoff());
    // Offsets far out of range stay within the 8.24 exponential; a null record is ignored.
    f.unit->setParameters("1043=100000;");
    f.unit->setParameter(QssFxPFilter::kParamNoteOn, reinterpret_cast<intptr_t>(&note));
    EXPECT_GT(f.unit->trackedCutoff(), 0);
    EXPECT_EQ(f.unit->setParameter(QssFxPFilter::kParamNoteOn, 0), 0);
}

TEST(Filter, HistoriesCarryAcrossBlocksOfAnySize) {
    // Three sections over one 64-frame block, or over 64 one-frame blocks: the same samples.
    Filter whole("filter", 2, 64), single("filter", 2, 1);
    for (auto* u : {whole.unit, single.unit}) {
        fixedCutoff(u, 900);
        u->setParameter(QssFxPFilter::kParamSections, 3);
    }
    const auto x = noise(128);
    const auto out = whole.run(x);
    for (int i = 0; i < 64; ++i) {
        const auto one = single.run({x[2 * i], x[2 * i + 1]});
        EXPECT_EQ(one[0], out[2 * i]) << i;
        EXPECT_EQ(one[1], out[2 * i + 1]) << i;
    }
}

TEST(Filter, NoteRestartsTheSweepWhenAsked) {
    Filter f("filter", 2, 1024);
    const auto x = noise(f.samples(), kOne / 8);
    QSS_FXSYNTH_NOTEINFO note;
    note.key = 60;
    for (int restart : {0, 1}) {
        f.unit->setParameter(QssFxPFilter::kParamRestartOnNote, restart);
        for (int i = 0; i < 30; ++i) f.run(x);
        f.unit->setParameter(QssFxPFilter::kParamNoteOn, reinterpret_cast<intptr_t>(&note));
        f.run(x);
        // The sweep starts at its bottom (phase offset 2): a restart goes back there.
        if (restart)
            EXPECT_EQ(f.unit->lastCutoff(), 200);
        else
            EXPECT_GT(f.unit->lastCutoff(), 1000);
    }
}

TEST(Filter, ResetClearsTheHistories) {
    Filter f("filter", 2, 64);
    fixedCutoff(f.unit, 500);
    f.run(noise(f.samples()));
    f.unit->setParameter(QssFxPFilter::kParamReset, 0);
    EXPECT_EQ(f.run(std::vector<int32_t>(128, 0)), std::vector<int32_t>(128, 0));
}

TEST(Filter, FailedConfigureLeavesBlocksAlone) {
    Filter f("filter", 2, 64);
    const QssBlockFormat bigger = blockFormat(44100, 2, 128);
    {
        ArrayAllocationsFail fail;
        EXPECT_EQ(f.unit->configure(&bigger), -998);
    }
    const auto x = noise(f.samples());
    std::vector<int32_t> block(x);
    EXPECT_EQ(f.unit->process(block.data(), nullptr), -998);
    EXPECT_EQ(block, x);
    EXPECT_EQ(f.unit->configure(&bigger), -998);
}

TEST(Filter, DefaultTextRestoresTheDefaultsAndInfoAnswers) {
    const char* defaults =
        "1024=1;1025=1500;1026=3100;1027=200;1028=4000;1029=200;1030=2;1031=1;1032=0;1033=0;1042=0;1043=0;"
        "1044=0;1052=1;2048=0;0=0.;1=1.";
    Filter fresh("filter", 2, 256);
    Filter edited("filter", 2, 256);
    edited.unit->setParameters(
        "1024=3;1025=469;1026=3200;1027=265;1028=1100;1029=2020;1030=3;1031=0;1032=1;1042=2;1043=1;1044=5;1033=1;"
        "1052=3;0=.2;1=.5");
    edited.unit->setParameters(defaults);
    EXPECT_EQ(edited.unit->info(QssFxP::kInfoDryLevel), 0);
    EXPECT_EQ(edited.unit->info(QssFxP::kInfoWetLevel), kOne);
    const auto x = noise(fresh.samples());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(edited.run(x), fresh.run(x)) << i;

    EXPECT_STREQ(reinterpret_cast<const char*>(fresh.unit->info(QssFxP::kInfoEditorKey)),
                 "quorvane/wembric/p/filter/gui2");
    EXPECT_STREQ(fresh.unit->getDisplayName(), "Filter (Quorvane)");
    const QssFxParamInfoList* list = describe(fresh.unit);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 4);
    EXPECT_EQ(list->entrySize, 32);
    const int ids[4][2] = {{0, 1041}, {1, 1040}, {1025, 1050}, {1026, 1051}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list->entries[i].id, ids[i][0]);
        EXPECT_EQ(list->entries[i].modulationId, ids[i][1]);
        EXPECT_EQ(list->entries[i].kind, 1);
    }
    EXPECT_STREQ(list->entries[3].name, "Q (Resonance)");
    EXPECT_EQ(list->entries[1].first, kOne);  // the level rows lead with the default
    // The registry finds the unit by either path.
    Filter longPath("com/nerova_group/filter");
    EXPECT_NE(longPath.unit, nullptr);
}

}  // namespace
