#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/FixedMath.h"
#include "fx/FxAmplifier.h"
#include "fx/FxControlEnvelope.h"
#include "fx/FxOscillator.h"
#include "fx/FxRegistry.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int32_t kSentinel = 0x5A5A5A5;
// Free-running: no key tracking, no envelope, the frequency parameter sets the pitch.
constexpr const char* kFree = "1030=0;1031=0;";

QssFxP* makeUnit(const char* path, const std::string& text, int frames, int channels, void* context) {
    QssFxPOpenRecord record;
    record.userData = context;
    if (text.rfind("<fxm>", 0) == 0) {
        record.data = text.data();
        record.dataLength = static_cast<int32_t>(text.size());
    }
    const intptr_t made = createFxUnit(path, &record);
    EXPECT_FALSE(made == 0 || qvIsErrorResult(made)) << path;
    if (made == 0 || qvIsErrorResult(made)) return nullptr;
    auto* unit = reinterpret_cast<QssFxP*>(made);
    if (!record.data) unit->setParameters(text.c_str());
    const QssBlockFormat f{24, 44100, channels, frames, frames * channels, frames * channels * 4};
    unit->configure(&f);
    return unit;
}

struct Osc {
    explicit Osc(const std::string& params = "", int frames = 64, int channels = 1)
        : unit(static_cast<QssFxPTgOsc*>(makeUnit("tg/osc", params, frames, channels, &context))),
          samples(frames * channels) {}
    ~Osc() {
        if (unit) unit->release();
    }
    std::vector<int32_t> block(int32_t fill = kSentinel) {
        std::vector<int32_t> out(static_cast<size_t>(samples), fill);
        unit->process(out.data(), nullptr);
        return out;
    }
    int context = 0;
    QssFxPTgOsc* unit;
    int samples;
};

TEST(Oscillator, DefaultSineCycleIsTheRoundedSineTable) {
    Osc osc;
    osc.block();
    for (int i = 0; i < QssFxPTgOsc::kCycleFrames; ++i)
        ASSERT_EQ(osc.unit->cycleData()[i], std::lround(std::sin(2 * M_PI * i / 128) * 32767)) << i;
}

TEST(Oscillator, CycleBuilds) {
    struct Case {
        const char* params;
        int index;
        int16_t value;
    };
    const Case cases[] = {
        {"1280=1;", 0, -32768},  // the build's phase is i / 128: a rising saw starts at -1.0
        {"1280=1;", 64, 0},
        {"1280=1;", 127, 32256},
        {"1280=2;", 0, 32767},
        {"1280=3;", 0, -32768},
        {"1280=3;", 32, 0},
        {"1280=3;", 64, 32767},
        {"1280=4;1283=25.;", 31, 32767},  // a pulse high for a quarter of the cycle
        {"1280=4;1283=25.;", 32, -32768},
        {"1280=4;1283=25.;", 127, -32768},
        {"1288=0.;1289=1.;", 0, 16384},  // a sine from 0 to full scale
        {"1288=0.;1289=1.;", 32, 32767},
        {"1288=0.;1289=1.;", 96, 0},
        {"1288=1.;1289=-1.;", 32, -32767},  // minimum above maximum inverts the cycle
        {"1280=5;", 0, -32768},
        {"1280=5;", 24, 32767},   // the top of the trapezoid
        {"1280=5;", 100, -32768}, // past the up point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.params) + " " + std::to_string(c.index));
        Osc osc(c.params);
        osc.block();
        EXPECT_EQ(osc.unit->cycleData()[c.index], c.value);
    }
}

TEST(Oscillator, TrapezoidPartsAtFiftyFiftyFifty) {
    Osc osc("1280=5;1283=50.;1284=50.;1285=50.;");
    const auto& s = osc.unit->shape();
    EXPECT_NEAR(s.up, kOne / 2, 16);
    EXPECT_NEAR(s.square, kOne / 4, 16);
    EXPECT_NEAR(s.slant, kOne / 8, 16);
    EXPECT_NEAR(s.fall, kOne / 8, 16);
    EXPECT_EQ(s.squarePlusSlant, s.square + s.slant);
    // Parts never shrink below a hundredth of the cycle.
    Osc thin("1280=5;1284=100.;1285=0.;");
    EXPECT_EQ(thin.unit->shape().slant, 167772);
    EXPECT_EQ(thin.unit->shape().fall, 167772);
}

TEST(Oscillator, TwoOscillatorsIntoAJunctionOutputTheSum) {
    const std::string a = std::string(kFree) + "1028=440000;";
    const std::string b = std::string(kFree) + "1028=660000;1280=1;";
    const std::string text = "<fxm><unit t=\"tg/osc\" p=\"" + a + "\"/><unit t=\"tg/osc\" p=\"" + b +
                             "\"/><unit t=\"j\" i=\"1,1.;2,1.;\"/></fxm>";
    int context = 0;
    QssFxP* net = makeUnit("qss/fx/m/class", text, 64, 2, &context);
    ASSERT_NE(net, nullptr);
    Osc alone1(a, 64, 2), alone2(b, 64, 2);
    for (int blockIndex = 0; blockIndex < 8; ++blockIndex) {
        const auto x = alone1.block();
        const auto y = alone2.block();
        std::vector<int32_t> sum(128, kSentinel);
        net->process(sum.data(), nullptr);
        bool sounding = false;
        for (int i = 0; i < 128; ++i) {
            ASSERT_EQ(sum[i], x[i] + y[i]) << blockIndex << " " << i;
            sounding |= x[i] != 0 && y[i] != 0;
        }
        EXPECT_TRUE(sounding);
    }
    net->release();
}

