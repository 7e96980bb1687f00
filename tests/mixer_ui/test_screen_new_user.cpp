// The mixer screen tried as a new user would: it starts on the built-in skin, a mix opens from its file, a
// tap on a content cell asks for its dialog, the play cell plays and stops, the keys move about and act, the
// lock cell sets and clears, and a smaller window keeps the mix. Reference pictures at both sizes, idle and
// playing.
#include <gtest/gtest.h>

#include "mixer_ui/RaveloxMenuDialog.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvKeys.h"

namespace mixeruitest {
namespace {

class NewUser : public MixerHarness {
protected:
    // Opening the mix tells of the loop that is not there, once: its starts of play do not again.
    void closeMissingLoopBox() {
        QvDialog* box = topDialog();
        ASSERT_NE(box, nullptr);
        ASSERT_STREQ(box->getName(), "QvDialog_Alert");
        EXPECT_STREQ(static_cast<QvDialog_Alert*>(box)->findText("headingtext")->getText(), "Problem loading file");
        key(juce::KeyPress::returnKey);
        advance(50);
        EXPECT_EQ(topDialog(), nullptr);
        ++boxesClosed;
    }
    int boxesClosed = 0;
};

TEST_F(NewUser, StartsOpensAMixTapsPlaysMovesAndResizes) {
    // The built-in skin with every picture of its resource table loaded.
    ASSERT_NE(skin(), nullptr);
    EXPECT_STREQ(skin()->getSkinFolder().c_str(), "quorvane/ravelox/skins/640x920");
    EXPECT_EQ(mixer()->skinLoadCount(), 1);
    for (int i = 0; RaveloxSkin::resourceIdAt(i) >= 0; ++i)
        EXPECT_NE(skin()->imageSlot(RaveloxSkin::resourceIdAt(i)).image, nullptr) << RaveloxSkin::resourceIdAt(i);
    EXPECT_EQ(hostKeys.first, "Menu");
    EXPECT_EQ(hostKeys.firstId, 0x7FFF831D);
    EXPECT_EQ(hostKeys.second, "Play");
    EXPECT_EQ(hostKeys.secondId, 0x7FFF831E);

    // The test mix from its file: its cells, frames, overlays and FX as the mix says.
    openTestMix();
    const AudioGrid* grid = mixer()->getGrid();
    const int c0 = grid->firstTrackColumn, t0 = grid->firstTrackRow;
    EXPECT_STREQ(cell(c0, t0)->data.contentPath.c_str(), "quorvane/ravelox/paks/QV_Screen/one.wav");
    EXPECT_EQ(cell(c0 + 1, t0)->data.missing, 1);
    EXPECT_EQ(mixer()->trackLocked[1], 0);
    EXPECT_EQ(mixer()->trackMuteSolo[2], 3);
    EXPECT_EQ(cell(c0 + 1, t0 + 2)->data.skipState, 1);
    EXPECT_EQ(cell(skin()->fxColumn, t0)->data.contentPath.startsWith("<fxm>"), 0);
    // The missing loop is told in a box, which the user closes; the pak's splash then stays over the grid
    // until the first press, which does nothing else.
    closeMissingLoopBox();
    EXPECT_TRUE(screen()->isSplashShown());
    tapCell(c0, t0);
    EXPECT_FALSE(screen()->isSplashShown());
    EXPECT_TRUE(unwired().empty());
    advance(20);
    expectMatchesReference(snapshot(), "screen_idle_640x920");

    // A content cell opens its content dialog and stays selected; Escape puts the dialog away.
    tapCell(c0, t0);
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_STREQ(topDialog()->getName(), "RaveloxContentDialog");
    EXPECT_EQ(mixer()->selectedColumn, c0);
    EXPECT_EQ(mixer()->selectedRow, t0);
    key(juce::KeyPress::escapeKey);
    for (int i = 0; i < 3; ++i) advance(1);
    EXPECT_EQ(topDialog(), nullptr);

    // The play cell plays: the manual device sounds, the cell shows stop, the soft key says "Stop", and the
    // locked loop of track 1 shows its bar.
    const CellPosition play = grid->singleUsePosition(kCellPlayStop);
    tapCell(play.column, play.row);
    ASSERT_TRUE(mixer()->isPlaying());
    ASSERT_NE(server(), nullptr);
    EXPECT_GT(playBlocks(24), 1000);
    advance(20);
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(hostKeys.second, "Stop");
    EXPECT_EQ(RaveloxGridPainter::buttonKey(*mixer(), play.column, play.row, kCellPlayStop), "stop");
    EXPECT_EQ(server()->playingCell(1), 0);
    {
        const juce::Image playing = snapshot();
        const mm_cellinfo* locked = cell(c0, t0 + 1);
        const SkinRect& bar = skin()->draw.bar;
        EXPECT_EQ(rgb(playing, locked->left + bar.x + bar.w / 2, locked->top + bar.y + bar.h / 2),
                  skin()->draw.barcLoop & 0xFFFFFF);
        expectMatchesReference(playing, "screen_playing_640x920");
    }

    // The arrows go over the cells and stop at the grid's edge (a cell of kind 0 in their way is passed over:
    // see the bad-input tests); Enter on the play cell stops.
    key(juce::KeyPress::downKey);
    for (int i = 0; i < 8; ++i) key(juce::KeyPress::rightKey);
    EXPECT_EQ(mixer()->selectedColumn, skin()->fxColumn);
    EXPECT_EQ(mixer()->selectedRow, play.row + 1);
    key(juce::KeyPress::upKey);
    for (int i = skin()->fxColumn; i > play.column; --i) key(juce::KeyPress::leftKey);
    EXPECT_EQ(mixer()->selectedColumn, play.column);
    EXPECT_EQ(mixer()->selectedRow, play.row);
    key(juce::KeyPress::returnKey);
    EXPECT_FALSE(mixer()->isPlaying());
    EXPECT_EQ(hostKeys.second, "Play");

    // Escape opens the main menu, and only it; its mixer button closes it again.
    key(juce::KeyPress::escapeKey);
    EXPECT_TRUE(unwired().empty());
    ASSERT_NE(RaveloxMenuDialog::current(), nullptr);
    EXPECT_EQ(topDialog(), RaveloxMenuDialog::current());
    clickGadget(RaveloxMenuDialog::current(), "mixerbutton");
    EXPECT_EQ(RaveloxMenuDialog::current(), nullptr);
    for (int i = 0; i < 3; ++i) advance(1);
    EXPECT_EQ(topDialog(), nullptr);

    // A column lock sets, moves and clears.
    const int lockRow = t0 + grid->trackCount;
    ASSERT_EQ(mixer()->cellKind(c0, lockRow), kCellColumnLock);
    tapCell(c0, lockRow);
    EXPECT_EQ(mixer()->globalLockColumn, 0);
    tapCell(c0 + 2, lockRow);
    EXPECT_EQ(mixer()->globalLockColumn, 2);
    tapCell(c0 + 2, lockRow);
    EXPECT_EQ(mixer()->globalLockColumn, -1);

    // Half the size: the skin is read again and scaled, the cells keep the mix; the same size reads nothing.
    setSurfaceSize(320, 460);
    EXPECT_EQ(mixer()->skinLoadCount(), 2);
    EXPECT_EQ(cell(c0, t0)->left, 81);
    EXPECT_EQ(cell(c0, t0)->right, 119);
    EXPECT_STREQ(cell(c0, t0)->data.contentPath.c_str(), "quorvane/ravelox/paks/QV_Screen/one.wav");
    EXPECT_EQ(cell(c0 + 1, t0)->data.missing, 1);
    setSurfaceSize(320, 460);
    EXPECT_EQ(mixer()->skinLoadCount(), 2);
    mixer()->selectCell(c0, t0);
    advance(20);
    expectMatchesReference(snapshot(), "screen_idle_320x460");
    tapCell(play.column, play.row);
    ASSERT_TRUE(mixer()->isPlaying());
    EXPECT_GT(playBlocks(24), 1000);
    advance(20);
    EXPECT_EQ(topDialog(), nullptr);
    expectMatchesReference(snapshot(), "screen_playing_320x460");
    tapCell(play.column, play.row);
    EXPECT_FALSE(mixer()->isPlaying());
    EXPECT_TRUE(unwired().empty());
    EXPECT_EQ(boxesClosed, 1);
}

}  // namespace
}  // namespace mixeruitest
