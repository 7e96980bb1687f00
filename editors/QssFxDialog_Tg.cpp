#include "editors/QssFxDialog_Tg.h"

#include "ui/QvGadgetList.h"

bool QssFxDialog_Tg::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    if (!beginKnobs(parent, record, kLayout, nullptr)) return false;
    okButton = findGadget("okbutton");
    cancelButton = findGadget("cancelbutton");
    useDefaultBox = findGadget("usedefaultcheckbox");
    bankList = asList(findGadget("overridebanklist"));
    patchList = asList(findGadget("overridepatchlist"));

    listClearRows(bankList);
    for (int bank = 0; bank < WavetableModel::kBanks; ++bank)
        gadgetListAddItem(bankList, WavetableModel::bankRow(bank).c_str(), QvGadget_List::kAppend);
    listClearRows(patchList);
    for (int patch = 0; patch < WavetableModel::kPatches; ++patch)
        gadgetListAddItem(patchList, WavetableModel::patchRow(patch).c_str(), QvGadget_List::kAppend);
    gadgetSetChecked(useDefaultBox, model.useDefault == 1 ? 1 : 0);
    // A bank or patch beyond the lists selects no row.
    for (QvGadget_List* list : {bankList, patchList})
        if (list) list->clearSelection();
    if (bankList) bankList->findAndSelect(WavetableModel::bankRow(model.bank).c_str(), true);
    if (patchList) patchList->findAndSelect(WavetableModel::patchRow(model.patch).c_str(), true);
    showKnobs();
    writeTexts(true);
    return true;
}

intptr_t QssFxDialog_Tg::handleMessage(int id, intptr_t value) {
    const int32_t v = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
    model.applyParam(id, v);
    return 0;
}

void QssFxDialog_Tg::onGadgetPressed(QvWidget* gadget) {
    if (!gadget) return;
    if (gadget == okButton) {
        confirm();
    } else if (gadget == cancelButton) {
        cancel();
    } else if (gadget == useDefaultBox) {
        model.useDefault = model.useDefault == 1 ? 0 : 1;
        writeTexts(false);
    }
}

void QssFxDialog_Tg::onSliderMoved(QvGadget* gadget, int position) {
    knobMoved(gadget, position);
}

void QssFxDialog_Tg::onStatus(QvGadget* gadget, int status) {
    if (status != QV_STATUS_LIST_ACTIVATED || !gadget) return;
    QvGadget_List* list = gadget == bankList ? bankList : gadget == patchList ? patchList : nullptr;
    if (!list) return;
    const int row = listSelectedIndex(list);
    if (row < 0) return;
    listSelect(list, row);
    // Both rows start with their number.
    (list == bankList ? model.bank : model.patch) = qvAtol(listSelectedText(list));
    model.useDefault = 0;
    gadgetSetChecked(useDefaultBox, 0);
    writeTexts(false);
}
