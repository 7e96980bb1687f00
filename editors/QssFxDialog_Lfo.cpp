#include "editors/QssFxDialog_Lfo.h"

#include "ui/QvGadgetList.h"

bool QssFxDialog_Lfo::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"lfotypelist", &QssFxDialog_Lfo::onType},
        {"freqlist", &QssFxDialog_Lfo::onSync},
        {"frequencyslider", &onKnob},
        {"amplitudeslider", &onKnob},
        {"updownratioslider", &onKnob},
        {"squareratioslider", &onKnob},
        {"slantratioslider", &onKnob},
        {"minslider", &onKnob},
        {"maxslider", &onKnob},
        {"usemidinotecheckbox", &QssFxDialog_Lfo::onUseMidiNote},
        {"phaseslider", &onKnob},
        {"randomlevelswhenbeatsyncedcheckbox", &QssFxDialog_Lfo::onRandomLevels},
        {nullptr, nullptr},
    };
    if (!beginKnobs(parent, record, kLayout, handlers)) return false;
    typeList = asList(findGadget("lfotypelist"));
    syncList = asList(findGadget("freqlist"));
    useMidiBox = findGadget("usemidinotecheckbox");
    randomLevelsBox = findGadget("randomlevelswhenbeatsyncedcheckbox");

    listSetRowTextProvider(typeList, &listNumberStrippedText, nullptr);
    listClearRows(typeList);
    for (const char* row : LfoModel::kTypeRows) gadgetListAddItem(typeList, row, QvGadget_List::kAppend);
    listSetRowTextProvider(syncList, &BpmSyncList::shownText, nullptr);
    listClearRows(syncList);
    for (const char* row : BpmSyncList::kRowTexts) gadgetListAddItem(syncList, row, QvGadget_List::kAppend);
    showKnobs();
    listSelect(typeList, model.type);
    listSelect(syncList, BpmSyncList::rowOfCode(model.sync));
    if (model.sync > 0) gadgetShow(useMidiBox, false);
    gadgetSetChecked(useMidiBox, model.useMidiNote);
    gadgetSetChecked(randomLevelsBox, model.randomLevels);
    // Cursor moves alone leave the type, and the focus passes on beyond the first and last rows.
    listSetFollowCursor(typeList, false);
    if (typeList) typeList->sendMessage(QV_LIST_PASS_CURSOR_AT_ENDS, 1);
    writeTexts(true);
    return true;
}

QssFxDialog_Lfo* QssFxDialog_Lfo::self(void* context) {
    return static_cast<QssFxDialog_Lfo*>(static_cast<QssFxEditor*>(context));
}

void QssFxDialog_Lfo::onType(QvGadget*, void* context, int status, int) {
    if (status != QV_STATUS_LIST_ACTIVATED) return;
    QssFxDialog_Lfo* s = self(context);
    const int row = listSelectedIndex(s->typeList);
    if (row < 0) return;
    listSelect(s->typeList, row);
    s->model.type = row;
    if (row == LfoModel::kRandom) {
        gadgetShow(s->syncList, false);
        listSelect(s->syncList, 0);
        s->model.sync = 0;
    } else {
        gadgetShow(s->syncList, true);
    }
    s->writeTexts(false);
}

void QssFxDialog_Lfo::onSync(QvGadget*, void* context, int status, int) {
    if (status != QV_STATUS_LIST_ACTIVATED) return;
    QssFxDialog_Lfo* s = self(context);
    const int row = listSelectedIndex(s->syncList);
    if (row < 0) return;
    listSelect(s->syncList, row);
    s->model.sync = BpmSyncList::codeOfRow(listSelectedText(s->syncList));
    if (s->model.sync == 0) {
        gadgetShow(s->useMidiBox, true);
    } else {
        if (s->model.type == LfoModel::kRandom) {
            gadgetShow(s->syncList, false);
            s->model.type = LfoModel::kSquare;
            listSelect(s->typeList, LfoModel::kSquare);
        }
        listSelect(s->syncList, row);
        gadgetShow(s->useMidiBox, false);
        s->model.useMidiNote = 0;
        gadgetSetChecked(s->useMidiBox, 0);
    }
    s->writeTexts(false);
}

void QssFxDialog_Lfo::onUseMidiNote(QvGadget* box, void* context, int, int) {
    self(context)->model.useMidiNote = gadgetGetChecked(box) ? 1 : 0;
    self(context)->writeTexts(false);
}

void QssFxDialog_Lfo::onRandomLevels(QvGadget* box, void* context, int, int) {
    self(context)->model.randomLevels = gadgetGetChecked(box) ? 1 : 0;
    self(context)->writeTexts(false);
}
