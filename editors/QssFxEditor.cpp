#include "editors/QssFxEditor.h"

#include <cstring>

#include "editors/EditorSoftKeys.h"
#include "editors/QssGadgetWrappers.h"
#include "sound/QssContext.h"
#include "ui/QvGadget.h"
#include "ui/QvKeys.h"

namespace {

bool keptInXyMode(const char* name) {
    for (const char* kept : {"picture", "okbutton", "cancelbutton", "xycheckbox"})
        if (name && std::strcmp(name, kept) == 0) return true;
    return false;
}

}  // namespace

bool QssFxEditor::beginBuild(QvWidget* parent, const QssDialogOpenParams* record, const char* path,
                             const QvGadgetHandlerEntry* handlers) {
    copyOpenParams(&params, record);
    ownDialog = !(parent && parent->isDialog());
    QvLayoutRequest request;
    request.handlers = handlers;
    request.context = this;
    return QssFxDialog::loadLayout(&request, path);
}

void QssFxEditor::writeTexts(bool opening) {
    QvString nonDefault, full;
    composeTexts(&nonDefault, &full);
    if (nonDefault.endsWithChar(';')) nonDefault.removeLastChar();
    if (opening) {
        openedNonDefault = nonDefault;
        openedFull = full;
        return;
    }
    if (params.onChange) params.onChange(params.callbackContext, this, params.user, nonDefault.c_str(), full.c_str());
}

void QssFxEditor::confirm() {
    if (params.onOk) params.onOk(params.callbackContext, this, params.user);
}

void QssFxEditor::cancel() {
    if (params.onChange)
        params.onChange(params.callbackContext, this, params.user, openedNonDefault.c_str(), openedFull.c_str());
    if (params.onCancel) params.onCancel(params.callbackContext, this, params.user);
}

bool QssFxEditor::handleEvent(QvKeyEvent* event) {
    const EditorAnswer answer = isClosing() ? EditorAnswer::None : editorAnswerOf(event);
    if (answer == EditorAnswer::Ok) confirm();
    if (answer == EditorAnswer::Cancel) cancel();
    return answer != EditorAnswer::None || QssFxDialog::handleEvent(event);
}

void QssFxEditor::setUpHostSoftKeys() {
    if (ownDialog) setEditorSoftKeys(this);
}

void QssFxEditor::onOkButton(QvGadget*, void* context, int, int) {
    static_cast<QssFxEditor*>(context)->confirm();
}

void QssFxEditor::onCancelButton(QvGadget*, void* context, int, int) {
    static_cast<QssFxEditor*>(context)->cancel();
}

void QssFxEditor::showPadAlone(QvGadget* pad, bool on) {
    for (int i = 0; i < dialogGadgetCount(this); ++i) {
        QvGadget* g = dialogGadgetAt(this, i);
        if (g == pad || keptInXyMode(g->getName())) continue;
        gadgetShow(g, !on);
    }
    gadgetShow(pad, on);
}
