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
    if (QssHostMenuClass* menu = sound ? sound->hostMenu() : nullptr)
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
