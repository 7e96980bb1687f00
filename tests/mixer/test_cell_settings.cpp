// What the user sets on a composition cell reaches the composition that the real application makes for it on
// play, and reaches it again when the setting changes while the cell plays: the unit reports the settings, and
// its notes are those of the same cell without pitch settings, moved as the settings say.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/QvRandom.h"
#include "content/RulePresets.h"
#include "fx/FxNetwork.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer/RaveloxMixSteps.h"
#include "players/QssAppLibMidistream.h"
#include "synth/QssMomRSoftDls1.h"
#include "synth/SynthEngine.h"
#include "tests/mixer/PlaybackFixture.h"

namespace playback {
namespace {

constexpr const char* kPiece = "quorvane/ravelox/paks/QV_Beat/beat.ombrile";
constexpr int kLow = 60, kRange = 11;
// Only the minor third above the root: every note's pitch is the one of that class within the voice's range.
constexpr const char* kThirdOnly = "0 0 0 1 0 0 0 0 0 0 0 0";

// The pitch of n's class within [low, low + 11].
int foldInto(int n, int low) {
    return low + ((n - low) % 12 + 12) % 12;
}

class CellSettings : public PlaybackFixture {
protected:
    void SetUp() override {
        PlaybackFixture::SetUp();
        writePak("QV_Beat", "displayname=\"Beat\" tempo=\"120\" root=\"C\"");
        writeFile(kPiece, beatPiece(base.get(), kLow, kRange));
    }
    // The application with the composition in the only playable cell of track 0, its rule set to the third
    // only, harmonizing with others but not harmonized with, two bars long.
    QssAppRavelox& startWithPiece(int pitchOffset, int rootChoice) {
        QssAppRavelox& a = start(true, 1, 2);
        onlyCell(0, 0);
        a.setCellFile(column(0), row(0), kPiece);
        CellVariableData& d = cell(0, 0)->data;
        d.generativeLength = 2;
        d.rule.harmonizeWithOthers = 1;
        d.rule.othersHarmonizeWithMe = 0;
        d.rule.scaleRulePreset = kRulePresetCustom;
        d.rule.scaleRuleValues = kThirdOnly;
        d.rule.pitchOffset = pitchOffset;
        d.rule.rootChoice = rootChoice;
        // The same seed composes the same music.
        qvEngineRandom().setSeed(5);
        a.play();
        return a;
    }
    // The keys of track 0's notes over the first bars, with their ticks.
    std::vector<Note> play(int bars) {
        renderThrough(bars * bar());
        return takeNotes()[0];
    }
    static std::string pieceValue(Ombrile_File* document, int id) {
        Ombrile_File_ObjectInstance* piece = document->objectByType(kPieceTypePiece)->instanceAt(1);
        Ombrile_File_ParameterInstance* value = piece ? piece->parameterInstanceById(id) : nullptr;
        return value ? value->getText() : "";
    }
};

TEST_F(CellSettings, TheUnitMadeByPlayTakesTheCellsSettingsAndMovesItsNotes) {
    startWithPiece(0, 0);
    const std::vector<Note> unshifted = play(5);
    app->stop();
    // Two plays of two bars, a note on every beat: the override's single class throughout.
    ASSERT_GE(unshifted.size(), 8u);
    for (const Note& n : unshifted) ASSERT_EQ(n.key, foldInto(kLow + 3, kLow)) << n.tick;

    startWithPiece(-2, 7);
    FxPOmbrile* unit = compositionOf(0, 0);
    ASSERT_NE(unit, nullptr);
    Ombrile_File* document = unit->getFile();
    EXPECT_EQ(document->pitchOffset, -2);
    EXPECT_EQ(document->rootChoice, 7);
    EXPECT_TRUE(document->harmonizeWithOthers);
    EXPECT_FALSE(document->othersHarmonizeWithMe);
    EXPECT_TRUE(document->scaleOverride);
    EXPECT_EQ(pieceValue(document, QssAppRavelox::kParamLengthUnit), "Bars");
    EXPECT_EQ(pieceValue(document, QssAppRavelox::kParamLength), "2");
    EXPECT_EQ(pieceValue(document, 10), "120") << "the mix's tempo";
    const std::vector<Note> moved = play(5);
    ASSERT_EQ(moved.size(), unshifted.size());
    for (size_t i = 0; i < moved.size(); ++i) {
        EXPECT_EQ(moved[i].tick, unshifted[i].tick) << i;
        // The root 7 up, within the range 2 lower.
        EXPECT_EQ(moved[i].key, foldInto(unshifted[i].key + 7, kLow - 2)) << i;
    }
}

TEST_F(CellSettings, SettingsChangedWhilePlayingReachThePlayingUnit) {
    startWithPiece(0, 0);
    FxPOmbrile* unit = compositionOf(0, 0);
    ASSERT_NE(unit, nullptr);
    renderThrough(bar() / 2);
    app->selectCell(column(0), row(0));
    app->setSelectedCellPitchOffset(-2);
    app->setSelectedCellPitchValue(7);
    app->setSelectedCellOthersHarmonizeWithMe(1);
    EXPECT_EQ(compositionOf(0, 0), unit) << "the playing unit, not a new one";
    EXPECT_EQ(unit->getFile()->pitchOffset, -2);
    EXPECT_EQ(unit->getFile()->rootChoice, 7);
    EXPECT_TRUE(unit->getFile()->othersHarmonizeWithMe);

    // From the next play on, every note is the moved one.
    const std::vector<Note> notes = play(5);
    const int64_t secondPlay = server()->startAt(1).frame * app->tempo.bpm * 16 / 44100;
    int after = 0;
    for (const Note& n : notes) {
        if (n.tick < secondPlay) continue;
        ++after;
        EXPECT_EQ(n.key, foldInto(kLow + 3 + 7, kLow - 2)) << n.tick;
    }
    EXPECT_GE(after, 4);
}

// A new generative length reaches the piece that plays: it ends at its new length, and the cell plays again
// from the next bar line.
TEST_F(CellSettings, GenerativeLengthChangedWhilePlayingEndsThePlayingPieceThere) {
    QssAppRavelox& a = startWithPiece(0, 0);
    a.selectCell(column(0), row(0));
    a.scratchGenerativeBars = 0;
    a.scratchGenerativeRange = 0;
    a.runCellContentCommand(QssAppRavelox::kCellCommandNone);  // 32000 seconds
    renderThrough(bar() / 2);
    a.scratchGenerativeBars = 1;
    a.runCellContentCommand(QssAppRavelox::kCellCommandNone);
    renderThrough(3 * bar());
    ASSERT_GE(server()->startCount(), 2);
    EXPECT_EQ(server()->startAt(1).frame, blockAtOrAfter(bar()));
}

// The edits a user made to a composition cell (its network sets, effects and piece) are saved with the mix; a
// fresh application that opens the mix plays them: the units report the saved texts.
TEST_F(CellSettings, SavedOverridesPlayWhenTheMixIsOpenedAgain) {
    const std::string edited = beatPiece(base.get(), 72, kRange, kThirdOnly);
    const std::string sets = R"(<fxms l="4" p="2"><fxm><unit t="tg/osc"/></fxm></fxms>)";
    const std::string effects = R"(<effects a="1"><fxline line="2"><fxm><unit t="amplifier" p="1024=0.5;"/></fxm></fxline></effects>)";
    {
        QssAppRavelox& a = start(true, 1, 2);
        a.mixes().resetMix();
        a.tempo = QvTempo{120, 4, 4};
        onlyCell(0, 0);
        CellVariableData& d = cell(0, 0)->data;
        d.contentPath = kPiece;
        d.pieceDocument = CellOverride{1, edited.c_str()};
        d.networkSets = CellOverride{1, sets.c_str()};
        d.effects = CellOverride{1, effects.c_str()};
        ASSERT_TRUE(a.mixes().saveMix("quorvane/ravelox/paks/QV_Beat/Edited.ravelox", nullptr, false));
    }
    QssAppRavelox& a = start(true, 1, 2);
    ASSERT_EQ(a.mixes().openMix("quorvane/ravelox/paks/User_Content/Edited.ravelox"), 0);
    ASSERT_EQ(cell(0, 0)->data.pieceDocument.enabled, 1);
    a.play();

    FxPOmbrile* unit = compositionOf(0, 0);
    ASSERT_NE(unit, nullptr);
    Ombrile_File_ObjectInstance* voice = unit->getFile()->objectByType(kPieceTypeVoice)->instanceAt(1);
    ASSERT_NE(voice, nullptr);
    EXPECT_STREQ(voice->parameterInstanceById(43)->getText(), "72") << "the saved piece, not the file's";
    auto* stream = dynamic_cast<QssAppLibGenericstream*>(cell(0, 0)->data.contentUnit);
    auto* midi = stream ? dynamic_cast<QssAppLibMidistream*>(stream->midiUnit()) : nullptr;
    ASSERT_NE(midi, nullptr);
    auto* proxy = dynamic_cast<QssMomP*>(midi->midifilePlayer()->renderer());
    auto* dls = proxy ? dynamic_cast<QssMomRSoftDls1*>(proxy->inner()) : nullptr;
    ASSERT_NE(dls, nullptr);
    ZSynthEngine& engine = *dls->synthEngine();
    EXPECT_NE(engine.lineSetOf(4), nullptr) << "the saved network set";
    auto* line = dynamic_cast<QssFxM*>(engine.lineNetworkOf(2));
    ASSERT_NE(line, nullptr) << "the saved effects";
    ASSERT_EQ(line->nodeCount(), 2);
    EXPECT_STREQ(line->node(1)->classPath, "amplifier");
    EXPECT_STREQ(line->node(1)->parameterText, "1024=0.5;");

    // What sounds is the saved piece: the third above its own low pitch.
    const std::vector<Note> notes = play(2);
    ASSERT_GE(notes.size(), 4u);
    for (const Note& n : notes) EXPECT_EQ(n.key, 75) << n.tick;
}

// The grid reload the mix readers end with drops the overrides of a cell left without content, and only there.
TEST_F(CellSettings, TheReadersReloadDropsTheOverridesOfEmptyCells) {
    start(true, 1, 2);
    CellVariableData& empty = cell(0, 0)->data;
    CellVariableData& full = cell(0, 1)->data;
    full.contentPath = kPiece;
    for (CellVariableData* d : {&empty, &full}) {
        d->networkSets = CellOverride{1, "<fxms l=\"1\" p=\"0\"> </fxms>"};
        d->effects = CellOverride{1, "<effects></effects>"};
        d->pieceDocument = CellOverride{1, "piece"};
    }
    mixsteps::reloadGridCells(*app);
    for (const CellOverride* o : {&empty.networkSets, &empty.effects, &empty.pieceDocument}) {
        EXPECT_EQ(o->enabled, 0);
        EXPECT_TRUE(o->text.isEmpty());
    }
    for (const CellOverride* o : {&full.networkSets, &full.effects, &full.pieceDocument}) EXPECT_EQ(o->enabled, 1);
    EXPECT_NE(full.cacheEntry, nullptr) << "loaded";
}

}  // namespace
}  // namespace playback
