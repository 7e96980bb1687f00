#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/QvRandom.h"

namespace {

TEST(QvRandom, SequenceOfTheGenerator) {
    QvRandom r(1);
    EXPECT_EQ(r.next(), 1015568748u);
    EXPECT_EQ(r.next(), 1586005467u);
    r.setSeed(1);
    EXPECT_EQ(r.next(), 1015568748u);

    // nextBelow reads the state without its low 8 bits; nextModulo reads all of it.
    QvRandom a(7), b(7);
    for (int i = 0; i < 100; ++i) {
        uint32_t s = b.next();
        EXPECT_EQ(a.nextBelow(1000), static_cast<int>((s >> 8) % 1000));
        s = b.next();
        EXPECT_EQ(a.nextModulo(77), static_cast<int>(s % 77));
    }
}

TEST(QvRandom, SeedZeroComesFromTheAddress) {
    QvRandom r(0);
    uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&r));
    EXPECT_EQ(r.getState(), low + low);
    EXPECT_NE(&qvEngineRandom(), &qvVisualRandom());
}

TEST(QvRandom, RangesHoldTheirBounds) {
    struct Case {
        const char* what;
        int (*draw)(QvRandom&);
        int lo, hi;
    };
    const Case cases[] = {
        {"nextBelow(1)", [](QvRandom& r) { return r.nextBelow(1); }, 0, 0},
        {"nextModulo(1)", [](QvRandom& r) { return r.nextModulo(1); }, 0, 0},
        {"nextModulo(0) does not divide by zero", [](QvRandom& r) { return r.nextModulo(0); }, 0, 0},
        {"nextBelow(-5)", [](QvRandom& r) { return r.nextBelow(-5); }, 0, 0},
        {"upTo(0)", [](QvRandom& r) { return r.upTo(0); }, 0, 0},
        {"upTo(-3)", [](QvRandom& r) { return r.upTo(-3); }, -3, 0},
        {"upTo(4)", [](QvRandom& r) { return r.upTo(4); }, 0, 4},
        {"upTo(INT_MIN)", [](QvRandom& r) { return r.upTo(INT32_MIN); }, INT32_MIN, 0},
        {"upTo(INT_MAX)", [](QvRandom& r) { return r.upTo(INT32_MAX); }, 0, INT32_MAX},
    };
    for (const Case& c : cases) {
        QvRandom r(12345);
        const int64_t span = static_cast<int64_t>(c.hi) - c.lo;
        std::vector<bool> seen(static_cast<size_t>(span < 16 ? span + 1 : 0), false);
        for (int i = 0; i < 2000; ++i) {
            int v = c.draw(r);
            ASSERT_GE(v, c.lo) << c.what;
            ASSERT_LE(v, c.hi) << c.what;
            if (span < 16) seen[static_cast<size_t>(v - c.lo)] = true;
        }
        for (bool s : seen) EXPECT_TRUE(s) << c.what << " misses a value of its range";
    }
}

TEST(QvRandom, WeightedChoiceFollowsTheDraw) {
    EXPECT_EQ(QvRandom(1).chooseWeighted(std::vector<int32_t>{0, 0}.data(), 2), -1);
    EXPECT_EQ(QvRandom(1).chooseWeighted(nullptr, 3), -1);
    EXPECT_EQ(QvRandom(1).chooseWeighted(std::vector<int32_t>{5}.data(), 0), -1);

    // Every draw r in [0, sum) picks the entry whose span [before, before + weight) holds r, so a weight of 0
    // is never chosen, not even by a draw of 0.
    const std::vector<std::vector<int32_t>> tables = {
        {0, 5}, {1, 0, 3}, {0, 0, 7, 0}, {3, -4, 2}, {0x1000000, 0, 0x800000, 0x1000000}, {1}};
    for (const auto& w : tables) {
        QvRandom r(99), twin(99);
        uint64_t sum = 0;
        for (int32_t x : w) sum += x > 0 ? static_cast<uint64_t>(x) : 0;
        bool drewZero = false;
        for (int i = 0; i < 3000; ++i) {
            uint64_t draw = twin.next() % sum;
            drewZero = drewZero || draw == 0;
            int expected = -1;
            uint64_t total = 0;
            for (size_t k = 0; k < w.size() && expected < 0; ++k) {
                if (w[k] <= 0) continue;
                total += static_cast<uint64_t>(w[k]);
                if (total > draw) expected = static_cast<int>(k);
            }
            int got = r.chooseWeighted(w.data(), static_cast<int>(w.size()));
            ASSERT_EQ(got, expected);
            ASSERT_GT(w[static_cast<size_t>(got)], 0);
        }
        if (sum < 100) EXPECT_TRUE(drewZero) << "the table never met a draw of 0";
    }
}

}  // namespace
