#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"
#include "fx/FxJunction.h"
#include "fx/FxObserver.h"
#include "fx/FxRegistry.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;
constexpr int kFrames = 32;
const QssBlockFormat kStereo{24, 44100, 2, kFrames, kFrames * 2, kFrames * 8};

std::vector<int32_t> signal(int n, int seed) {
    std::vector<int32_t> v(n);
    for (int i = 0; i < n; ++i) v[i] = ((i + seed) * 0x2468AC - 0x700000) * (i % 2 ? 1 : -1);
    return v;
}

template <typename T>
T* made(const char* path, void* context) {
    QssFxPOpenRecord record;
    record.userData = context;
    intptr_t unit = createFxUnit(path, &record);
    EXPECT_FALSE(unit == 0 || qvIsErrorResult(unit)) << path;
    return static_cast<T*>(reinterpret_cast<QssFxP*>(unit));
}

TEST(AudioJunction, SumsEachInputTimesItsGain) {
    int context = 0;
    QssFxMJ* j = made<QssFxMJ>("j", &context);
    ASSERT_EQ(j->configure(&kStereo), 0);
    const auto a = signal(kStereo.samples, 1);
    const auto b = signal(kStereo.samples, 7);
    struct Case {
        std::vector<int32_t> gains;  // applied to a, b, a, ... in turn
    };
    const Case cases[] = {{{kOne, kOne}}, {{kOne / 2}}, {{0, kOne}}, {{kOne, 0}}, {{-kOne, kOne / 4, kOne * 3}}, {{}}};
    std::vector<int32_t> out(kStereo.samples);
    for (const auto& c : cases) {
        j->clear();
        std::vector<int32_t> expected(kStereo.samples, 0);
        for (size_t k = 0; k < c.gains.size(); ++k) {
            const auto& in = k % 2 ? b : a;
            j->addInput(in.data(), c.gains[k]);
            for (int i = 0; i < kStereo.samples; ++i) expected[i] += mulFixed24(in[i], c.gains[k]);
        }
        EXPECT_EQ(j->inputCount(), static_cast<int>(c.gains.size()));
        std::fill(out.begin(), out.end(), 0x5555);
        EXPECT_EQ(j->process(out.data(), nullptr), 0);
        EXPECT_EQ(out, expected) << c.gains.size() << " inputs";
    }
    j->release();
}

TEST(AudioJunction, WithoutASumBlockOutputsSilence) {
    QssFxMJ j;
    ASSERT_TRUE(j.init(nullptr));
    QssBlockFormat empty{24, 44100, 2, kFrames, kFrames * 2, 0};
    EXPECT_EQ(j.configure(&empty), 0);
    const auto a = signal(kStereo.samples, 3);
    j.clear();
    j.addInput(a.data(), kOne);
    std::vector<int32_t> out(a);
    EXPECT_EQ(j.process(out.data(), nullptr), 0);
    EXPECT_EQ(out, std::vector<int32_t>(kStereo.samples, 0));
}

TEST(ControllerJunction, SumsControlValues) {
    int context = 0;
    QssFxMJC* j = made<QssFxMJC>("j/c", &context);
    ASSERT_EQ(j->configure(&kStereo), 0);
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> inputs;  // value, gain
        int32_t sum;
    };
    const Case cases[] = {
        {{{kOne / 4, kOne}, {kOne / 2, kOne}}, kOne * 3 / 4},
        {{{kOne / 2, kOne / 2}}, kOne / 4},
        {{{-1, kOne / 2}}, -1},  // the product shifts towards minus infinity
        {{{kOne, 0}, {kOne / 4, kOne}}, kOne / 4},
        {{}, 0},
    };
    for (const auto& c : cases) {
        j->clear();
        for (const auto& [value, gain] : c.inputs) j->addInput(&value, gain);
        int32_t v = 0x777;
        EXPECT_EQ(j->process(&v, nullptr), 0);
        EXPECT_EQ(v, c.sum);
        EXPECT_EQ(j->inputCount(), static_cast<int>(c.inputs.size()));
    }
    // A controller, with no levels or user data of its own.
    EXPECT_EQ(j->info(6), 1);
    for (int code : {0, 1, 20, 21}) EXPECT_EQ(j->info(code), 0) << code;
    j->release();
}

struct Recorder {
    int configures = 0;
    int processes = 0;
    QssBlockFormat format{};
    void* context = nullptr;
    static int onConfigure(QssFxPObserver*, const QssBlockFormat* f, void* arg) {
        auto* r = static_cast<Recorder*>(arg);
        ++r->configures;
        r->format = *f;
        return 0;
    }
    static int onProcess(QssFxPObserver*, int32_t* block, void* arg, void* context) {
        auto* r = static_cast<Recorder*>(arg);
        ++r->processes;
        r->context = context;
        block[0] = 42;
        return 7;
    }
};

