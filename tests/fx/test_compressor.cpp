#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "fx/FxCompressor.h"
#include "sound/QssStreamRecord.h"
#include "tests/fx/EffectFixture.h"

namespace {

using Compressor = Effect<QssFxPCompressor>;

const char* kMicrophoneChain = "1024=0;1025=.022;1026=.344;1027=2.6;1028=-20.;1029=-2.;1030=6.4;1031=6.4";

std::vector<int32_t> constant(const Compressor& c, int32_t v) {
    return std::vector<int32_t>(static_cast<size_t>(c.samples()), v);
}

TEST(Compressor, MicrophoneChainCompressesWithoutReachingTheLimiter) {
    Compressor c("compressor", 2, 1024);
    c.unit->setParameters(kMicrophoneChain);
    c.run(constant(c, 0));
    const QssFxPCompressor::Derived& d = c.unit->derived();
    EXPECT_NEAR(real(d.limitFrom), 21.9, 0.1);
    EXPECT_NEAR(real(d.threshold), 0.1, 1e-4);
    EXPECT_NEAR(real(QssFxPCompressor::applyGain(fixed(2.09), fixed(2.09), d)), 0.32, 0.005);

    // Full scale, raised by 6.4 dB to 2.09, settles near 0.32 before the output gain.
    c.unit->setParameters("1031=0.");
    const auto out = c.settle(constant(c, kOne), 30);
    EXPECT_NEAR(real(c.unit->envelope(0)), 2.09, 0.01);
    EXPECT_NEAR(real(out.back()), 0.32, 0.01);
}

TEST(Compressor, ThresholdAboveLimitIsAPureLimiter) {
    Compressor c("compressor", 2, 1024);
    c.unit->setParameters("1028=0.;1029=-3.;1025=.001;1026=.1;");
    const auto loud = c.settle(constant(c, kOne), 10);
    EXPECT_EQ(c.unit->derived().limitFrom, c.unit->derived().limit);
    EXPECT_NEAR(real(loud.back()), 0.7079, 0.002);
    // Below the limit nothing changes (the compressing range is empty).
    Compressor quiet("compressor", 2, 1024);
    quiet.unit->setParameters("1028=0.;1029=-3.;");
    const auto x = noise(quiet.samples(), fixed(0.6));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(quiet.run(x), x);
}

TEST(Compressor, ShapesOfTheCurve) {
    // Default settings: threshold -10 dB, ratio 2, limit -3 dB (H at +4 dB).
    struct Case {
        const char* text;
        double in;
        double out;
    } cases[] = {
        {"", 0.2, 0.2},                                         // below the threshold
        {"", 1.0, 1.0 * std::pow(1.0 / 0.3162, -0.5)},          // compressed: (v/T)^(1/R - 1)
        {"1027=.4;1028=-20.;", 0.2, 0.2 * std::pow(2.0, 1.5)},  // a ratio below 1 expands
        {"1027=0.;", 0.6, 0.6},                                 // a ratio of 0 acts as 1:1
        {"1027=0.;", 0.9, 0.7079},                              // (then the limiter takes over at the limit)
        {"1024=1;1025=.01;1026=.001;", 0.2, 0.2},               // RMS below the threshold
    };
    for (const auto& k : cases) {
        Compressor c("compressor", 1, 1024);
        c.unit->setParameters(k.text);
        const auto out = c.settle(constant(c, fixed(k.in)), 40);
        EXPECT_NEAR(real(out.back()), k.out, 0.01) << k.text << " " << k.in;
    }
    // Below the threshold with 0 dB gains the signal is bit-identical.
    Compressor c("compressor", 2, 256);
    const auto x = noise(c.samples(), fixed(0.3));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.run(x), x);
}

TEST(Compressor, RmsWithAttackNotBelowReleaseFollowsAtOnce) {
    Compressor c("compressor", 1, 64);
    c.unit->setParameters("1024=1;1025=.1;1026=.05;");
    c.run(constant(c, 0));
    EXPECT_EQ(c.unit->derived().beta, kOne);
    c.settle(constant(c, kOne), 200);
    const int32_t high = c.unit->envelope(0);
    c.run(constant(c, 0));
    // The release does not smooth: the envelope is the RMS, which falls through the attack alone.
    Compressor smooth("compressor", 1, 64);
    smooth.unit->setParameters("1024=1;1025=.1;1026=.5;");
    smooth.settle(constant(smooth, kOne), 200);
    smooth.run(constant(smooth, 0));
    EXPECT_LT(c.unit->envelope(0), smooth.unit->envelope(0));
    EXPECT_LT(c.unit->envelope(0), high);
}

