#include <gtest/gtest.h>

#include "DenseGmFile.h"
#include "SynthFixtures.h"
#include "bench/AllocationCounter.h"
#include "dsp/FixedMath.h"
#include "dsp/MixerMath.h"
#include "fx/FxRegistry.h"
#include "fx/FxToneGenerator.h"
#include "midi/QssMomMidifile.h"
#include "sound/QssFxP.h"
#include "synth/SynthLineFx.h"

#include <cstring>

using synthfix::Options;
using synthfix::Rig;

namespace {

constexpr int32_t kInvSqrt2 = 11864175;

}  // namespace

TEST(SynthRender, SlicesAndTheTailFollowTheBlockLength) {
    struct Case {
        int blockFrames;
        int slices;
        int tail;
    } cases[] = {{1000, 3, 323}, {441, 1, 0}, {882, 2, 0}};
    for (const Case& c : cases) {
        Options o;
        o.blockFrames = c.blockFrames;
        Rig rig(o);
        ASSERT_EQ(rig.initResult, 0);
        rig.block();
        EXPECT_EQ(rig.engine->slicesRendered(), c.slices) << c.blockFrames;
        EXPECT_EQ(rig.engine->tailFramesCount(), c.tail) << c.blockFrames;
    }
}

TEST(SynthRender, ShortAndOddBlocksRenderTheSameSamplesAsLongOnes) {
    // 256 and 64 frames are shorter than one 10 ms slice; 1000 leaves a tail every block.
    auto render = [](int blockFrames, int program, int channel) {
        Options o;
        o.blockFrames = blockFrames;
        o.effectFlags = 8 | 16;  // reverb and chorus buses
        Rig rig(o);
        EXPECT_EQ(rig.initResult, 0);
        rig.send(0xC0 | channel, program, 0);
        rig.send(0xB0 | channel, 93, 40);
        rig.send(0x90 | channel, 60, 100);
        rig.send(0x90 | channel, 67, 90);
        return rig.renderFrames(44100 / 2);
    };
    const std::vector<int32_t> reference = render(1024, 48, 0);
    bool any = false;
    for (int32_t s : reference) any = any || s != 0;
    ASSERT_TRUE(any) << "the note sounds";
    for (int blockFrames : {256, 64, 1000, 441}) EXPECT_EQ(render(blockFrames, 48, 0), reference) << blockFrames;
    const std::vector<int32_t> drums = render(1024, 0, 9);
    EXPECT_EQ(render(64, 0, 9), drums);
}

TEST(SynthRender, CentrePanAtFullVolumeCopiesTheMonoSumAndPanZeroWeightsTheLeft) {
    Options o;
    Rig rig(o);
    ASSERT_EQ(rig.initResult, 0);
    rig.engine->setDryFilter(false);
    rig.play(0x90, 60, 100);
    const std::vector<int32_t>& out = rig.block();
    const int32_t* mono = rig.engine->monoSlice();
    const int32_t gain = mulFixed24(0x1000000, kInvSqrt2);
    bool any = false;
    for (int i = 0; i < 441; ++i) {
        ASSERT_EQ(out[2 * i], mulFixed24(mono[i], gain)) << i;
        ASSERT_EQ(out[2 * i + 1], out[2 * i]) << i;
        any = any || mono[i] != 0;
    }
    EXPECT_TRUE(any);

    rig.play(0xB0, 10, 0);
    rig.engine->setMasterVolume(100);
    rig.block();
    ZSynthInstrument* line = rig.engine->line(0);
    EXPECT_EQ(line->panGainLeft, 23874669);
    EXPECT_EQ(line->panGainRight, 0);
    const int32_t master = mulFixed24(volumeGainTable()[100], kInvSqrt2);
    const int32_t gl = mulFixed24(23874669, volumeGainTable()[127]) >> 17;
    for (int i = 0; i < 441; ++i) {
        ASSERT_EQ(out[2 * i], mulFixed24(gl * (mono[i] >> 7), master)) << i;
        ASSERT_EQ(out[2 * i + 1], 0) << i;
    }
}

TEST(SynthRender, ThePanTableHoldsItsTellingRows) {
    const int32_t* t = synthPanTable();
    EXPECT_EQ(t[0], 23874669);
    EXPECT_EQ(t[64], 16777216);
    EXPECT_EQ(t[127], 0);
    EXPECT_EQ(t[128 + 0], 0);
    EXPECT_EQ(t[128 + 64], 16777216);
    EXPECT_EQ(t[128 + 127], 23581185);
    for (int p = 1; p < 128; ++p) {
        EXPECT_LE(t[p], t[p - 1]);
        EXPECT_GE(t[128 + p], t[128 + p - 1]);
    }
}

