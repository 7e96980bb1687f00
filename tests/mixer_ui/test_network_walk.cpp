// The walk from a playing synth-layer cell through its content dialog to the network sets and effect lines
// dialogs: edits heard at once, OK kept in the cell and in the saved mix, Cancel giving back what played.

#include <gtest/gtest.h>

#include "editors/QssAppWembricDialog_Effects.h"
#include "editors/QssAppWembricDialog_Fxms.h"
#include "players/QssAppLibMidistream.h"
#include "sound/QssStreamUnit.h"
#include "tests/mixer_ui/CellDialogHarness.h"

namespace mixeruitest {
namespace {

constexpr const char* kSynthCell = "quorvane/ravelox/paks/QV_GenMix1_DMaj/u_Bowed glass-k.wembric";

class NetworkWalk : public CellDialogHarness {
protected:
    QssAppLibMidistream* stream() {
        auto* generic = dynamic_cast<QssAppLibGenericstream*>(cell(c0, t0 + 1)->data.contentUnit);
        return generic ? dynamic_cast<QssAppLibMidistream*>(generic->midiUnit()) : nullptr;
    }
    // Only the synth-layer cell plays: track 0's loop goes, track 1 plays the piece.
    void playSynthCell() {
        mixer()->clearCell(c0, t0, 0);
        ASSERT_GE(mixer()->setCellFile(c0, t0 + 1, kSynthCell), 0);
        mixer()->play();
        ASSERT_TRUE(mixer()->isPlaying());
        for (int i = 0; i < 8; ++i) {
            playBlocks(4);
            advance(20);
            while (QvDialog* d = topDialog()) {
                ASSERT_STREQ(d->getName(), "QvDialog_Alert");
                key(juce::KeyPress::returnKey);
                settle();
            }
        }
        ASSERT_NE(stream(), nullptr);
    }
    // The device keeps a dozen blocks queued: what the synth renders now is heard after them. The loudest
    // sample of the eight blocks after that.
    int heardNext() {
        playBlocks(16);
        return playBlocks(8);
    }
    // Whether the output is loud again within that many blocks.
    bool heardWithin(int blocks) {
        for (int i = 0; i < blocks; i += 4)
            if (playBlocks(4) > 500) return true;
        return false;
    }
    std::vector<int> soundingLines() {
        std::vector<int> lines;
        const ListeningMap& map = stream()->listeningMap();
        for (int l = 0; l < 16; ++l)
            for (int n = 0; n < 128; ++n)
                if (map.notes[l][n] > 0) {
                    lines.push_back(l);
                    break;
                }
        return lines;
    }
};

// A synth network without a tone generator: the lines that play through it fall silent.
const char* const kSilent = "<fxm><unit t=\"delay\"/></fxm>";

// Sounds: the dialog with its soft keys; both lines the piece plays go to a network without units, which is
// heard at once; OK keeps the set in the cell, and the saved mix plays it when opened again.
TEST_F(NetworkWalk, SoundsEditedAndConfirmedStayInTheCellAndTheSavedMix) {
    playSynthCell();
    ASSERT_EQ(soundingLines(), (std::vector<int>{0, 1}));
    EXPECT_GT(playBlocks(8), 500);
    RaveloxContentDialog* content = openContentOf(c0, t0 + 1);
    ASSERT_NE(content, nullptr);
    clickGadget(content, "synthbutton");
    auto* sets = top<QssAppWembricDialog_Fxms>();
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(screen()->networkDialog(), sets);
    EXPECT_EQ(hostKeys.first, "OK");
    EXPECT_EQ(hostKeys.second, "Cancel");

    for (int l = 0; l < 2; ++l) {
        sets->lines()->select(l);
        sets->selectLine();
        sets->choosePolyphony(4);
        sets->onNetworkText(nullptr, kSilent, static_cast<int>(strlen(kSilent)));
    }
    EXPECT_EQ(heardNext(), 0);
    char* expected = sets->takeResultText();
    ASSERT_NE(expected, nullptr);
    clickGadget(sets, "okbutton");
    advance(60);
    settle();
    EXPECT_EQ(screen()->networkDialog(), nullptr);
    const CellOverride& kept = cell(c0, t0 + 1)->data.networkSets;
    EXPECT_EQ(kept.enabled, 1);
    EXPECT_STREQ(kept.text.c_str(), expected);
    EXPECT_NE(kept.text.find((std::string("<fxms l=\"1\" p=\"4\">") + kSilent + "</fxms>").c_str()), nullptr);
    qvFree(expected);
    EXPECT_EQ(heardNext(), 0);

    QvStream_ReadWrite_Memory* out = createMemoryStream(0);
    ASSERT_TRUE(mixer()->mixes().saveMix(kMixPath, out, false));
    const std::string saved = streamBytes(out);
    out->close();
    mixer()->stop();
    ASSERT_EQ(mixer()->mixes().openMixData("Saved", saved.data(), static_cast<int>(saved.size())), 0);
    while (topDialog()) {
        key(juce::KeyPress::returnKey);
        settle();
    }
    EXPECT_EQ(cell(c0, t0 + 1)->data.networkSets.enabled, 1);
    playClosingTheBoxes();
    ASSERT_NE(stream(), nullptr);
    EXPECT_FALSE(soundingLines().empty());
    EXPECT_EQ(heardNext(), 0);
}

// Cancel after the same edits: the piece sounds as before (its next notes on the wavetable again) and the cell
// keeps no set of its own.
TEST_F(NetworkWalk, SoundsCancelledPlayAsBefore) {
    playSynthCell();
    mixer()->selectCell(c0, t0 + 1);
    mixer()->editCellNetworkSets();
    auto* sets = top<QssAppWembricDialog_Fxms>();
    ASSERT_NE(sets, nullptr);
    sets->choosePolyphony(4);
    sets->onNetworkText(nullptr, kSilent, static_cast<int>(strlen(kSilent)));
    sets->lines()->select(1);
    sets->selectLine();
    sets->choosePolyphony(4);
    sets->onNetworkText(nullptr, kSilent, static_cast<int>(strlen(kSilent)));
    EXPECT_EQ(heardNext(), 0);
    key(juce::KeyPress::escapeKey);
    advance(60);
    settle();
    EXPECT_EQ(screen()->networkDialog(), nullptr);
    EXPECT_EQ(cell(c0, t0 + 1)->data.networkSets.enabled, 0);
    // The wavetable takes the lines again: the piece's next notes sound on it.
    EXPECT_TRUE(heardWithin(400));
}

// Cell FX: muting the lines the piece plays silences it at once; the dialog's going unmutes them.
TEST_F(NetworkWalk, CellFxMutesAreHeardAtOnceAndEndWithTheDialog) {
    playSynthCell();
    RaveloxContentDialog* content = openContentOf(c0, t0 + 1);
    ASSERT_NE(content, nullptr);
    clickGadget(content, "synthfxbutton");
    auto* fx = top<QssAppWembricDialog_Effects>();
    ASSERT_NE(fx, nullptr);
    EXPECT_GT(playBlocks(8), 500);
    fx->lines()->select(1);
    fx->selectLine();
    clickGadget(fx, "linemutecheckbox");
    ASSERT_TRUE(fx->isMuted(1));
    fx->lines()->select(0);
    fx->selectLine();
    clickGadget(fx, "linemutecheckbox");
    ASSERT_TRUE(fx->isMuted(0));
    EXPECT_EQ(heardNext(), 0);
    clickGadget(fx, "cancelbutton");
    advance(60);
    settle();
    EXPECT_EQ(screen()->networkDialog(), nullptr);
    EXPECT_EQ(cell(c0, t0 + 1)->data.effects.enabled, 0);
    EXPECT_GT(heardNext(), 500);
}

// Stop and Play twice with each dialog open: it closes before the cell's unit goes (its monitor never reads
// the unit that went), the set kept in the cell and played by the new unit; opened again, it edits the unit
// that plays.
TEST_F(NetworkWalk, RestartsCloseTheDialogsKeepingTheirEditsAndTheyOpenOnTheNewUnit) {
    playSynthCell();
    mixer()->selectCell(c0, t0 + 1);
    mixer()->editCellNetworkSets();
    auto* sets = top<QssAppWembricDialog_Fxms>();
    ASSERT_NE(sets, nullptr);
    sets->lines()->select(1);
    sets->selectLine();
    sets->choosePolyphony(4);
    sets->onNetworkText(nullptr, kSilent, static_cast<int>(strlen(kSilent)));
    stopAndPlayTwice();
    EXPECT_EQ(screen()->networkDialog(), nullptr);
    const CellOverride& kept = cell(c0, t0 + 1)->data.networkSets;
    EXPECT_EQ(kept.enabled, 1);
    EXPECT_NE(kept.text.find((std::string("<fxms l=\"1\" p=\"4\">") + kSilent + "</fxms>").c_str()), nullptr)
        << kept.text.c_str();
    ASSERT_NE(stream(), nullptr);
    EXPECT_EQ(soundingLines(), (std::vector<int>{0, 1}));
    EXPECT_GT(heardNext(), 500) << "line 1 plays on";

    mixer()->selectCell(c0, t0 + 1);
    mixer()->editCellNetworkSets();
    sets = top<QssAppWembricDialog_Fxms>();
    ASSERT_NE(sets, nullptr);
    sets->choosePolyphony(4);
    sets->onNetworkText(nullptr, kSilent, static_cast<int>(strlen(kSilent)));
    EXPECT_EQ(heardNext(), 0) << "the second line's network is the one the new unit plays";
    clickGadget(sets, "okbutton");
    advance(60);
    settle();

    // The effect lines, with the same cell silent: muting changes nothing audible, so the restarts end the
    // mutes with the dialog, and the lines are heard through the kept sets no more.
    cell(c0, t0 + 1)->data.networkSets.enabled = 0;
    mixer()->selectCell(c0, t0 + 1);
    mixer()->editCellEffects();
    auto* fx = top<QssAppWembricDialog_Effects>();
    ASSERT_NE(fx, nullptr);
    stopAndPlayTwice();
    EXPECT_EQ(screen()->networkDialog(), nullptr);
    EXPECT_EQ(cell(c0, t0 + 1)->data.effects.enabled, 0) << "nothing was edited";
    EXPECT_GT(heardNext(), 500);
    mixer()->selectCell(c0, t0 + 1);
    mixer()->editCellEffects();
    fx = top<QssAppWembricDialog_Effects>();
    ASSERT_NE(fx, nullptr);
    for (int l : {1, 0}) {
        fx->lines()->select(l);
        fx->selectLine();
        clickGadget(fx, "linemutecheckbox");
        ASSERT_TRUE(fx->isMuted(l));
    }
    EXPECT_EQ(heardNext(), 0) << "the mutes reach the new unit";
}

}  // namespace
}  // namespace mixeruitest
