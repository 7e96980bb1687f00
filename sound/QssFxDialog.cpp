#include "sound/QssFxDialog.h"

#include "sound/QssContext.h"

QssFxDialog::~QssFxDialog() {
    leaveStack();
}

bool QssFxDialog::loadLayout(const QvLayoutRequest* record, const char* path) {
    QvLayoutRequest request;
    if (record) request = *record;
    request.path = path;
    if (!QvDialog::loadLayout(getParent(), 0, request)) return false;
    if (!stacked) {
        if (QssContext* sound = getSoundContext()) {
            sound->pushDialog(this);
            stacked = true;
        }
    }
    return true;
}

void QssFxDialog::close() {
    if (isClosing()) return;
    leaveStack();
    QvDialog::close();
}

void QssFxDialog::leaveStack() {
    if (!stacked) return;
    stacked = false;
    if (QssContext* sound = getSoundContext()) sound->popDialog(this);
}
