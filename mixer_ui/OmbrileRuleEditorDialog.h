#pragma once
// The rule editor: the preset rows of a composition rule kind (scale or harmony) and, for every row but the
// first, a bar per weight of the rule's values. It stores nothing: each change goes at once to the observer
// that opened it, and Cancel tells the observer the values it was opened with again.

#include <string>

#include "ui/QvRuleEditor.h"
#include "ui/QvStdDialogs.h"

class QvGadget_List;
class RaveloxScreen;

struct RuleEditorRequest {
    int kind = 7;         // 5 harmony, 6 next note, 7 scale, 8 rhythm
    int presetIndex = 0;  // a row of the kind's table; any other shows valuesText and selects no row
    std::string valuesText;
    IOmbrileRuleEditorParameterChanged_Observer* observer = nullptr;
};

class OmbrileRuleEditorDialog : public QvStdDialog, public IOmbrileRuleParameterChanged_Observer {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ombrile_ruleeditor/gui.xml";

    explicit OmbrileRuleEditorDialog(RaveloxScreen& screen);
    const char* getName() const override { return "OmbrileRuleEditorDialog"; }
    bool build(const RuleEditorRequest& request);
    void onGadgetPressed(QvWidget* gadget) override;
    void onStatus(QvGadget* gadget, int code) override;
    void ruleParameterChanged(const char* valueText) override;
    // Tells the observer the current kind, values and row; nothing without one.
    void notifyChanged();

    int currentIndex() const { return index; }
    const char* currentText() const { return text.c_str(); }
    QvGadget_List* rulesList() const { return list; }
    QvGadget_OmbrileRuleEditor* editor() const { return bars; }
    // The observer the dialog reports to (tests replace it).
    void setObserver(IOmbrileRuleEditorParameterChanged_Observer* o) { request.observer = o; }

protected:
    // Escape and either soft key keep what was chosen: the observer has it already.
    bool onOkKey() override { return closeKeeping(); }
    bool onCancelKey() override { return closeKeeping(); }

private:
    bool closeKeeping() {
        close();
        return true;
    }
    void choose(int row);
    void showEditor(bool on);

    RaveloxScreen& screen;
    RuleEditorRequest request;
    int tableKind = 7;
    int index = 0;
    std::string text;
    QvGadget* okButton = nullptr;
    QvGadget* cancelButton = nullptr;
    QvGadget_List* list = nullptr;
    QvGadget_OmbrileRuleEditor* bars = nullptr;
};

// Makes, builds and shows the rule editor over the screen; null (nothing shown) when its layout does not load.
OmbrileRuleEditorDialog* showRuleEditorDialog(RaveloxScreen& screen, const RuleEditorRequest& request);
