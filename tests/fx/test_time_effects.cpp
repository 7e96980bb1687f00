#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/QvContext.h"
#include "base/QvSongClock.h"
#include "dsp/FixedMath.h"
#include "fx/FxChorus.h"
#include "fx/FxDelay.h"
#include "fx/FxFastReverb.h"
#include "fx/FxNetwork.h"
#include "fx/FxRegistry.h"
#include "fx/FxReverb.h"
#include "fx/FxTimeStretch.h"
#include "sound/QssContext.h"
#include "sound/QssConvert.h"

namespace {

constexpr int32_t kOne = 1 << 24;
constexpr int kRate = 44100;

template <typename T>
struct Unit {
    Unit(const char* path, int channels, int frames = 1024, void* context = nullptr) {
        QssFxPOpenRecord record;
        record.userData = context;
        const intptr_t made = createFxUnit(path, &record);
        EXPECT_FALSE(made == 0 || qvIsErrorResult(made)) << path;
        unit = dynamic_cast<T*>(reinterpret_cast<QssFxP*>(made));
        format = QssBlockFormat{24, kRate, channels, frames, frames * channels, frames * channels * 4};
        EXPECT_EQ(unit->configure(&format), 0);
    }
    ~Unit() {
        if (unit) unit->release();
    }
    // Runs `input` through the unit block by block (the tail padded with silence).
    std::vector<int32_t> run(const std::vector<int32_t>& input) {
        std::vector<int32_t> out(input);
        const size_t block = static_cast<size_t>(format.samples);
        out.resize((out.size() + block - 1) / block * block, 0);
        for (size_t at = 0; at < out.size(); at += block) EXPECT_EQ(unit->process(out.data() + at, nullptr), 0);
        return out;
    }
    T* unit = nullptr;
    QssBlockFormat format;
};

std::vector<int32_t> impulse(size_t frames, int channels, int32_t amplitude) {
    std::vector<int32_t> v(frames * channels, 0);
    for (int c = 0; c < channels; ++c) v[c] = amplitude;
    return v;
}

struct FixedClock : QvSongClock {
    int32_t tempo = 120;
    int64_t songPosition() const override { return 0; }
    int32_t songTempo() const override { return tempo; }
};

// ---- Delay ----

// The delay's difference equations in double precision: y = sum(g_i line[t - d_i] pan_i) / n and
// line[t] = x[t] + fb sum(...), per channel.
std::vector<double> delayModel(const std::vector<int32_t>& x, int channels, const int* delays, const double* gainsL,
                               const double* gainsR, int n, double fb) {
    std::vector<double> out(x.size(), 0.0), line(x.size(), 0.0);
    const size_t frames = x.size() / channels;
    for (size_t t = 0; t < frames; ++t)
        for (int c = 0; c < channels; ++c) {
            double acc = 0;
            for (int i = 0; i < n; ++i)
                if (t >= static_cast<size_t>(delays[i])) acc += (c ? gainsR : gainsL)[i] * line[(t - delays[i]) * channels + c];
            out[t * channels + c] = acc / n;
            line[t * channels + c] = x[t * channels + c] + fb * acc;
        }
    return out;
}

TEST(Delay, FourMonoTapsEchoAtTheirSpacingWithSquaredWeights) {
    Unit<QssFxPDelay> d("delay", 1);
    d.unit->setParameters("1024=4;1025=8;0=0;1=1.");
    EXPECT_EQ(d.unit->engine()->tapTime(), kOne / 4);
    EXPECT_EQ(d.unit->engine()->lineFrames(), kRate);
    const int32_t a = kOne / 2;
    const double fb = 10066330.0 / kOne;
    const auto x = impulse(70000, 1, a);
    const auto out = d.run(x);
    const int delays[4] = {33075, 22050, 11025, 1};
    const double g[4] = {fb, fb * fb, std::pow(fb, 4), std::pow(fb, 8)};
    const auto model = delayModel(x, 1, delays, g, g, 4, fb);
    for (int tap = 0; tap < 4; ++tap) EXPECT_NEAR(out[delays[tap]], a * g[tap] / 4, a * 0.06) << tap;
    for (size_t t = 0; t < 70000; ++t) ASSERT_NEAR(out[t], model[t], 64) << t;
}

TEST(Delay, StereoDoublesEveryDelayAndPingPongsTheTaps) {
    Unit<QssFxPDelay> d("delay", 2);
    d.unit->setParameters("1024=4;1025=8");
    // Pan start 0.5 and step 0.25: the four taps sit left, centre, right, centre.
    EXPECT_EQ(d.unit->engine()->panOf(0), -kOne);
    EXPECT_EQ(d.unit->engine()->panOf(1), 0);
    EXPECT_EQ(d.unit->engine()->panOf(2), kOne);
    EXPECT_EQ(d.unit->engine()->panOf(3), 0);
    const int32_t a = kOne / 2;
    const double fb = 10066330.0 / kOne;
    const auto x = impulse(140000, 2, a);
    const auto out = d.run(x);
    const int delays[4] = {66150, 44100, 22050, 2};
    const double g[4] = {fb, fb * fb, std::pow(fb, 4), std::pow(fb, 8)};
    const double left[4] = {g[0], g[1], 0, g[3]}, right[4] = {0, g[1], g[2], g[3]};
    const auto model = delayModel(x, 2, delays, left, right, 4, fb);
    for (size_t i = 0; i < out.size() && i < model.size(); ++i) ASSERT_NEAR(out[i], model[i], 64) << i;
    EXPECT_EQ(out[2], 0);  // nothing after one frame: the shortest stereo echo takes two
    EXPECT_NE(out[4], 0);
}

TEST(Delay, SyncFollowsTheSongClockAndBoundsWhatItIsGiven) {
    QvContext base{"Ravelox"};
    QssContext sound;
    ASSERT_TRUE(sound.init(&base));
    FixedClock clock;
    base.setSongClock(&clock);
    Unit<QssFxPDelay> d("delay", 1, 256, &sound);
    d.unit->setParameters("1046=5");
    d.run(impulse(256, 1, 0));
    EXPECT_EQ(d.unit->engine()->tapTime(), 2 * kOne);  // four beats at 120 bpm
    clock.tempo = 60;
    d.run(impulse(256, 1, 0));
    // Four taps of 4 s would need 16 s of line: the line stops at its room.
    EXPECT_EQ(d.unit->engine()->lineFrames(), kRate * ZSynthDelay::kMaxLineSeconds);

    // No tempo to follow: the block passes untouched.
    clock.tempo = 0;
    std::vector<int32_t> block(256, 12345);
    EXPECT_EQ(d.unit->process(block.data(), nullptr), 0);
    EXPECT_EQ(block, std::vector<int32_t>(256, 12345));
    base.setSongClock(nullptr);

    // Outside values: tap counts past 4 play 4, exponents outside 1..10 and decays above 0.65 are bounded.
    Unit<QssFxPDelay> e("delay", 1);
    e.unit->setParameters("1024=20;1025=40;1027=.9");
    EXPECT_EQ(e.unit->engine()->tapCount(), 4);
    EXPECT_EQ(e.unit->engine()->tapTime(), 12582912);
    e.unit->setParameter(QssFxPDelay::kInputTaps, 100 * kOne);  // a controller pushing the count far up
    e.run(impulse(2048, 1, kOne / 2));
}

TEST(Delay, LevelsReachTheLineAndRecordsStayInside) {
    Unit<QssFxPDelay> d("delay", 1);
    d.unit->setParameter(0, 123);
    d.unit->setParameter(1, 456);
    EXPECT_EQ(d.unit->engine()->levelCopy0(), 123);
    EXPECT_EQ(d.unit->engine()->levelCopy1(), 456);
    EXPECT_EQ(d.unit->dryLevel(), 123);
    EXPECT_STREQ(reinterpret_cast<const char*>(d.unit->info(QssFxP::kInfoDisplayName)), "Delay");
    const auto* list = reinterpret_cast<const QssFxParamInfoList*>(d.unit->info(QssFxP::kInfoParamDescription));
    ASSERT_EQ(list->count, 8);
    EXPECT_STREQ(list->entries[0].name, "Number of Taps");
}

// ---- Chorus ----

TEST(Chorus, LineLengthsDepthAndFeedbackConversions) {
    Unit<QssFxPChorus> c("chorus", 2);
    ChorusModel* m = c.unit->model();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->baseOffset(), 44100);
    EXPECT_EQ(m->maxDepth(), 2205);
    EXPECT_EQ(m->bufferFrames(), 46405);
    c.unit->setParameters("1026=0;1027=99");
    EXPECT_EQ(c.unit->depthSetting(), 312);
    EXPECT_EQ(c.unit->feedbackSetting(), 75);
    c.run(impulse(1024, 2, 0));
    EXPECT_EQ(m->depthSamples(), 13);
    EXPECT_EQ(m->feedback(), 75 * kOne / 100);
    c.unit->setParameter(QssFxPChorus::kParamType, 32);  // no preset: nothing changes
    EXPECT_EQ(c.unit->feedbackSetting(), 75);
}