TEST(Oscillator, NoteOnOfKey69ThroughANetworkMeasures440Hz) {
    int context = 0;
    QssFxP* net = makeUnit("qss/fx/m/class", "<fxm><unit t=\"tg/osc\"/></fxm>", 512, 1, &context);
    ASSERT_NE(net, nullptr);
    QSS_FXSYNTH_NOTEINFO note;
    note.key = 69;
    note.previousKey = -1;
    note.velocity = 100;
    ASSERT_EQ(net->setParameter(512, reinterpret_cast<intptr_t>(&note)), 0);
    std::vector<int32_t> signal;
    std::vector<int32_t> block(512);
    for (int i = 0; i < 100; ++i) {
        net->process(block.data(), nullptr);
        signal.insert(signal.end(), block.begin(), block.end());
    }
    // Rising zero crossings, placed between samples, after the attack.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 4096; i + 1 < signal.size(); ++i) {
        if (signal[i] < 0 && signal[i + 1] >= 0) {
            const double t = i + static_cast<double>(-signal[i]) / (static_cast<double>(signal[i + 1]) - signal[i]);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    ASSERT_GT(crossings, 100);
    const double hz = (crossings - 1) * 44100.0 / (last - first);
    EXPECT_NEAR(hz, 440.0, 440.0 * 0.005);
    net->release();
}

TEST(Oscillator, NoteEnvelopeParametersReachTheNextNote) {
    Osc osc("1042=100;1052=40;");
    QSS_FXSYNTH_NOTEINFO note;
    note.key = 60;
    note.previousKey = -1;
    note.velocity = 127;
    osc.unit->setParameter(512, reinterpret_cast<intptr_t>(&note));
    EXPECT_EQ(osc.unit->envelopeUnit()->stages().attackLength, 4410);
    EXPECT_EQ(osc.unit->envelopeUnit()->stages().releaseSamples, 1764);
}

TEST(Oscillator, RingModeMultipliesTheIncomingBlock) {
    const std::string params = std::string(kFree) + "1028=440000;";
    Osc plain(params, 64, 2), ring(params + "1297=1;", 64, 2);
    for (int b = 0; b < 4; ++b) {
        const auto reference = plain.block();
        const auto out = ring.block(kOne / 2);
        for (int i = 0; i < 128; ++i) ASSERT_EQ(out[i], mulFixed24(kOne / 2, reference[i])) << i;
    }
}

TEST(Oscillator, ControllerModeWritesOneValuePerBlock) {
    // 1 Hz at 441 frames a block: one cycle every 100 blocks.
    for (const char* extra : {"", "1297=1;"}) {
        SCOPED_TRACE(extra);
        Osc osc(std::string("6=1;") + kFree + "1028=1000;" + extra, 441);
        const bool ring = *extra != 0;
        for (int b = 0; b < 100; ++b) {
            const auto out = osc.block();
            for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], kSentinel) << b << " " << i;
            // Ring mode multiplies the one control value and nothing after it.
            if (ring)
                ASSERT_EQ(out[0], 0);
            else if (b > 0)  // the reader's left point trails the position by one frame of the cycle
                ASSERT_NEAR(out[0], kOne * std::sin(2 * M_PI * (b * 1.28 - 1) / 128), kOne / 100) << b;
        }
        EXPECT_EQ(osc.unit->info(QssFxP::kInfoParamText), 1);
    }
}

TEST(Oscillator, NoiseOverwritesTheBlockWithinTheLevels) {
    struct Case {
        const char* params;
        int32_t low, high;
    };
    const Case cases[] = {
        {"1280=6;", -kOne, kOne},
        {"1280=6;1288=0.;1289=1.;", 0, kOne},
        {"1280=6;1281=.5;", -kOne / 2, kOne / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        Osc osc(c.params, 256, 2);
        const auto out = osc.block();
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (int32_t s : out) {
            ASSERT_GE(s, c.low);
            ASSERT_LT(s, c.high);
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        EXPECT_LT(lo, c.low + (c.high - c.low) / 8);
        EXPECT_GT(hi, c.high - (c.high - c.low) / 8);
        EXPECT_NE(out[0], out[1]);  // each channel of a frame draws its own value
    }
    Osc control("6=1;1280=6;", 64);
    const auto out = control.block();
    EXPECT_NE(out[0], kSentinel);
    for (size_t i = 1; i < out.size(); ++i) ASSERT_EQ(out[i], kSentinel);
}

TEST(Oscillator, DescribesItself) {
    Osc osc;
    EXPECT_STREQ(osc.unit->getDisplayName(), "Tone: Osc");
    EXPECT_STREQ(reinterpret_cast<const char*>(osc.unit->info(QssFxP::kInfoEditorKey)), "quorvane/wembric/p/tg/osc/gui2");
    EXPECT_EQ(osc.unit->info(23), 0);
    EXPECT_EQ(osc.unit->info(QssFxP::kInfoParamText), 0);
    const auto* list = reinterpret_cast<const QssFxParamInfoList*>(osc.unit->info(QssFxP::kInfoParamDescription));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 8);
    EXPECT_EQ(list->entries[0].id, 1284);
    EXPECT_EQ(list->entries[0].modulationId, 1290);
    EXPECT_STREQ(list->entries[0].name, "Square Ratio");
    EXPECT_EQ(list->entries[5].first, -kOne);
}

}  // namespace
