#include "editors/QssFxDialog_Dsynth.h"

#include <cstring>

#include "base/QvBase.h"
#include "base/QvPlatform.h"
#include "editors/EditorClipboard.h"
#include "editors/QssGadgetWrappers.h"
#include "editors/UnitEditorText.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvStdDialogs.h"

namespace {

QssFxDialog_Dsynth* self(void* context) {
    return static_cast<QssFxDialog_Dsynth*>(context);
}

}  // namespace

bool QssFxDialog_Dsynth::build(QvWidget* parent, const QssDialogOpenParams* record, int) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssFxEditor::onOkButton},
        {"cancelbutton", &QssFxEditor::onCancelButton},
        {"importbutton", &QssFxDialog_Dsynth::onImport},
        {"exportbutton", &QssFxDialog_Dsynth::onExport},
        {"ftypelist", &QssFxDialog_Dsynth::onType},
        {"faddclickcheckbox", &QssFxDialog_Dsynth::onClick},
        {"fusenotescheckbox", &QssFxDialog_Dsynth::onNotes},
        {nullptr, nullptr},
    };
    if (!beginUnitBuild(parent, record, kLayout, handlers))
        return false;
    typeList = asList(findGadget("ftypelist"));
    clickBox = findGadget("faddclickcheckbox");
    notesBox = findGadget("fusenotescheckbox");
    listSetRowTextProvider(typeList, &listNumberStrippedText, nullptr);
    listClearRows(typeList);
    for (const char* row : DsynthModel::kTypeRows) gadgetListAddItem(typeList, row, QvGadget_List::kAppend);
    // A type without a row keeps its number; the list then shows its first row.
    const int type = model.value(DsynthModel::kTypeId);
    listSelect(typeList, type >= 0 && type <= 2 ? type : 0);
    showValues();
    listSetFollowCursor(typeList, false);
    if (typeList) typeList->sendMessage(QV_LIST_PASS_CURSOR_AT_ENDS, 1);
    writeTexts(true);
    return true;
}

void QssFxDialog_Dsynth::showValues() {
    showKnobs();
    gadgetSetChecked(clickBox, model.value(DsynthModel::kClickId));
    gadgetSetChecked(notesBox, model.value(DsynthModel::kNotesId));
}

void QssFxDialog_Dsynth::exportText() {
    QvString nonDefault, full;
    composeTexts(&nonDefault, &full);
    exportTextToClipboard(this, full.c_str(), "Parameter data exported to clipboard.");
}

void QssFxDialog_Dsynth::importText() {
    int length = 0;
    char* text = getClipboardText(&length);
    if (!text) return;
    if (std::strpbrk(text, "\"<>")) {
        showAlert(this, "Import failed", "The clipboard does not hold parameter data.");
        qvFree(text);
        return;
    }
    readUnitText(model, text);
    showValues();
    const QssDialogOpenParams& p = openParams();
    // The unit reads the text itself: it gets exactly what was imported.
    if (p.onChange) p.onChange(p.callbackContext, this, p.user, text, text);
    qvFree(text);
}

void QssFxDialog_Dsynth::onType(QvGadget*, void* context, int status, int) {
    if (status != QV_STATUS_LIST_ACTIVATED) return;
    auto* s = self(context);
    const int row = s->typeList ? s->typeList->getCursor() : -1;
    if (row < 0 || row > 2) return;
    listSelect(s->typeList, row);
    s->model.setValue(DsynthModel::kTypeId, row);
    s->report();
}

void QssFxDialog_Dsynth::onClick(QvGadget* g, void* context, int, int) {
    self(context)->model.setValue(DsynthModel::kClickId, gadgetGetChecked(g));
    self(context)->report();
}

void QssFxDialog_Dsynth::onNotes(QvGadget* g, void* context, int, int) {
    self(context)->model.setValue(DsynthModel::kNotesId, gadgetGetChecked(g));
    self(context)->report();
}

void QssFxDialog_Dsynth::onExport(QvGadget*, void* context, int, int) {
    self(context)->exportText();
}

void QssFxDialog_Dsynth::onImport(QvGadget*, void* context, int, int) {
    self(context)->importText();
}
