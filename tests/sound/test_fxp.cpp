#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/QssFxP.h"
#include "tests/FailingArrayAllocations.h"

namespace {

constexpr int32_t kUnity = QssFxP::kUnity;

QssBlockFormat stereoFormat(int frames) {
    return QssBlockFormat{24, 44100, 2, frames, frames * 2, frames * 8};
}

// A unit whose effect leaves the block as it is, opened on a fake sound context.
struct Unit : QssFxP {
    Unit() {
        QssFxPOpenRecord record;
        record.userData = &context;
        EXPECT_TRUE(init(&record));
    }
    int context = 0;
};

std::vector<int32_t> ramp(int n) {
    std::vector<int32_t> v(n);
    for (int i = 0; i < n; ++i) v[i] = (i + 1) * 0x40000 * (i % 2 ? -1 : 1);
    return v;
}

std::vector<int32_t> scaled(const std::vector<int32_t>& v, int64_t gain) {
    std::vector<int32_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = static_cast<int32_t>((v[i] * gain) >> 24);
    return out;
}

TEST(FxUnit, InitResetsLevelsAndKeepsTheContext) {
    Unit unit;
    EXPECT_EQ(unit.dryLevel(), 0);
    EXPECT_EQ(unit.wetLevel(), kUnity);
    EXPECT_EQ(unit.getRefCount(), 1);
    EXPECT_EQ(unit.info(QssFxP::kInfoUserData), reinterpret_cast<intptr_t>(&unit.context));
    EXPECT_EQ(unit.info(0), 0);
    EXPECT_EQ(unit.info(1), kUnity);
    EXPECT_EQ(unit.info(7), 0);
    EXPECT_STREQ(unit.getDisplayName(), "Unknown");

    unit.setParameter(0, 5);
    unit.setParameter(1, 6);
    ASSERT_TRUE(unit.init(nullptr));
    EXPECT_EQ(unit.dryLevel(), 0);
    EXPECT_EQ(unit.wetLevel(), kUnity);
    EXPECT_EQ(unit.userData(), nullptr);
}

TEST(FxUnit, OpenRecordIsReadOnlyAsFarAsItsSizeSays) {
    int marker = 0;
    struct Case {
        int32_t size;
        bool userDataSeen;
    } cases[] = {{40, true}, {32, true}, {1000, true}, {31, false}, {8, false}, {0, false}, {-5, false}};
    for (const Case& c : cases) {
        QssFxPOpenRecord record;
        record.size = c.size;
        record.userData = &marker;
        QssFxP unit;
        ASSERT_TRUE(unit.init(&record));
        EXPECT_EQ(unit.userData(), c.userDataSeen ? &marker : nullptr) << c.size;
    }
}

TEST(FxUnit, LevelsDecideHowTheEffectRuns) {
    const std::vector<int32_t> input = ramp(16);
    struct Case {
        int32_t dry, wet;
        int answer;
        int64_t blockGain;  // the block after applyLevels, as a gain on the input
        int64_t finalGain;  // after addDry (only when the answer is 2)
    } cases[] = {
        {0, kUnity, 1, kUnity, kUnity},
        {0, 0, 0, 0, 0},
        {kUnity, 0, 0, kUnity, kUnity},
        {0x400000, 0, 0, 0x400000, 0x400000},
        {0, 0x800000, 1, 0x800000, 0x800000},
        {0x400000, 0x800000, 2, 0x800000, 0xC00000},
        {kUnity, kUnity, 2, kUnity, 2 * static_cast<int64_t>(kUnity)},
    };
    for (const Case& c : cases) {
        Unit unit;
        QssBlockFormat format = stereoFormat(8);
        unit.configure(&format);
        unit.setParameter(0, c.dry);
        unit.setParameter(1, c.wet);
        std::vector<int32_t> block = input;
        EXPECT_EQ(unit.applyLevels(block.data()), c.answer) << c.dry << " " << c.wet;
        EXPECT_EQ(block, scaled(input, c.blockGain)) << c.dry << " " << c.wet;
        if (c.answer == 2) {
            std::vector<int32_t> work(unit.workBlock(), unit.workBlock() + 16);
            EXPECT_EQ(work, scaled(input, c.dry));
            unit.addDry(block.data());
            std::vector<int32_t> expected = scaled(input, c.blockGain);
            std::vector<int32_t> dryPart = scaled(input, c.dry);
            for (size_t i = 0; i < expected.size(); ++i) expected[i] += dryPart[i];
            EXPECT_EQ(block, expected);
            EXPECT_EQ(block, scaled(input, c.finalGain));
        }
    }
}

TEST(FxUnit, WorkBlockFollowsTheBlockSize) {
    Unit unit;
    QssBlockFormat small = stereoFormat(4);
    unit.configure(&small);
    const int32_t* first = unit.workBlock();
    ASSERT_NE(first, nullptr);
    unit.configure(&small);
    EXPECT_EQ(unit.workBlock(), first);

    // A larger block must get a larger work block: the dry copy covers all of it.
    QssBlockFormat large = stereoFormat(64);
    unit.configure(&large);
    unit.setParameters("0=.5;1=.5;");
    std::vector<int32_t> input = ramp(128), block = input;
    EXPECT_EQ(unit.applyLevels(block.data()), 2);
    unit.addDry(block.data());
    EXPECT_EQ(block, scaled(input, kUnity));
}

TEST(FxUnit, DryCopyStaysInsideTheWorkBlock) {
    // A format whose samples overstate its bytes.
    Unit unit;
    QssBlockFormat format{24, 44100, 2, 8, 16, 32};
    unit.configure(&format);
    unit.setParameters("0=.25;1=.5;");
    std::vector<int32_t> block = ramp(16);
    EXPECT_EQ(unit.applyLevels(block.data()), 2);
    unit.addDry(block.data());
}

// A unit whose configure could not make its work block, or that was never configured, mixes nothing at all
// rather than making the block while it processes: the block passes the effect by.
TEST(FxUnit, WithoutAWorkBlockAMixPassesTheBlockThrough) {
    SKIP_UNLESS_ARRAY_ALLOCATIONS_CAN_FAIL();
    Unit failed;
    QssBlockFormat format = stereoFormat(8);
    {
        ArrayAllocationsFail fail;
        failed.configure(&format);
    }
    Unit fresh;
    for (Unit* unit : {&failed, &fresh}) {
        ASSERT_EQ(unit->workBlock(), nullptr);
        unit->setParameters("0=.25;1=.5;");
        const std::vector<int32_t> input = ramp(16);
        std::vector<int32_t> block = input;
        EXPECT_EQ(unit->applyLevels(block.data()), 0);
        EXPECT_EQ(unit->workBlock(), nullptr);
        EXPECT_EQ(block, input);
    }
}

TEST(FxUnit, ParameterTextsSetTheLevels) {
    struct Case {
        const char* text;
        int32_t dry, wet;
    } cases[] = {
        {"p=0=0.5;1=1.;", 0x800000, kUnity},  {"1=0.", 0, 0},
        {"P=0=3;1=.25;", 3, 0x400000},        {"1024=9;2=4;0=1.;", kUnity, kUnity},
        {"0=0.5;bad;1=0.", 0x800000, kUnity},
    };
    for (const Case& c : cases) {
        Unit unit;
        EXPECT_EQ(unit.setParameters(c.text), 0);
        EXPECT_EQ(unit.dryLevel(), c.dry) << c.text;
        EXPECT_EQ(unit.wetLevel(), c.wet) << c.text;
    }
}

struct Named : QssFxP {
    intptr_t info(int code) override {
        return code == kInfoDisplayName ? reinterpret_cast<intptr_t>("Chorus") : QssFxP::info(code);
    }
    intptr_t queryIndexed(int code, int index) override { return code * 100 + index; }
    int configure(const QssBlockFormat* f) override { return QssFxP::configure(f) + 7; }
};

TEST(FxUnit, ForwardersReachTheDerivedUnit) {
    Named unit;
    ASSERT_TRUE(unit.init(nullptr));
    EXPECT_STREQ(unit.getDisplayName(), "Chorus");
    EXPECT_EQ(QssFxP::queryIndexed(&unit, 3, 4), 304);
    QssBlockFormat format = stereoFormat(16);
    EXPECT_EQ(callUnitConfigure(&unit, &format), 7);
    EXPECT_EQ(unit.blockFormat().bytes, 128);
    EXPECT_FALSE(unit.isObserver());
}

}  // namespace
