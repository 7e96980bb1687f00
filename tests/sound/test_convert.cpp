#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sound/QssConvert.h"

namespace {

constexpr int32_t kOne = 1 << 24;

AudioBlockDesc block(std::vector<int32_t>& data, int channels, int frames) {
    AudioBlockDesc d;
    d.channels = channels;
    d.bits = 32;
    d.frames = frames;
    d.data = data.data();
    return d;
}

int32_t mid(int32_t a, int32_t b) {
    return a + static_cast<int32_t>(((static_cast<int64_t>(b) - a) * (kOne / 2)) >> 24);
}

}  // namespace

TEST(Srconv, FourToEightInterpolatesFromThePreviousBlockAndEndsOnTheLastSource) {
    SrconvState state;
    srconvSetRatio(&state, 4, 8);
    state.previousLeft = 1000;
    std::vector<int32_t> src = {4000, 8000, -8000, 12000};
    std::vector<int32_t> dst(8, 0);
    AudioBlockDesc s = block(src, 1, 4), d = block(dst, 1, 8);
    srconvProcessBlock(&s, &d, &state, 1);
    const std::vector<int32_t> expected = {mid(1000, 4000),  4000,  mid(4000, 8000),   8000,
                                           mid(8000, -8000), -8000, mid(-8000, 12000), 12000};
    EXPECT_EQ(dst, expected);
    EXPECT_EQ(state.previousLeft, 12000);

    // The next block starts from the last sample of this one, and mode 2 adds.
    std::vector<int32_t> src2 = {0, 0, 0, 20000};
    AudioBlockDesc s2 = block(src2, 1, 4);
    srconvProcessBlock(&s2, &d, &state, 2);
    EXPECT_EQ(dst[0], expected[0] + mid(12000, 0));
    EXPECT_EQ(dst[7], expected[7] + 20000);
}

TEST(Srconv, StereoChannelsKeepTheirOwnPreviousSample) {
    SrconvState state;
    srconvSetRatio(&state, 4, 8);
    state.previousLeft = 100;
    state.previousRight = -300;
    std::vector<int32_t> src = {500, -700, 0, 0, 0, 0, 900, -1100};
    std::vector<int32_t> dst(16, 0);
    AudioBlockDesc s = block(src, 2, 4), d = block(dst, 2, 8);
    srconvProcessBlock(&s, &d, &state, 1);
    EXPECT_EQ(dst[0], mid(100, 500));
    EXPECT_EQ(dst[1], mid(-300, -700));
    EXPECT_EQ(dst[14], 900);
    EXPECT_EQ(dst[15], -1100);
    EXPECT_EQ(state.previousLeft, 900);
    EXPECT_EQ(state.previousRight, -1100);
}

TEST(Srconv, IntegerRatioPicksFramesWithoutFilteringUntilTheSourceEnds) {
    // 44100 to 22050 Hz: every second frame.
    SrconvState state;
    srconvSetRatio(&state, 1024, 512);
    EXPECT_EQ(state.ratioInteger, 2);
    EXPECT_EQ(state.ratioFraction, 0);
    std::vector<int32_t> src(2048), dst(1024, -1);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<int32_t>(i * 37);
    AudioBlockDesc s = block(src, 2, 1024), d = block(dst, 2, 512);
    srconvProcessBlock(&s, &d, &state, 1);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(dst[2 * i], src[4 * i]) << i;
        ASSERT_EQ(dst[2 * i + 1], src[4 * i + 1]) << i;
    }

    // A source that runs out leaves the rest of the destination alone.
    std::vector<int32_t> shortSrc = {1, 2, 3, 4, 5}, shortDst(4, -1);
    AudioBlockDesc s2 = block(shortSrc, 1, 5), d2 = block(shortDst, 1, 4);
    srconvProcessBlock(&s2, &d2, &state, 1);
    EXPECT_EQ(shortDst, (std::vector<int32_t>{1, 3, 5, -1}));
}

TEST(Srconv, EveryRatioStaysInsideItsBlocksAndEndsOnTheLastFrame) {
    // Exact-size vectors: any read or write past a block is a sanitizer report.
    const int cases[][3] = {{1116, 1024, 2}, {512, 1024, 2}, {1024, 1116, 1}, {1, 8, 1},   {3, 7, 2},
                            {7, 3, 1},       {1000, 3, 2},   {2, 1023, 1},    {1023, 2, 2}};
    for (const auto& c : cases) {
        const int n = c[0], m = c[1], ch = c[2];
        std::vector<int32_t> src(static_cast<size_t>(n * ch)), dst(static_cast<size_t>(m * ch), 0);
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<int32_t>((i * 7919) % 20001) - 10000;
        SrconvState state;
        srconvSetRatio(&state, n, m);
        AudioBlockDesc s = block(src, ch, n), d = block(dst, ch, m);
        srconvProcessBlock(&s, &d, &state, 1);
        if (state.ratioFraction != 0)
            for (int k = 0; k < ch; ++k) EXPECT_EQ(dst[static_cast<size_t>((m - 1) * ch + k)], src[(n - 1) * ch + k]);
        // Linear interpolation never leaves the range of the samples it joins.
        for (int32_t v : dst) {
            EXPECT_GE(v, -10000);
            EXPECT_LE(v, 10000);
        }
    }
}

