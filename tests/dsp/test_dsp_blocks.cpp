// Block helpers: gains, ramps, pans, soft clip, PCM mixing and conversion, IIR, wave readers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"
#include "dsp/Kernels.h"
#include "dsp/PanLaw.h"
#include "dsp/PcmFormat.h"

namespace {

constexpr int32_t kOne = 1 << 24;
int32_t fx(double v) {
    return static_cast<int32_t>(v * kOne);
}

TEST(GainHelpers, UnityAndZeroFastPaths) {
    std::vector<int32_t> block = {kOne, -3, 12345678, INT32_MIN};
    const auto original = block;
    scaleSamples(4, block.data(), kOne);
    EXPECT_EQ(block, original);
    scaleSamples(4, block.data(), kOne / 2);
    EXPECT_EQ(block, (std::vector<int32_t>{kOne / 2, -2, 6172839, INT32_MIN / 2}));
    scaleSamples(4, block.data(), 0);
    EXPECT_EQ(block, std::vector<int32_t>(4, 0));

    std::vector<int32_t> dst = {1, 2, 3, 4};
    mixAddScaled(4, dst.data(), original.data(), 0);
    EXPECT_EQ(dst, (std::vector<int32_t>{1, 2, 3, 4}));
    mixAddScaled(2, dst.data(), original.data(), kOne);
    EXPECT_EQ(dst, (std::vector<int32_t>{kOne + 1, -1, 3, 4}));
    scaleBlockInto(4, dst.data(), original.data(), kOne);
    EXPECT_EQ(dst, original);
    scaleBlockInto(4, dst.data(), original.data(), 0);
    EXPECT_EQ(dst, std::vector<int32_t>(4, 0));
    // Sums wrap rather than saturate (and rather than being undefined).
    std::vector<int32_t> big = {INT32_MAX};
    const int32_t one = 1;
    mixAddScaled(1, big.data(), &one, kOne);
    EXPECT_EQ(big[0], INT32_MIN);
}

TEST(GainHelpers, RampFromZeroToOne) {
    std::vector<int32_t> block(4, kOne);
    rampGain(4, block.data(), 0, kOne);
    EXPECT_EQ(block, (std::vector<int32_t>{kOne / 4, kOne / 2, 3 * kOne / 4, kOne}));
    // Downwards, and a product past the int32 range stops at its end.
    std::vector<int32_t> down = {kOne, kOne};
    rampGain(2, down.data(), kOne, 0);
    EXPECT_EQ(down, (std::vector<int32_t>{kOne / 2, 0}));
    std::vector<int32_t> loud = {INT32_MAX, INT32_MIN};
    rampGain(2, loud.data(), 100 * kOne, 120 * kOne);
    EXPECT_EQ(loud, (std::vector<int32_t>{INT32_MAX, INT32_MIN}));
}

TEST(SoftClip, CurvePoints) {
    struct Case {
        int32_t in;
        int32_t out;
    } cases[] = {
        {0, 0},
        {fx(0.5), fx(0.5)},
        {13421772, 13421772},
        {-13421772, -13421772},
        {33632110, 16659104},
        {-33632110, -16659104},
        {fx(10.0), 16659104 + 1250},
    };
    for (const auto& c : cases) {
        int32_t v = c.in;
        softClipBlock(&v, 1);
        EXPECT_EQ(v, c.out) << c.in;
    }
    // Across the whole range the output rises monotonically and stays below full scale.
    int32_t previous = INT32_MIN;
    for (int64_t x = INT32_MIN; x <= INT32_MAX; x += 1 << 16) {
        int32_t v = static_cast<int32_t>(x);
        softClipBlock(&v, 1);
        ASSERT_GE(v, previous) << x;
        ASSERT_LT(v, kOne);
        ASSERT_GT(v, -kOne);
        previous = v;
    }
}

TEST(PanHelpers, PanRampReachesTheLastPanBeforeTheNew) {
    const int frames = 256;
    std::vector<int32_t> block(2 * frames, kOne);
    panGainRamp(2 * frames, block.data(), 127, 64, kOne, kOne);
    EXPECT_EQ(block[0], kOne);
    EXPECT_EQ(block[1], kOne);
    int32_t right = 0;
    const int32_t left = panSideGain(126, &right);
    EXPECT_EQ(block[2 * frames - 2], mulFixed24(left, kOne));
    EXPECT_EQ(block[2 * frames - 1], right);
    EXPECT_NE(left, panSideGain(127, &right));
}

TEST(PanHelpers, GainRampAndDegenerateBlocks) {
    std::vector<int32_t> block(8, kOne);
    panGainRamp(8, block.data(), 64, 64, kOne, 0);
    EXPECT_EQ(block, (std::vector<int32_t>{0, 0, kOne / 4, kOne / 4, kOne / 2, kOne / 2, 3 * kOne / 4, 3 * kOne / 4}));
    // A single frame uses the previous values; an empty or half frame is left alone.
    std::vector<int32_t> one = {kOne, kOne, 7};
    panGainRamp(2, one.data(), 0, 127, kOne, kOne / 2);
    EXPECT_EQ(one, (std::vector<int32_t>{0, kOne / 2, 7}));
    panGainRamp(1, one.data(), 0, 127, kOne, kOne / 2);
    panGainRamp(0, nullptr, 0, 127, kOne, kOne / 2);
    EXPECT_EQ(one[0], 0);
    std::vector<int32_t> silent = {5, 6};
    panGainRamp(2, silent.data(), 10, 20, 0, 0);
    EXPECT_EQ(silent, (std::vector<int32_t>{0, 0}));
}

TEST(PanHelpers, ConstantPan) {
    std::vector<int32_t> block = {kOne, kOne, kOne, kOne};
    panGain(4, block.data(), 127, kOne / 2);
    EXPECT_EQ(block, (std::vector<int32_t>{0, kOne / 2, 0, kOne / 2}));
    block.assign(4, kOne);
    panGain(4, block.data(), 0, kOne);
    EXPECT_EQ(block, (std::vector<int32_t>{kOne, 0, kOne, 0}));
    panGain(4, block.data(), 64, 0);
    EXPECT_EQ(block, std::vector<int32_t>(4, 0));
}

TEST(PcmToSamples, Sixteen) {
    // Odd count from an odd address, so both a leading and a trailing single sample occur.
    alignas(4) int16_t raw[8] = {0, 32767, -32768, 1, -1, 16384, 3, 0};
    std::vector<int32_t> out(6, 99);
    convertPcm16Block(5, out.data(), raw + 1, kOne);
    EXPECT_EQ(out, (std::vector<int32_t>{32767 * 512, -32768 * 512, 512, -512, 16384 * 512, 99}));
    convertPcm16Block(2, out.data(), raw + 1, kOne / 2);
    EXPECT_EQ(out[0], 32767 * 256);
    EXPECT_EQ(out[1], -32768 * 256);
    convertPcm16Block(2, out.data(), raw + 1, 0);
    EXPECT_EQ(out[0], 0);

    std::vector<int32_t> stereo(6, 99);
    convertPcm16MonoToStereo(5, stereo.data(), raw + 1, kOne);
    EXPECT_EQ(stereo, (std::vector<int32_t>{32767 * 512, 32767 * 512, -32768 * 512, -32768 * 512, 99, 99}));
}

struct MixCase {
    const char* name;
    int inCh, bits, outCh;
    int useGain, useChannelGains;
    int32_t gain, leftGain, rightGain;
    std::vector<int32_t> samples;  // PCM values
    std::vector<int32_t> before;
    int overwrite;
    std::vector<int32_t> after;
};

TEST(MixPcmIntoBuffer, FormatsMappingsAndGains) {
    const int32_t h = kOne / 2;
    const MixCase cases[] = {
        {"16 stereo to mono, no gain", 2, 16, 1, 0, 0, 0, 0, 0, {16384, -16384, 100, 300}, {7, 7}, 1, {0, 200 << 9}},
        {"8 mono 127 stores", 1, 8, 1, 0, 0, 0, 0, 0, {127, -128}, {5, 5}, 1, {127 << 17, -128 * 131072}},
        {"8 stereo to mono average", 2, 8, 1, 0, 0, 0, 0, 0, {100, 50}, {0}, 1, {75 << 17}},
        {"16 stereo channel gains beat uniform", 2, 16, 2, 1, 1, kOne, h, 0, {1000, 1000}, {0, 0}, 1, {1000 << 8, 0}},
        {"16 mono to stereo uniform adds", 1, 16, 2, 1, 0, h, 0, 0, {-2}, {10, 20}, 0, {10 - 512, 20 - 512}},
        {"8 mono to stereo channel gains", 1, 8, 2, 0, 1, 0, kOne, h, {1}, {0, 0}, 1, {1 << 17, 1 << 16}},
        {"16 mono uniform gain 0 adds nothing", 1, 16, 1, 1, 0, 0, 0, 0, {9999}, {42}, 0, {42}},
    };
    for (const auto& c : cases) {
        std::vector<int16_t> s16(c.samples.begin(), c.samples.end());
        std::vector<int8_t> s8(c.samples.begin(), c.samples.end());
        QssPcmSource source{c.inCh,
                            c.bits,
                            0,
                            c.useGain,
                            c.useChannelGains,
                            c.gain,
                            c.leftGain,
                            c.rightGain,
                            c.bits == 16 ? static_cast<const void*>(s16.data()) : s8.data()};
        std::vector<int32_t> out = c.before;
        QssPcmTarget target{c.outCh, 0, static_cast<int32_t>(out.size() / c.outCh), 0, 0, nullptr, out.data()};
        EXPECT_EQ(mixPcmIntoBuffer(&source, &target, c.overwrite), 0) << c.name;
        EXPECT_EQ(out, c.after) << c.name;
    }
}

TEST(MixPcmIntoBuffer, RefusesWhatItCannotRead) {
    int16_t pcm[2] = {1, 2};
    int32_t out[2] = {3, 4};
    QssPcmSource source{2, 16, 0, 0, 0, 0, 0, 0, pcm};
    QssPcmTarget target{2, 0, 1, 0, 0, nullptr, out};
    for (auto change :
         {+[](QssPcmSource&s, QssPcmTarget&) { s.bits = 24; }, +[](QssPcmSource&s, QssPcmTarget&) { s.channels = 3; },
          +[](QssPcmSource&, QssPcmTarget&t) { t.channels = 0; },
          +[](QssPcmSource&s, QssPcmTarget&) { s.data = nullptr; }}) {
        QssPcmSource s = source;
        QssPcmTarget t = target;
        change(s, t);
        EXPECT_EQ(mixPcmIntoBuffer(&s, &t, 1), -1);
        EXPECT_EQ(out[0], 3);
    }
}

TEST(PcmFormat, ReformatsAsWaveFilesHoldIt) {
    const uint8_t u8[4] = {0x80, 0x00, 0xFF, 0x81};
    int16_t s16[4] = {};
    convertPcmFormat(u8, s16, 4, 8, 2, 16, 1);  // stereo to mono keeps the first channel
    EXPECT_EQ(s16[0], 0);
    EXPECT_EQ(s16[1], 0x7F00);
    EXPECT_EQ(s16[2], 0);

    const int16_t mono[2] = {0, -32768};
    uint8_t bytes[4] = {};
    convertPcmFormat(mono, bytes, 2, 16, 1, 8, 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x80, 0x80, 0x00, 0x00}));

    std::vector<uint8_t> stereo8(200, 0x40);
    auto* converted = static_cast<int16_t*>(convertPcmToNewBuffer(stereo8.data(), 100, 8, 2, 16, 1));
    ASSERT_NE(converted, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(converted[i], static_cast<int16_t>((0x40 << 8) ^ 0x8000));
    // The array allocator that qvFree releases to.
    ::operator delete[](converted);
    EXPECT_EQ(convertPcmToNewBuffer(stereo8.data(), 0, 8, 2, 16, 1), nullptr);
    EXPECT_EQ(convertPcmToNewBuffer(stereo8.data(), 10, 12, 2, 16, 1), nullptr);
}

