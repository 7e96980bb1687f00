#pragma once
// The content dialog of a grid cell: its content's and pak's names, four knobs for the cell's generative
// length and repeats, the cell's root note, and the buttons to the cell's other editors. Most buttons only
// choose a command: the dialog closes and then has the application run it, which first takes the knob values
// into the cell. Cancel puts back the cell's composition settings as the dialog found them and drops the
// knob values.

#include <string>

#include "content/CellInfo.h"
#include "mixer/RaveloxRequests.h"
#include "ui/QvStdDialogs.h"

class QssAppRavelox;
class QvGadget_Slider_Base;
class RaveloxScreen;

class RaveloxContentDialog : public QvStdDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_content/gui.xml";

    explicit RaveloxContentDialog(RaveloxScreen& screen);
    const char* getName() const override { return "RaveloxContentDialog"; }
    // The values the application gathered for its selected cell; the four ints are written as the knobs turn.
    bool build(const RaveloxContentDialogOpen& open);
    bool focusFirstGadget() override;
    // Shows the selected cell's root note: the mix root plus the cell's root choice.
    void refreshCellRoot();

    // What the buttons do, for the handler table.
    void runCommand(int command);
    void cancel();
    void openCompositionDialog();
    void openInfoLink();
    void knobMoved(QvGadget* knob, int position);

    QssAppRavelox* application() const;
    // The rule Cancel restores.
    const OmbrileRule& savedRule() const { return saved; }

protected:
    bool onCancelKey() override {
        cancel();
        return true;
    }

private:
    bool hasComposition() const;
    void showKnob(QvGadget_Slider_Base* knob, QvGadget* label, int offset, bool infiniteAtZero);

    RaveloxScreen& screen;
    RaveloxContentDialogOpen values;
    OmbrileRule saved;
    bool composition = false;
    QvGadget_Slider_Base *barsKnob = nullptr, *rangeKnob = nullptr, *repeatKnob = nullptr,
                         *repeatRangeKnob = nullptr;
    QvGadget *barsLabel = nullptr, *rangeLabel = nullptr, *repeatLabel = nullptr, *repeatRangeLabel = nullptr,
             *rootValue = nullptr;
};

// Makes, builds and shows the content dialog over the screen; null when its layout does not load.
RaveloxContentDialog* showContentDialog(RaveloxScreen& screen, const RaveloxContentDialogOpen& open);

// What the content dialog hands the composition cell dialog: itself, to refresh its root note, and a copy of
// the selected cell's rule.
struct RaveloxOmbrileValues {
    RaveloxContentDialog* owner = nullptr;
    OmbrileRule rule;
};
