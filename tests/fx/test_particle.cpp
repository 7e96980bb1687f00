#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "dsp/FixedMath.h"
#include "fx/FxAmplifier.h"
#include "fx/FxParticle.h"
#include "tests/fx/SynthUnitFixture.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int kRate = 44100;
constexpr int kFrames = 441;

struct Particles : SynthUnit<QssFxPTgParticle> {
    explicit Particles(const std::string& params = "", int channels = 1)
        : SynthUnit("tg/particle", params, kRate, kFrames, channels) {}
    // The loudest sample over a number of blocks.
    int32_t peakOver(int blocks) {
        int32_t m = 0;
        for (int k = 0; k < blocks; ++k)
            for (int32_t v : block()) m = std::max(m, std::abs(v));
        return m;
    }
    const ZSynthParticle& engine() const { return *unit->engine(); }
};

// The harmonic each grain chose at its last respawn.
std::set<int32_t> harmonicsInUse(const ZSynthParticle& e, int count) {
    std::set<int32_t> k;
    for (int i = 0; i < count; ++i) {
        const double ratio = static_cast<double>(e.grain(i).step) / e.grainStep();
        k.insert(static_cast<int32_t>(std::lround(ratio)));
        EXPECT_NEAR(ratio, std::lround(ratio), 1e-5);
    }
    return k;
}

TEST(Particle, NoteSetsTheBaseStepAndHarmonicsZeroDoublesEveryGrain) {
    Particles p("1281=0.;");
    p.note(69, 127);
    EXPECT_EQ(p.engine().baseStep(), static_cast<int32_t>(440.00714f / kRate * kOne) );
    p.peakOver(40);  // past the first respawn of every grain
    EXPECT_EQ(harmonicsInUse(p.engine(), 10), (std::set<int32_t>{2}));
    EXPECT_EQ(p.engine().grainStep(), p.engine().baseStep());
}

TEST(Particle, DefaultHarmonicsPickMultipliersTwoToSix) {
    Particles p;
    p.note(60, 127);
    p.peakOver(40);  // every grain respawned: none keeps the step of the reset
    std::set<int32_t> all;
    for (int k = 0; k < 400; ++k) {
        p.block();
        for (int32_t h : harmonicsInUse(p.engine(), 10)) all.insert(h);
    }
    EXPECT_EQ(all, (std::set<int32_t>{2, 3, 4, 5, 6}));
}

TEST(Particle, ElementsClampToOneAndTwenty) {
    const struct {
        const char* text;
        int count;
    } cases[] = {{"1291=0;", 1}, {"1291=25;", 20}, {"1291=7;", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Particles p(c.text);
        p.note(60, 127);
        p.peakOver(3);
        EXPECT_EQ(p.engine().grainCount(), c.count);
        if (c.count < 20) EXPECT_EQ(p.engine().grain(c.count).time, 0);  // grains beyond the count wait
        EXPECT_GT(p.engine().grain(c.count - 1).time, 0);
    }
}

TEST(Particle, GrainsSpreadEvenlyFromTheirFirstRespawn) {
    Particles p;
    p.note(60, 127);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p.engine().grain(i).start, 0);  // all together after the reset
    const int64_t advance = static_cast<int64_t>(kOne / kRate) * kFrames;
    for (int k = 0; k < 100; ++k) {
        p.block();
        if (k < 31) continue;  // the first respawn comes after one cycle
        const int64_t cycle = p.engine().grain(0).cycle;
        ASSERT_EQ(cycle, 838860 + 838860 + 3355443 + 16777);  // the pause is at least 1 ms
        const int64_t spacing = mulFixed24Wide(cycle, kOne / 10);
        ASSERT_NEAR(spacing, 0.0301 * kOne, 0.0001 * kOne);
        // Wherever a grain respawned, its attack begins on the cycle's grid at i tenths of a cycle.
        for (int i = 0; i < 10; ++i) {
            const ZSynthParticle::Grain& g = p.engine().grain(i);
            const int64_t respawnedAt = p.engine().time() - g.time - advance;
            const int64_t onset = ((respawnedAt + g.start) % cycle + cycle) % cycle;
            ASSERT_EQ(onset, i * spacing) << "block " << k << " grain " << i;
        }
    }
}

