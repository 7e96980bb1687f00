// The synth's option changes against its render: they run under the engine lock, and rebuilding the lines
// neither frees what a block may be reading nor loses the old lines when memory runs short.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "DenseGmFile.h"
#include "SynthFixtures.h"
#include "fx/FxToneGenerator.h"
#include "midi/QssMomMidifile.h"
#include "synth/QssMomRSoftDls1.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SYNTH_TEST_TSAN 1
#endif
#endif

// The allocation of this thread that comes `tFailAt` nothrow allocations from now fails (the scalar and the
// array form count alike); -1: none fails. Every allocation the synth makes is of the nothrow forms. The
// ThreadSanitizer's runtime owns the allocation functions, so that build cannot fail an allocation.
thread_local int tFailAt = -1;

#ifndef SYNTH_TEST_TSAN
namespace {
void* failable(size_t n) {
    if (tFailAt >= 0 && tFailAt-- == 0) return nullptr;
    return std::malloc(n ? n : 1);
}
void* throwing(size_t n) {
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return failable(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return failable(n);
}
void* operator new(size_t n) {
    return throwing(n);
}
void* operator new[](size_t n) {
    return throwing(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

#endif

namespace {

bool sounds(const std::vector<int32_t>& block) {
    for (int32_t s : block)
        if (s != 0) return true;
    return false;
}

}  // namespace

// Every allocation of the rebuild is made to fail in turn. Where the engine needs what failed it answers -998
// and goes on playing its old lines, the same objects, with the notes they held; an allocation a unit can do
// without (a work block its settings never use) may fail and leave a whole set of new lines.
TEST(SynthThreads, AnAllocationFailingInsideSetLineCountLeavesTheOldLinesPlaying) {
#ifdef SYNTH_TEST_TSAN
    GTEST_SKIP() << "allocations cannot be made to fail under the ThreadSanitizer";
#endif
    synthfix::Options o;
    o.effectFlags = 1 | 8 | 16;  // each line makes its filter too
    synthfix::Rig rig(o);
    ASSERT_EQ(rig.initResult, 0);
    ZSynthEngine& e = *rig.engine;
    std::vector<ZSynthInstrument*> old;
    auto sixteenLinesPlaying = [&] {
        if (e.lineCount() != 16) ASSERT_EQ(e.setLineCount(16), 0);
        if (e.countVoices(QssFxPTg::kInfoSounding) != 2) {
            rig.play(0x90, 60, 100);
            rig.play(0x93, 64, 100);
            rig.block();
        }
        old.clear();
        for (int i = 0; i < e.lineCount(); ++i) old.push_back(e.line(i));
        ASSERT_TRUE(e.line(0)->lineFilter);
        ASSERT_EQ(e.countVoices(QssFxPTg::kInfoSounding), 2);
    };

    int refused = 0, tolerated = 0;
    for (int k = 0;; ++k) {
        sixteenLinesPlaying();
        tFailAt = k;
        const int rc = e.setLineCount(24);
        const bool failed = tFailAt == -1;
        tFailAt = -1;
        if (!failed) {
            ASSERT_EQ(rc, 0);
            break;
        }
        if (rc == 0) {
            ++tolerated;
            ASSERT_EQ(e.lineCount(), 24) << "allocation " << k;
            for (int i = 0; i < 24; ++i) ASSERT_TRUE(e.line(i)) << "allocation " << k;
            continue;
        }
        ++refused;
        ASSERT_EQ(rc, -998) << "allocation " << k;
        ASSERT_EQ(e.lineCount(), 16) << "allocation " << k;
        for (int i = 0; i < 16; ++i) ASSERT_EQ(e.line(i), old[static_cast<size_t>(i)]) << "allocation " << k;
        ASSERT_TRUE(sounds(rig.block())) << "allocation " << k;
        ASSERT_EQ(e.countVoices(QssFxPTg::kInfoSounding), 2) << "allocation " << k;
    }
    // Four arrays, then for each of 24 lines the line, its voice list and its filter at least.
    EXPECT_GE(refused, 4 + 3 * 24);
    EXPECT_LE(tolerated, 24) << "one work block a filter";
    EXPECT_EQ(e.lineCount(), 24);
    EXPECT_EQ(e.countVoices(QssFxPTg::kInfoSounding), 0) << "a rebuild drops the old lines' notes";
}

// One thread renders a dense General MIDI file while another, 1,000 times, changes the line count, the lookup
// mode and the polyphony and maps or unmaps a second bank (which refreshes every line's instrument). The
// rendering thread is held at most two blocks a round ahead of the changes, and the changes at most half a
// block a round ahead of it, so that the two overlap all along.
TEST(SynthThreads, OptionChangesDuringADenseRenderNeitherRaceNorSilenceIt) {
    densegm::GmBank gm;
    ASSERT_TRUE(gm.bank);
    QvContext base{"Ravelox"};
    QssContext sound;
    ASSERT_TRUE(sound.init(&base));
    const std::vector<uint8_t> extraBytes = synthfix::fixtureBankBytes();
    QssMomDls* extra = createMomDls(extraBytes.data(), static_cast<int>(extraBytes.size()), nullptr);
    ASSERT_TRUE(extra);

    StreamOpenRecord r = synthfix::openRecord();
    r.polyphony = 64;
    r.effectFlags = 1 | 8 | 16;
    r.dlsBank = gm.bank;
    r.soundContext = &sound;
    auto* renderer = new QssMomRSoftDls1;
    ASSERT_TRUE(renderer->init(&sound, &r));
    const std::vector<uint8_t> file = densegm::denseFile(24);
    QssMomMidifile* midi = QssMomMidifile::create(renderer, file.data(), static_cast<int32_t>(file.size()), nullptr);
    ASSERT_TRUE(midi);
    ASSERT_EQ(midi->emitEvents(), 0);

    // The pacing counters are relaxed: they must order nothing between the threads, or the race detector
    // would take what they order for what the engine lock orders.
    constexpr auto kRelaxed = std::memory_order_relaxed;
    constexpr int kChanges = 1000;
    std::atomic<int> changesDone{0};
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    int silentBlocks = 0, longestSilence = 0;
    std::thread audio([&] {
        std::vector<int32_t> out(441 * 2);
        int silence = 0;
        while (!stop.load(kRelaxed)) {
            if (blocks.load(kRelaxed) > 2 * changesDone.load(kRelaxed) + 10) {
                std::this_thread::yield();
                continue;
            }
            renderer->processBlock(out.data(), nullptr);
            const int n = blocks.fetch_add(1, kRelaxed) + 1;
            if (n == 1 || sounds(out)) {
                silence = 0;
                continue;
            }
            ++silentBlocks;
            if (++silence > longestSilence) longestSilence = silence;
        }
    });

    const int modes[] = {0, 7, 8};
    const int voices[] = {64, 16, 40, 8};
    int rebuilt = 0, mapped = 0;
    for (int i = 0; i < kChanges; ++i) {
        // Each change in turn comes first, so that each falls among the render's blocks.
        for (int k = 0; k < 4; ++k) {
            switch ((i + k) % 4) {
                case 0:
                    rebuilt += renderer->control(6, 17 + i % 16) == 0;
                    break;
                case 1:
                    renderer->control(21, modes[i % 3]);
                    break;
                case 2:
                    renderer->control(14, voices[i % 4]);
                    break;
                default: {
                    BankMapEntry entry{sizeof(BankMapEntry), extra, i % 2 ? 10 : 5, 0, 0, 0, 0};
                    mapped += renderer->mapBank(&entry) == 0;
                }
            }
        }
        changesDone.store(i + 1, kRelaxed);
        while (blocks.load(kRelaxed) < i / 2) std::this_thread::yield();
    }
    const int blocksDuringChanges = blocks.load(kRelaxed);
    stop.store(true, kRelaxed);
    audio.join();

    EXPECT_EQ(rebuilt, kChanges);
    EXPECT_EQ(mapped, kChanges);
    EXPECT_GE(blocksDuringChanges, kChanges / 2);
    ZSynthEngine& e = *renderer->synthEngine();
    EXPECT_EQ(e.lineCount(), 17 + (kChanges - 1) % 16);
    EXPECT_EQ(e.lookupMode, modes[(kChanges - 1) % 3]);
    EXPECT_EQ(e.polyphony, voices[(kChanges - 1) % 4]);
    // Every rebuild stops the notes of the old lines; the file's next notes start within a few blocks.
    EXPECT_LE(longestSilence, 10) << silentBlocks << " silent blocks of " << blocks.load();
    EXPECT_LE(silentBlocks, blocks.load() / 4);
    midi->release();
    renderer->release();
    extra->release();
}
