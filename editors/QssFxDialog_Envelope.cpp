#include "editors/QssFxDialog_Envelope.h"

bool QssFxDialog_Envelope::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"delayslider", &onKnob},
        {"attackslider", &onKnob},
        {"holdslider", &onKnob},
        {"decayslider", &onKnob},
        {"postattackslider", &onKnob},
        {"postholdslider", &onKnob},
        {"releaseslider", &onKnob},
        {"attackpercentslider", &onKnob},
        {"sustainpercentslider", &onKnob},
        {"postattackpercentslider", &onKnob},
        {nullptr, nullptr},
    };
    if (!beginKnobs(parent, record, kLayout, handlers)) return false;
    // The unit's advanced mode and CV trigger are not edited here.
    for (const char* name : {"advancedcheckbox", "cvtriggercheckbox"}) hideGadget(name);
    for (const char* text : {"Advanced", "CV Trigger?"}) hideGadgetByText(text);
    showKnobs();
    writeTexts(true);
    return true;
}