TEST(SynthRender, OnlyMelodicLinesAreLowPassed) {
    auto run = [](int channel, bool filter) {
        Rig rig;
        EXPECT_EQ(rig.initResult, 0);
        rig.engine->setDryFilter(filter);
        rig.play(0x90 | channel, 60, 100);
        std::vector<int32_t> out = rig.block();
        std::vector<int32_t> mono(rig.engine->monoSlice(), rig.engine->monoSlice() + 441);
        return std::make_pair(out, mono);
    };
    const int32_t gain = kInvSqrt2;
    auto [drumOut, drumMono] = run(9, true);
    for (int i = 0; i < 441; ++i) ASSERT_EQ(drumOut[2 * i], mulFixed24(drumMono[i], gain)) << i;
    auto [melodicOut, melodicMono] = run(0, true);
    auto [rawOut, rawMono] = run(0, false);
    EXPECT_EQ(melodicMono, rawMono);
    EXPECT_NE(melodicOut, rawOut) << "the dry low-pass runs on melodic lines";
}

TEST(SynthRender, TheLowPassAndTheSendLevels) {
    // An impulse through the FIR: taps -1/8, 1/2, 1/2, -1/8, times 1.5; state carries over.
    SynthLowPassState state;
    int32_t a[3] = {1 << 20, 0, 0};
    int32_t tail[2] = {0, 0};
    synthLowPass(a, state, tail, 3, 5, 1);
    const int32_t o0 = -((1 << 20) >> 3), o1 = (1 << 20) >> 1;
    EXPECT_EQ(a[0], o0 + (o0 >> 1));
    EXPECT_EQ(a[1], o1 + (o1 >> 1));
    EXPECT_EQ(a[2], o1 + (o1 >> 1));
    EXPECT_EQ(tail[0], o0 + (o0 >> 1));
    EXPECT_EQ(tail[1], 0);

    int32_t in[3] = {1 << 24, -(1 << 24), 1000};
    struct {
        int level;
        int32_t expected0;
    } levels[] = {{0, 0}, {127, 1 << 24}, {64, 1 << 23}};
    for (auto& l : levels) {
        int32_t out[3] = {};
        synthMixLevel(3, in, out, l.level);
        EXPECT_EQ(out[0], l.expected0) << l.level;
    }
}

TEST(SynthRender, DepthScaleDoesNotOverflowAboveTwoMillionMillicents) {
    EXPECT_EQ(synthScaleDepth(kDlsNotGiven), 0);
    EXPECT_EQ(synthScaleDepth(100000), 100000 * 1024 / 1000 * 1024 / 100);
    EXPECT_EQ(synthScaleDepth(3000000), static_cast<int32_t>(int64_t{3000000} * 1024 / 1000 * 1024 / 100));
    EXPECT_GT(synthScaleDepth(3000000), synthScaleDepth(2000000));
    EXPECT_LT(synthScaleDepth(-3000000), 0);
}

// The owner of the file's events, whose clock follows the frames the engine rendered, whatever the block length.
class BlockClock : public QssMomRSoft {
public:
    int32_t position() override { return static_cast<int32_t>(frames * 1000 / 44100); }
    int64_t frames = 0;
};

// Counted from the first block: notes whose articulation has a cutoff, controllers 71 and 74 sweeping every
// value, program and bank changes, 64 voices and stealing beyond them, both buses, a master network and a post
// unit, and block lengths that change under them (each set between blocks, as the message thread sets it).
TEST(SynthRender, ADenseFileRendersWithoutHeapAllocationFromTheFirstBlock) {
    densegm::GmBank gm;
    ASSERT_TRUE(gm.bank);
    Options o;
    o.effectFlags = 1 | 8 | 16;
    Rig rig(o, gm.bank);
    ASSERT_EQ(rig.initResult, 0);
    ZSynthEngine& e = *rig.engine;
    ASSERT_TRUE(e.dlsFilterAllowed && e.ccFilterAllowed && e.reverbBus() && e.chorusBus());
    QssFxPOpenRecord record;
    record.userData = &rig.sound;
    auto* post = reinterpret_cast<QssFxP*>(createFxUnit("filter", &record));
    ASSERT_FALSE(qvIsErrorResult(reinterpret_cast<intptr_t>(post)) || !post);
    e.setPostUnit(post);
    const std::string master = "<effects><fxm><unit t=\"amplifier\"/></fxm></effects>";
    ASSERT_EQ(synthSetEffectsText(e, master.data(), static_cast<int>(master.size())), 0);
    ASSERT_TRUE(e.masterNetworkOf());

    auto* clockObject = new BlockClock;
    BlockClock& clock = *clockObject;
    StreamOpenRecord r = synthfix::openRecord();
    ASSERT_TRUE(clock.init(&rig.sound, &r));
    constexpr int kSeconds = 8;
    const std::vector<uint8_t> bytes = densegm::denseFile(kSeconds);
    QssMomMidifile* file = QssMomMidifile::create(&clock, bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->emitEvents(), 0);
    const intptr_t queued = clock.query(0);
    ASSERT_GT(queued, 10000);

    const int lengths[] = {441, 256, 1000, 64, 882, 512};
    std::vector<int32_t> out(1000 * 2);
    long allocations = 0;
    int blocks = 0, fullPool = 0, lengthChanges = 0, silent = 0;
    while (clock.frames < (kSeconds + 1) * 44100) {
        if (blocks % 40 == 0) ASSERT_EQ(e.setBlockFrames(lengths[lengthChanges++ % 6]), 0);
        const long before = gAllocations.load();
        e.render(&clock, out.data(), nullptr);
        allocations += gAllocations.load() - before;
        clock.frames += e.blockFrames;
        ++blocks;
        if (e.countVoices(QssFxPTg::kInfoSounding) >= 64) ++fullPool;
        bool any = false;
        for (int i = 0; i < e.blockFrames * 2; ++i) any = any || out[i] != 0;
        // The first notes start 5 ms in; the last end before the file does.
        if (!any && clock.frames > 441 && clock.frames < kSeconds * 44100) ++silent;
    }
    EXPECT_EQ(allocations, 0) << "in " << blocks << " blocks";
    EXPECT_EQ(clock.query(0), 0) << "every event played";
    EXPECT_EQ(silent, 0);
    EXPECT_GT(fullPool, 10) << "the pool fills and voices are stolen";
    EXPECT_GT(lengthChanges, 6);
    EXPECT_EQ(post->blockFormat().frames, e.blockFrames);
    int filtered = 0;
    for (int i = 0; i < e.lineCount(); ++i) filtered += e.line(i)->filterInUse && e.line(i)->ccFilterActive;
    EXPECT_EQ(filtered, 16);
    EXPECT_EQ(e.line(0)->patch.program, (3 * 29) % 128) << "the fourth program change";
    file->release();
    clock.release();
    post->release();
}

