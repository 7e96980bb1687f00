#pragma once
// "Mix Settings": the mix's tempo and root, its global and strict harmony, and its scale and harmony rule
// overrides. Every change goes to the mix at once, so it is heard while the dialog is open; Cancel (and
// Escape) puts back what the dialog found, OK keeps it.

#include <string>

#include "mixer_ui/RaveloxRuleOverrides.h"
#include "ui/QvRuleEditor.h"
#include "ui/QvStdDialogs.h"

class QvGadget_Checkbox;
class QvGadget_List;
class RaveloxScreen;

class RaveloxTempoRootDialog : public QvStdDialog, public IOmbrileRuleEditorParameterChanged_Observer {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_temporoot/gui.xml";
    static constexpr int kFirstTempo = 35, kLastTempo = 249;

    // The mix-wide values the dialog edits.
    struct Values {
        int tempo = 120;
        std::string root;
        int globalHarmony = 1, strictHarmony = 0;
        RaveloxRuleOverrides rules;
    };

    explicit RaveloxTempoRootDialog(RaveloxScreen& screen);
    const char* getName() const override { return "RaveloxTempoRootDialog"; }
    bool build();
    void onGadgetPressed(QvWidget* gadget) override;
    void onStatus(QvGadget* gadget, int code) override;
    void ruleChanged(int kind, const char* valueText, int presetIndex) override;

    const Values& current() const { return now; }
    QvGadget_List* tempoList() const { return tempos; }
    QvGadget_List* rootList() const { return roots; }

protected:
    bool onOkKey() override;
    bool onCancelKey() override;

private:
    void restore();

    RaveloxScreen& screen;
    Values saved, now;
    QvGadget *okButton = nullptr, *cancelButton = nullptr;
    QvGadget_List *tempos = nullptr, *roots = nullptr;
    QvGadget_Checkbox *globalHarmony = nullptr, *strictHarmony = nullptr;
};

// Makes, builds and shows the dialog over the screen; null when its layout does not load.
RaveloxTempoRootDialog* showTempoRootDialog(RaveloxScreen& screen);
