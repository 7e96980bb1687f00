#include "editors/QssAppWembricDialog_Fxms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editors/QssGadgetWrappers.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"

namespace {

constexpr int kEditingPolyphony = 4;

QssAppWembricDialog_Fxms* self(void* context) {
    return static_cast<QssAppWembricDialog_Fxms*>(context);
}

void onOk(QvGadget*, void* c, int, int) { self(c)->confirm(); }
void onCancel(QvGadget*, void* c, int, int) { self(c)->cancel(); }
void onLineList(QvGadget*, void* c, int code, int) {
    if (code == QV_STATUS_LIST_MOVED) self(c)->selectLine();
}
void onPolyList(QvGadget*, void* c, int code, int) {
    if (code == QV_STATUS_LIST_MOVED) self(c)->choosePolyphony(listSelectedIndex(self(c)->polyphonies()));
}
void onEdit(QvGadget*, void* c, int, int) { self(c)->editNetwork(); }
void onImport(QvGadget*, void* c, int, int) { self(c)->importFromClipboard(); }
void onExport(QvGadget*, void* c, int, int) { self(c)->exportToClipboard(); }

const QvGadgetHandlerEntry kHandlers[] = {
    {"okbutton", &onOk},         {"cancelbutton", &onCancel},     {"linelist", &onLineList},
    {"polylist", &onPolyList},   {"editbutton", &onEdit},         {"importbutton", &onImport},
    {"exportbutton", &onExport}, {nullptr, nullptr},
};

}  // namespace

QssAppWembricDialog_Fxms::~QssAppWembricDialog_Fxms() {
    closeEditorTakingText();
}

bool QssAppWembricDialog_Fxms::build(QvWidget* parent, void* data, const QssDialogOpenParams* open) {
    auto* r = static_cast<WembricEditRecord*>(data);
    if (!r || !buildSet(parent, r, open, kLayout, kHandlers, r->fxmsText)) return false;
    polyList = findList("polylist");
    if (readFxmsSet(set, r->fxmsText.c_str(), r->fxmsText.length(), r->soundContext) == 0)
        for (int l = 0; l < kLines; ++l) sendLine(l);
    listClearRows(polyList);
    listAppendRow(polyList, "Wavetable");
    offerPolyphony(kLines);
    fillLineList();
    selectLine();
    finishBuild();
    return true;
}

std::string QssAppWembricDialog_Fxms::polyRow(int l) const {
    char row[32];
    if (set.lines[l].polyphony != 0)
        std::snprintf(row, sizeof row, "%d (p=%d)", l + 1, set.lines[l].polyphony);
    else
        std::snprintf(row, sizeof row, "%d", l + 1);
    return row;
}

void QssAppWembricDialog_Fxms::fillLineList() {
    listClearRows(lineList);
    for (int l = 0; l < kLines; ++l) {
        listAppendRow(lineList, polyRow(l).c_str());
        offerPolyphony(set.lines[l].polyphony);
    }
    listSelect(lineList, 0);
}

void QssAppWembricDialog_Fxms::sendLine(int l) {
    const FxmsLine& entry = set.lines[l];
    const QvString block =
        fxmsLineBlock(l, entry.polyphony, entry.networkLength() > 0 ? entry.networkText.c_str() : nullptr);
    WembricCommandRecord command;
    command.line = l;
    command.text = block.c_str();
    command.textLength = block.length();
    sendRecord(17, command);
}

void QssAppWembricDialog_Fxms::selectLine() {
    closeEditorTakingText();
    takeLineFromList();
    polyphony = set.lines[line].polyphony;
    offerPolyphony(polyphony);
    listSelect(polyList, polyphony);
}

void QssAppWembricDialog_Fxms::offerPolyphony(int voices) {
    if (!polyList) return;
    for (int n = polyList->getCount(); n <= voices; ++n) listAppendRow(polyList, std::to_string(n).c_str());
}

void QssAppWembricDialog_Fxms::choosePolyphony(int row) {
    if (row < 0) return;
    const char* text = listItemText(polyList, row);
    polyphony = text ? std::atoi(text) : 0;  // "Wavetable" reads as 0
    set.lines[line].polyphony = polyphony;
    listSetRowText(lineList, line, polyRow(line).c_str());
    sendLine(line);
}

void QssAppWembricDialog_Fxms::editNetwork() {
    if (polyphony < 1) {
        listSelect(polyList, kEditingPolyphony);
        choosePolyphony(kEditingPolyphony);
    }
    closeEditorTakingText();
    openNetworkEditor(set.lines[line].networkText, polyphony, 0);
}

void QssAppWembricDialog_Fxms::takeEditorText(char* text, int length) {
    set.lines[line].networkText = QvString(text, length);
    qvFree(text);
}


bool QssAppWembricDialog_Fxms::applySetText(const char* text, int length) {
    if (readFxmsSet(set, text, length, record ? record->soundContext : nullptr) != 0) return false;
    // The open editor's network belonged to the set just replaced.
    dropEditor();
    for (int l = 0; l < kLines; ++l) sendLine(l);
    fillLineList();
    return true;
}



// ---------------------------------------------------------------- what the network editor reports

void QssAppWembricDialog_Fxms::onUnitParameters(QssAppWembricDialog_Fxm*, int unit, const char*, const char* full) {
    WembricCommandRecord command;
    command.line = line;
    command.editId = unit;
    command.editValue = full;
    sendRecord(17, command);
}

void QssAppWembricDialog_Fxms::onNetworkText(QssAppWembricDialog_Fxm*, const char* text, int length) {
    set.lines[line].networkText = QvString(text ? text : "", text ? length : 0);
    sendLine(line);
}

void QssAppWembricDialog_Fxms::onControllerScale(QssAppWembricDialog_Fxm*, const FxmEditorConnection& c) {
    takeOpenEditorText();
    WembricCommandRecord command;
    command.line = line;
    command.linkEdit = &c;
    sendRecord(30, command);
}

void QssAppWembricDialog_Fxms::onInputLevel(QssAppWembricDialog_Fxm*, const FxmEditorInput& i) {
    takeOpenEditorText();
    WembricCommandRecord command;
    command.line = line;
    command.junctionEdit = &i;
    sendRecord(31, command);
}

void QssAppWembricDialog_Fxms::onPolyphony(QssAppWembricDialog_Fxm*, int voices) {
    // A line with voices never becomes a wavetable line from the editor.
    if (voices < 1) return;
    offerPolyphony(voices);
    listSelect(polyList, voices);
    choosePolyphony(voices);
}
