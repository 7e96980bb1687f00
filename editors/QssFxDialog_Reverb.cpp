#include "editors/QssFxDialog_Reverb.h"

#include "editors/QssGadgetWrappers.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"

bool QssFxDialog_Reverb::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"reverbtypelist", &QssFxDialog_Reverb::onType},
        {nullptr, nullptr},
    };
    if (!beginUnitBuild(parent, record, kLayout, handlers))
        return false;
    typeList = asList(findGadget("reverbtypelist"));
    listSetRowTextProvider(typeList, &listNumberStrippedText, nullptr);
    if (model.type != ReverbModel::kUserDefined) model.loadPreset();
    listClearRows(typeList);
    for (const char* row : ReverbModel::kRowNames) gadgetListAddItem(typeList, row, QvGadget_List::kAppend);
    listSelect(typeList, model.row());
    showKnobs();
    listSetFollowCursor(typeList, false);
    if (typeList) typeList->sendMessage(QV_LIST_PASS_CURSOR_AT_ENDS, 1);
    writeTexts(true);
    return true;
}

void QssFxDialog_Reverb::knobChanged(int index) {
    if (index < ReverbModel::kRoomKnobs) listSelect(typeList, ReverbModel::kUserRow);
}

intptr_t QssFxDialog_Reverb::handleMessage(int code, intptr_t data) {
    if (code != 1) return -996;
    // A rate of 0 or below would divide by nothing: no rate.
    if (data > 0 && data <= INT32_MAX && model.setRate(static_cast<int>(data))) {
        showKnobs();
        report();
    }
    return 0;
}

void QssFxDialog_Reverb::onType(QvGadget*, void* context, int status, int) {
    if (status != QV_STATUS_LIST_ACTIVATED) return;
    auto* self = static_cast<QssFxDialog_Reverb*>(context);
    const int row = self->typeList ? self->typeList->getCursor() : -1;
    if (row < 0 || row >= ReverbModel::kRows) return;
    listSelect(self->typeList, row);
    self->model.type = ReverbModel::typeOfRow(row);
    // User defined: nothing is sent until a knob moves.
    if (row == ReverbModel::kUserRow) return;
    self->model.loadPreset();
    self->showKnobs();
    self->report();
}
