#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"
#include "dsp/PanLaw.h"
#include "fx/FxAmplifier.h"
#include "fx/FxRegistry.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int kFrames = 64;

QssBlockFormat formatOf(int channels) {
    return QssBlockFormat{24, 44100, channels, kFrames, kFrames * channels, kFrames * channels * 4};
}

std::vector<int32_t> signal(int n) {
    std::vector<int32_t> v(n);
    for (int i = 0; i < n; ++i) v[i] = (i * 0x31337 + 0x123456) * (i % 3 ? 1 : -1);
    return v;
}

std::vector<int32_t> times(const std::vector<int32_t>& v, int32_t gain) {
    std::vector<int32_t> out(v);
    for (auto& s : out) s = mulFixed24(s, gain);
    return out;
}

struct Amp {
    explicit Amp(int channels, const char* path = "amplifier") {
        QssFxPOpenRecord record;
        record.userData = &context;
        intptr_t made = createFxUnit(path, &record);
        EXPECT_FALSE(made == 0 || qvIsErrorResult(made));
        unit = static_cast<QssFxPAmplifier*>(reinterpret_cast<QssFxP*>(made));
        QssBlockFormat f = formatOf(channels);
        EXPECT_EQ(unit->configure(&f), 0);
        n = f.samples;
    }
    ~Amp() { unit->release(); }
    std::vector<int32_t> run(std::vector<int32_t> block) {
        EXPECT_EQ(unit->process(block.data(), nullptr), 0);
        return block;
    }
    int context = 0;
    QssFxPAmplifier* unit = nullptr;
    int n = 0;
};

TEST(Amplifier, DefaultLeavesBlocksBitIdentical) {
    for (int channels : {1, 2}) {
        Amp amp(channels);
        const auto x = signal(amp.n);
        for (int block = 0; block < 3; ++block) EXPECT_EQ(amp.run(x), x) << channels;
    }
}

TEST(Amplifier, GainRampsForOneBlockThenScalesExactly) {
    for (int channels : {1, 2}) {
        Amp amp(channels);
        const auto x = signal(amp.n);
        amp.run(x);
        amp.unit->setParameters("1024=.5;");
        std::vector<int32_t> ramped(x);
        rampGain(amp.n, ramped.data(), kOne, kOne / 2);
        EXPECT_EQ(amp.run(x), ramped);
        EXPECT_EQ(amp.run(x), times(x, kOne / 2));
        EXPECT_EQ(amp.unit->previousGain(), kOne / 2);
    }
}

TEST(Amplifier, InvertRampsThroughZeroThenNegates) {
    Amp amp(1);
    const auto x = signal(amp.n);
    amp.unit->setParameter(QssFxPAmplifier::kParamInvert, 1);
    std::vector<int32_t> ramped(x);
    rampGain(amp.n, ramped.data(), kOne, -kOne);
    const auto first = amp.run(x);
    EXPECT_EQ(first, ramped);
    EXPECT_EQ(first.back(), -x.back());
    EXPECT_EQ(amp.run(x), times(x, -kOne));
}