TEST(Chorus, DelaysByAboutFiftyMillisecondsAndKeepsChannelsTogether) {
    Unit<QssFxPChorus> c("chorus", 2);
    const auto out = c.run(impulse(4096, 2, kOne / 2));
    // Default depth 6300 µs: D = 277; the voices delay by 2305 - D .. 2305 frames.
    int first = -1;
    for (int f = 0; f < 4096 && first < 0; ++f)
        if (out[2 * f] != 0) first = f;
    EXPECT_GE(first, 2305 - 278);
    EXPECT_LE(first, 2306);
    for (int f = 0; f < 4096; ++f) ASSERT_EQ(out[2 * f], out[2 * f + 1]) << f;
}

// ---- Reverb ----

TEST(Reverb, PresetNineGivesItsDampingTimeAndFeedback) {
    Unit<QssFxPReverb> r("reverb", 2);
    r.unit->setParameter(QssFxPReverb::kParamPreset, 9);
    r.run(impulse(1024, 2, 0));
    EXPECT_EQ(r.unit->combCount(), 6);
    EXPECT_EQ(r.unit->combLength(0, 5), 1491);
    EXPECT_EQ(r.unit->combLength(1, 0), 1139);
    EXPECT_NEAR(r.unit->combDamping() / double(kOne), 0.412, 0.002);
    EXPECT_NEAR(r.unit->effectiveTime() / double(kOne), 2.235, 0.002);
    EXPECT_NEAR(r.unit->combFeedback() / double(kOne), 0.901, 0.002);
}

