#include "sound/QssDialogHooks.h"

#include "sound/QssContext.h"
#include "ui/QvStdDialogs.h"

namespace {

void pushDialog(QvDialog* dialog) {
    if (QssContext* sound = dialog->getSoundContext()) sound->pushDialog(dialog);
}

void popDialog(QvDialog* dialog) {
    if (QssContext* sound = dialog->getSoundContext()) sound->popDialog(dialog);
}

void setSoftKeys(QvDialog* dialog, const char* firstText, int firstId, const char* secondText, int secondId) {
    QssContext* sound = dialog->getSoundContext();
    QssHostMenuClass* menu = sound ? sound->hostMenu() : nullptr;
    if (!menu) return;
    // The present keys in the order given; an absent place gets id 0 and no text.
    if (!firstText) {
        firstText = secondText;
        firstId = secondText ? secondId : 0;
        secondText = nullptr;
    }
    if (!secondText) secondId = 0;
    if (!firstText) firstId = 0;
    menu->setSoftKeys(firstText, firstText, firstId, secondText, secondText, secondId);
}

}  // namespace

void qssInstallDialogHostHooks() {
    QvDialogHostHooks hooks;
    hooks.pushDialog = &pushDialog;
    hooks.popDialog = &popDialog;
    hooks.setSoftKeys = &setSoftKeys;
    qvSetDialogHostHooks(hooks);
}
