#include "editors/QssFxDialog_Delay.h"

#include <cstring>

#include "ui/QvGadgetList.h"

bool QssFxDialog_Delay::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"wetslider", &onKnob},
        {"dryslider", &onKnob},
        {"numberoftapsslider", &onKnob},
        {"delaytimemultiplierslider", &onKnob},
        {"delaytimefineslider", &onKnob},
        {"decayslider", &onKnob},
        {"pingpongfrequencyslider", &onKnob},
        {"pingpongphaseslider", &onKnob},
        {"resetbutton", &QssFxDialog_Delay::onReset},
        {"freqlist", &QssFxDialog_Delay::onSync},
        {nullptr, nullptr},
    };
    if (!beginKnobs(parent, record, kLayout, handlers)) return false;
    syncList = asList(findGadget("freqlist"));
    listSetRowTextProvider(syncList, &BpmSyncList::shownText, nullptr);
    listClearRows(syncList);
    for (const char* row : BpmSyncList::kRowTexts) gadgetListAddItem(syncList, row, QvGadget_List::kAppend);
    showKnobs();
    listSelect(syncList, BpmSyncList::rowOfCode(model.sync));
    writeTexts(true);
    return true;
}

void QssFxDialog_Delay::afterKnob(const Knob& knob) {
    if (std::strcmp(knob.slider, "delaytimemultiplierslider") != 0) return;
    model.sync = 0;
    listSelect(syncList, 0);
}

void QssFxDialog_Delay::onSync(QvGadget*, void* context, int status, int) {
    if (status != QV_STATUS_LIST_ACTIVATED) return;
    auto* self = static_cast<QssFxDialog_Delay*>(static_cast<QssFxEditor*>(context));
    const int row = listSelectedIndex(self->syncList);
    if (row < 0) return;
    listSelect(self->syncList, row);
    self->model.sync = BpmSyncList::codeOfRow(listSelectedText(self->syncList));
    self->writeTexts(false);
}

void QssFxDialog_Delay::onReset(QvGadget*, void* context, int, int) {
    auto* self = static_cast<QssFxDialog_Delay*>(static_cast<QssFxEditor*>(context));
    self->model = DelayModel{};
    self->showKnobs();
    listSelect(self->syncList, 0);
    self->writeTexts(false);
}
