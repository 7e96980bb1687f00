#include "mixer_ui/RaveloxNewDialog.h"

#include <strings.h>

#include <cstring>

#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxPak.h"
#include "mixer_ui/RaveloxNewSettingsDialog.h"
#include "mixer_ui/RaveloxScreen.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvKeys.h"

namespace {

// A pak that has a row: not hidden, and shown under the filters of the last fill.
bool hasRow(const RaveloxPak& p) { return p.hidden != 1 && p.listVisible == 1; }

}  // namespace

bool raveloxIsLoopPak(const char* name) {
    // Fixed lengths: "QV_ALto" and "QV_Looper" are loop paks too.
    return name && (strncasecmp(name, "QV_AL", 5) == 0 || strncasecmp(name, "QV_Loo", 6) == 0 ||
                    strncasecmp(name, "User_Content", 12) == 0);
}

RaveloxNewDialog::RaveloxNewDialog(RaveloxScreen& s) : QvStdDialog(s.getHostSurface()), screen(s) {
    okSoftKey = nullptr;
    cancelSoftKey = nullptr;
}

bool RaveloxNewDialog::build() {
    QssAppRavelox* app = screen.getApp();
    if (!app || !QvStdDialog::build(&screen, kLayout, nullptr)) return false;
    randomValues = &app->options.random;
    okButton = findGadget("okbutton");
    cancelButton = findGadget("cancelbutton");
    list = findList("newpaklist");
    emptyButton = findGadget("emptybutton");
    randomButton = findGadget("randombutton");
    settingsButton = findGadget("settingsbutton");
    templateButton = findGadget("templatebutton");
    genCheckbox = findCheckbox("showgenpaks");
    loopCheckbox = findCheckbox("showlooppaks");
    contentFilterCheckbox = findCheckbox("usecontentfilter");
    defaultPaksButton = findGadget("usedefaultpakselection");
    if (contentFilterCheckbox) contentFilterCheckbox->setChecked(randomValues->ucf);
    if (genCheckbox) genCheckbox->setChecked(randomValues->showgenpaks);
    if (loopCheckbox) loopCheckbox->setChecked(randomValues->showlooppaks);
    fillPakList();
    return true;
}

void RaveloxNewDialog::fillPakList() {
    QssAppRavelox* app = screen.getApp();
    if (!app) return;
    if (list) list->clear();
    int cursor = 0, row = 0;
    for (RaveloxPak& p : app->editPaks()) {
        if (p.hidden == 1) continue;
        p.listVisible = 0;
        const bool loop = raveloxIsLoopPak(p.folderName.c_str());
        if (!(loop ? randomValues->showlooppaks == 1 : randomValues->showgenpaks == 1)) continue;
        p.listVisible = 1;
        if (list) {
            list->addItem(p.displayName.c_str());
            list->setItemData(row, p.inKitFlag == 1 ? QvGadget_List::kBoxChecked : QvGadget_List::kBoxUnchecked);
        }
        // The last of several rows of that name.
        if (p.displayName.compare(app->options.pakLastSelected.c_str()) == 0) cursor = row;
        ++row;
    }
    if (!list) return;
    if (row > 0) list->select(cursor);
    list->repaint();
}

bool RaveloxNewDialog::anyPakChecked() {
    for (int i = 0; list && i < list->getCount(); ++i)
        if (list->getItemData(i) == QvGadget_List::kBoxChecked) return true;
    screen.showAlert("You must first select at least one pak!",
                     "Before you can select this option, you must first ensure that at least one Cuvelon is checked "
                     "in the list box!");
    return false;
}

void RaveloxNewDialog::rememberCursorPak() {
    QssAppRavelox* app = screen.getApp();
    const int n = list ? list->getCursor() : -1;
    if (app && n >= 0 && n < list->getCount()) app->options.pakLastSelected = list->getItemText(n);
}

void RaveloxNewDialog::finish(int result) {
    QssAppRavelox* app = screen.getApp();
    if (finished || !app) return;
    finished = true;
    resultCode = result;
    const int n = list ? list->getCursor() : -1;
    int row = 0;
    for (RaveloxPak& p : app->editPaks()) {
        if (!hasRow(p)) continue;
        if (list && row < list->getCount())
            p.inKitFlag = list->getItemData(row) == QvGadget_List::kBoxChecked ? 1 : 0;
        if (row == n) app->chosenPak = &p;
        ++row;
    }
    // Closing only marks the dialog: what follows may open the next one over the screen.
    close();
    app->onNewDialogResult(result);
}

void RaveloxNewDialog::setUpHostSoftKeys() {
    if (qvDialogHostHooks().setSoftKeys)
        qvDialogHostHooks().setSoftKeys(this, nullptr, QV_KEY_SOFT_CANCEL, nullptr, QV_KEY_SOFT_OK);
}

void RaveloxNewDialog::onGadgetPressed(QvWidget* gadget) {
    QssAppRavelox* app = screen.getApp();
    if (!gadget || !app || isClosing() || finished) return;
    if (gadget == okButton || gadget == cancelButton) {
        finish(kNone);
    } else if (gadget == emptyButton) {
        // An empty mix needs no pak to draw from: it is made after the reminder all the same.
        if (anyPakChecked()) rememberCursorPak();
        finish(kEmpty);
    } else if (gadget == randomButton || gadget == templateButton) {
        resultCode = gadget == randomButton ? kRandom : kTemplate;
        if (!anyPakChecked()) return;
        rememberCursorPak();
        finish(resultCode);
    } else if (gadget == settingsButton) {
        createNewSettingsDialog(screen, randomValues);
    } else if (gadget == genCheckbox) {
        randomValues->showgenpaks = genCheckbox->isChecked();
        fillPakList();
    } else if (gadget == loopCheckbox) {
        randomValues->showlooppaks = loopCheckbox->isChecked();
        fillPakList();
    } else if (gadget == contentFilterCheckbox) {
        randomValues->ucf = randomValues->ucf ? 0 : 1;
    } else if (gadget == defaultPaksButton) {
        for (RaveloxPak& p : app->editPaks()) p.inKitFlag = isStandardPak(p.folderName.c_str()) ? 1 : 0;
        fillPakList();
    }
}

RaveloxNewDialog* createNewDialog(RaveloxScreen& screen) { return openOverScreen<RaveloxNewDialog>(screen); }
