#include "editors/QssSamplesChildDialog.h"

#include "editors/EditorSoftKeys.h"
#include "sound/QssContext.h"

QssSamplesChildDialog::~QssSamplesChildDialog() {
    leaveStack();
}

bool QssSamplesChildDialog::beginBuild(QvWidget* parent, const QssDialogOpenParams* record, const char* path,
                                       const QvGadgetHandlerEntry* handlers) {
    copyOpenParams(&params, record);
    QvLayoutRequest request;
    request.path = path;
    request.handlers = handlers;
    request.context = this;
    return loadLayout(parent, 0, request);
}

void QssSamplesChildDialog::enterStack() {
    if (stackedOn) return;
    stackedOn = getSoundContext();
    if (stackedOn) stackedOn->pushDialog(this);
}

void QssSamplesChildDialog::leaveStack() {
    if (!stackedOn) return;
    stackedOn->popDialog(this);
    stackedOn = nullptr;
}

void QssSamplesChildDialog::close() {
    if (isClosing()) return;
    leaveStack();
    QssAppWembricDialog::close();
}

void QssSamplesChildDialog::confirm() {
    if (params.onOk) params.onOk(params.callbackContext, this, params.user);
}

void QssSamplesChildDialog::cancel() {
    if (params.onCancel) params.onCancel(params.callbackContext, this, params.user);
}

bool QssSamplesChildDialog::handleEvent(QvKeyEvent* event) {
    const EditorAnswer answer = isClosing() ? EditorAnswer::None : editorAnswerOf(event);
    if (answer == EditorAnswer::Ok) confirm();
    if (answer == EditorAnswer::Cancel) cancel();
    return answer != EditorAnswer::None || QssAppWembricDialog::handleEvent(event);
}

void QssSamplesChildDialog::setUpHostSoftKeys() {
    setEditorSoftKeys(this);
}

void QssSamplesChildDialog::onOkButton(QvGadget*, void* context, int, int) {
    static_cast<QssSamplesChildDialog*>(context)->confirm();
}

void QssSamplesChildDialog::onCancelButton(QvGadget*, void* context, int, int) {
    static_cast<QssSamplesChildDialog*>(context)->cancel();
}
