#pragma once
// "Roots & Rules": how the selected cell's composition fits the mix, whether it harmonizes with the other
// cells and they with it, its pitch offset, its root above the mix root and its rule overrides. Each change
// goes to the cell at once; Cancel puts back the rule it was opened with. Escape keeps the changes, as OK.

#include <string>

#include "content/CellInfo.h"
#include "mixer_ui/RaveloxContentDialog.h"
#include "mixer_ui/RaveloxRuleOverrides.h"
#include "ui/QvRuleEditor.h"
#include "ui/QvStdDialogs.h"

class QvGadget_Checkbox;
class QvGadget_List;
class RaveloxScreen;

class RaveloxOmbrileDialog : public QvStdDialog, public IOmbrileRuleEditorParameterChanged_Observer {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_ombrile/gui.xml";

    explicit RaveloxOmbrileDialog(RaveloxScreen& screen);
    // Leaving gives the grid back its normal interaction (and clears the microphone dialog's flag).
    void close() override;
    const char* getName() const override { return "RaveloxOmbrileDialog"; }
    bool build(const RaveloxOmbrileValues& values);
    void onGadgetPressed(QvWidget* gadget) override;
    void onStatus(QvGadget* gadget, int code) override;
    void ruleChanged(int kind, const char* valueText, int presetIndex) override;

    QvGadget_List* pitchList() const { return pitches; }
    QvGadget_List* rootList() const { return roots; }

    // The root rows for a mix root: row 0 the root itself, rows 1 to 12 the sharp names above it.
    static std::vector<std::string> rootRows(const char* mixRoot);

protected:
    bool onOkKey() override { return keep(); }
    bool onCancelKey() override { return keep(); }

private:
    bool keep();
    void restore();
    void refreshOwner();

    RaveloxScreen& screen;
    QvWidgetHandle owner;
    OmbrileRule saved;
    RaveloxRuleOverrides rules;
    QvGadget *okButton = nullptr, *cancelButton = nullptr;
    QvGadget_Checkbox *withOthers = nullptr, *withMe = nullptr;
    QvGadget_List *pitches = nullptr, *roots = nullptr;
};

// Makes, builds and shows the dialog over the screen; null when its layout does not load.
RaveloxOmbrileDialog* showOmbrileCellDialog(RaveloxScreen& screen, const RaveloxOmbrileValues& values);
