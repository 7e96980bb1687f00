// The piece editor as a person reaches it: a composition cell playing, its content dialog, "Parameters". Edits
// reach the playing piece at once; OK keeps the piece in the cell and the saved mix, Cancel puts back what
// the cell played.
#include <gtest/gtest.h>

#include <string>

#include "composer/ObVoice.h"
#include "editors/QssAppWembricDialog_File_Ombrile.h"
#include "editors/QvGadget_OmbrileEnvelopeEditor.h"
#include "mixer/RaveloxMixFiles.h"
#include "base/QvPlatform.h"
#include "piece/PieceJson.h"
#include "piece/PieceParameterTable.h"
#include "ui/QvStdDialogs.h"
#include "tests/mixer_ui/CellDialogHarness.h"

namespace mixeruitest {
namespace {

using Editor = QssAppWembricDialog_File_Ombrile;

class PieceEditorWalk : public CellDialogHarness {
protected:
    // Plays the composition in its cell and opens the editor from the cell's content dialog.
    Editor* openFromTheGrid() {
        playWithComposition();
        if (HasFatalFailure()) return nullptr;
        mixer()->selectCell(c0 + 1, t0 + 1);
        RaveloxContentDialog* content = openContentOf(c0 + 1, t0 + 1);
        EXPECT_NE(content, nullptr);
        if (!content) return nullptr;
        clickGadget(content, "ombrileinlinebutton");
        settle();
        return dynamic_cast<Editor*>(topDialog());
    }
    Ombrile_File_ObjectInstance* firstVoice() {
        return compositionUnit()->getFile()->objectByType(kPieceTypeVoice)->instanceAt(1);
    }
    std::string patchOfFirstVoice() { return firstVoice()->parameterInstanceById(48)->getText(); }
    // The loudest sample of the blocks after the composition has had a bar to follow an edit.
    int loudestAfterABar() {
        playBlocks(60);
        return playBlocks(60);
    }
    // What the voice composes its next notes from: its patch and its velocity envelope's points.
    Voice* playingVoice() { return dynamic_cast<Voice*>(firstVoice()->getRuntimeObject()); }
    int velocityPoint(int percent) {
        Voice* voice = playingVoice();
        return voice && voice->velocityEnvelope ? voice->velocityEnvelope[percent] >> 16 : -1;
    }
    // Draws the voice's velocity envelope down to nothing, from its left edge to its right.
    void silenceTheVelocity(Editor* editor) {
        QvGadget_List* groups = editor->list("viewlist");
        groups->pick(groups->findItem("Env - Velocity", -1, false));
        QvGadget_OmbrileEnvelopeEditor* envelope = editor->envelopeEditor();
        ASSERT_NE(envelope, nullptr);
        const QvPoint o = envelope->surfaceOrigin();
        // Pressed on its bottom row, dragged along below and past it: every point at the bottom.
        drag(o.x, o.y + envelope->getHeight() - 1, o.x + envelope->getWidth() + 40, o.y + envelope->getHeight() + 40);
    }
    // Chooses the row after the shown patch with the keys: Down, then Enter on the drop-down, then Enter.
    void nextPatchByKeys(Editor* editor) {
        QvGadget_List* choice = editor->list("listeditorgadget");
        ASSERT_EQ(editor->focusGadget(choice), 0);
        key(juce::KeyPress::returnKey);
        settle();
        key(juce::KeyPress::downKey);
        key(juce::KeyPress::returnKey);
        settle();
    }
};

TEST_F(PieceEditorWalk, ParametersOpensTheEditorWhoseEditsThePlayingPieceFollows) {
    Editor* editor = openFromTheGrid();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(hostKeys.first, "OK");
    EXPECT_EQ(hostKeys.second, "Cancel");
    EXPECT_EQ(hostKeys.firstId, 0x7FFF831D);
    EXPECT_EQ(hostKeys.secondId, 0x7FFF831E);
    EXPECT_EQ(editor->compositionUnit(), compositionUnit());
    EXPECT_EQ(editor->openParams().user, 99);

    // The voice opens on its patch; the next one is chosen with the keys and reaches the playing voice.
    ASSERT_NE(editor->selectedValue(), nullptr);
    ASSERT_EQ(editor->selectedValue()->getParameter()->getId(), 48);
    const std::string before = patchOfFirstVoice();
    EXPECT_GT(loudestAfterABar(), 0);
    nextPatchByKeys(editor);
    ASSERT_EQ(topDialog(), editor);
    const std::string chosen = patchOfFirstVoice();
    EXPECT_NE(chosen, before);
    ASSERT_NE(playingVoice(), nullptr);
    EXPECT_EQ(playingVoice()->patch, parsePatchText(chosen.c_str()).program);
    EXPECT_TRUE(editor->findGadget("undobutton")->isEnabled());

    // A drawn envelope is what the playing voice reads its velocities from, and the cell plays on.
    EXPECT_EQ(velocityPoint(50), 64);
    silenceTheVelocity(editor);
    for (int percent : {0, 50, 100}) EXPECT_EQ(velocityPoint(percent), 0) << percent;
    EXPECT_GT(loudestAfterABar(), 0);
    EXPECT_EQ(topDialog(), editor);
}

TEST_F(PieceEditorWalk, OkKeepsTheEditedPieceInTheCellAndInTheSavedMix) {
    Editor* editor = openFromTheGrid();
    ASSERT_NE(editor, nullptr);
    nextPatchByKeys(editor);
    const std::string chosen = patchOfFirstVoice();
    // The host's OK soft key.
    QvKeyEvent ok;
    ok.code = 0x7FFF831D;
    EXPECT_TRUE(editor->handleEvent(&ok));
    advance(60);
    settle();
    EXPECT_EQ(screen()->pieceEditor(), nullptr);
    EXPECT_STREQ(topDialog()->getName(), "RaveloxContentDialog") << "back on the dialog it opened from";
    const CellOverride& piece = cell(c0 + 1, t0 + 1)->data.pieceDocument;
    ASSERT_EQ(piece.enabled, 1);
    EXPECT_NE(std::string(piece.text.c_str()).find(chosen), std::string::npos);

    ASSERT_TRUE(mixer()->mixes().saveMix("quorvane/ravelox/paks/QV_Screen/Edited.ravelox", nullptr, false));
    key(juce::KeyPress::escapeKey);
    settle();
    mixer()->stop(1);
    ASSERT_EQ(mixer()->mixes().openMix("quorvane/ravelox/paks/User_Content/Edited.ravelox"), 0);
    while (QvDialog* d = topDialog()) {
        ASSERT_STREQ(d->getName(), "QvDialog_Alert");
        key(juce::KeyPress::returnKey);
        settle();
    }
    mixer()->play();
    playBlocks(4);
    ASSERT_NE(compositionUnit(), nullptr);
    EXPECT_EQ(patchOfFirstVoice(), chosen);
    EXPECT_GT(loudestAfterABar(), 0);
}

TEST_F(PieceEditorWalk, CancelAfterEditsPlaysThePieceAsItWas) {
    Editor* editor = openFromTheGrid();
    ASSERT_NE(editor, nullptr);
    const std::string before = patchOfFirstVoice();
    Ombrile_File* opened = compositionUnit()->getFile();
    nextPatchByKeys(editor);
    silenceTheVelocity(editor);
    ASSERT_NE(patchOfFirstVoice(), before);
    ASSERT_EQ(velocityPoint(50), 0);

    clickGadget(editor, "cancelbutton");
    advance(60);
    settle();
    EXPECT_EQ(screen()->pieceEditor(), nullptr);
    EXPECT_NE(compositionUnit()->getFile(), opened) << "the remembered piece was loaded once";
    EXPECT_EQ(patchOfFirstVoice(), before);
    ASSERT_NE(playingVoice(), nullptr) << "the piece as it was plays on";
    EXPECT_EQ(playingVoice()->patch, parsePatchText(before.c_str()).program);
    EXPECT_EQ(velocityPoint(50), 64);
    EXPECT_EQ(cell(c0 + 1, t0 + 1)->data.pieceDocument.enabled, 0);
    EXPECT_GT(loudestAfterABar(), 0);
}

// Stop and Play twice with the editor open: it closes before the cell's unit goes, the chosen patch kept in
// the cell and played by the new unit; opened again from the content dialog, it edits the unit that plays.
TEST_F(PieceEditorWalk, RestartsCloseTheEditorKeepingItsEditAndItOpensOnTheNewUnit) {
    Editor* editor = openFromTheGrid();
    ASSERT_NE(editor, nullptr);
    nextPatchByKeys(editor);
    const std::string chosen = patchOfFirstVoice();
    stopAndPlayTwice();
    EXPECT_EQ(screen()->pieceEditor(), nullptr);
    EXPECT_EQ(cell(c0 + 1, t0 + 1)->data.pieceDocument.enabled, 1);
    ASSERT_NE(compositionUnit(), nullptr);
    EXPECT_EQ(patchOfFirstVoice(), chosen) << "the new unit plays the kept edit";

    auto* content = top<RaveloxContentDialog>();
    ASSERT_NE(content, nullptr) << "back on the dialog it opened from";
    clickGadget(content, "ombrileinlinebutton");
    settle();
    editor = top<Editor>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->compositionUnit(), compositionUnit());
    nextPatchByKeys(editor);
    const std::string next = patchOfFirstVoice();
    EXPECT_NE(next, chosen);
    ASSERT_NE(playingVoice(), nullptr);
    EXPECT_EQ(playingVoice()->patch, parsePatchText(next.c_str()).program);
    EXPECT_GT(loudestAfterABar(), 0);
}

TEST_F(PieceEditorWalk, AClipboardOfGarbageAfterThePrefixIsRefusedAndTheCellPlaysOn) {
    Editor* editor = openFromTheGrid();
    ASSERT_NE(editor, nullptr);
    Ombrile_File* playing = compositionUnit()->getFile();
    ASSERT_EQ(setClipboardText((std::string(pieceShareUrlPrefix()) + "not a piece at all").c_str()), 0);
    editor->runFileAction("Import Ombrile File");
    auto* alert = dynamic_cast<QvDialog_Alert*>(topDialog());
    ASSERT_NE(alert, nullptr);
    EXPECT_STREQ(alert->findGadget("headingtext")->getText(), "Import failed");
    key(juce::KeyPress::returnKey);
    settle();
    EXPECT_EQ(topDialog(), editor);
    EXPECT_EQ(compositionUnit()->getFile(), playing);
    EXPECT_EQ(editor->document(), playing);
    EXPECT_GT(loudestAfterABar(), 0);
}

}  // namespace
}  // namespace mixeruitest