TEST(Observer, WithoutATargetKeepsTheFormatAndLeavesTheBlock) {
    // Straight after construction, before init, and after init.
    QssFxPObserver fresh;
    std::vector<int32_t> block = signal(kStereo.samples, 2);
    const auto before = block;
    EXPECT_EQ(fresh.process(block.data(), nullptr), 0);
    EXPECT_EQ(block, before);

    int context = 0;
    QssFxPObserver* o = made<QssFxPObserver>("quorvane/wembric/p/observer/class", &context);
    EXPECT_TRUE(o->isObserver());
    EXPECT_EQ(o->configure(&kStereo), 0);
    EXPECT_EQ(o->observerFormat().bytes, kStereo.bytes);
    EXPECT_EQ(o->blockFormat().bytes, 0);
    EXPECT_EQ(o->workBlock(), nullptr);
    EXPECT_EQ(o->process(block.data(), nullptr), 0);
    EXPECT_EQ(block, before);
    EXPECT_EQ(o->info(20), reinterpret_cast<intptr_t>(&context));
    o->release();
}

TEST(Observer, HandsConfigureAndProcessToItsTarget) {
    QssFxPObserver* o = made<QssFxPObserver>("qss/fx/p/observer/class", nullptr);
    Recorder r;
    QssFxObserverTarget target;
    target.argument = &r;
    target.configure = Recorder::onConfigure;
    target.process = Recorder::onProcess;
    ASSERT_EQ(o->setObserverTarget(&target), 0);
    EXPECT_EQ(o->configure(&kStereo), 0);
    EXPECT_EQ(r.configures, 1);
    EXPECT_EQ(r.format.frames, kFrames);

    std::vector<int32_t> block(kStereo.samples, 0);
    int processContext = 0;
    EXPECT_EQ(o->process(block.data(), &processContext), 7);
    EXPECT_EQ(block[0], 42);
    EXPECT_EQ(r.context, &processContext);

    // A null record keeps the target.
    EXPECT_EQ(o->setObserverTarget(nullptr), QV_ERROR);
    EXPECT_EQ(o->process(block.data(), nullptr), 7);

    // A caller's record that ends after the argument carries no callbacks: nothing of ours past
    // its size is read.
    QssFxObserverTarget shorter = target;
    shorter.size = static_cast<int32_t>(offsetof(QssFxObserverTarget, configure));
    ASSERT_EQ(o->setObserverTarget(&shorter), 0);
    EXPECT_EQ(o->targetArgument(), &r);
    block[0] = 1;
    EXPECT_EQ(o->process(block.data(), nullptr), 0);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(r.processes, 2);
    o->release();
}

intptr_t makeNetwork(const char* text, void* context) {
    QssFxPOpenRecord record;
    record.data = text;
    record.dataLength = static_cast<int32_t>(std::strlen(text));
    record.userData = context;
    return createFxUnit("qss/fx/m/class", &record);
}

TEST(JunctionInNetwork, SumsTheInputAndTheAmplifiedBus) {
    int context = 0;
    intptr_t made =
        makeNetwork(R"(<fxm><unit t="amplifier" p="1024=.5;"/><unit t="j" i="0,1.;1,1."/></fxm>)", &context);
    ASSERT_FALSE(made == 0 || qvIsErrorResult(made));
    auto* net = reinterpret_cast<QssFxP*>(made);
    ASSERT_EQ(net->configure(&kStereo), 0);
    const auto x = signal(kStereo.samples, 5);

    // The first block ramps the amplifier from 1.0 to 0.5.
    std::vector<int32_t> ramped(x);
    rampGain(kStereo.samples, ramped.data(), kOne, kOne / 2);
    std::vector<int32_t> block(x);
    EXPECT_EQ(net->process(block.data(), nullptr), 0);
    for (int i = 0; i < kStereo.samples; ++i) ASSERT_EQ(block[i], x[i] + ramped[i]) << i;

    for (int round = 0; round < 3; ++round) {
        block = x;
        EXPECT_EQ(net->process(block.data(), nullptr), 0);
        for (int i = 0; i < kStereo.samples; ++i)
            ASSERT_EQ(block[i], x[i] + static_cast<int32_t>((static_cast<int64_t>(x[i]) * 0x800000) >> 24)) << i;
    }
    net->release();
}

// A junction that no network clears or feeds (made under its long class path, which the network
// takes for a plain unit and so never clears) puts silence on the bus, never stale memory.
TEST(JunctionInNetwork, AJunctionNeverFedOutputsSilence) {
    QssFxMJ j;
    ASSERT_TRUE(j.init(nullptr));
    ASSERT_EQ(j.configure(&kStereo), 0);
    std::vector<int32_t> out = signal(kStereo.samples, 4);
    EXPECT_EQ(j.process(out.data(), nullptr), 0);
    EXPECT_EQ(out, std::vector<int32_t>(kStereo.samples, 0));

    int context = 0;
    for (const char* text : {R"(<fxm><unit t="quorvane/wembric/m/j/class"/></fxm>)",
                             R"(<fxm><unit t="amplifier"/><unit t="qss/fx/m/j/class"/></fxm>)"}) {
        SCOPED_TRACE(text);
        intptr_t made = makeNetwork(text, &context);
        ASSERT_FALSE(made == 0 || qvIsErrorResult(made));
        auto* net = reinterpret_cast<QssFxP*>(made);
        ASSERT_EQ(net->configure(&kStereo), 0);
        for (int round = 0; round < 2; ++round) {
            std::vector<int32_t> block = signal(kStereo.samples, 6);
            EXPECT_EQ(net->process(block.data(), nullptr), 0);
            EXPECT_EQ(block, std::vector<int32_t>(kStereo.samples, 0));
        }
        net->release();
    }
}

}  // namespace
