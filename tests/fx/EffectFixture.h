// A unit made through the registry on a sound-system context, configured for one block format,
// and the signals the effect tests feed it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/QvBase.h"
#include "fx/FxAmplifier.h"
#include "fx/FxRegistry.h"
#include "sound/QssContext.h"

constexpr int32_t kOne = QssFxP::kUnity;

inline int32_t fixed(double v) {
    return static_cast<int32_t>(v * kOne);
}
inline double real(int32_t v) {
    return static_cast<double>(v) / kOne;
}

inline QssBlockFormat blockFormat(int rate, int channels, int frames) {
    return QssBlockFormat{24, rate, channels, frames, frames * channels, frames * channels * 4};
}

template <typename Unit> struct Effect {
    explicit Effect(const char* path, int channels = 2, int frames = 64, int rate = 44100) {
        QssFxPOpenRecord record;
        record.userData = &sound;
        const intptr_t made = createFxUnit(path, &record);
        EXPECT_FALSE(made == 0 || qvIsErrorResult(made)) << path;
        unit = dynamic_cast<Unit*>(reinterpret_cast<QssFxP*>(made));
        EXPECT_NE(unit, nullptr) << path;
        format = blockFormat(rate, channels, frames);
        if (unit) {
            EXPECT_EQ(unit->configure(&format), 0);
        }
    }
    ~Effect() {
        if (unit) unit->release();
    }
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;

    std::vector<int32_t> run(std::vector<int32_t> block, void* info = nullptr) {
        block.resize(static_cast<size_t>(format.samples));
        EXPECT_EQ(unit->process(block.data(), info), 0);
        return block;
    }
    // The last output of `blocks` blocks of the same input.
    std::vector<int32_t> settle(const std::vector<int32_t>& block, int blocks) {
        std::vector<int32_t> out;
        for (int i = 0; i < blocks; ++i) out = run(block);
        return out;
    }
    int samples() const { return format.samples; }

    QssContext sound;
    Unit* unit = nullptr;
    QssBlockFormat format{};
};

// A deterministic noise-like signal of n samples within +-amplitude.
inline std::vector<int32_t> noise(int n, int32_t amplitude = kOne / 2, uint32_t seed = 12345) {
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (auto& s : v) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<int32_t>((static_cast<int64_t>(static_cast<int32_t>(seed)) * amplitude) >> 31);
    }
    return v;
}

// A stereo (channels 2) or mono sine of the given frequency and amplitude.
inline std::vector<int32_t> sine(int frames, int channels, double hz, int rate, double amplitude, int start = 0) {
    std::vector<int32_t> v(static_cast<size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v[static_cast<size_t>(i * channels + c)] =
                fixed(amplitude * std::sin(2.0 * M_PI * hz * (start + i) / rate));
    return v;
}

inline int32_t peakOf(const std::vector<int32_t>& v, int from = 0, int stride = 1, int offset = 0) {
    int64_t peak = 0;
    for (size_t i = static_cast<size_t>(from + offset); i < v.size(); i += static_cast<size_t>(stride)) {
        const int64_t m = v[i] < 0 ? -static_cast<int64_t>(v[i]) : v[i];
        if (m > peak) peak = m;
    }
    return static_cast<int32_t>(peak);
}

// The unit's parameter description (info 5), or null.
inline const QssFxParamInfoList* describe(QssFxP* unit) {
    return reinterpret_cast<const QssFxParamInfoList*>(unit->info(QssFxP::kInfoParamDescription));
}