TEST(Reverb, WidthZeroJoinsTheSidesAndPreDelayShiftsTheOutput) {
    auto run = [](const char* text, int channels) {
        Unit<QssFxPReverb> r("reverb", channels);
        r.unit->setParameters(text);
        return r.run(impulse(8192, channels, kOne / 2));
    };
    const auto narrow = run("1024=9;1029=0", 2);
    bool sound = false;
    for (size_t f = 0; f < narrow.size() / 2; ++f) {
        ASSERT_EQ(narrow[2 * f], narrow[2 * f + 1]) << f;
        sound = sound || narrow[2 * f] != 0;
    }
    EXPECT_TRUE(sound);
    const auto wide = run("1024=9", 2);
    bool differs = false;
    for (size_t f = 0; f < wide.size() / 2; ++f) differs = differs || wide[2 * f] != wide[2 * f + 1];
    EXPECT_TRUE(differs);

    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const auto plain = run("1024=9", channels);
        const auto late = run("1024=9;1030=167772", channels);
        for (int f = 0; f < 440; ++f) ASSERT_EQ(late[f * channels], 0);
        for (int f = 0; f + 440 < 8000; ++f) ASSERT_EQ(late[(f + 440) * channels], plain[f * channels]) << f;
    }
}

TEST(Reverb, CountsAreClampedToTheBanks) {
    Unit<QssFxPReverb> r("reverb", 2, 256);
    r.unit->setParameters("1033=40;1034=-3;1030=100.");
    EXPECT_EQ(r.unit->combCount(), 8);
    EXPECT_EQ(r.unit->allPassCount(), 0);
    EXPECT_EQ(r.unit->preDelay(), QssFxPReverb::kMaxPreDelay);
    r.run(impulse(4096, 2, kOne));
    r.unit->setParameters("1033=0;1034=9");
    EXPECT_EQ(r.unit->combCount(), 1);
    EXPECT_EQ(r.unit->allPassCount(), 4);
    r.run(impulse(4096, 2, kOne));
}

