// What the screen makes of input that leads nowhere: taps beside the cells or on a cell of kind 0, mix files
// that are not there or empty, and skin pictures whose paths do not load or leave their folder.
#include <gtest/gtest.h>

#include "sound/QssBuiltinArchives.h"
#include "tests/mixer_ui/MixerHarness.h"

namespace mixeruitest {
namespace {

bool samePixels(const juce::Image& a, const juce::Image& b) {
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y)) return false;
    return true;
}

// The lock cell of the third column is of kind 0 in this skin: a hole in the bottom row.
class TapsOnNothing : public MixerHarness {
protected:
    void prepareDocuments() override {
        useSkinVariant("holes", [](std::string& text) { replaceAll(text, "6,13,10\"", "6,13,10:\n3,13,0\""); });
    }
};

TEST_F(TapsOnNothing, ChangeNothing) {
    ASSERT_EQ(mixer()->cellKind(3, 13), kCellNone);
    ASSERT_EQ(mixer()->cellKind(2, 13), kCellColumnLock);
    mixer()->selectCell(4, 2);
    advance(20);
    const juce::Image before = snapshot();
    const int paints = screen()->gridPaintCount();
    const mm_cellinfo* hole = cell(3, 13);
    struct Case {
        const char* what;
        int x, y;
    };
    const Case cases[] = {
        {"between two columns", 80, 196},
        {"between two rows", 200, 168},
        {"below the last row", 200, 906},
        {"between the top bar and the first row", 200, 104},
        {"on the cell of kind 0", (242 + 318) / 2, (844 + 892) / 2},
        {"the corner of the surface", kScreenWidth - 1, kScreenHeight - 1},
    };
    // The hole has the bounds of its column and row, and nothing else lies there.
    EXPECT_EQ(hole->left, 242);
    EXPECT_EQ(hole->top, 844);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int column = -1, row = -1;
        EXPECT_FALSE(screen()->cellAtPoint(c.x, c.y, &column, &row));
        click(c.x, c.y);
        advance(20);
        EXPECT_EQ(mixer()->selectedColumn, 4);
        EXPECT_EQ(mixer()->selectedRow, 2);
        EXPECT_EQ(mixer()->globalLockColumn, -1);
        EXPECT_FALSE(mixer()->isPlaying());
        EXPECT_TRUE(unwired().empty());
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_EQ(screen()->gridPaintCount(), paints);
        EXPECT_TRUE(samePixels(snapshot(), before));
    }
    // The arrows pass over the hole: from the first lock to the next lock but one.
    mixer()->selectCell(2, 13);
    key(juce::KeyPress::rightKey);
    EXPECT_EQ(mixer()->selectedColumn, 4);
    // A lock that is there still answers.
    tapCell(2, 13);
    EXPECT_EQ(mixer()->globalLockColumn, 0);
}

class BadMixFiles : public MixerHarness {};

TEST_F(BadMixFiles, LeaveTheGridAsItWas) {
    openTestMixAndLookAtTheGrid();
    if (HasFatalFailure()) return;
    const juce::Image before = snapshot();
    const int paints = screen()->gridPaintCount();
    write(std::string(kPakFolder) + "empty.ravelox", "");
    for (const char* path : {"quorvane/ravelox/paks/QV_Screen/absent.ravelox", "quorvane/ravelox/paks/QV_Screen/empty.ravelox"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(mixer()->mixes().openMix(path), -999);
        advance(20);
        EXPECT_STREQ(cell(2, 1)->data.contentPath.c_str(), "quorvane/ravelox/paks/QV_Screen/one.wav");
        EXPECT_STREQ(cell(2, 2)->data.contentPath.c_str(), "quorvane/ravelox/paks/QV_Screen/two.wav");
        EXPECT_EQ(mixer()->trackLocked[1], 0);
        EXPECT_EQ(mixer()->trackMuteSolo[2], 3);
        EXPECT_STREQ(mixer()->mixPath.c_str(), kMixPath);
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_FALSE(screen()->isSplashShown());
        EXPECT_TRUE(samePixels(snapshot(), before));
    }
    // What does not open is found out before anything changes: not even a repaint.
    EXPECT_EQ(screen()->gridPaintCount(), paints);
}

// The skin's control pictures are copies of the built-in play picture, reached in four ways.
class BadPicturePaths : public MixerHarness {
protected:
    void prepareDocuments() override {
        registerSkinArchive(context.get());
        int size = 0;
        unsigned char* png = context->loadFile("quorvane/ravelox/skins/640x920/generic/icons/white/play.png", &size);
        ASSERT_NE(png, nullptr);
        write("abs/play.png", std::string(reinterpret_cast<char*>(png), static_cast<size_t>(size)));
        qvFree(png);
        write("abs/notapicture.png", "no picture at all");
        const std::string absolute = root + "/abs/play.png";
        useSkinVariant("pictures", [&](std::string& text) {
            replaceAll(text, "quorvane/ravelox/skins/640x920/generic/icons/white/settings.png", "abs/play.png");
            replaceAll(text, "quorvane/ravelox/skins/640x920/generic/icons/white/play.png", absolute);
            replaceAll(text, "quorvane/ravelox/skins/640x920/generic/icons/white/mic.png", "abs/../abs/play.png");
            replaceAll(text, "quorvane/ravelox/skins/640x920/generic/icons/white/eq.png", "abs/notapicture.png");
        });
    }
    // Pixels of the white control pictures in the cell.
    int brightPixels(const juce::Image& image, CellPosition at) {
        const mm_cellinfo* c = cell(at.column, at.row);
        int n = 0;
        for (int y = c->top; y < c->top + c->height; ++y)
            for (int x = c->left; x < c->left + c->width; ++x)
                if (image.getPixelAt(x, y).getBrightness() > 0.9f) ++n;
        return n;
    }
};

TEST_F(BadPicturePaths, LeaveOutJustThatPicture) {
    ASSERT_NE(skin(), nullptr);
    const AudioGrid* grid = mixer()->getGrid();
    advance(20);
    const juce::Image image = snapshot();
    struct Case {
        const char* what;
        int kind;
        bool drawn;
    };
    const Case cases[] = {
        {"a picture of the Documents folder", kCellMixSettings, true},
        {"the skin's own picture", kCellRecordMix, true},
        {"an absolute path to the same picture", kCellPlayStop, false},
        {"a path through '..' to it", kCellRecordMic, false},
        {"a file that is no picture", kCellEqualiser, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CellPosition at = grid->singleUsePosition(c.kind);
        ASSERT_GE(at.column, 0);
        if (c.drawn)
            EXPECT_GT(brightPixels(image, at), 40);
        else
            EXPECT_EQ(brightPixels(image, at), 0);
    }
    // The cells around them keep their pictures and the play cell still plays.
    const CellPosition play = grid->singleUsePosition(kCellPlayStop);
    tapCell(play.column, play.row);
    EXPECT_TRUE(mixer()->isPlaying());
    tapCell(play.column, play.row);
    EXPECT_FALSE(mixer()->isPlaying());
}

}  // namespace
}  // namespace mixeruitest