TEST(Amplifier, PanIndexOfPanValues) {
    struct Case {
        int32_t pan;
        bool swap;
        int index;
    };
    const Case cases[] = {
        {0, false, 64},        {0, true, 64},          {-kOne / 2, false, 32}, {-kOne / 2, true, 95},
        {kOne, false, 127},    {kOne, true, 0},        {-kOne, false, 0},      {kOne - 1, false, 127},
        {-kOne - 1, false, 0}, {2 * kOne, false, 127}, {kOne / 4, false, 80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QssFxPAmplifier::panIndex(c.pan, c.swap), c.index) << c.pan << " swap " << c.swap;
}

// Steady-state stereo output of a pan index: the side towards the pan keeps 1.0.
std::vector<int32_t> panned(const std::vector<int32_t>& x, int index) {
    int32_t right = 0;
    int32_t left = panSideGain(index, &right);
    std::vector<int32_t> out(x);
    for (size_t i = 0; i < out.size(); i += 2) {
        out[i] = mulFixed24(x[i], left);
        out[i + 1] = mulFixed24(x[i + 1], right);
    }
    return out;
}

TEST(Amplifier, PanWithSwapSettlesOnTheMirroredIndex) {
    Amp amp(2);
    const auto x = signal(amp.n);
    amp.unit->setParameters("1027=-.5;1029=1;");
    amp.run(x);
    EXPECT_EQ(amp.unit->previousPan(), 95);
    const auto steady = amp.run(x);
    EXPECT_EQ(steady, panned(x, 95));
    for (int i = 1; i < amp.n; i += 2) EXPECT_EQ(steady[i], x[i]);
}

TEST(Amplifier, FullRightSilencesTheLeftSide) {
    Amp amp(2);
    const auto x = signal(amp.n);
    amp.unit->setParameter(QssFxPAmplifier::kParamPan, kOne);
    amp.run(x);
    const auto steady = amp.run(x);
    for (int i = 0; i < amp.n; i += 2) {
        EXPECT_EQ(steady[i], 0);
        EXPECT_EQ(steady[i + 1], x[i + 1]);
    }
}

TEST(Amplifier, ReturnToCentreIsImmediate) {
    Amp amp(2);
    const auto x = signal(amp.n);
    amp.unit->setParameter(QssFxPAmplifier::kParamPan, kOne / 2);
    amp.run(x);
    amp.run(x);
    amp.unit->setParameter(QssFxPAmplifier::kParamPan, 0);
    EXPECT_EQ(amp.run(x), x);
}

TEST(Amplifier, MonoIgnoresPan) {
    Amp amp(1);
    const auto x = signal(amp.n);
    amp.unit->setParameter(QssFxPAmplifier::kParamPan, kOne);
    EXPECT_EQ(amp.run(x), x);
    EXPECT_EQ(amp.run(x), x);
}

TEST(Amplifier, ModulationIsClampedAndLastsOneBlock) {
    Amp amp(2);
    const auto x = signal(amp.n);
    amp.unit->setParameter(QssFxPAmplifier::kParamPan, kOne * 2 / 5);
    amp.run(x);
    const int base = amp.unit->previousPan();
    EXPECT_EQ(base, QssFxPAmplifier::panIndex(kOne * 2 / 5, false));
    amp.unit->setParameter(QssFxPAmplifier::kParamPanModulation, kOne * 4 / 5);
    amp.unit->setParameter(QssFxPAmplifier::kParamGainModulation, kOne / 4);
    amp.run(x);
    EXPECT_EQ(amp.unit->previousPan(), 127);
    EXPECT_EQ(amp.unit->previousGain(), kOne / 4);
    amp.run(x);
    EXPECT_EQ(amp.unit->previousPan(), base);
    EXPECT_EQ(amp.unit->previousGain(), kOne);
}

TEST(Amplifier, ControlAmplifierScalesOneValue) {
    Amp amp(2, "c/amplifier");
    EXPECT_EQ(amp.unit->info(6), 1);
    amp.unit->setParameter(QssFxPAmplifier::kParamGain, kOne / 2);
    // Pan never applies to a control value.
    amp.unit->setParameter(QssFxPAmplifier::kParamPan, kOne);
    int32_t v = kOne * 4 / 5;
    EXPECT_EQ(amp.unit->process(&v, nullptr), 0);
    EXPECT_EQ(v, mulFixed24(kOne * 4 / 5, kOne / 2));
    EXPECT_EQ(amp.unit->previousPan(), 64);
}

TEST(Amplifier, InfoTextsAndDescription) {
    for (const char* path : {"amplifier", "c/amplifier"}) {
        Amp amp(2, path);
        EXPECT_STREQ(reinterpret_cast<const char*>(amp.unit->info(2)), "quorvane/wembric/p/amplifier/gui2");
        EXPECT_STREQ(reinterpret_cast<const char*>(amp.unit->info(21)), "Amplifier");
        EXPECT_STREQ(amp.unit->getDisplayName(), "Amplifier");
        EXPECT_EQ(amp.unit->info(20), reinterpret_cast<intptr_t>(&amp.context));
        const auto* list = reinterpret_cast<const QssFxParamInfoList*>(amp.unit->info(5));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count, 2);
        EXPECT_EQ(list->entrySize, 32);
        const QssFxParamInfo& scale = list->entries[0];
        const QssFxParamInfo& pan = list->entries[1];
        EXPECT_EQ(std::string(scale.name), "Scale");
        EXPECT_EQ(
            (std::vector<int32_t>{scale.id, scale.modulationId, scale.kind, scale.first, scale.second, scale.third}),
            (std::vector<int32_t>{1024, 1025, 1, 0, 10 * kOne, kOne}));
        EXPECT_EQ(std::string(pan.name), "Pan");
        EXPECT_EQ((std::vector<int32_t>{pan.id, pan.modulationId, pan.kind, pan.first, pan.second, pan.third}),
                  (std::vector<int32_t>{1027, 1028, 1, -kOne, 2 * kOne, 0}));
    }
}

}  // namespace
