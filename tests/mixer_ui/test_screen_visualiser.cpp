// The visualiser over the screen: which names show one, touch play's notes, the corners' tap and hold,
// Escape, the music's note-ons and the repaint pacing.
#include <gtest/gtest.h>

#include <algorithm>

#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer_ui/RaveloxMenuDialog.h"
#include "mixer_ui/RaveloxScreen.h"
#include "mixer_ui/RaveloxVisualiserHost.h"
#include "mixer_ui/RaveloxVisualSettingsDialog.h"
#include "ui/QvStdDialogs.h"
#include "tests/mixer_ui/MixerHarness.h"

namespace {

class ScreenVisualiser : public mixeruitest::MixerHarness {
protected:
    RaveloxVisualiserHost* host() const { return screen()->getVisualisers(); }
    RaveloxVisualiser* shown() const { return host()->current(); }
    // The largest channel value in a box of the picture.
    static int brightest(const juce::Image& image, int x, int y, int w, int h) {
        int largest = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                const juce::Colour c = image.getPixelAt(i, j);
                largest = std::max({largest, int{c.getRed()}, int{c.getGreen()}, int{c.getBlue()}});
            }
        return largest;
    }
    void showKind(const char* name) {
        mixer()->visual.name = name;
        ASSERT_EQ(host()->selectVisualiserOrChoose(), 0);
        ASSERT_NE(shown(), nullptr);
    }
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
    auto* question = dynamic_cast<QvDialog_Alert*>(topDialog());
    ASSERT_NE(question, nullptr) << "held, the corner asks \"New mix?\"";
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->pendingCorner(), 0);
    const std::string before = mixer()->mixPath.c_str();
    question->answer(false);
    advance(50);
    EXPECT_EQ(before, mixer()->mixPath.c_str()) << "No leaves the mix";
    ASSERT_NE(shown(), nullptr);

    showKind("Black");
    press(kScreenWidth - 5, 5);
    release(kScreenWidth - 5, 5);
    ASSERT_NE(RaveloxVisualSettingsDialog::current(), nullptr) << "the right corner opens the visual settings";
    EXPECT_FALSE(host()->coversScreen()) << "only the settings' preview shows";
    RaveloxVisualSettingsDialog::current()->closeWith(RaveloxVisualSettingsDialog::kToMixer);
    advance(50);
    EXPECT_FALSE(host()->isShown());

    // Over the plain kind, the corners show the skin's menu and settings pictures.
    showKind("Black");
    const juce::Image picture = snapshot();
    EXPECT_GT(brightest(picture, 10, 10, 80, 80), 0x80);
    EXPECT_GT(brightest(picture, kScreenWidth - 90, 10, 80, 80), 0x80);
    EXPECT_LT(brightest(picture, 200, 10, 200, 80), 0x20) << "nothing between them";
    EXPECT_TRUE(host()->coversScreen());
    EXPECT_TRUE(key(juce::KeyPress::escapeKey));
    EXPECT_FALSE(host()->isShown());
}

TEST_F(ScreenVisualiser, TheCornerBoxesAreTheSkins) {
    openTestMixAndLookAtTheGrid();
    ASSERT_NE(mixer()->getSkin(), nullptr);
    mixer()->getSkin()->vis = SkinRect{0, 0, 60, 60};
    struct Case {
        int x, y, corner;
    } const cases[] = {{50, 50, 1}, {70, 50, 0}, {50, 70, 0}, {kScreenWidth - 50, 50, 2}, {kScreenWidth - 70, 50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        showKind("Black");
        press(c.x, c.y);
        EXPECT_EQ(shown()->pendingCorner(), c.corner);
        release(c.x, c.y);
        if (c.corner == 1) screen()->closeMainMenu();
        if (c.corner == 2 && RaveloxVisualSettingsDialog::current())
            RaveloxVisualSettingsDialog::current()->closeWith(RaveloxVisualSettingsDialog::kToMixer);
        advance(50);
        host()->closeVisualiser();
    }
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

// The road from a MIDI cell to the picture: its note-ons, heard on the device, become particles.
TEST_F(ScreenVisualiser, NoteOnsOfAPlayingMidiCellAddParticles) {
    openTestMixAndLookAtTheGrid();
    // Four eighth notes at 96 ticks a quarter: within a bar at the pak's tempo too.
    std::string track;
    for (int n = 0; n < 4; ++n) track += std::string("\x00\x90", 2) + static_cast<char>(60 + n) + "\x60" +
                                         std::string("\x30\x80", 2) + static_cast<char>(60 + n) + std::string("\x00", 1);
    track += std::string("\x00\xff\x2f\x00", 4);
    const std::string midi = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14) + "MTrk" +
                             std::string("\x00\x00\x00", 3) + static_cast<char>(track.size()) + track;
    const std::string path = std::string(kPakFolder) + "tune.mid";
    write(path, midi);
    // The first content cell of the fourth track, empty in the test mix.
    const AudioGrid* grid = mixer()->getGrid();
    int column = grid->firstTrackColumn;
    const int row = grid->firstTrackRow + 3;
    while (cell(column, row) && cell(column, row)->kind != kCellContent) ++column;
    ASSERT_NE(cell(column, row), nullptr);
    mixer()->setCellFile(column, row, path.c_str());
    ASSERT_NE(cell(column, row)->data.cacheEntry, nullptr);
    mixer()->visual.wd = 0;
    showKind("Shades");
    int blocks = 0;
    for (; blocks < 400 && shown()->getParticles().count() == 0; ++blocks) {
        playBlocks(1);
        advance(5);
    }
    ASSERT_EQ(shown()->getParticles().count(), 1) << "after " << blocks << " blocks";
    // One particle a note-on: the fourth comes three notes' time after the first, no sooner, and no fifth
    // follows it at once. The cell plays at the mix's tempo from the pak's.
    double ratio = 1.0;
    mixer()->cellAdaptation(column, row, &ratio, nullptr);
    const double noteBlocks = 0.5 / ratio * 60.0 * kRate / mixer()->tempo.bpm / mixer()->blockFrames;
    int later = 0;
    for (; later < 8 * noteBlocks && shown()->getParticles().count() < 4; ++later) {
        playBlocks(1);
        advance(5);
    }
    EXPECT_EQ(shown()->getParticles().count(), 4);
    EXPECT_GT(later, 2.5 * noteBlocks) << "the notes came too close together";
    for (int i = 0; i < noteBlocks / 2; ++i) {
        playBlocks(1);
        advance(5);
    }
    EXPECT_EQ(shown()->getParticles().count(), 4);
}
