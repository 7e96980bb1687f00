#pragma once
// The mixer screen with the test pak grown for the cell dialogs: a composition beside the two loops, a loop in
// a subfolder, a loop that does not decode, a folder of files whose names show how rows sort and read, and a
// second pak whose content may not leave it. The test mix is open and the grid in view.

#include <string>

#include "base/QvStream.h"
#include "composer/FxPOmbrile.h"
#include "mixer_ui/RaveloxContentDialog.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceXml.h"
#include "sound/QssStreamUnit.h"
#include "tests/StreamBytes.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvGadgetList.h"

namespace mixeruitest {

class CellDialogHarness : public MixerHarness {
protected:
    static constexpr const char* kPiece = "quorvane/ravelox/paks/QV_Screen/c_Tune-k.ombrile";
    static constexpr const char* kSubLoop = "quorvane/ravelox/paks/QV_Screen/loops/three.wav";
    static constexpr const char* kBadLoop = "quorvane/ravelox/paks/QV_Screen/bad.wav";
    static constexpr const char* kNamesFolder = "quorvane/ravelox/paks/QV_Screen/names";
    static constexpr const char* kOtherLoop = "quorvane/ravelox/paks/QV_Other/other.wav";

    void prepareDocuments() override {
        Ombrile_File piece(context.get(), nullptr, 0);
        QvStream_ReadWrite_Memory* out = createMemoryStream(0);
        ASSERT_TRUE(writePieceXml(&piece, out, false));
        write(kPiece, streamBytes(out));
        out->close();
        write(kSubLoop, wavFileBytes(sine(1, 550), 1, kRate));
        write(kBadLoop, "RIFF this is no wave at all");
        for (const char* name : {"l_0-Drums-a.ogg", "c_Pads-k.ombrile", "tune.mid", "c_Alpha.ogg", "b_Beta.ogg"})
            write(std::string(kNamesFolder) + "/" + name, "x");
        write("quorvane/ravelox/paks/QV_Other/pak.xml", "<pak displayname=\"Other\" export=\"0\"> </pak>");
        write(kOtherLoop, wavFileBytes(sine(1, 660), 1, kRate));
    }

    void SetUp() override {
        MixerHarness::SetUp();
        if (HasFatalFailure()) return;
        openTestMixAndLookAtTheGrid();
        if (HasFatalFailure()) return;
        const AudioGrid* grid = mixer()->getGrid();
        c0 = grid->firstTrackColumn;
        t0 = grid->firstTrackRow;
    }

    // Lets a closing dialog go (it is released on the next ticks).
    void settle() {
        for (int i = 0; i < 3; ++i) advance(1);
    }
    template <class Dialog>
    Dialog* top() const {
        return dynamic_cast<Dialog*>(topDialog());
    }
    // Taps a content cell: its content dialog.
    RaveloxContentDialog* openContentOf(int column, int row) {
        tapCell(column, row);
        return top<RaveloxContentDialog>();
    }
    // Puts the composition into track 1's second cell and plays, so that the cell has its composition unit;
    // the box telling of the missing loop is put away.
    void playWithComposition() {
        ASSERT_EQ(mixer()->setCellFile(c0 + 1, t0 + 1, kPiece), 2);
        mixer()->play();
        ASSERT_TRUE(mixer()->isPlaying());
        playBlocks(4);
        while (QvDialog* d = topDialog()) {
            ASSERT_STREQ(d->getName(), "QvDialog_Alert");
            key(juce::KeyPress::returnKey);
            settle();
        }
        ASSERT_NE(compositionUnit(), nullptr);
    }
    // Stop and Play twice, as a host's transport may: after each a second of ticks, so that the timers of what
    // is open run, and each box telling of a missing loop put away with Enter.
    void stopAndPlayTwice() {
        for (int i = 0; i < 2; ++i) {
            mixer()->stop();
            advance(600);
            mixer()->play();
            ASSERT_TRUE(mixer()->isPlaying());
            for (int k = 0; k < 4; ++k) {
                playBlocks(4);
                advance(150);
                while (topDialog() && std::string(topDialog()->getName()) == "QvDialog_Alert") {
                    key(juce::KeyPress::returnKey);
                    settle();
                }
            }
        }
    }
    FxPOmbrile* compositionUnit() {
        auto* stream = dynamic_cast<QssAppLibGenericstream*>(cell(c0 + 1, t0 + 1)->data.contentUnit);
        return stream ? stream->midiCompositionUnit() : nullptr;
    }
    // The values the composition's hidden override rule of that kind holds; "" when it has none.
    std::string overrideValues(int ruleType, int parameterId) {
        FxPOmbrile* unit = compositionUnit();
        Ombrile_File* document = unit ? unit->getFile() : nullptr;
        Ombrile_File_Object* rules = document ? document->objectByType(ruleType) : nullptr;
        Ombrile_File_ObjectInstance* hidden = rules ? rules->instanceByName(kOmbrileOverrideRuleName) : nullptr;
        Ombrile_File_ParameterInstance* value = hidden ? hidden->parameterInstanceById(parameterId) : nullptr;
        return value ? value->getText() : "";
    }

    // A point of a list's row, in surface coordinates; fx the fraction of the list's width.
    juce::Point<int> rowPoint(QvGadget_List* list, int row, float fx = 0.3f) {
        const int inRow = row - list->getFirstVisibleRow();
        const float y = 1.0f + (static_cast<float>(inRow) + 0.5f) * static_cast<float>(list->getRowHeight());
        return gadgetPoint(list, fx, y / static_cast<float>(list->getHeight()));
    }
    void clickRow(QvGadget_List* list, int row, float fx = 0.3f) {
        const juce::Point<int> p = rowPoint(list, row, fx);
        click(p.x, p.y);
    }

    int c0 = 0, t0 = 0;
};

}  // namespace mixeruitest