TEST(Particle, SoundsOnAfterNoteOffUntilTheParticleReset) {
    Particles p;
    EXPECT_EQ(p.peakOver(5), 0);  // silent until its first note
    p.note(60, 127);
    EXPECT_GT(p.peakOver(60), kOne / 20);  // the grains take up the note's pitch as they respawn
    p.unit->setParameter(513, 0);
    EXPECT_GT(p.peakOver(20), kOne / 20);
    EXPECT_EQ(p.unit->setParameter(517, 0), 0);
    EXPECT_EQ(p.engine().noteGain(), 0);
    EXPECT_EQ(p.peakOver(20), 0);
}

TEST(Particle, VelocityZeroSilencesWhileTheGrainsRunOn) {
    Particles p;
    p.note(60, 127);
    p.peakOver(5);
    p.note(60, 0);
    const int64_t before = p.engine().grain(0).time;
    p.block();  // the ramp down from the last amplitudes
    EXPECT_EQ(p.peakOver(10), 0);
    EXPECT_NE(p.engine().grain(0).time, before);
}

TEST(Particle, OffsetsSetThePitchRatio) {
    Particles p("1288=-1;");
    EXPECT_EQ(p.engine().pitchRatio(), kOne / 2);
    p.unit->setParameters("1290=1.;");
    EXPECT_EQ(p.engine().pitchRatio(), static_cast<int32_t>(std::pow(2.0, 0.5 / 12) * kOne));
    p.unit->setParameters("");
    EXPECT_EQ(p.engine().pitchRatio(), kOne);
}

TEST(Particle, GlideGrowsEveryGrainsStepFrameByFrame) {
    // The reset that configure runs clears a glide, so it is set after it: +0.5 a second.
    Particles p("1282=.5;");
    p.note(60, 127);
    p.peakOver(32);  // every grain respawned with the glide
    const int32_t glide = p.engine().grain(0).glide;
    EXPECT_EQ(glide, mulFixed24(kOne / 2, kOne / kRate));
    const int64_t before = p.engine().grain(3).step;
    p.block();
    double expected = static_cast<double>(before);
    for (int j = 0; j < kFrames; ++j) expected += std::floor(expected * glide / kOne);
    EXPECT_NEAR(p.engine().grain(3).step, expected, 2);
    EXPECT_GT(p.engine().grain(3).step, before);
    // A new format runs the particle reset, which drops the glide.
    const QssBlockFormat f{24, kRate, 1, kFrames, kFrames, kFrames * 4};
    p.unit->configure(&f);
    EXPECT_EQ(p.engine().grain(0).glide, 0);
}

TEST(Particle, StereoCarriesTheTextureOnBothSides) {
    Particles p("", 2);
    p.note(72, 127);
    for (int k = 0; k < 20; ++k) {
        const auto b = p.block();
        for (int i = 0; i < kFrames; ++i) ASSERT_EQ(b[2 * i], b[2 * i + 1]);
    }
}

TEST(Particle, DescribesItsParameters) {
    Particles p;
    const auto* list = reinterpret_cast<const QssFxParamInfoList*>(p.unit->info(5));
    ASSERT_EQ(list->count, 9);
    EXPECT_STREQ(list->entries[8].name, "Elements");
    EXPECT_EQ(list->entries[8].id, 1291);
    EXPECT_EQ(list->entries[8].modulationId, 1301);
    EXPECT_STREQ(p.unit->getDisplayName(), "Tone: Particle");
    EXPECT_STREQ(reinterpret_cast<const char*>(p.unit->info(2)), "quorvane/wembric/p/tg/particle/gui2");
}

}  // namespace
