// The visualiser over the screen: which names show one, touch play's notes, the corners' tap and hold,
// Escape, the music's note-ons and the repaint pacing.
#include <gtest/gtest.h>

#include <algorithm>

#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer_ui/RaveloxMenuDialog.h"
#include "mixer_ui/RaveloxScreen.h"
#include "mixer_ui/RaveloxVisualiserHost.h"
#include "tests/mixer_ui/MixerHarness.h"

namespace {

class ScreenVisualiser : public mixeruitest::MixerHarness {
protected:
    RaveloxVisualiserHost* host() const { return screen()->getVisualisers(); }
    RaveloxVisualiser* shown() const { return host()->current(); }
    void showKind(const char* name) {
        mixer()->visual.name = name;
        ASSERT_EQ(host()->selectVisualiserOrChoose(), 0);
        ASSERT_NE(shown(), nullptr);
    }
    bool unwiredHas(int part) const { return std::count(unwired().begin(), unwired().end(), part) > 0; }
};

}  // namespace

TEST_F(ScreenVisualiser, NoneShowsNothingAndAnUnknownNameOpensTheChooserOnWave) {
    openTestMixAndLookAtTheGrid();
    showKind("Vortex");
    EXPECT_STREQ(shown()->getName(), "QvVisualiser_Vortex");
    EXPECT_TRUE(shown()->isInteractive());
    // Without words of the mix's own the verses come from the built-in word bank.
    EXPECT_GT(shown()->getParticles().generator().wordMap().entry(0, 0).length(), 0);
    EXPECT_TRUE(server()->isVisualiserShown());

    mixer()->visual.name = "None";
    EXPECT_EQ(host()->createVisualiser(nullptr), 1);
    EXPECT_FALSE(host()->isShown());
    EXPECT_EQ(shown(), nullptr);
    EXPECT_FALSE(server()->isVisualiserShown());

    mixer()->visual.name = "Plasma";
    EXPECT_EQ(host()->createVisualiser(nullptr), 0);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(host()->selectVisualiserOrChoose(), 1);
    EXPECT_STREQ(mixer()->visual.name.c_str(), "Wave");
    ASSERT_NE(topDialog(), nullptr);
    host()->dialogItemSelected(RaveloxVisualiserHost::kChooserId, 3, "Horizon");
    ASSERT_NE(shown(), nullptr);
    EXPECT_STREQ(shown()->getName(), "QvVisualiser_Horizon");
}

TEST_F(ScreenVisualiser, TouchesAtTheBottomAndTopPlayNotesOneAnd127) {
    openTestMixAndLookAtTheGrid();
    showKind("Wave");
    struct Case {
        int y, note;
    } cases[] = {{kScreenHeight - 1, 1}, {200, (kScreenHeight - 200) * 126 / kScreenHeight + 1}};
    for (const Case& c : cases) {
        press(kScreenWidth / 2, c.y);
        EXPECT_EQ(shown()->heldNote(), c.note);
        release(kScreenWidth / 2, c.y);
        EXPECT_EQ(shown()->heldNote(), -1);
    }
    // Below the corner boxes at the very top: the highest note.
    press(kScreenWidth / 2, 0);
    EXPECT_EQ(shown()->heldNote(), 127);
    release(kScreenWidth / 2, 0);
    // The ring of each touch stays in the list after its release.
    EXPECT_EQ(shown()->getParticles().count(), 3 * 2);
}

TEST_F(ScreenVisualiser, TheLeftCornerTappedOpensTheMenuHeldAsksForANewMix) {
    openTestMixAndLookAtTheGrid();
    showKind("Black");
    press(5, 5);
    EXPECT_EQ(shown()->pendingCorner(), 1);
    advance(100);
    EXPECT_EQ(shown()->pendingCorner(), 1);
    release(5, 5);
    EXPECT_FALSE(host()->isShown());
    EXPECT_NE(RaveloxMenuDialog::current(), nullptr) << "the main menu opens";
    screen()->closeMainMenu();
    advance(50);

    showKind("Black");
    press(5, 5);
    for (int i = 0; i < 12; ++i) advance(60);
    EXPECT_TRUE(unwiredHas(RaveloxScreen::kNewRandomMixQuestion));
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->pendingCorner(), 0);

    showKind("Black");
    press(kScreenWidth - 5, 5);
    release(kScreenWidth - 5, 5);
    EXPECT_FALSE(host()->isShown());
    EXPECT_TRUE(unwiredHas(RaveloxScreen::kVisualSettings));

    showKind("Black");
    EXPECT_TRUE(host()->coversScreen());
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    EXPECT_FALSE(host()->isShown());
}

TEST_F(ScreenVisualiser, NoteOnsAddParticlesAndRepaintsComeNoSoonerThan40ms) {
    openTestMixAndLookAtTheGrid();
    mixer()->visual.wd = 0;
    showKind("Shades");
    screen()->postEvent(QssAppRavelox::kEventNoteOn, 60 * 256 + 100, 0);
    advance(1);
    EXPECT_EQ(shown()->getParticles().count(), 1);

    snapshot();  // a paint: the clock starts from it
    ASSERT_GT(shown()->paintCount(), 0);
    uitest::gFakeNow += 39;
    EXPECT_FALSE(host()->tick());
    uitest::gFakeNow += 1;
    EXPECT_TRUE(host()->tick());
}

TEST_F(ScreenVisualiser, AConfirmedImportOfWordsRecreatesTheShowingVisualiser) {
    openTestMixAndLookAtTheGrid();
    mixer()->visual.mwwyw = 0;
    mixer()->visual.rm = 0;
    showKind("Wave");
    RaveloxVisualiser* before = shown();
    mixer()->pendingCustomWords = "moon song";
    (new IQvAlertResult_RaveloxQueryUseCustomMessage(*mixer()))->alertResult(0, true);
    ASSERT_NE(shown(), nullptr);
    EXPECT_NE(shown(), before);
    EXPECT_STREQ(shown()->getParticles().painter().currentWord(), "moon");

    // Refused, the words and the visualiser stay.
    before = shown();
    mixer()->pendingCustomWords = "other words";
    (new IQvAlertResult_RaveloxQueryUseCustomMessage(*mixer()))->alertResult(0, false);
    EXPECT_EQ(shown(), before);
    EXPECT_STREQ(mixer()->customWords.c_str(), "moon song");
}
