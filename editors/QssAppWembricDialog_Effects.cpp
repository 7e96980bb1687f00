#include "editors/QssAppWembricDialog_Effects.h"

#include <cstdio>
#include <cstring>

#include "editors/QssGadgetWrappers.h"
#include "editors/WembricAlertResults.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvStdDialogs.h"

namespace {

QssAppWembricDialog_Effects* self(void* context) {
    return static_cast<QssAppWembricDialog_Effects*>(context);
}

void onOk(QvGadget*, void* c, int, int) { self(c)->confirm(); }
void onCancel(QvGadget*, void* c, int, int) { self(c)->cancel(); }
void onLineList(QvGadget*, void* c, int code, int) {
    if (code == QV_STATUS_LIST_MOVED) self(c)->selectLine();
}
void onMasterBox(QvGadget*, void* c, int, int) { self(c)->masterBoxChanged(); }
void onLineBox(QvGadget*, void* c, int, int) { self(c)->lineBoxChanged(); }
void onMuteBox(QvGadget*, void* c, int, int) { self(c)->muteChanged(); }
void onEditMaster(QvGadget*, void* c, int, int) { self(c)->editEntry(EffectsLineTable::kMaster); }
void onEditLine(QvGadget*, void* c, int, int) {
    self(c)->editEntry(EffectsLineTable::entryOfLine(self(c)->currentLine()));
}
void onImport(QvGadget*, void* c, int, int) { self(c)->importFromClipboard(); }
void onExport(QvGadget*, void* c, int, int) { self(c)->exportToClipboard(); }
void onClearAll(QvGadget*, void* c, int, int) { self(c)->askClearAll(); }

const QvGadgetHandlerEntry kHandlers[] = {
    {"okbutton", &onOk},
    {"cancelbutton", &onCancel},
    {"linelist", &onLineList},
    {"globaluseeffectcheckbox", &onMasterBox},
    {"lineuseeffectcheckbox", &onLineBox},
    {"linemutecheckbox", &onMuteBox},
    {"globaleditbutton", &onEditMaster},
    {"lineeditbutton", &onEditLine},
    {"importbutton", &onImport},
    {"exportbutton", &onExport},
    {"clearallbutton", &onClearAll},
    {nullptr, nullptr},
};

std::string inUseRow(int line, bool inUse) {
    char row[32];
    if (inUse)
        std::snprintf(row, sizeof row, "%d (in use)", line + 1);
    else
        std::snprintf(row, sizeof row, "%d", line + 1);
    return row;
}

}  // namespace

QssAppWembricDialog_Effects::~QssAppWembricDialog_Effects() {
    closeEditorTakingText();
    unmuteAll();
}

void QssAppWembricDialog_Effects::unmuteAll() {
    // Mutes are a listening aid of this dialog only.
    if (unmuted || !record) return;
    unmuted = true;
    for (int l = 0; l < kLines; ++l) sendCommand(32, l);
}

void QssAppWembricDialog_Effects::close() {
    if (isClosing()) return;
    // Closing over a surface that is going releases the dialog at once: nothing of it is touched after.
    unmuteAll();
    QssWembricSetDialog::close();
}

bool QssAppWembricDialog_Effects::build(QvWidget* parent, void* data, const QssDialogOpenParams* open) {
    auto* r = static_cast<WembricEditRecord*>(data);
    if (!r || !buildSet(parent, r, open, kLayout, kHandlers, r->effectsText)) return false;
    masterBox = findGadget("globaluseeffectcheckbox");
    lineBox = findGadget("lineuseeffectcheckbox");
    muteBox = findGadget("linemutecheckbox");
    if (readEffectsSet(set, r->effectsText.c_str(), r->effectsText.length(), r->soundContext) == 0) sendSet();
    refresh();
    finishBuild();
    return true;
}

void QssAppWembricDialog_Effects::sendSet() {
    QvString text;
    writeEffectsSet(set, text);
    WembricCommandRecord command;
    command.text = text.c_str();
    command.textLength = text.length();
    if (!sendRecord(16, command)) return;
    if (params.onChange) params.onChange(params.callbackContext, this, params.user, text.c_str(), text.c_str());
}

void QssAppWembricDialog_Effects::refresh() {
    closeEditorTakingText();
    gadgetSetChecked(masterBox, set.entries[EffectsLineTable::kMaster].length() > 0 ? 1 : 0);
    listClearRows(lineList);
    for (int l = 0; l < kLines; ++l) {
        listAppendRow(lineList, plainRow(l).c_str());
        muted[l] = false;
    }
    listSelect(lineList, 0);
    selectLine();
}

void QssAppWembricDialog_Effects::selectLine() {
    closeEditorTakingText();
    takeLineFromList();
    gadgetSetChecked(lineBox, lineHasNetwork(line) ? 1 : 0);
    gadgetSetChecked(muteBox, muted[line] ? 1 : 0);
}

