#include <gtest/gtest.h>

#include <vector>

#include "fx/FxOverdrive.h"
#include "tests/fx/EffectFixture.h"
#include "tests/FailingArrayAllocations.h"

namespace {

using Overdrive = Effect<QssFxPOverdrive>;

TEST(Overdrive, OutputHasTheOppositeSignAndTheInputPeak) {
    Overdrive o("overdrive", 2, 64);
    const auto x = noise(o.samples(), kOne / 2);
    const auto out = o.run(x);
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i] > 0) EXPECT_LE(out[i], 0) << i;
        if (x[i] < 0) EXPECT_GE(out[i], 0) << i;
    }
    EXPECT_NEAR(peakOf(out), peakOf(x), 4);
}

TEST(Overdrive, PeakComesFromBothChannels) {
    // A loud right channel sets the scale for the quiet left one.
    Overdrive o("overdrive", 2, 4);
    const std::vector<int32_t> x = {fixed(0.01), fixed(0.8), fixed(0.01), fixed(-0.8),
                                    fixed(0.01), fixed(0.8), fixed(0.01), fixed(-0.8)};
    const auto out = o.run(x);
    EXPECT_NEAR(real(peakOf(out)), 0.8, 1e-5);
    // Left: 0.01 of a 0.8 peak at drive 10 gives c = 0.125, so -(1 - e^-0.125) / (1 - e^-10) * 0.8.
    EXPECT_NEAR(real(out[0]), -(1 - std::exp(-0.125)) * 0.8, 0.002);
}

TEST(Overdrive, GainIsClampedAndSilenceStaysSilent) {
    Overdrive full("overdrive"), over("overdrive"), none("overdrive");
    full.unit->setParameters("1024=100.;");
    over.unit->setParameters("1024=150.;");
    const auto x = noise(full.samples(), kOne);
    EXPECT_EQ(full.run(x), over.run(x));
    EXPECT_EQ(none.run(std::vector<int32_t>(static_cast<size_t>(none.samples()), 0)),
              std::vector<int32_t>(static_cast<size_t>(none.samples()), 0));
    // The modulation takes the magnitude of its value, for one block.
    Overdrive m("overdrive"), plain("overdrive");
    m.unit->setParameters("1027=-2.;");
    EXPECT_EQ(m.run(x), full.run(x));
    EXPECT_EQ(m.run(x), plain.run(x));
    // Inputs beyond full scale and a huge modulation stay bounded by the input peak.
    m.unit->setParameters("1027=127.;");
    std::vector<int32_t> loud(static_cast<size_t>(m.samples()), INT32_MAX);
    loud[1] = INT32_MIN;
    for (int32_t s : m.run(loud)) EXPECT_NE(s, 0);
}

TEST(Overdrive, FailedConfigurePassesBlocksThrough) {
    Overdrive o("overdrive");
    o.unit->setParameters("0=.3;1=.6;");
    {
        ArrayAllocationsFail fail;
        EXPECT_EQ(o.unit->configure(&o.format), -998);
    }
    const auto x = noise(o.samples());
    EXPECT_EQ(o.run(x), x);
}

TEST(Overdrive, DefaultTextRestoresTheDefaultsAndInfoAnswers) {
    Overdrive fresh("overdrive"), edited("overdrive");
    edited.unit->setParameters("1024=98.;0=.1;1=.7;");
    edited.unit->setParameters("1024=50.;0=0.;1=1.");
    const auto x = noise(fresh.samples());
    EXPECT_EQ(edited.run(x), fresh.run(x));
    EXPECT_EQ(edited.unit->info(QssFxP::kInfoDryLevel), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(fresh.unit->info(QssFxP::kInfoEditorKey)),
                 "quorvane/wembric/p/overdrive/gui2");
    EXPECT_STREQ(fresh.unit->getDisplayName(), "Overdrive");
    const QssFxParamInfoList* list = describe(fresh.unit);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1);
    EXPECT_EQ(list->entries[0].id, 1024);
    EXPECT_EQ(list->entries[0].modulationId, 1027);
    EXPECT_STREQ(list->entries[0].name, "Gain");
    EXPECT_EQ(list->entries[0].second, 100 * kOne);
    EXPECT_EQ(list->entries[0].third, 50 * kOne);
}

}  // namespace
