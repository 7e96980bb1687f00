#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/FixedMath.h"
#include "fx/FxEqualiser.h"
#include "tests/fx/EffectFixture.h"
#include "tests/FailingArrayAllocations.h"

namespace {

using Equaliser = Effect<QssFxPEqualiser>;

std::string bandText(int band, const char* db) {
    return std::to_string(QssFxPEqualiser::kParamFirstBandGain + band) + "=" + db + ";";
}

TEST(Equaliser, BandCountFollowsTheRate) {
    struct Case {
        int rate;
        int bands;
    } cases[] = {{44100, 10}, {48000, 10}, {22050, 9}, {8000, 7}, {11025, 8}};
    for (const auto& c : cases) {
        Equaliser eq("equaliser", 2, 64, c.rate);
        EXPECT_EQ(eq.unit->bandCount(), c.bands) << c.rate;
        EXPECT_EQ(eq.unit->info(QssFxPEqualiser::kInfoActiveBands), c.bands) << c.rate;
        eq.unit->setParameters("1028=2;");
        eq.run(noise(eq.samples()));
        EXPECT_EQ(eq.unit->info(QssFxPEqualiser::kInfoActiveBands), (c.bands + 1) / 2) << c.rate;
    }
    // A base so high that no band fits: no bands, the signal passes.
    Equaliser high("equaliser", 2, 64, 8000);
    high.unit->setParameters("1026=5.;1050=12.;");
    const auto x = noise(high.samples());
    EXPECT_EQ(high.run(x), x);
    EXPECT_EQ(high.unit->info(QssFxPEqualiser::kInfoActiveBands), 0);
    // A tiny base frequency gives all ten bands, not an overflowed count.
    high.unit->setParameters("1026=.000001;");
    high.run(x);
    EXPECT_EQ(high.unit->bandCount(), 10);
}

TEST(Equaliser, BoostThenEqualCutRestoresTheInput) {
    // The upper bands come back within a few units. Low bands sit close to z = 1, where the
    // sections' truncation bias builds up to a small constant offset (about 0.3 % of full scale at
    // 31.25 Hz); a cut that were not the boost's inverse would leave errors of the signal's size.
    struct Case {
        int band;
        int32_t bound;
    } cases[] = {{9, 16}, {8, 16}, {7, 16}, {4, 400}, {0, 80000}};
    for (const auto& c : cases) {
        Equaliser boost("equaliser", 2, 256), cut("equaliser", 2, 256);
        boost.unit->setParameters(bandText(c.band, "12.").c_str());
        cut.unit->setParameters(bandText(c.band, "-12.").c_str());
        int32_t worst = 0;
        bool changed = false;
        for (int block = 0; block < 100; ++block) {
            const auto x = noise(boost.samples(), kOne / 4, 777u + static_cast<uint32_t>(block));
            const auto boosted = boost.run(x);
            changed = changed || boosted != x;
            const auto back = cut.run(boosted);
            for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(back[i] - x[i]));
        }
        EXPECT_TRUE(changed) << c.band;
        EXPECT_LE(worst, c.bound) << c.band;
    }
}

TEST(Equaliser, BandGainAtItsCentre) {
    // Band 5 of the default layout is centred on 31.25 Hz * 32 = 1000 Hz.
    Equaliser eq("equaliser", 1, 4410);
    eq.unit->setParameters(bandText(5, "6.").c_str());
    std::vector<int32_t> out;
    for (int b = 0; b < 4; ++b) out = eq.run(sine(4410, 1, 1000, 44100, 0.25, b * 4410));
    EXPECT_NEAR(real(peakOf(out, 2000)) / 0.25, std::pow(10.0, 6.0 / 20), 0.05);
    // Far from it the band is transparent.
    for (int b = 0; b < 4; ++b) out = eq.run(sine(4410, 1, 62.5, 44100, 0.25, b * 4410));
    EXPECT_NEAR(real(peakOf(out, 2000)) / 0.25, 1.0, 0.03);
}

TEST(Equaliser, NeutralAndOffAreBitIdentical) {
    Equaliser eq("mom", 2, 64);
    const auto x = noise(eq.samples());
    EXPECT_EQ(eq.run(x), x);
    // Off: neither the bands nor the pre-amplification act.
    eq.unit->setParameters("1024=0;1027=6.;1050=12.;1055=-3.;");
    EXPECT_EQ(eq.run(x), x);
    // On with only the pre-amplification: a plain gain.
    eq.unit->setParameters("1024=1;1050=0.;1055=0.;");
    std::vector<int32_t> gained(x);
    for (auto& s : gained) s = mulFixed24(s, dbToGain24(fixed(6.0)));
    EXPECT_EQ(eq.run(x), gained);
}

TEST(Equaliser, StepTwoRunsOnlyTheEvenBands) {
    Equaliser eq("equaliser", 2, 64), reference("equaliser", 2, 64);
    eq.unit->setParameters("1028=2;1051=9.;1053=-6.;1054=4.;");
    reference.unit->setParameters("1028=2;1054=4.;");
    const auto x = noise(eq.samples());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(eq.run(x), reference.run(x));
    // Values other than 1 and 2 leave the spacing as it was.
    eq.unit->setParameters("1028=3;");
    eq.run(x);
    EXPECT_EQ(eq.unit->info(QssFxPEqualiser::kInfoActiveBands), 5);
}

TEST(Equaliser, FailedConfigurePassesBlocksThrough) {
    Equaliser eq("equaliser", 2, 64);
    eq.unit->setParameters("1027=6.;1050=12.;");
    const QssBlockFormat bigger = blockFormat(44100, 2, 128);
    {
        ArrayAllocationsFail fail;
        EXPECT_EQ(eq.unit->configure(&bigger), -998);
    }
    eq.format = bigger;
    const auto x = noise(eq.samples());
    EXPECT_EQ(eq.run(x), x);
    // A later configure that succeeds brings the bands back.
    EXPECT_EQ(eq.unit->configure(&bigger), 0);
    EXPECT_NE(eq.run(x), x);
}

TEST(Equaliser, DefaultTextRestoresTheDefaultsAndInfoAnswers) {
    const char* defaults =
        "1024=1;1028=1;1026=.03125;1027=0.;1050=0.;1051=0.;1052=0.;1053=0.;1054=0.;1055=0.;1056=0.;1057=0.;"
        "1058=0.;1059=0.;";
    Equaliser fresh("equaliser", 2, 128), edited("equaliser", 2, 128);
    edited.unit->setParameters(
        "1024=1;1028=2;1026=.0625;1027=3.;1050=-14.;1051=-14.;1052=-12.5;1053=-7.;1054=2.;1055=0.;1056=0.;"
        "1057=0.;1058=0.;1059=5.;");
    const auto x = noise(fresh.samples());
    edited.run(x);
    edited.unit->setParameters(defaults);
    EXPECT_EQ(edited.run(x), fresh.run(x));
    EXPECT_EQ(edited.unit->info(QssFxPEqualiser::kInfoActiveBands), 10);
    EXPECT_STREQ(reinterpret_cast<const char*>(fresh.unit->info(QssFxP::kInfoEditorKey)),
                 "quorvane/wembric/p/equaliser/gui2");
    EXPECT_STREQ(fresh.unit->getDisplayName(), "Equaliser");
    EXPECT_EQ(describe(fresh.unit), nullptr);
    // A base frequency of 0 or less is ignored.
    edited.unit->setParameters("1026=0.;1026=-1.;");
    edited.run(x);
    EXPECT_EQ(edited.unit->bandCount(), 10);
}

}  // namespace
