#include "editors/QssFxDialog_Distortion.h"

bool QssFxDialog_Distortion::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {nullptr, nullptr},
    };
    if (!beginUnitBuild(parent, record, kLayout, handlers))
        return false;
    showKnobs();
    writeTexts(true);
    return true;
}
