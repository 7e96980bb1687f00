// The real application and mixer server while the mix plays: a cell replaced in play sounds from its next bar
// line, an FX network put into an empty slot is heard from the next block, stopping renders the block that fades
// the mix out before the server goes, and a MIDI loop from a pak of another tempo and root is fitted to the mix.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/mixer/PlaybackFixture.h"

namespace playback {
namespace {

constexpr int32_t kQuarter = 8192 * 512;  // a constant 16-bit 8192 in 8.24
constexpr int32_t kEighth = 4096 * 512;

class LiveEdits : public PlaybackFixture {
protected:
    void SetUp() override {
        setenv("RAVELOX_AUDIO", "null", 1);
        PlaybackFixture::SetUp();
        writePak("QV_Live", "displayname=\"Live\" tempo=\"120\" root=\"C\"");
        // One bar at 120 bpm of a constant level each.
        writeFile(kQuarterLoop, wavBytes(std::vector<int16_t>(88200 * 2, 8192), 2, 44100));
        writeFile(kEighthLoop, wavBytes(std::vector<int16_t>(88200 * 2, 4096), 2, 44100));
    }
    // Track 0 plays the quarter loop in its only playable cell.
    QssAppRavelox& playQuarterLoop(bool offline) {
        QssAppRavelox& a = start(offline, 1, 2);
        onlyCell(0, 0);
        a.setCellFile(column(0), row(0), kQuarterLoop);
        a.play();
        return a;
    }
    static bool all(const std::vector<int32_t>& block, int32_t value) {
        for (int32_t s : block)
            if (s != value) return false;
        return true;
    }
    static constexpr const char* kQuarterLoop = "quorvane/ravelox/paks/QV_Live/quarter.wav";
    static constexpr const char* kEighthLoop = "quorvane/ravelox/paks/QV_Live/eighth.wav";
};

TEST_F(LiveEdits, ACellReplacedWhilePlayingSoundsFromItsNextBarLine) {
    playQuarterLoop(true);
    renderThrough(bar() / 2);
    ASSERT_TRUE(all(out, kQuarter));
    app->setCellFile(column(0), row(0), kEighthLoop);
    // The track stopped the old content; the new one starts with the next bar.
    int silent = 0;
    while (server()->framePosition() < bar()) {
        ASSERT_TRUE(all(renderBlock(), 0)) << "at " << server()->framePosition();
        ++silent;
    }
    EXPECT_GT(silent, 0);
    const int64_t line = server()->framePosition();
    ASSERT_EQ(line, blockAtOrAfter(bar()));
    EXPECT_TRUE(all(renderBlock(), kEighth));
    ASSERT_EQ(server()->startCount(), 2);
    EXPECT_EQ(server()->startAt(1).frame, line);
    for (int b = 0; b < 8; ++b) EXPECT_TRUE(all(renderBlock(), kEighth));
}

TEST_F(LiveEdits, AnFxNetworkPutIntoAnEmptySlotIsHeardFromTheNextBlock) {
    // The global FX cell (slot 0) and the track's FX cell (slot 1), each first empty.
    for (int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        playQuarterLoop(true);
        const int fxColumn = slot == 0 ? 0 : column(app->getGrid()->cellsPerTrack);
        const int fxRow = slot == 0 ? 0 : row(0);
        ASSERT_EQ(app->slotNetwork(slot), nullptr);
        renderBlock();
        ASSERT_TRUE(all(renderBlock(), kQuarter));
        app->cellAt(fxColumn, fxRow)->data.contentPath = "<fxm><unit t=\"amplifier\" p=\"1024=0.5;\"/></fxm>";
        ASSERT_EQ(app->loadFxNetwork(fxColumn, fxRow, 1), 0);
        // The amplifier ramps to its level over the first block it runs.
        const std::vector<int32_t> ramp = renderBlock();
        EXPECT_LT(ramp[ramp.size() / 2], kQuarter - kQuarter / 5);
        EXPECT_NEAR(ramp.back(), kQuarter / 2, kQuarter / 50);
        for (int32_t s : renderBlock()) ASSERT_NEAR(s, kQuarter / 2, kQuarter / 50);
        app->stop();
    }
}

// On the null device, in real time: the last block the server renders fades to 0.
TEST_F(LiveEdits, StopRendersTheFadingBlockBeforeTheServerGoes) {
    playQuarterLoop(false);
    RaveloxSvr* svr = server();
    ASSERT_NE(svr, nullptr);
    svr->retain();  // kept past stop, for its last block
    svr->showVisualiser(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int64_t position = 0;
    while (std::chrono::steady_clock::now() < until) {
        {
            SoundLock hold(sound);
            position = svr->framePosition();
        }
        if (position >= 8 * svr->format().frames) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(position, 8 * svr->format().frames) << "the null device clocks blocks";
    app->stop();
    EXPECT_EQ(app->getMixerServer(), nullptr);
    {
        SoundLock hold(sound);
        const std::vector<int32_t>& last = svr->visualiserBuffer();
        ASSERT_GE(last.size(), 4u);
        EXPECT_NEAR(last[0], kQuarter, kQuarter / 50);
        EXPECT_EQ(last[last.size() - 1], 0);
        EXPECT_EQ(last[last.size() - 2], 0);
        for (size_t i = 2; i < last.size(); ++i) ASSERT_LE(last[i], last[i - 2]) << i;
    }
    svr->release();
}

// A MIDI file of two bars at 100 bpm in D, from a pak of that tempo and root, in a mix at 120 in C: it plays two
// of the mix's bars, a whole tone lower.
TEST_F(LiveEdits, AMidiLoopFromAPakOfAnotherTempoPlaysWholeBarsOfTheMix) {
    writePak("QV_Slow", "displayname=\"Slow\" tempo=\"100\" root=\"D\"");
    writeFile("quorvane/ravelox/paks/QV_Slow/beat.mid", beatMidi(100, 2, 62));
    QssAppRavelox& a = start(true, 1, 2);
    onlyCell(0, 0);
    a.setCellFile(column(0), row(0), "quorvane/ravelox/paks/QV_Slow/beat.mid");
    a.play();
    auto* stream = dynamic_cast<QssAppLibGenericstream*>(cell(0, 0)->data.contentUnit);
    ASSERT_NE(stream, nullptr);
    renderBlock();
    ASSERT_EQ(stream->state(), 3);
    while (stream->state() == 3 && server()->framePosition() < 4 * bar()) renderBlock();
    const int64_t length = server()->framePosition() - server()->startAt(0).frame;
    EXPECT_NEAR(static_cast<double>(length), 2.0 * bar(), static_cast<double>(blockFrames()))
        << "two bars are " << 2 * bar() << " frames";
    const std::vector<Note> notes = takeNotes()[0];
    EXPECT_EQ(notes.size(), 8u);
    for (const Note& n : notes) EXPECT_EQ(n.key, 60) << n.tick;
}

}  // namespace
}  // namespace playback
