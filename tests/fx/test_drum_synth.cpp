#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsp/FixedMath.h"
#include "fx/FxAmplifier.h"
#include "fx/FxDrumSynth.h"
#include "tests/fx/SynthUnitFixture.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int kRate = 44100;
// Noise off and no pitch sweep: oscillator 2 alone, at a steady pitch.
constexpr const char* kPureOsc2 = "1281=0.;1303=0.;";

struct Drum : SynthUnit<QssFxPTgDsynth> {
    explicit Drum(const std::string& params = "", int frames = 256, int channels = 1)
        : SynthUnit("tg/dsynth", params, kRate, frames, channels) {}
    // count frames of mono output, block by block.
    std::vector<int32_t> run(int count) {
        std::vector<int32_t> all;
        while (static_cast<int>(all.size()) < count) {
            const auto b = block();
            all.insert(all.end(), b.begin(), b.begin() + frames);
        }
        all.resize(static_cast<size_t>(count));
        return all;
    }
};

int32_t peak(const std::vector<int32_t>& v, size_t from, size_t to) {
    int32_t m = 0;
    for (size_t i = from; i < to && i < v.size(); ++i) m = std::max(m, std::abs(v[i]));
    return m;
}

TEST(DrumSynth, DefaultOscillatorTwoPlaysAnOctaveAboveTheKeyAfterItsDelay) {
    Drum drum(kPureOsc2);
    drum.note(69, 127);
    const auto out = drum.run(kRate / 5);
    // Nothing before the 5 ms delay (83886 / 380 frames), then the attack.
    EXPECT_EQ(peak(out, 0, 220), 0);
    EXPECT_GT(peak(out, 221, 300), 0);
    // Rising zero crossings over 0.02 .. 0.12 s: 880 Hz gives 88.
    int crossings = 0;
    for (size_t i = kRate / 50; i < kRate * 12 / 100; ++i)
        if (out[i - 1] < 0 && out[i] >= 0) ++crossings;
    EXPECT_NEAR(crossings, 88, 1);
    // The attack peaks at A Level2 (0.75) times the velocity gain at 15 ms.
    EXPECT_NEAR(peak(out, 640, 700), 0.75 * 0xFE0000, 0.01 * kOne);
    // With its own pitch envelope (the default 0.2) it sweeps down from above 880 Hz.
    Drum swept("1281=0.;");
    swept.note(69, 127);
    const auto s = swept.run(kRate / 5);
    int early = 0;
    for (size_t i = 300; i < 300 + kRate / 50; ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++early;
    EXPECT_GT(early, 18);  // above 900 Hz while the envelope is high
}

TEST(DrumSynth, ClickPutsPlusAndMinusOneFirstWhateverSounds) {
    Drum drum("1280=1;");
    drum.note(60, 100);
    auto b = drum.block();
    EXPECT_EQ(b[0], kOne);
    EXPECT_EQ(b[1], -kOne);
    b = drum.block();
    EXPECT_NE(b[0], kOne);  // once per note
    drum.note(60, 100);     // a second note over the sounding first
    b = drum.block();
    EXPECT_EQ(b[0], kOne);
    EXPECT_EQ(b[1], -kOne);
}

TEST(DrumSynth, VelocityZeroSilencesAtOnceAndRestartsNothing) {
    Drum drum;
    drum.note(60, 127);
    drum.run(2048);
    EXPECT_GT(peak(drum.block(), 0, 256), 0);
    const int64_t before = drum.unit->drum()->time();
    drum.note(60, 0);
    EXPECT_EQ(peak(drum.block(), 0, 256), 0);
    EXPECT_GT(drum.unit->drum()->time(), before);  // the voice ran on, silent
}

TEST(DrumSynth, SecondNoteFadesTheCutSoundOutOverOneBlock) {
    // Without noise the output is deterministic: the restarted voice plus the old last sample on a
    // falling ramp.
    Drum a(kPureOsc2), b(kPureOsc2);
    a.note(69, 127);
    a.run(256 * 4);
    const int32_t last = a.unit->drum()->lastOutputSample();
    ASSERT_NE(last, 0);
    a.note(69, 127);
    b.note(69, 127);
    const auto x = a.block(), y = b.block();
    const int32_t step = kOne / 256;
    for (int i = 0; i < 256; ++i) ASSERT_EQ(x[i] - y[i], mulFixed24(last, kOne - i * step)) << i;
    const auto x2 = a.block(), y2 = b.block();
    EXPECT_EQ(x2, y2);
}

TEST(DrumSynth, LongAttacksAndDecaysKeepTheirShape) {
    // An attack of 3 s and a linear decay of 9.5 s, beyond what a 32-bit Attack x 64 and Decay x 16
    // could hold.
    Drum drum("1281=0.;1303=0.;1300=3.;1301=9.5;1306=0.;", 441);
    drum.note(69, 127);
    const auto out = drum.run(kRate * 13);
    const double top = 0.75 * 0xFE0000;
    auto at = [&](double seconds) { return peak(out, static_cast<size_t>(seconds * kRate), static_cast<size_t>((seconds + 0.01) * kRate)); };
    EXPECT_NEAR(at(1.5), top * 1.495 / 3, 0.01 * kOne);
    EXPECT_NEAR(at(2.99), top * 2.985 / 3, 0.01 * kOne);
    EXPECT_NEAR(at(3.005 + 4.75), top / 2, 0.01 * kOne);
    EXPECT_NEAR(at(3.005 + 9.0), top * 0.5 / 9.5, 0.01 * kOne);
    EXPECT_EQ(at(12.7), 0);
}

TEST(DrumSynth, GoesIdleWhenItsPartsEndAndNotWithoutNoise) {
    Drum drum;
    drum.note(60, 127);
    drum.run(kRate / 2);
    EXPECT_TRUE(drum.unit->drum()->idle());
    EXPECT_EQ(peak(drum.block(), 0, 256), 0);
    // No noise: its part never ends, so the voice stays active, rendering zeros.
    Drum quiet("1281=0.;");
    quiet.note(60, 127);
    quiet.run(kRate / 2);
    EXPECT_FALSE(quiet.unit->drum()->idle());
    EXPECT_EQ(peak(quiet.block(), 0, 256), 0);
    // 514 stops it at once; a note-off changes nothing.
    quiet.note(60, 127);
    quiet.unit->setParameter(513, 0);
    EXPECT_GT(peak(quiet.run(2048), 0, 2048), 0);
    quiet.unit->setParameter(514, 0);
    EXPECT_TRUE(quiet.unit->drum()->idle());
}

TEST(DrumSynth, FilterTypesShapeTheirNumerators) {
    const struct {
        int type;
        int shape;  // 0 low-pass, 1 high-pass, 2 band-pass
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Drum drum("1289=" + std::to_string(c.type) + ";");
        drum.note(60, 127);
        drum.block();
        const auto& k = drum.unit->drum()->coefficients();
        if (c.shape == 2) {
            EXPECT_GT(k.b0, 0);
            EXPECT_EQ(k.b1, 0);
            EXPECT_NEAR(k.b2, -k.b0, 1);  // products round towards minus infinity
        } else {
            EXPECT_GT(k.b0, 0);
            EXPECT_NEAR(k.b1, (c.shape == 1 ? -2 : 2) * k.b0, 2);
            EXPECT_EQ(k.b2, k.b0);
        }
        EXPECT_LT(k.a1, 0);  // 6000 Hz is below a quarter of the rate
    }
}

TEST(DrumSynth, CutoffModulatedPastTheTopIsHeldThere) {
    Drum drum;
    drum.note(60, 127);
    drum.unit->setParameter(1312, 2 * kOne);  // +10000 Hz
    drum.block();
    EXPECT_DOUBLE_EQ(drum.unit->drum()->filterCutoff(), 0.333 * kRate);
    EXPECT_NEAR(drum.unit->drum()->filterGainFactor(), 0.6 * kOne, 4);
    drum.block();  // the input lasted one block
    EXPECT_DOUBLE_EQ(drum.unit->drum()->filterCutoff(), 6000.0);
    const double e = (6000.0 / kRate - 0.1) * 4.291846;
    EXPECT_EQ(drum.unit->drum()->filterGainFactor(), kOne - static_cast<int32_t>(e * 0.4 * kOne));
}

TEST(DrumSynth, StereoCarriesTheMonoVoiceOnBothSides) {
    Drum drum(kPureOsc2, 128, 2);
    drum.note(64, 127);
    for (int k = 0; k < 4; ++k) {
        const auto b = drum.block();
        for (int i = 0; i < 128; ++i) ASSERT_EQ(b[2 * i], b[2 * i + 1]);
    }
}

TEST(DrumSynth, ParameterTextStartsFromTheDefaultsButKeepsFreq1AndOffsets) {
    Drum drum("1299=.5;1296=440000;1289=1;1344=1;");
    drum.unit->setParameters("1300=.02;");
    const ZSynthDrum* d = drum.unit->drum();
    EXPECT_EQ(d->parameter(1299), 0xC00000);
    EXPECT_EQ(d->parameter(1289), 2);
    EXPECT_EQ(d->parameter(1300), 335544);
    EXPECT_EQ(d->parameter(1296), 440000);
    // The kept octave lifts a fixed 440 Hz oscillator 1 to 880 Hz.
    Drum fixed("1290=0;1296=440000;1344=1;1281=0.;1299=0.;1291=.75;1292=.01;1293=.2;1294=.005;1295=0.;1297=0.;");
    fixed.unit->setParameters("1290=0;1281=0.;1299=0.;1291=.75;1292=.01;1293=.2;1294=.005;1295=0.;1297=0.;");
    fixed.note(30, 127);
    const auto out = fixed.run(kRate / 5);
    int crossings = 0;
    for (size_t i = kRate / 50; i < kRate * 12 / 100; ++i)
        if (out[i - 1] < 0 && out[i] >= 0) ++crossings;
    EXPECT_NEAR(crossings, 88, 1);
}

TEST(DrumSynth, DescribesItsParameters) {
    Drum drum;
    const auto* list = reinterpret_cast<const QssFxParamInfoList*>(drum.unit->info(5));
    ASSERT_EQ(list->count, 24);
    EXPECT_STREQ(list->entries[0].name, "F Att Level");
    EXPECT_EQ(list->entries[0].second, 0);
    EXPECT_EQ(list->entries[1].second, 0);
    EXPECT_EQ(list->entries[2].second, kOne);
    EXPECT_STREQ(list->entries[23].name, "Rate2");
    EXPECT_EQ(list->entries[23].modulationId, 1330);
    EXPECT_EQ(drum.unit->info(7), 1);
    EXPECT_EQ(drum.unit->info(23), 0);
    EXPECT_STREQ(drum.unit->getDisplayName(), "Tone: DSynth");
    EXPECT_STREQ(reinterpret_cast<const char*>(drum.unit->info(2)), "quorvane/wembric/p/tg/dsynth/gui2");
}

}  // namespace
