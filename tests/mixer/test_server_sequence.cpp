// The sequencer, read from the ring of starts: 120 bpm at 44100 Hz (88200 frames a bar), 256-frame blocks,
// one track of four cells, a fixed seed.

#include <gtest/gtest.h>

#include <set>

#include "tests/mixer/ServerFixture.h"

namespace servertest {
namespace {

class ServerSequenceTest : public ServerFixture {
protected:
    void SetUp() override { setUpGrid(1, 4); }

    RaveloxSvr::Start startNo(int i) const { return server->startAt(i); }
    void expectStart(int i, int cellIndex, int64_t frame) {
        ASSERT_LT(i, server->startCount()) << ::testing::PrintToString(starts());
        EXPECT_EQ(startNo(i).cell, cellIndex) << "start " << i << ": " << ::testing::PrintToString(starts());
        EXPECT_EQ(startNo(i).frame, frame) << "start " << i << ": " << ::testing::PrintToString(starts());
    }
};

TEST_F(ServerSequenceTest, TwoBarLoopWithRepeatThreePlaysSixBarsInPhase) {
    skipTrack(0);
    putLoop(0, 0, 2 * kBar, frameIndex, 3);
    start();
    // Every frame of bars 0 to 6 plays the loop at (frame mod 2 bars): repeats leave no gap, and the late
    // decision blocks stay in phase.
    int64_t frame = 0;
    while (frame < 6 * kBar) {
        const auto& o = renderBlock();
        for (int i = 0; i < format.frames; ++i, ++frame)
            ASSERT_EQ(o[2 * static_cast<size_t>(i)], frameIndex(static_cast<int>(frame % (2 * kBar))) * 512)
                << "frame " << frame;
    }
    renderThrough(blockAtOrAfter(6 * kBar));
    ASSERT_EQ(server->startCount(), 4) << ::testing::PrintToString(starts());
    expectStart(0, 0, 0);
    expectStart(1, 0, blockAtOrAfter(2 * kBar));
    expectStart(2, 0, blockAtOrAfter(4 * kBar));
    expectStart(3, 0, blockAtOrAfter(6 * kBar));
    EXPECT_EQ(blockAtOrAfter(6 * kBar), 529408);
}

TEST_F(ServerSequenceTest, LoopShorterThanItsSpanIsSilentToTheSpansEnd) {
    skipTrack(0);
    putLoop(0, 0, 60000, frameIndex, 2);  // rounds to one bar
    start();
    int64_t frame = 0;
    while (frame < 2 * kBar) {
        const auto& o = renderBlock();
        for (int i = 0; i < format.frames; ++i, ++frame) {
            const int64_t at = frame % kBar;
            ASSERT_EQ(o[2 * static_cast<size_t>(i)], at < 60000 ? frameIndex(static_cast<int>(at)) * 512 : 0)
                << "frame " << frame;
        }
    }
    EXPECT_EQ(server->startCount(), 2);
}

TEST_F(ServerSequenceTest, LockColumnBeatsLockBeatsQueue) {
    for (int c = 0; c < 4; ++c) putLoop(0, c, kBar, constantQuarter);
    app->globalLockColumn = 0;
    app->trackLocked[0] = 1;
    server->queueCell(0, 2);
    start();
    renderThrough(blockAtOrAfter(kBar));
    EXPECT_EQ(startNo(0).cell, 0);
    EXPECT_EQ(startNo(1).cell, 0);  // the lock column holds on
    app->globalLockColumn = -1;
    renderThrough(blockAtOrAfter(2 * kBar));
    expectStart(2, 1, blockAtOrAfter(2 * kBar));
    app->trackLocked[0] = -1;
    renderThrough(blockAtOrAfter(3 * kBar));
    expectStart(3, 2, blockAtOrAfter(3 * kBar));
    // The queue was taken: the next choice is free.
    renderThrough(blockAtOrAfter(4 * kBar));
    EXPECT_EQ(server->startCount(), 5);
    // A skipped lock column falls through to the track's lock.
    setSkip(0, 3, 1);
    app->globalLockColumn = 3;
    app->trackLocked[0] = 1;
    renderThrough(blockAtOrAfter(5 * kBar));
    EXPECT_EQ(startNo(server->startCount() - 1).cell, 1);
}

TEST_F(ServerSequenceTest, SkippedCellNeverPlaysInAThousandBars) {
    // At a tenth of the rate, so that a thousand bars render quickly.
    format = QssBlockFormat{24, kRate / 10, 2, 1024, 2048, 8192};
    setSkip(0, 2, 1);
    start();
    renderBlock();
    ASSERT_EQ(server->barFrames(), kBar / 10);
    renderThrough(1000LL * kBar / 10 - 1);
    std::set<int> played;
    for (int i = 0; i < server->startCount(); ++i) played.insert(startNo(i).cell);
    EXPECT_EQ(played, (std::set<int>{0, 1, 3}));
    // Empty cells rest one bar a play: a start every bar.
    EXPECT_EQ(server->startCount(), 1000);
}

TEST_F(ServerSequenceTest, SilentCellWithRepeatEightRestsEightBars) {
    putLoop(0, 1, kBar, constantQuarter);
    mm_cellinfo* silent = cell(0, 0);
    silent->data.contentPath = "loop.wav";
    silent->data.repeatCount = 8;
    setSkip(0, 0, 2);
    setSkip(0, 2, 1);
    setSkip(0, 3, 1);
    app->trackLocked[0] = 0;
    start();
    renderBlock();
    app->trackLocked[0] = -1;
    while (server->framePosition() < 8 * kBar)
        for (int32_t s : renderBlock()) ASSERT_EQ(s, 0) << "at " << server->framePosition();
    renderThrough(blockAtOrAfter(8 * kBar));
    ASSERT_EQ(server->startCount(), 9) << ::testing::PrintToString(starts());
    for (int b = 0; b < 8; ++b) expectStart(b, 0, blockAtOrAfter(b * int64_t{kBar}));
    EXPECT_EQ(startNo(8).frame, blockAtOrAfter(8 * kBar));
}

TEST_F(ServerSequenceTest, LockedCellRestartsAtItsEnd) {
    putLoop(0, 0, 2 * kBar, constantQuarter);
    putLoop(0, 1, kBar, constantQuarter);
    app->trackLocked[0] = 0;
    start();
    renderThrough(blockAtOrAfter(6 * kBar));
    ASSERT_EQ(server->startCount(), 4) << ::testing::PrintToString(starts());
    for (int i = 0; i < 4; ++i) expectStart(i, 0, blockAtOrAfter(2 * i * int64_t{kBar}));

    // Locking another cell changes at the next bar line, inside the loop's span; a locked stream that ends
    // mid-bar starts again at the next bar line, not looping by itself.
    FakeStream* stream = putStream(0, 2);
    stream->endAfterBlocks = 100;  // 25600 frames
    app->trackLocked[0] = 2;
    const int64_t line = blockAtOrAfter(7 * kBar);
    renderThrough(line);
    EXPECT_EQ(stream->plays, 1);
    EXPECT_EQ(stream->loopSet, 0);
    EXPECT_EQ(stream->lastLoop, 0);
    EXPECT_EQ(stream->lastPosition, 0);
    expectStart(server->startCount() - 1, 2, line);
    renderThrough(blockAtOrAfter(8 * kBar) - 1);
    // Made ready again once it ended (stopped, rewound, started), but not rendered before its bar line.
    EXPECT_EQ(stream->plays, 2);
    EXPECT_EQ(stream->stops, 1);
    for (int32_t s : out) ASSERT_EQ(s, 0);  // ended: silent to the bar line
    const int processed = stream->processed;
    renderBlock();
    EXPECT_EQ(stream->plays, 2);
    // Its first block renders it one block ahead besides.
    EXPECT_EQ(stream->processed, processed + 2);
    EXPECT_EQ(out[0], 0x800000);
    expectStart(server->startCount() - 1, 2, blockAtOrAfter(8 * kBar));
    EXPECT_EQ(server->lateStarts(), 0);
}

TEST_F(ServerSequenceTest, QueuedCellStartsAtTheNextBarLine) {
    for (int c = 0; c < 4; ++c) putLoop(0, c, kBar, constantQuarter, 4);
    app->trackLocked[0] = 0;
    start();
    renderThrough(kBar + 1000);
    app->trackLocked[0] = -1;
    server->queueCell(0, 1);
    server->queueCell(0, 3);  // the last call wins
    renderThrough(blockAtOrAfter(2 * kBar) - 1);
    EXPECT_EQ(server->playingCell(0), 0);
    renderThrough(blockAtOrAfter(2 * kBar));
    expectStart(server->startCount() - 1, 3, blockAtOrAfter(2 * kBar));
    // Taken: cell 3 plays its four bars.
    renderThrough(blockAtOrAfter(5 * kBar));
    EXPECT_EQ(server->playingCell(0), 3);
    // Out of range is ignored.
    server->queueCell(0, 4);
    server->queueCell(1, 0);
}

TEST_F(ServerSequenceTest, CompositionEndingInBarFourIsFollowedAtBarFive) {
    skipTrack(0);
    FakeStream* composition = putStream(0, 0, 0x100000, true);
    composition->endAfterBlocks = 1600;  // ends at frame 409600, inside bar 4
    start();
    renderThrough(blockAtOrAfter(5 * kBar) - 1);
    EXPECT_EQ(server->startCount(), 1);
    renderThrough(blockAtOrAfter(5 * kBar));
    ASSERT_EQ(server->startCount(), 2);
    EXPECT_EQ(startNo(1).frame, 441088);
    ASSERT_EQ(server->compositionStarts.size(), 2u);
    EXPECT_EQ(server->compositionStarts[0].first, composition->composition.get());
    EXPECT_EQ(server->compositionStarts[0].second, 0);
    // Its time runs from the bar line, which the first block's look-ahead catches up with.
    EXPECT_EQ(server->compositionStarts[1].second, 5LL * kBar * 120 / kRate);
    EXPECT_EQ(composition->plays, 2);
}

TEST_F(ServerSequenceTest, ResetAndRebindingThePlayingCellWithNewContentStopIt) {
    skipTrack(0);
    FakeStream* old = putStream(0, 0);
    start();
    renderBlock();
    EXPECT_EQ(server->playingCell(0), 0);
    // An edit of its settings while it plays reaches the server at once; the play goes on.
    cell(0, 0)->data.repeatCount = 3;
    bind(0, 0);
    EXPECT_EQ(old->stops, 0);
    EXPECT_EQ(server->playingCell(0), 0);
    server->queueCell(0, 0);
    FakeStream* stream = putStream(0, 0);  // new content: the old unit may go once the bind returns
    EXPECT_EQ(old->stops, 1);
    EXPECT_EQ(server->playingCell(0), -1);
    old->release();
    renderThrough(blockAtOrAfter(kBar));
    EXPECT_EQ(stream->plays, 1);  // started by the next decision
    ASSERT_EQ(server->command(IRaveloxMixerServer::kReset, 0), 0);
    EXPECT_EQ(stream->stops, 1);
    EXPECT_EQ(server->playingCell(0), -1);
    for (int32_t s : renderBlock()) ASSERT_EQ(s, 0);
    // Start again from frame 0 with the track idle.
    start();
    EXPECT_EQ(server->framePosition(), 0);
    renderBlock();
    EXPECT_EQ(server->startCount(), 1);
    EXPECT_EQ(stream->plays, 2);
}

}  // namespace
}  // namespace servertest