TEST(Compressor, ChannelsKeepSeparateEnvelopes) {
    Compressor c("compressor", 2, 512);
    std::vector<int32_t> x(static_cast<size_t>(c.samples()));
    for (size_t i = 0; i < x.size(); i += 2) {
        x[i] = kOne;
        x[i + 1] = fixed(0.1);
    }
    const auto out = c.settle(x, 10);
    for (size_t i = 0; i < out.size(); i += 2) {
        EXPECT_NEAR(real(out[i]), std::pow(1.0 / 0.3162, -0.5), 0.002) << i;
        EXPECT_EQ(out[i + 1], fixed(0.1)) << i;
    }
}

TEST(Compressor, KeyBlockDrivesTheDetector) {
    Compressor keyed("compressor", 2, 256), plain("compressor", 2, 256);
    const auto x = constant(keyed, fixed(0.5));
    const auto key = constant(keyed, kOne);
    MomBlockInfo info{};
    info.size = sizeof(info);
    info.keyBlock = const_cast<int32_t*>(key.data());
    std::vector<int32_t> a, b;
    for (int i = 0; i < 20; ++i) {
        a = keyed.run(x, &info);
        b = plain.run(x);
    }
    EXPECT_NEAR(real(a.back()), 0.5 * std::pow(1.0 / 0.3162, -0.5), 0.01);
    EXPECT_NEAR(real(b.back()), 0.5 * std::pow(0.5 / 0.3162, -0.5), 0.01);
    // A context without a key block (or too short to hold one) reads the signal.
    info.keyBlock = nullptr;
    EXPECT_EQ(plain.run(x, &info), b);
    info.keyBlock = const_cast<int32_t*>(key.data());
    info.size = 16;
    EXPECT_EQ(plain.run(x, &info), b);
}

TEST(Compressor, DegenerateSettingsStayDefined) {
    struct Case {
        const char* text;
    } cases[] = {
        {"1025=0.;1026=0.;"},  // zero times follow at once
        {"1024=1;1025=0.;1026=0.;"},
        {"1025=-1.;1026=-1.;1027=-2.;"},
        {"1028=-128.;1029=-127.;"},  // the lowest threshold 8.24 holds: 1/T passes 32 bits
        {"1028=-200;1029=-3.;"},     // an integer text: a tiny fraction of a dB
        {"1025=127.;1026=127.;1027=127.;1028=100.;1029=120.;1030=40.;1031=-100."},
        {"1027=.0001;1028=-100.;1029=100.;"},
    };
    for (const auto& k : cases) {
        Compressor c("compressor", 2, 256);
        c.unit->setParameters(k.text);
        c.settle(noise(c.samples(), kOne), 3);
        c.settle(constant(c, INT32_MAX), 2);
        const QssFxPCompressor::Derived& d = c.unit->derived();
        EXPECT_GT(d.alpha, 0) << k.text;
        EXPECT_GT(d.beta, 0) << k.text;
        EXPECT_GT(d.threshold, 0) << k.text;
        EXPECT_GT(d.inverseThreshold, 0) << k.text;
    }
    Compressor zero("compressor", 1, 64);
    zero.unit->setParameters("1025=0.;");
    zero.run(constant(zero, 0));
    EXPECT_EQ(zero.unit->derived().alpha, kOne);
}

TEST(Compressor, ParameterChangesWaitForTheSoundLock) {
    Compressor c("compressor", 2, 64);
    std::atomic<bool> done{false};
    c.sound.lock();
    std::thread editor([&] {
        c.unit->setParameter(QssFxPCompressor::kParamRatio, 4 * kOne);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    c.sound.unlock();
    editor.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(c.sound.lockDepth(), 0);
}

TEST(Compressor, DefaultTextRestoresTheDefaultsAndInfoAnswers) {
    Compressor fresh("compressor", 2, 256), edited("compressor", 2, 256);
    edited.unit->setParameters(kMicrophoneChain);
    edited.unit->setParameters("1024=0;1025=.001;1026=.1;1027=2.;1028=-10.;1029=-3.;1030=0.;1031=0.;");
    const auto x = noise(fresh.samples(), kOne);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(edited.run(x), fresh.run(x));
    const QssFxPCompressor::Derived& d = edited.unit->derived();
    const QssFxPCompressor::Derived& f = fresh.unit->derived();
    EXPECT_EQ(d.alpha, f.alpha);
    EXPECT_EQ(d.beta, f.beta);
    EXPECT_EQ(d.limitFrom, f.limitFrom);
    EXPECT_EQ(d.inverseThreshold, f.inverseThreshold);
    EXPECT_STREQ(reinterpret_cast<const char*>(fresh.unit->info(QssFxP::kInfoEditorKey)),
                 "quorvane/wembric/p/compressor/gui2");
    EXPECT_STREQ(fresh.unit->getDisplayName(), "Compressor");
    EXPECT_EQ(describe(fresh.unit), nullptr);
    // The levels are kept but do nothing.
    fresh.unit->setParameters("0=.5;1=0.;");
    EXPECT_EQ(fresh.unit->info(QssFxP::kInfoDryLevel), kOne / 2);
    EXPECT_EQ(fresh.run(x), edited.run(x));
}

}  // namespace
