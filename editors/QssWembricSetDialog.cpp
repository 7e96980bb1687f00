#include "editors/QssWembricSetDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/QvPlatform.h"
#include "editors/EditorClipboard.h"
#include "editors/QssGadgetWrappers.h"
#include "midi/QvMidiEventList.h"
#include "sound/QssContext.h"
#include "ui/QvGadgetList.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/QvStdDialogs.h"

intptr_t StreamUnitCommandTarget::command(int code, intptr_t argument) {
    return unit ? unit->send(code, argument) : 0;
}

const ListeningMap* StreamUnitCommandTarget::notes() {
    return unit ? &unit->listeningMap() : nullptr;
}

QssWembricSetDialog::~QssWembricSetDialog() {
    if (stacked)
        if (QssContext* sound = getSoundContext()) sound->popDialog(this);
}

bool QssWembricSetDialog::buildSet(QvWidget* parent, WembricEditRecord* r, const QssDialogOpenParams* open,
                                   const char* layout, const QvGadgetHandlerEntry* handlers, const QvString& opening) {
    if (!r) return false;
    copyOpenParams(&params, open);
    record = r;
    QvLayoutRequest request;
    request.path = layout;
    request.handlers = handlers;
    request.context = this;
    if (!buildFromLayout(parent, request)) return false;
    okButton = findGadget("okbutton");
    exportButton = findGadget("exportbutton");
    importButton = findGadget("importbutton");
    lineList = findList("linelist");
    initial = opening;
    return true;
}

void QssWembricSetDialog::finishBuild() {
    if (QssContext* sound = getSoundContext()) {
        sound->pushDialog(this);
        stacked = true;
    }
    setUpHostSoftKeys();
    QvWidget::postDelayedKeyEvent(this, kMonitorEvent, 500);
}

bool QssWembricSetDialog::sendCommand(int code, intptr_t argument) {
    IWembricCommandTarget* target = record ? record->target() : nullptr;
    if (!target) return false;
    target->command(code, argument);
    return true;
}

void QssWembricSetDialog::confirm() {
    if (params.onOk) params.onOk(params.callbackContext, this, params.user);
}

void QssWembricSetDialog::cancel() {
    cancelled = true;
    closeEditorTakingText();
    applySetText(initial.c_str(), initial.length());
    takeLineFromList();
    if (params.onCancel) params.onCancel(params.callbackContext, this, params.user);
}

char* QssWembricSetDialog::takeResultText() {
    if (cancelled) return initial.toNewBuffer();
    takeOpenEditorText();
    QvString out;
    writeSet(out);
    return out.toNewBuffer();
}

bool QssWembricSetDialog::handleEvent(QvKeyEvent* event) {
    if (event && !isClosing()) {
        switch (event->code) {
        case QV_KEY_SOFT_OK: confirm(); return true;
        case QV_KEY_ESCAPE:
        case QV_KEY_SOFT_CANCEL: cancel(); return true;
        case kEditorClosedEvent: closeEditorTakingText(); return true;
        case kMonitorEvent:
            refreshMonitor();
            QvWidget::postDelayedKeyEvent(this, kMonitorEvent, 500);
            return true;
        default: break;
        }
    }
    return QssAppWembricDialog::handleEvent(event);
}

void QssWembricSetDialog::setUpHostSoftKeys() {
    QssContext* sound = getSoundContext();
    if (QssHostMenuClass* menu = sound ? sound->hostMenu() : nullptr)
        menu->setSoftKeys("OK", "OK", QV_KEY_SOFT_OK, "Cancel", "Cancel", QV_KEY_SOFT_CANCEL);
}

int QssWembricSetDialog::onAudioFormat(const void* format) {
    if (QssAppWembricDialog_Fxm* editor = networkEditor()) editor->onAudioFormat(format);
    return 0;
}

void QssWembricSetDialog::close() {
    if (isClosing()) return;
    closeEditorTakingText();
    if (stacked) {
        stacked = false;
        if (QssContext* sound = getSoundContext()) sound->popDialog(this);
    }
    QssAppWembricDialog::close();
}

// ---------------------------------------------------------------- the network editor

QssAppWembricDialog_Fxm* QssWembricSetDialog::networkEditor() const {
    QvWidget* widget = editorHandle.surface ? editorHandle.surface->resolve(editorHandle.serial) : nullptr;
    auto* editor = dynamic_cast<QssAppWembricDialog_Fxm*>(widget);
    return editor && !editor->isClosing() ? editor : nullptr;
}