TEST(Rearrangers, SplitJoinAndWiden) {
    const int32_t stereo[6] = {1, -1, 2, -2, 3, -3};
    int32_t left[3], right[3], joined[6];
    deinterleaveStereo(stereo, left, right, 3);
    EXPECT_EQ(std::vector<int32_t>(left, left + 3), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(std::vector<int32_t>(right, right + 3), (std::vector<int32_t>{-1, -2, -3}));
    interleaveStereo(left, right, joined, 3);
    EXPECT_EQ(0, std::memcmp(joined, stereo, sizeof stereo));

    std::vector<int32_t> buffer = {7, 8, 9, 0, 0, 0};
    monoToStereoInPlace(buffer.data(), 0);
    EXPECT_EQ(buffer, (std::vector<int32_t>{7, 8, 9, 0, 0, 0}));
    monoToStereoInPlace(buffer.data(), 3);
    EXPECT_EQ(buffer, (std::vector<int32_t>{7, 7, 8, 8, 9, 9}));
}

// A job over buffers that carry two history words in front, as the filter units keep them.
struct IirFixture {
    std::vector<int32_t> in, out;
    IirFixture(std::vector<int32_t> history, std::vector<int32_t> samples, std::vector<int32_t> outHistory)
        : in(std::move(history)), out(std::move(outHistory)) {
        in.insert(in.end(), samples.begin(), samples.end());
        out.resize(in.size(), 0x5A5A5A5A);
    }
    std::vector<int32_t> run(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int p, int q) {
        IirJob job{in.data() + 2, out.data() + 2, a.data(), b.data(), p, q, static_cast<int32_t>(in.size() - 2)};
        EXPECT_EQ(iirFilterBlock(&job), 0);
        return std::vector<int32_t>(out.begin() + 2, out.end());
    }
};

TEST(IirFilterBlock, DirectFormWithHistory) {
    // Pure delay of two samples reads the input history.
    IirFixture delay({11, 22}, {kOne, 0, 0}, {0, 0});
    EXPECT_EQ(delay.run({0, 0, 0}, {0, 0, kOne}, 2, 2), (std::vector<int32_t>{11, 22, kOne}));
    // y[n] = x[n] + 0.5 y[n-1]: the impulse decays by halves, starting from the output history.
    IirFixture decay({0, 0}, {kOne, 0, 0, 0}, {0, kOne});
    EXPECT_EQ(decay.run({0, -kOne / 2, 0}, {kOne, 0, 0}, 2, 2),
              (std::vector<int32_t>{kOne + kOne / 2, 3 * kOne / 4, 3 * kOne / 8, 3 * kOne / 16}));
    // Orders other than two take the general loop: a three-tap moving sum without feedback.
    IirFixture sum({0, 0}, {kOne, kOne, kOne, 0, 0}, {0, 0});
    std::vector<int32_t> out = sum.run({0}, {kOne, kOne, kOne}, 0, 2);
    EXPECT_EQ(out, (std::vector<int32_t>{kOne, 2 * kOne, 3 * kOne, 2 * kOne, kOne}));
    IirFixture first({0, 0}, {kOne, 0}, {0, 0});
    EXPECT_EQ(first.run({0, -kOne / 4}, {kOne}, 1, 0), (std::vector<int32_t>{kOne, kOne / 4}));
    EXPECT_EQ(iirFilterBlock(nullptr), -1);
}

TEST(IirFilterBlock, AFeedbackProductOfInt32MinWraps) {
    // y[-1] = INT32_MIN times a feedback of 1.0 gives INT32_MIN, whose subtraction wraps to +2^31: the sum of
    // 1 and that wraps to INT32_MIN + 1, on both the biquad's loop and the general one.
    const std::vector<int32_t> feedback = {kOne, kOne, 0};
    for (int order : {2, 1}) {
        IirFixture f({0, 0}, {kOne, 0}, {0, INT32_MIN});
        const std::vector<int32_t> out = f.run(feedback, {1, 0, 0}, order, order == 2 ? 2 : 0);
        EXPECT_EQ(out[0], INT32_MIN + 1) << order;
    }
}

SampleCursor cursor(int32_t step, int32_t fractionStep, int32_t frames, int32_t end, int32_t loopLength,
                    int32_t mayStop, int32_t hasLoop) {
    SampleCursor c{};
    c.current = 1;
    c.previous = 0;
    c.step = step;
    c.fractionStep = fractionStep;
    c.frames = frames;
    c.gain = kOne;
    c.endIndex = end;
    c.loopLength = loopLength;
    c.mayStop = mayStop;
    c.hasLoop = hasLoop;
    return c;
}

TEST(WaveReaders, SixteenBitCopiesAtUnitStep) {
    const int16_t wave[6] = {100, -200, 300, -400, 500, -600};
    std::vector<int32_t> block(4, 1);
    SampleCursor c = cursor(1, 0, 4, 6, 0, 1, 0);
    c.gainIncrement = 0;
    EXPECT_EQ(readWave16(block.data(), wave, &c), 1);
    // At fraction 0 each frame is the left point; reading adds into the block.
    EXPECT_EQ(block, (std::vector<int32_t>{1 + 100 * 512, 1 - 200 * 512, 1 + 300 * 512, 1 - 400 * 512}));
    EXPECT_EQ(c.current, 5);
    EXPECT_EQ(c.previous, 4);
}

TEST(WaveReaders, HalfStepsInterpolateAndGainRamps) {
    const int16_t wave[4] = {0, 1000, 2000, 3000};
    std::vector<int32_t> block(4, 0);
    SampleCursor c = cursor(0, 0x800000, 4, 4, 0, 1, 0);
    c.gain = kOne / 2;
    c.gainIncrement = kOne / 2;
    EXPECT_EQ(readWave16(block.data(), wave, &c), 1);
    // Frame k sits at k/2 with gain (k + 1)/2.
    EXPECT_EQ(block, (std::vector<int32_t>{0, 500 * 512, 1000 * 512 * 3 / 2, 1500 * 512 * 2}));
    EXPECT_EQ(c.gain, kOne / 2 + 4 * (kOne / 2));
}

TEST(WaveReaders, EightBitDataIsUnsigned) {
    const uint8_t wave[5] = {128, 255, 0, 128, 128};
    std::vector<int32_t> block(3, 0);
    SampleCursor c = cursor(1, 0, 3, 5, 0, 1, 0);
    EXPECT_EQ(readWave8(block.data(), wave, &c), 1);
    EXPECT_EQ(block, (std::vector<int32_t>{0, 127 << 17, -128 * 131072}));
}

TEST(WaveReaders, LoopWrapsAsOftenAsTheStepNeeds) {
    // Ten samples 0..9 (scaled), looping over the last three (7, 8, 9), step 8: each frame
    // crosses the end once or more and comes back inside the loop.
    int16_t wave[10];
    for (int i = 0; i < 10; ++i) wave[i] = static_cast<int16_t>(i);
    std::vector<int32_t> block(4, 0);
    SampleCursor c = cursor(8, 0, 4, 10, 3, 0, 1);
    c.current = 0;
    c.previous = 0;
    EXPECT_EQ(readWave16(block.data(), wave, &c), 1);
    // Positions 0, 8, then 16 -> 13 -> 10 (exactly the end: left point 9) -> 7, then 15 -> 12 -> 9.
    // Each frame plays its left point (fraction 0): 0, 7, 9, 8.
    EXPECT_EQ(block, (std::vector<int32_t>{0, 7 * 512, 9 * 512, 8 * 512}));
    EXPECT_EQ(c.current, 8);  // 17 -> 14 -> 11 -> 8
    EXPECT_EQ(c.previous, 7);
    // Landing exactly on the end joins the loop's last sample to its first.
    SampleCursor exact = cursor(9, 0, 1, 10, 3, 0, 1);
    exact.current = 1;
    exact.previous = 0;
    std::vector<int32_t> one(1, 0);
    EXPECT_EQ(readWave16(one.data(), wave, &exact), 1);
    EXPECT_EQ(exact.current, 7);
    EXPECT_EQ(exact.previous, 9);
}

TEST(WaveReaders, OneShotReportsItsEnd) {
    const int16_t wave[4] = {1, 2, 3, 4};
    std::vector<int32_t> block(8, 0);
    for (auto [mayStop, hasLoop, stopAtEnd] : {std::tuple{1, 0, 0}, std::tuple{1, 1, 1}}) {
        SampleCursor c = cursor(1, 0, 8, 4, 2, mayStop, hasLoop);
        c.stopAtEnd = stopAtEnd;
        block.assign(8, 0);
        EXPECT_EQ(readWave16(block.data(), wave, &c), 2);
        EXPECT_EQ(c.current, 4);
        EXPECT_EQ(block, (std::vector<int32_t>{1 * 512, 2 * 512, 3 * 512, 0, 0, 0, 0, 0}));
    }
    // A loop that cannot be wrapped ends the wave instead of spinning or reading outside it.
    for (int32_t loop : {0, -3, 5}) {
        SampleCursor c = cursor(1, 0, 8, 4, loop, 0, 1);
        EXPECT_EQ(readWave16(block.data(), wave, &c), 2) << loop;
    }
}

}  // namespace