// ---- Fast reverb ----

TEST(FastReverb, LineAndTapsFollowTheSize) {
    Unit<QssFxPFastReverb> f("fastreverb", 1);
    EXPECT_EQ(f.unit->lineFrames(), 8819);
    EXPECT_EQ(f.unit->tapLead(0), 881);
    const auto out = f.run(impulse(8819, 1, kOne / 2));
    // Each tap's first echo arrives the line length less its lead after the input; the f = 0.85 tap first.
    int first = 0;
    for (int i = 1; i < 8819 && !first; ++i)
        if (out[i] != 0) first = i;
    EXPECT_EQ(first, 8819 - f.unit->tapLead(QssFxPFastReverb::kTaps - 1));
    for (int t = 0; t < QssFxPFastReverb::kTaps; ++t) EXPECT_NE(out[8819 - f.unit->tapLead(t)], 0) << t;
    EXPECT_EQ(8819 - f.unit->tapLead(0), 7938);
    // Four times what the line holds: the first output is (input x fb / 7) << 2.
    EXPECT_EQ(out[0], mulFixed24(kOne / 2, mulFixed24(2396745, 10066330)) * 4);

    for (int preset : {6, 7, 9, -1}) EXPECT_EQ(f.unit->setParameter(QssFxPFastReverb::kParamPreset, preset), QV_ERROR);
    EXPECT_EQ(f.unit->size(), 3355443);
    f.unit->setParameter(QssFxPFastReverb::kParamSize, 100000);  // 100 s: capped
    f.run(impulse(1024, 1, 0));
    EXPECT_EQ(f.unit->lineFrames(), 2 * kRate);
}

TEST(FastReverb, PassesBlocksUntilConfigured) {
    QssFxPOpenRecord record;
    const intptr_t made = createFxUnit("com/nerova_group/fastreverb", &record);
    auto* unit = reinterpret_cast<QssFxP*>(made);
    std::vector<int32_t> block(64, 777);
    EXPECT_EQ(unit->process(block.data(), nullptr), 0);
    EXPECT_EQ(block, std::vector<int32_t>(64, 777));
    unit->release();
}

// ---- Time stretch and pitch shift ----

std::vector<int32_t> tone(int frames, int channels, int period) {
    std::vector<int32_t> v(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(i) * channels + c] =
                static_cast<int32_t>(std::sin(2 * M_PI * i / period + c) * (kOne / 2));
    return v;
}

TEST(TimeStretch, IdentityAndRefusals) {
    const auto x = tone(20000, 2, 100);
    std::vector<int32_t> out(x.size());
    ASSERT_TRUE(timePitchBlock(x.data(), 20000, 2, out.data(), 20000, kRate, kOne));
    EXPECT_EQ(out, x);

    std::vector<int32_t> o(100, 1);
    EXPECT_FALSE(timePitchBlock(x.data(), 20000, 2, o.data(), 50, kRate, 0));
    EXPECT_EQ(o[0], 1);
    EXPECT_TRUE(timePitchBlock(x.data(), 0, 1, o.data(), 50, kRate, kOne));
    EXPECT_EQ(o[0], 0);
}

