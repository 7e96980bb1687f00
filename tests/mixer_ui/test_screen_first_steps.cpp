// What a newcomer meets on the grid: a track's volume cell sets its level by pointer and keys, the pak's
// splash goes by itself or at the first press or key without that press doing anything else, and a missing
// file is told once after the mix opens rather than at every Play.
#include <gtest/gtest.h>

#include "mixer/RaveloxSvr.h"
#include "dsp/MixerMath.h"
#include "tests/mixer_ui/MixerHarness.h"

namespace mixeruitest {
namespace {

class ScreenVolume : public MixerHarness {
protected:
    void SetUp() override {
        MixerHarness::SetUp();
        if (HasFatalFailure()) return;
        openTestMixAndLookAtTheGrid();
    }
    // The point at a fraction of the volume bar of the track's cell.
    juce::Point<int> barPoint(int track, float fraction) {
        const mm_cellinfo* c = cell(0, mixer()->getGrid()->firstTrackRow + track);
        const RaveloxVolCell& v = skin()->volCell;
        return {c->left + v.x + static_cast<int>(static_cast<float>(v.w - 1) * fraction), (c->top + c->bottom) / 2};
    }
    // The gain the server's next block plays the track with (a device block of the manual device is half a
    // server block: two of them take the next one).
    int32_t nextBlockGain(int track) {
        playBlocks(2);
        return server()->blockTrackGain(track);
    }
};

TEST_F(ScreenVolume, ADragAndTheArrowKeysSetTheTrackLevelHeardFromTheNextBlock) {
    playAndCloseTheBox();
    ASSERT_NE(server(), nullptr);
    const int32_t* gains = volumeGainTable();
    const int row = mixer()->getGrid()->firstTrackRow;
    ASSERT_EQ(mixer()->cellKind(0, row), kCellTrackVolume);
    ASSERT_EQ(nextBlockGain(0), gains[mixer()->trackVolume[0]]);

    // A press and drag along the bar: the level follows the pointer, the next block plays it.
    const auto from = barPoint(0, 0.9f), to = barPoint(0, 0.25f);
    drag(from.x, from.y, to.x, to.y);
    EXPECT_NEAR(mixer()->trackVolume[0], 32, 2);
    EXPECT_EQ(mixer()->trackGain[0], gains[mixer()->trackVolume[0]]);
    EXPECT_EQ(nextBlockGain(0), gains[mixer()->trackVolume[0]]);
    const auto end = barPoint(0, 1.0f);
    click(end.x, end.y);
    EXPECT_EQ(mixer()->trackVolume[0], 127);
    EXPECT_EQ(nextBlockGain(0), gains[127]);

    // Select on the selected volume cell: Up and Down step it until Select; then they move again.
    ASSERT_EQ(mixer()->selectedRow, row);
    key(juce::KeyPress::returnKey);
    EXPECT_TRUE(screen()->isVolumeEditing());
    key(juce::KeyPress::downKey);
    key(juce::KeyPress::downKey);
    EXPECT_EQ(mixer()->trackVolume[0], 127 - 2 * skin()->volCell.increment);
    EXPECT_EQ(nextBlockGain(0), gains[127 - 2 * skin()->volCell.increment]);
    key(juce::KeyPress::upKey);
    EXPECT_EQ(nextBlockGain(0), gains[127 - skin()->volCell.increment]);
    EXPECT_EQ(mixer()->selectedRow, row);
    key(juce::KeyPress::returnKey);
    EXPECT_FALSE(screen()->isVolumeEditing());
    key(juce::KeyPress::downKey);
    EXPECT_EQ(mixer()->selectedRow, row + 1);
    EXPECT_EQ(mixer()->trackVolume[0], 127 - skin()->volCell.increment);
    // Escape ends it as well, and only that.
    key(juce::KeyPress::upKey);
    key(juce::KeyPress::returnKey);
    key(juce::KeyPress::upKey);
    key(juce::KeyPress::escapeKey);
    EXPECT_FALSE(screen()->isVolumeEditing());
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(mixer()->trackVolume[0], 127);

    // After the volume/pan toggle the cells set the pan, and the volume stays.
    CellPosition toggle;
    for (int c = 0; c < mixer()->getGrid()->visibleColumns; ++c)
        if (mixer()->cellKind(c, 0) == kCellVolumePanToggle) toggle = {c, 0};
    ASSERT_GE(toggle.row, 0);
    tapCell(toggle.column, toggle.row);
    ASSERT_TRUE(mixer()->volumeCellsShowPan);
    const auto left = barPoint(1, 0.0f);
    click(left.x, left.y);
    EXPECT_EQ(mixer()->trackPan[1], 0);
    EXPECT_EQ(mixer()->trackVolume[1], 86);
    tapCell(toggle.column, toggle.row);
    EXPECT_FALSE(mixer()->volumeCellsShowPan);
    mixer()->stop();
}

TEST_F(ScreenVolume, TheSplashGoesAfterTwoSecondsOrAtTheFirstPressOrKeyWhichDoNothingElse) {
    const int column = mixer()->selectedColumn, row = mixer()->selectedRow;
    const AudioGrid* grid = mixer()->getGrid();
    screen()->showSplash(nullptr);
    advance(1500);
    EXPECT_TRUE(screen()->isSplashShown());
    advance(600);
    EXPECT_FALSE(screen()->isSplashShown());

    screen()->showSplash(nullptr);
    tapCell(grid->firstTrackColumn, grid->firstTrackRow);
    EXPECT_FALSE(screen()->isSplashShown());
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(mixer()->selectedColumn, column);
    EXPECT_EQ(mixer()->selectedRow, row);

    for (int k : {static_cast<int>(juce::KeyPress::escapeKey), static_cast<int>(juce::KeyPress::downKey)}) {
        screen()->showSplash(nullptr);
        key(k);
        EXPECT_FALSE(screen()->isSplashShown()) << k;
        EXPECT_EQ(topDialog(), nullptr) << k;
        EXPECT_EQ(mixer()->selectedRow, row) << k;
    }
}

TEST_F(ScreenVolume, AMissingFileIsToldOnceAfterTheMixOpensNotAtEveryPlay) {
    // The fixture's mix was opened and its box closed.
    int boxes = 0;
    const auto closeBoxes = [&] {
        advance(20);
        while (topDialog() && std::string(topDialog()->getName()) == "QvDialog_Alert") {
            ++boxes;
            key(juce::KeyPress::returnKey);
            advance(50);
        }
    };
    for (int round = 0; round < 3; ++round) {
        mixer()->play();
        playBlocks(4);
        closeBoxes();
        mixer()->stop();
        closeBoxes();
    }
    EXPECT_EQ(boxes, 0);
    openTestMix();
    closeBoxes();
    EXPECT_EQ(boxes, 1);
    mixer()->play();
    playBlocks(4);
    closeBoxes();
    EXPECT_EQ(boxes, 1);
    mixer()->stop();
}

}  // namespace
}  // namespace mixeruitest