TEST(SynthRender, ResetSilencesAndClearsTheTail) {
    Options o;
    o.blockFrames = 1000;
    Rig rig(o);
    ASSERT_EQ(rig.initResult, 0);
    rig.play(0x90, 60, 100);
    rig.block();
    EXPECT_EQ(rig.engine->tailFramesCount(), 323);
    rig.engine->reset();
    EXPECT_EQ(rig.engine->tailFramesCount(), 0);
    for (int i = 0; i < 30; ++i) rig.block();
    EXPECT_EQ(rig.engine->countVoices(QssFxPTg::kInfoSounding), 0);
}

TEST(SynthRender, BlockContextEventsPlayByTimeAndTheRestGoBackToTheQueue) {
    Options o;
    o.blockFrames = 882;  // two slices: at 0 ms and at 10 ms
    Rig rig(o);
    ASSERT_EQ(rig.initResult, 0);
    MomEvent late{};
    late.time = 50;
    late.length = 3;
    late.word = 0x90 | (64 << 8) | (100 << 16);
    MomEvent second{};
    second.time = 10;
    second.length = 3;
    second.word = 0x90 | (62 << 8) | (100 << 16);
    second.next = &late;
    MomEvent first{};
    first.time = 0;
    first.length = 3;
    first.word = 0x90 | (60 << 8) | (100 << 16);
    first.next = &second;
    MomBlockInfo info{};
    info.size = sizeof info;
    info.events = &first;
    info.status = 1;
    std::vector<int32_t> out(882 * 2, 0);
    out[0] = 1 << 20;
    rig.engine->render(rig.renderer, out.data(), &info);
    EXPECT_EQ(rig.engine->line(0)->voiceCount(), 2) << "the events due by the last slice";
    EXPECT_EQ(rig.renderer->query(0), 1) << "the late one waits in the renderer's queue";

    // Adding keeps what the block held (scaled with the block by the master gain).
    Rig silent(o);
    silent.engine->setDryFilter(false);
    std::vector<int32_t> kept(882 * 2, 0);
    kept[0] = 1 << 20;
    MomBlockInfo none{};
    none.size = sizeof none;
    none.status = 1;
    silent.engine->render(silent.renderer, kept.data(), &none);
    EXPECT_EQ(kept[0], mulFixed24(1 << 20, kInvSqrt2));
}

TEST(SynthRender, ALineSetPlaysTheLineInsteadOfPoolVoices) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    const char* text = R"(<fxms l="0" p="4"><fxm><unit t="tg"/></fxm></fxms>)";
    QssFxPOpenRecord record;
    record.data = text;
    record.dataLength = static_cast<int32_t>(strlen(text));
    record.userData = &rig.sound;
    const intptr_t made = createFxUnit("quorvane/wembric/m/s/class", &record);
    ASSERT_FALSE(qvIsErrorResult(made));
    auto* set = reinterpret_cast<QssFxP*>(made);
    ASSERT_EQ(rig.engine->setLineSet(0, set), 0);
    set->release();
    rig.play(0x90, 60, 100);
    const std::vector<int32_t>& out = rig.block();
    EXPECT_EQ(rig.engine->pool()->usedSlots(), 0);
    bool any = false;
    for (int32_t s : out) any = any || s != 0;
    EXPECT_TRUE(any) << "the set's tone generator plays the engine's note";
    rig.play(0x80, 60, 0);
    rig.play(0xB0, 120, 0);
    rig.block();
}

TEST(SynthRender, ToneGeneratorsReachTheEngineThatSentTheirNote) {
    Rig rig;
    ASSERT_EQ(rig.initResult, 0);
    EXPECT_EQ(toneSynthEngine(rig.engine.get()), static_cast<IQssToneSynthEngine*>(rig.engine.get()));
}