TEST(Resample, IntegerStepCopiesAndFractionalStepInterpolatesWithoutOverrunning) {
    std::vector<int32_t> src = {10, 20, 30, 40, 50};
    std::vector<int32_t> dst(4, -1);
    QvResample twice(1, 2 * kOne);
    twice.process(src.data(), 5, dst.data(), 4);
    EXPECT_EQ(dst, (std::vector<int32_t>{10, 30, 50, -1}));

    // Half steps: the same walk as the block converter, previous sample 0 after reset.
    QvResample half(1, kOne / 2);
    std::vector<int32_t> four = {4000, 8000, 12000, 16000}, eight(8, 0);
    half.process(four.data(), 4, eight.data(), 8);
    EXPECT_EQ(eight, (std::vector<int32_t>{2000, 4000, 6000, 8000, 10000, 12000, 14000, 16000}));

    // A step that walks past the source end repeats the last frame instead of reading on.
    QvResample fast(2, kOne + kOne / 2);
    std::vector<int32_t> stereo = {1, -1, 2, -2, 3, -3, 4, -4}, out(16, 0);
    fast.process(stereo.data(), 4, out.data(), 8);
    EXPECT_EQ(out[14], 4);
    EXPECT_EQ(out[15], -4);
    EXPECT_EQ(out[12], 4);
}

TEST(FindBestLag, PeriodWinsOverItsMultipleAndFlatSignalKeepsTheMinimum) {
    const int period = 23, maxLag = 60, window = 256;
    std::vector<int32_t> x(maxLag + window);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<int32_t>(((i % period) * 977 % 31) << 18);
    EXPECT_EQ(findBestLag(x.data() + maxLag, window, 10, maxLag), period);
    EXPECT_EQ(findBestLag(x.data() + maxLag, window, 30, maxLag), 2 * period);

    std::vector<int32_t> flat(maxLag + window, 5 << 20);
    EXPECT_EQ(findBestLag(flat.data() + maxLag, window, 12, maxLag), 12);
}

TEST(PcmConverters, ShiftsWithoutClampingAndUnsignedBytesAreCentred) {
    const int32_t engine[] = {0, kOne - 1, -kOne, kOne - 512, -1, kOne};
    int16_t s16[6];
    int8_t s8[6];
    uint8_t u8[6];
    convertSamplesToPcm16(engine, s16, 6);
    convertSamplesToPcm8(engine, s8, 6);
    convertSamplesToPcmU8(engine, u8, 6);
    const int16_t want16[] = {0, 32767, -32768, 32767, -1, -32768};  // 2^24 wraps: no clamping
    const int8_t want8[] = {0, 127, -128, 127, -1, -128};
    const uint8_t wantU8[] = {128, 255, 0, 255, 127, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s16[i], want16[i]) << i;
        EXPECT_EQ(s8[i], want8[i]) << i;
        EXPECT_EQ(u8[i], wantU8[i]) << i;
    }

    const int16_t pcm16[] = {-32768, -1, 0, 32767};
    const int8_t pcm8[] = {-128, -1, 0, 127};
    int32_t a[4], b[4];
    convertPcm16ToSamples(pcm16, a, 4);
    convertPcm8ToSamples(pcm8, b, 4);
    const int32_t wantA[] = {-16777216, -512, 0, 32767 * 512};
    const int32_t wantB[] = {-16777216, -131072, 0, 127 * 131072};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i], wantA[i]);
        EXPECT_EQ(b[i], wantB[i]);
    }
}

TEST(PcmConverters, ChannelMappingDuplicatesAveragesOrRefuses) {
    const int16_t mono16[] = {100, -200};
    int32_t out[4] = {7, 7, 7, 7};
    pcm16ToSamplesMapped(mono16, 1, out, 2, 2);
    EXPECT_EQ(out[0], 100 * 512);
    EXPECT_EQ(out[1], 100 * 512);
    EXPECT_EQ(out[3], -200 * 512);

    const int8_t stereo8[] = {10, 20, -30, -50};
    pcm8ToSamplesMapped(stereo8, 2, out, 1, 2);
    EXPECT_EQ(out[0], 15 * 131072);
    EXPECT_EQ(out[1], -40 * 131072);

    // Two full-scale engine samples average without overflowing.
    const int32_t loud[] = {INT32_MAX, INT32_MAX - 2};
    samplesToSamplesMapped(loud, 2, out, 1, 1);
    EXPECT_EQ(out[0], INT32_MAX - 1);

    int32_t untouched[6] = {7, 7, 7, 7, 7, 7};
    samplesToSamplesMapped(loud, 2, untouched, 3, 1);
    pcm16ToSamplesMapped(mono16, 3, untouched, 1, 1);
    for (int32_t v : untouched) EXPECT_EQ(v, 7);
}
