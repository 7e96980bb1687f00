#include "editors/QssFxEditor.h"

#include "editors/EditorSoftKeys.h"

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
