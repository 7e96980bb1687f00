// What a tap does on each kind of cell and box of the grid, and that Enter on the selected one does the same: a
// press selects, the release acts.
#include <gtest/gtest.h>

#include <functional>

#include "mixer_ui/RaveloxMenuDialog.h"
#include "mixer_ui/RaveloxVisualSettingsDialog.h"
#include "ui/QvStdDialogs.h"
#include "mixer_ui/RaveloxVisualiserHost.h"
#include "tests/mixer_ui/MixerHarness.h"

namespace mixeruitest {
namespace {

class ScreenPointer : public MixerHarness {
protected:
    void SetUp() override {
        MixerHarness::SetUp();
        if (HasFatalFailure()) return;
        openTestMixAndLookAtTheGrid();
        if (HasFatalFailure()) return;
    }
};

struct Acts {
    const char* what;
    int column, row;
    std::vector<int> unwired;  // what the act asks for that nothing opens yet
    std::function<bool(QssAppRavelox&)> changed;  // null: nothing of the mix changes
    const char* dialog = nullptr;  // the dialog the act opens (closed with Escape), with its title when given
    const char* title = nullptr;
};

const std::vector<Acts>& kCellActs() {
    static const std::vector<Acts> acts = {
        {"mute/solo mode", 1, 0, {}, [](QssAppRavelox& a) { return a.msmt == 2; }},
        {"track mute/solo", 1, 1, {}, [](QssAppRavelox& a) { return a.trackMuteSolo[0] == 3; }},
        {"store/recall", 1, 13, {}, [](QssAppRavelox& a) { return a.trackSavedMuteSolo[2] == 3; }},
        {"column lock", 5, 13, {}, [](QssAppRavelox& a) { return a.globalLockColumn == 3; }},
        {"mix settings", 4, 0, {}, nullptr, "RaveloxTempoRootDialog"},
        // The equaliser cell opens the master equaliser's editor (test_master_equaliser.cpp).
        {"global FX without a unit", 7, 0, {}, nullptr, "QvDialog_ItemSelector", "FX Preset"},
        {"track FX with a unit", 7, 1, {}, nullptr, "RaveloxFxDialog", "reverb"},
        {"content", 3, 2, {}, nullptr, "RaveloxContentDialog"},
        {"tools", 7, 13, {}, nullptr},
        {"clear", 6, 13, {}, nullptr},
        {"track volume", 0, 3, {}, nullptr},
        {"track rules", 6, 4, {}, nullptr},
        {"video", 0, 13, {}, nullptr},
        {"volume/pan display", 0, 0, {}, nullptr},
    };
    return acts;
}

TEST_F(ScreenPointer, EachKindOfCellActsOnItsRelease) {
    for (bool byKey : {false, true}) {
        for (const Acts& a : kCellActs()) {
            SCOPED_TRACE(std::string(a.what) + (byKey ? " by Enter" : " by a tap"));
            const size_t before = unwired().size();
            if (byKey) {
                mixer()->selectCell(a.column, a.row);
                key(juce::KeyPress::returnKey);
            } else {
                tapCell(a.column, a.row);
            }
            EXPECT_EQ(mixer()->selectedColumn, a.column);
            EXPECT_EQ(mixer()->selectedRow, a.row);
            EXPECT_EQ(std::vector<int>(unwired().begin() + static_cast<std::ptrdiff_t>(before), unwired().end()),
                      a.unwired);
            if (a.changed) EXPECT_TRUE(a.changed(*mixer()));
            EXPECT_FALSE(mixer()->isPlaying());
            if (a.dialog) {
                ASSERT_NE(topDialog(), nullptr);
                EXPECT_STREQ(topDialog()->getName(), a.dialog);
                if (a.title) EXPECT_STREQ(topDialog()->findText("titletext")->getText(), a.title);
                key(juce::KeyPress::escapeKey);
                for (int i = 0; i < 3; ++i) advance(1);
            }
            EXPECT_EQ(topDialog(), nullptr);
            // The second act undoes the first where the cell is a toggle; store/recall and the lock start over.
            mixer()->msmt = 3;
            mixer()->trackMuteSolo[0] = 0;
            mixer()->trackSavedMuteSolo.assign(mixer()->trackSavedMuteSolo.size(), 0);
            mixer()->globalLockColumn = -1;
        }
    }
}

TEST_F(ScreenPointer, ThePressSelectsAndOnlyAReleaseOnTheSameCellActs) {
    const juce::Point<int> from = cellPoint(4, 0), to = cellPoint(1, 0);
    press(from.x, from.y);
    EXPECT_EQ(mixer()->selectedColumn, 4);
    EXPECT_EQ(mixer()->selectedRow, 0);
    EXPECT_TRUE(unwired().empty());
    release(to.x, to.y, true);
    EXPECT_TRUE(unwired().empty());
    EXPECT_EQ(mixer()->msmt, 3);
}

TEST_F(ScreenPointer, TheTopBarsBoxesReachTheirOpenersAndTheRestOfItIsSelectable) {
    struct Box {
        const char* what;
        const SkinRect& r;
        int opens;
    };
    const RaveloxDraw& d = skin()->draw;
    const Box boxes[] = {{"menu", d.menuButton, RaveloxScreen::kMainMenu},
                         {"visual settings", d.visSetButton, RaveloxScreen::kVisualSettings}};
    std::vector<int> opened;
    // Playing already: the settings' preview starts nothing, so it shows no box of its own.
    mixer()->play();
    advance(20);
    while (auto* box = dynamic_cast<QvDialog_Alert*>(topDialog())) {
        box->answer(true);
        advance(20);
    }
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.what);
        // A cell selected before: the box's press takes the selection from it, seen before the dialog (and
        // the settings' preview) closes.
        mixer()->selectCell(2, 1);
        click(b.r.x + b.r.w / 2, b.r.y + b.r.h / 2);
        EXPECT_EQ(mixer()->selectedColumn, -1);
        EXPECT_EQ(mixer()->selectedRow, -1);
        // Each box opens its dialog.
        QvDialog* dialog = b.opens == RaveloxScreen::kMainMenu
                               ? static_cast<QvDialog*>(RaveloxMenuDialog::current())
                               : static_cast<QvDialog*>(RaveloxVisualSettingsDialog::current());
        ASSERT_NE(dialog, nullptr);
        dialog->close();
        for (int i = 0; i < 3; ++i) advance(1);
        EXPECT_EQ(unwired(), opened);
    }
    // The help text's place in the top bar is the hot area: it takes the selection and does nothing.
    mixer()->selectCell(2, 1);
    click(d.helpText.x + d.helpText.w / 2, d.helpText.y + d.helpText.h / 2);
    EXPECT_EQ(mixer()->selectedColumn, -1);
    EXPECT_EQ(unwired(), opened);
    advance(20);
    const juce::Image image = snapshot();
    const RaveloxHotArea& hot = skin()->hotAreas[0];
    EXPECT_EQ(rgb(image, hot.x, hot.y + hot.h / 2), skin()->ui.focuscol & 0xFFFFFF);
    // The visualiser's box shows the mix's visualiser over the grid.
    click(d.visButton.x + d.visButton.w / 2, d.visButton.y + d.visButton.h / 2);
    EXPECT_TRUE(screen()->getVisualisers()->isShown());
    EXPECT_EQ(unwired(), opened);
}

}  // namespace
}  // namespace mixeruitest
