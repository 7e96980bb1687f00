#include "editors/QssFxDialog_Overdrive.h"

bool QssFxDialog_Overdrive::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"wetslider", &onKnob},
        {"dryslider", &onKnob},
        {"gainslider", &onKnob},
        {nullptr, nullptr},
    };
    if (!beginKnobs(parent, record, kLayout, handlers)) return false;
    showKnobs();
    writeTexts(true);
    return true;
}

bool QssFxDialog_Fastreverb::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"reverbtimeslider", &onKnob},
        {"reverbdepthslider", &onKnob},
        {"wetslider", &onKnob},
        {"dryslider", &onKnob},
        {nullptr, nullptr},
    };
    if (!beginKnobs(parent, record, kLayout, handlers)) return false;
    showKnobs();
    writeTexts(true);
    return true;
}
