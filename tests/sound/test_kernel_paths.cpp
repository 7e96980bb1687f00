// Every instruction-set path of the mixer's kernels gives the bits of the portable path on the same input:
// sums that wrap, gains at and around unity, samples far beyond full scale, odd lengths and every channel mix.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "dsp/GainMix.h"
#include "dsp/KernelPath.h"
#include "sound/QssAomDevice.h"
#include "sound/QssConvert.h"

namespace {

struct Rng {
    uint32_t seed;
    int32_t operator()() {
        seed = seed * 1664525u + 1013904223u;
        // Every size of sample, from silence to the whole int32 range.
        return static_cast<int32_t>(seed ^ (seed << 13)) >> (seed >> 27);
    }
};

std::vector<int32_t> noise(Rng& rng, size_t n) {
    std::vector<int32_t> v(n);
    for (int32_t& x : v) x = rng();
    return v;
}

AudioBlockDesc block32(int channels, int frames, const std::vector<int32_t>& samples) {
    AudioBlockDesc b;
    b.channels = channels;
    b.bits = 32;
    b.frames = frames;
    b.data = const_cast<int32_t*>(samples.data());
    return b;
}

// Every comparison needs the wide path: on a processor without it, each test says that it compared nothing.
class KernelPaths : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kernelPathAvailable(KernelPath::Wide))
            GTEST_SKIP() << "no AVX2 path on this processor or build: the wide kernels are not compared";
    }
};

// Runs `kernel` once per path on the same seed and compares each result with the portable one.
void expectSameOnEveryPath(const std::function<std::vector<int32_t>(uint32_t)>& kernel, const char* what) {
    const KernelPath before = kernelPath();
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        setKernelPath(KernelPath::Portable);
        const std::vector<int32_t> portable = kernel(seed);
        for (KernelPath path : {KernelPath::Wide}) {
            setKernelPath(path);
            ASSERT_EQ(kernel(seed), portable) << what << " seed " << seed << " path " << static_cast<int>(path);
        }
    }
    setKernelPath(before);
}

TEST_F(KernelPaths, MixAddScaledAndSoftClip) {
    for (int32_t gain : {0x1000000, 0x0C00000, 0x7FFFFFFF, -0x1000000, 1, 0x1000001}) {
        expectSameOnEveryPath(
            [gain](uint32_t seed) {
                Rng rng{seed};
                std::vector<int32_t> d = noise(rng, 2048 + seed);
                const std::vector<int32_t> s = noise(rng, d.size());
                mixAddScaled(static_cast<int>(d.size()), d.data(), s.data(), gain);
                return d;
            },
            "mixAddScaled");
    }
    expectSameOnEveryPath(
        [](uint32_t seed) {
            Rng rng{seed};
            std::vector<int32_t> d = noise(rng, 2047 + seed);
            d.push_back(INT32_MAX);
            d.push_back(INT32_MIN);
            softClipBlock(d.data(), static_cast<int>(d.size()));
            return d;
        },
        "softClipBlock");
}

TEST_F(KernelPaths, MixBlock32EveryModeAndChannelMix) {
    for (int sc : {1, 2})
        for (int dc : {1, 2})
            for (int mode = 0; mode < 3; ++mode)
                for (int first : {0, 1})
                    expectSameOnEveryPath(
                        [=](uint32_t seed) {
                            Rng rng{seed};
                            const int frames = 1000 + static_cast<int>(seed);
                            const std::vector<int32_t> s = noise(rng, static_cast<size_t>(frames * sc));
                            std::vector<int32_t> d = noise(rng, static_cast<size_t>(frames * dc));
                            AudioBlockDesc source = block32(sc, frames, s);
                            source.scaled = mode == 1;
                            source.panned = mode == 2;
                            source.gain = rng();
                            source.leftGain = rng();
                            source.rightGain = rng();
                            AudioBlockDesc destination = block32(dc, frames, d);
                            mixBlock32(&source, &destination, first);
                            return d;
                        },
                        "mixBlock32");
}

TEST_F(KernelPaths, RateConversionAtManyRatios) {
    for (auto [from, to] : {std::pair{512, 1024}, {1115, 1024}, {1024, 941}, {7, 1024}, {1024, 3}, {1000, 1000}})
        for (int channels : {1, 2})
            expectSameOnEveryPath(
                [n = from, m = to, channels](uint32_t seed) {
                    Rng rng{seed};
                    const std::vector<int32_t> s = noise(rng, static_cast<size_t>(n * channels));
                    std::vector<int32_t> d = noise(rng, static_cast<size_t>(m * channels));
                    AudioBlockDesc source = block32(channels, n, s);
                    AudioBlockDesc destination = block32(channels, m, d);
                    SrconvState state{};
                    if (seed & 1) srconvSetRatio(&state, n, m);
                    state.previousLeft = rng();
                    state.previousRight = rng();
                    srconvProcessBlock(&source, &destination, &state, static_cast<int>(seed & 2) >> 1);
                    d.push_back(state.previousLeft);
                    d.push_back(state.previousRight);
                    return d;
                },
                "srconvProcessBlock");
}

}  // namespace
