#include <gtest/gtest.h>

#include <vector>

#include "dsp/FixedMath.h"
#include "fx/FxDistortion.h"
#include "tests/fx/EffectFixture.h"

namespace {

using Distortion = Effect<QssFxPDistortion>;

constexpr int32_t kLimit = 11744051;  // 0.7

std::vector<int32_t> through(Distortion& d, std::vector<int32_t> in) {
    in.resize(static_cast<size_t>(d.samples()), 0);
    return d.run(in);
}

TEST(Distortion, DefaultCurve) {
    Distortion d("distortion", 1, 8);
    EXPECT_EQ(d.unit->slopeBelowKnee() >> 20, 4 << 4);  // 4.0
    const auto out = through(d, {fixed(0.1), fixed(0.5), kOne, fixed(-0.1), -kOne, -kOne - 1, kOne + 5, 0});
    EXPECT_NEAR(out[0], fixed(0.4), 4);
    EXPECT_EQ(out[1], mulFixed24(0xE66666, kLimit));  // the blend overshoots the limit: 90 % of it
    EXPECT_EQ(out[2], kLimit);
    EXPECT_NEAR(out[3], fixed(-0.4), 4);
    // -1.0 still takes the negative segment (its overshoot drops to 90 %), one unit below it gives -L.
    EXPECT_EQ(out[4], mulFixed24(-0xE66666, kLimit));
    EXPECT_EQ(out[5], -kLimit);
    EXPECT_EQ(out[6], kLimit);
    EXPECT_EQ(out[7], 0);
}

TEST(Distortion, KneesAreClampedAndModulationHoldsForOneBlock) {
    Distortion d("distortion", 1, 4), clamped("distortion", 1, 4);
    d.unit->setParameters("1024=.01;1025=.99;");
    clamped.unit->setParameters("1024=.125;1025=.875;");
    const std::vector<int32_t> x = {fixed(0.05), fixed(0.3), fixed(-0.6), fixed(0.9)};
    EXPECT_EQ(through(d, x), through(clamped, x));

    // Factors on T, Y and L for one block equal a unit set to the products.
    Distortion m("distortion", 1, 4), product("distortion", 1, 4), plain("distortion", 1, 4);
    product.unit->setParameter(QssFxPDistortion::kParamKneeInput, mulFixed24(3355443, fixed(0.75)));
    product.unit->setParameter(QssFxPDistortion::kParamKneeOutput, mulFixed24(13421773, fixed(0.5)));
    product.unit->setParameter(QssFxPDistortion::kParamLimit, mulFixed24(kLimit, fixed(1.2)));
    m.unit->setParameter(QssFxPDistortion::kParamKneeInputModulation, fixed(0.75));
    m.unit->setParameter(QssFxPDistortion::kParamKneeOutputModulation, fixed(0.5));
    m.unit->setParameter(QssFxPDistortion::kParamLimitModulation, fixed(1.2));
    EXPECT_EQ(through(m, x), through(product, x));
    EXPECT_EQ(through(m, x), through(plain, x));
    // Factors beyond the knee range are clamped like the knees; a huge limit factor saturates.
    m.unit->setParameters("1027=0.;1029=127.;");
    for (int32_t s : through(m, {kOne, -kOne, fixed(0.01), 0})) EXPECT_NE(s, INT32_MIN);
}

TEST(Distortion, LevelsMixTheDryCopy) {
    Distortion d("distortion", 2, 4);
    d.unit->setParameters("0=.5;1=.5;");
    const std::vector<int32_t> x(8, fixed(0.1));
    const auto out = through(d, x);
    // Wet 0.5 of 0.1 is 0.05 on the curve (0.2), plus half the dry signal (0.05).
    for (int32_t s : out) EXPECT_NEAR(s, fixed(0.25), 4);
}

TEST(Distortion, DefaultTextRestoresTheDefaultsAndInfoAnswers) {
    Distortion fresh("distortion", 2, 16), edited("distortion", 2, 16);
    edited.unit->setParameters("1024=.04;1025=.92;1026=.56;0=.09;1=.57");
    // ".8" reads one unit below the initial 0.8 (13421773), so the knee output is given raw.
    edited.unit->setParameters("1024=.2;1025=13421773;1026=.7;0=0.;1=1.");
    const auto x = noise(fresh.samples(), kOne);
    EXPECT_EQ(edited.run(x), fresh.run(x));
    EXPECT_EQ(edited.unit->info(QssFxP::kInfoWetLevel), kOne);
    EXPECT_STREQ(reinterpret_cast<const char*>(fresh.unit->info(QssFxP::kInfoEditorKey)),
                 "quorvane/wembric/p/distortion/gui2");
    EXPECT_STREQ(fresh.unit->getDisplayName(), "Distortion");
    const QssFxParamInfoList* list = describe(fresh.unit);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 3);
    struct Row {
        int id, modulation;
        const char* name;
        int32_t first, second, third;
    } rows[] = {{1024, 1027, "Cutoff X", 0x200000, 0xE00000, 3355443},
                {1025, 1028, "Cutoff Y", 0x200000, 0xE00000, 13421773},
                {1026, 1029, "Cutoff Max Relative", 0, kOne, 12582912}};
    for (int i = 0; i < 3; ++i) {
        const QssFxParamInfo& e = list->entries[i];
        EXPECT_EQ(e.id, rows[i].id);
        EXPECT_EQ(e.modulationId, rows[i].modulation);
        EXPECT_STREQ(e.name, rows[i].name);
        EXPECT_EQ(e.kind, 1);
        EXPECT_EQ(e.first, rows[i].first);
        EXPECT_EQ(e.second, rows[i].second);
        EXPECT_EQ(e.third, rows[i].third);
    }
}

}  // namespace