// The lags searched at 44100 Hz, and the lag a steady tone of `period` samples shows: the smallest multiple of
// its period within them.
constexpr int kMinLag = kRate / 100, kMaxLag = kRate / 50;
int lagOfTone(int period) {
    return (kMinLag + period - 1) / period * period;
}

// A steady tone of `period` samples, n of them readable from data(), with kMaxLag more of the tone before and
// after them.
struct PaddedTone {
    PaddedTone(int n, int period) : samples(static_cast<size_t>(n + 2 * kMaxLag)) {
        for (int j = 0; j < n + 2 * kMaxLag; ++j) samples[static_cast<size_t>(j)] = at(j - kMaxLag, period);
    }
    static int32_t at(int i, int period) { return static_cast<int32_t>(std::sin(2 * M_PI * i / period) * (kOne / 2)); }
    const int32_t* data() const { return samples.data() + kMaxLag; }
    std::vector<int32_t> samples;
};

TEST(TimeStretch, DetectsTheSmallestMultipleOfTheTonesPeriodInRange) {
    for (int period : {100, 130, 147, 200, 250, 300, 441}) {
        const PaddedTone x(3000, period);
        for (int at : {0, 555, 2000})
            EXPECT_EQ(findBestLag(x.data() + at, kMaxLag, kMinLag, kMaxLag), lagOfTone(period))
                << period << " at " << at;
    }
    EXPECT_EQ(lagOfTone(100), 500);
}

// Splices a period apart keep a steady tone steady only when the period they cut is a multiple of the tone's: the
// stretched tone is the tone itself, over the whole stretched length and no further.
TEST(TimeStretch, AStretchedToneStaysTheToneOverTheStretchedLength) {
    struct Case {
        int period, n;
        double T;
    } cases[] = {{100, 3000, 1.5},  {100, 3000, 2.0}, {130, 3120, 1.5},
                 {100, 4000, 0.75}, {100, 4000, 0.5}, {147, 4410, 0.6}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "period " << k.period << " T " << k.T);
        const PaddedTone x(k.n, k.period);
        const int32_t T = static_cast<int32_t>(k.T * kOne);
        const int length = static_cast<int>(static_cast<float>(k.n) * (static_cast<float>(T) / 16777216.0f));
        std::vector<int32_t> out(static_cast<size_t>(length) + 16, 0x5A5A5A5A);
        EXPECT_EQ(timeStretch(x.data(), k.n, out.data(), kMinLag, kMaxLag, T), length);
        // The crossfades add up to 1 + 1/L, a little above the tone.
        const int32_t tolerance = kOne / 2 / lagOfTone(k.period) + kOne / 1000;
        int off = 0;
        for (int i = 0; i < length; ++i)
            off += std::abs(out[static_cast<size_t>(i)] - PaddedTone::at(i, k.period)) > tolerance;
        EXPECT_EQ(off, 0) << "samples off the tone";
        for (int g = 0; g < 16; ++g) EXPECT_EQ(out[static_cast<size_t>(length + g)], 0x5A5A5A5A);
    }
}

// The sign changes of one channel of interleaved frames from..to, and the smallest peak of its 1000-frame windows.
struct ToneShape {
    int crossings = 0;
    int32_t weakestPeak = INT32_MAX;
};
ToneShape shapeOf(const std::vector<int32_t>& v, int channels, int channel, int from, int to) {
    ToneShape s;
    for (int w = from; w + 1000 <= to; w += 1000) {
        int32_t peak = 0;
        for (int f = w; f < w + 1000; ++f)
            peak = std::max(peak, std::abs(v[static_cast<size_t>(f * channels + channel)]));
        s.weakestPeak = std::min(s.weakestPeak, peak);
    }
    for (int f = from + 1; f < to; ++f)
        s.crossings += (v[static_cast<size_t>((f - 1) * channels + channel)] < 0) !=
                       (v[static_cast<size_t>(f * channels + channel)] < 0);
    return s;
}