void QssWembricSetDialog::editorAnswered(void* context, QvDialog*, intptr_t) {
    QvWidget::postDelayedKeyEvent(static_cast<QssWembricSetDialog*>(context), kEditorClosedEvent, 50);
}

void QssWembricSetDialog::openNetworkEditor(const QvString& text, int polyphony, int32_t flags) {
    closeEditorTakingText();
    record->editorText = text;
    QssFxmEditorOpenParams open;
    open.owner = this;
    open.text = record->editorText.c_str();
    open.textLength = record->editorText.length();
    open.audioFormat = record->audioFormat;
    open.soundContext = record->soundContext;
    open.callbackContext = this;
    open.onOk = &QssWembricSetDialog::editorAnswered;
    open.onCancel = &QssWembricSetDialog::editorAnswered;
    open.polyphony = polyphony;
    open.flags = flags;
    open.edit = this;
    open.fileOpener = record->fileOpener;
    QvDialog* editor = createFxmEditorDialog(this, &open);
    if (editor && !qvIsErrorResult(editor)) editorHandle = editor->getHandle();
}

void QssWembricSetDialog::takeOpenEditorText() {
    if (QssAppWembricDialog_Fxm* editor = networkEditor())
        if (char* text = editor->takeResultText()) takeEditorText(text, static_cast<int>(std::strlen(text)));
}

void QssWembricSetDialog::closeEditorTakingText() {
    takeOpenEditorText();
    dropEditor();
}

void QssWembricSetDialog::dropEditor() {
    QssAppWembricDialog_Fxm* editor = networkEditor();
    editorHandle = QvWidgetHandle();
    if (!editor) return;
    editor->hide();
    editor->close();
}

QvDialog* QssWembricSetDialog::openUnitEditor(QssAppWembricDialog_Fxm*, const char* key,
                                              const QssDialogOpenParams* open) {
    QvDialog* editor = createFxEditorDialog(key, this, open);
    if (!editor || qvIsErrorResult(editor)) return nullptr;
    editor->handleMessage(1, record ? record->sampleRate : 0);
    return editor;
}

const char* QssWembricSetDialog::getLastFilePath(QssAppWembricDialog_Fxm*) {
    return record ? record->networkFilePath.c_str() : nullptr;
}

void QssWembricSetDialog::setLastFilePath(QssAppWembricDialog_Fxm*, const char* path) {
    if (record) record->networkFilePath = path ? path : "";
}

// ---------------------------------------------------------------- clipboard

void QssWembricSetDialog::importFromClipboard() {
    int length = 0;
    char* text = getClipboardText(&length);
    if (text) {
        applySetText(text, length);
        qvFree(text);
    }
    takeLineFromList();
}

void QssWembricSetDialog::exportToClipboard() {
    QvString text;
    writeSet(text);
    exportTextToClipboard(this, text.c_str(), "XML data exported to clipboard.");
}

// ---------------------------------------------------------------- the line list

std::string QssWembricSetDialog::plainRow(int l) const {
    char row[32];
    if (lineHasNetwork(l))
        std::snprintf(row, sizeof row, "%d %s", l + 1, mark());
    else
        std::snprintf(row, sizeof row, "%d", l + 1);
    return row;
}

void QssWembricSetDialog::takeLineFromList() {
    const char* row = listSelectedText(lineList);
    line = std::clamp(row ? std::atoi(row) - 1 : 0, 0, kLines - 1);
}

void QssWembricSetDialog::refreshMonitor() {
    IWembricCommandTarget* target = record ? record->commandTarget : nullptr;
    const ListeningMap* notes = target ? target->notes() : nullptr;
    if (!notes || !lineList) return;
    monitor = *notes;
    for (int l = 0; l < kLines; ++l) {
        std::string row;
        // Every note a line can play, 127 included.
        for (int note = 0; note < 128; ++note) {
            if (monitor.notes[l][note] <= 0) continue;
            if (row.empty()) {
                char head[64];
                std::snprintf(head, sizeof head, "%d%s%s:B:%d,P:%d:", l + 1, lineHasNetwork(l) ? " " : "",
                              lineHasNetwork(l) ? mark() : "", monitor.combinedBank[l], monitor.program[l]);
                row = head;
            }
            row += " ";
            row += midiNoteName(note);
        }
        if (row.empty()) row = plainRow(l);
        if (l < lineList->getCount()) listSetRowText(lineList, l, row.c_str());
    }
}