void QssAppWembricDialog_Effects::editEntry(int entry) {
    closeEditorTakingText();
    edited = entry;
    openNetworkEditor(set.entries[entry], 0, QssFxmEditorOpenParams::kFxNetwork);
    if (networkEditor()) gadgetSetChecked(entry == EffectsLineTable::kMaster ? masterBox : lineBox, 1);
    if (entry != EffectsLineTable::kMaster) listSetRowText(lineList, entry - 1, inUseRow(entry - 1, true).c_str());
}

void QssAppWembricDialog_Effects::takeEditorText(char* text, int length) {
    set.entries[edited] = QvString(text, length);
    qvFree(text);
}


// ---------------------------------------------------------------- the boxes and their questions

void QssAppWembricDialog_Effects::showLineUse() {
    listSetRowText(lineList, line, inUseRow(line, !muted[line]).c_str());
    gadgetSetChecked(muteBox, muted[line] ? 1 : 0);
}

void QssAppWembricDialog_Effects::lineBoxChanged() {
    if (gadgetGetChecked(lineBox)) {
        showLineUse();
        return;
    }
    showAlertOkCancel(this, new IQvAlertResult_FxClearChannel(link), 0, "Clear Channel FX?",
                      "Are you sure you want to clear the channel FX?");
}

void QssAppWembricDialog_Effects::masterBoxChanged() {
    if (gadgetGetChecked(masterBox)) return;
    showAlertOkCancel(this, new IQvAlertResult_FxClearGlobal(link), 0, "Clear Global FX?",
                      "Are you sure you want to clear the global FX?");
}

void QssAppWembricDialog_Effects::askClearAll() {
    showAlertOkCancel(this, new IQvAlertResult_FxClearAll(link), 0, "Clear all FX?",
                      "Are you sure you want to clear all FX?");
}

void QssAppWembricDialog_Effects::clearAll() {
    for (QvString& entry : set.entries) entry.clear();
    sendSet();
    refresh();
    takeLineFromList();
}

void QssAppWembricDialog_Effects::clearMaster() {
    QvString& master = set.entries[EffectsLineTable::kMaster];
    if (master.length() == 0) return;
    master.clear();
    sendSet();
}

void QssAppWembricDialog_Effects::clearCurrentLine() {
    QvString& entry = set.entries[EffectsLineTable::entryOfLine(line)];
    if (entry.length() > 0) {
        entry.clear();
        sendSet();
    }
    showLineUse();
}

void QssAppWembricDialog_Effects::tickLineBox() { gadgetSetChecked(lineBox, 1); }
void QssAppWembricDialog_Effects::tickMasterBox() { gadgetSetChecked(masterBox, 1); }

void QssAppWembricDialog_Effects::muteChanged() {
    if (!record || !record->target()) return;
    const bool on = gadgetGetChecked(muteBox) != 0;
    sendCommand(32, static_cast<intptr_t>(on ? (static_cast<uint32_t>(line) | kMuteBit) : static_cast<uint32_t>(line)));
    muted[line] = on;
}

// ---------------------------------------------------------------- texts

bool QssAppWembricDialog_Effects::applySetText(const char* text, int length) {
    // A cell that opened without effects goes back to none; the reader alone would keep the edits.
    if (!text || length <= 0)
        set = EffectsLineTable();
    else if (readEffectsSet(set, text, length, record ? record->soundContext : nullptr) != 0)
        return false;
    dropEditor();
    sendSet();
    refresh();
    return true;
}



// ---------------------------------------------------------------- what the network editor reports

void QssAppWembricDialog_Effects::onUnitParameters(QssAppWembricDialog_Fxm*, int unit, const char*,
                                                   const char* full) {
    takeOpenEditorText();
    WembricCommandRecord command;
    command.line = editedLine();
    command.editId = unit;
    command.editValue = full;
    sendRecord(16, command);
}

void QssAppWembricDialog_Effects::onNetworkText(QssAppWembricDialog_Fxm*, const char* text, int length) {
    set.entries[edited] = QvString(text ? text : "", text ? length : 0);
    sendSet();
}

void QssAppWembricDialog_Effects::onControllerScale(QssAppWembricDialog_Fxm*, const FxmEditorConnection& c) {
    takeOpenEditorText();
    WembricCommandRecord command;
    command.line = editedLine();
    command.linkEdit = &c;
    sendRecord(28, command);
}

void QssAppWembricDialog_Effects::onInputLevel(QssAppWembricDialog_Fxm*, const FxmEditorInput& i) {
    takeOpenEditorText();
    WembricCommandRecord command;
    command.line = editedLine();
    command.junctionEdit = &i;
    sendRecord(29, command);
}