TEST(TimeStretch, ExactlyCFramesOfTheToneAtItsShiftedPeriod) {
    // A stereo tone of period 100: shifted by P its period is 100 / P, stretched or not.
    const auto x = tone(20000, 2, 100);
    for (int c : {7000, 20000, 41000}) {
        for (double p : {1.0, 0.5, 1.5}) {
            SCOPED_TRACE(testing::Message() << c << " frames, P " << p);
            std::vector<int32_t> o(static_cast<size_t>(c) * 2 + 8, 0x5A5A5A5A);
            ASSERT_TRUE(timePitchBlock(x.data(), 20000, 2, o.data(), c, kRate, static_cast<int32_t>(p * kOne)));
            for (int k = 0; k < 8; ++k) EXPECT_EQ(o[static_cast<size_t>(c) * 2 + k], 0x5A5A5A5A);
            // The last frames take what the stretch reads past the input's end, silence.
            const int end = c - 1500;
            const double expected = 2.0 * end * p / 100;
            for (int channel = 0; channel < 2; ++channel) {
                const ToneShape s = shapeOf(o, 2, channel, 0, end);
                EXPECT_NEAR(s.crossings, expected, expected * 0.02 + 2) << "channel " << channel;
                EXPECT_GT(s.weakestPeak, kOne / 4) << "channel " << channel;
            }
        }
    }
}

TEST(TimeStretch, NearlyUnityRatiosCopyAndStereoStaysApart) {
    std::vector<int32_t> in(882 * 2 + 5000, 0);
    for (int i = 0; i < 5000; ++i) in[882 + i] = i * 1000;
    std::vector<int32_t> out(5000);
    EXPECT_EQ(timeStretch(in.data() + 882, 5000, out.data(), 441, 882, kOne + 15), 5000);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(out[i], i * 1000);

    // Left silent, right a tone: the left channel comes out silent after stretching and shifting.
    auto x = tone(10000, 2, 120);
    for (int i = 0; i < 10000; ++i) x[2 * i] = 0;
    std::vector<int32_t> o(2 * 13000);
    ASSERT_TRUE(timePitchBlock(x.data(), 10000, 2, o.data(), 13000, kRate, 3 * kOne / 2));
    bool right = false;
    for (int i = 0; i < 13000; ++i) {
        ASSERT_EQ(o[2 * i], 0);
        right = right || o[2 * i + 1] != 0;
    }
    EXPECT_TRUE(right);
}

// ---- In a network ----

TEST(TimeEffects, NetworksRunTheUnitsByName) {
    const char* text =
        "<fxm><unit t=\"reverb\" p=\"1024=32;0=1.;1=.2;1027=1.45;1028=.06;1029=1.;1033=6;1034=2;1031=12247367;1032=671088;1030=83886\"/>"
        "<unit t=\"delay\" p=\"1024=3;1025=8;1026=1.14;1027=.33;1028=.18;1029=.7;0=.84;1=.95\"/>"
        "<unit t=\"chorus\" p=\"1024=32;1025=53;1026=2;1027=88;0=8388608;1=8388608\"/>"
        "<unit t=\"fastreverb\"/></fxm>";
    QssFxPOpenRecord record;
    record.data = text;
    record.dataLength = static_cast<int32_t>(strlen(text));
    const intptr_t made = createFxUnit("qss/fx/m/class", &record);
    ASSERT_FALSE(made == 0 || qvIsErrorResult(made));
    auto* net = reinterpret_cast<QssFxP*>(made);
    QssBlockFormat f{24, kRate, 2, 512, 1024, 4096};
    ASSERT_EQ(net->configure(&f), 0);
    std::vector<int32_t> block = tone(512, 2, 100);
    const auto before = block;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(net->process(block.data(), nullptr), 0);
    EXPECT_NE(block, before);
    net->release();
}

}  // namespace
