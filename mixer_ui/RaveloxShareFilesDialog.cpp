#include "mixer_ui/RaveloxShareFilesDialog.h"

#include "mixer_ui/RaveloxSharing.h"
#include "ui/QvGadget.h"
#include "ui/QvKeys.h"
#include "ui/QvWidget.h"

QvDialog_ShareFilesOnNetwork::QvDialog_ShareFilesOnNetwork(QvHostSurface* surface) : QvStdDialog(surface) {}

QvDialog_ShareFilesOnNetwork::~QvDialog_ShareFilesOnNetwork() {
    // The server lives exactly as long as the dialog that started it.
    if (sharing) stopSharingServer();
}

bool QvDialog_ShareFilesOnNetwork::build(QvWidget* parent) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"cancelbutton", [](QvGadget*, void* c, int, int) { static_cast<QvDialog_ShareFilesOnNetwork*>(c)->close(); }},
        {nullptr, nullptr}};
    if (!QvStdDialog::build(parent, kLayout, handlers)) return false;
    cancelButton = findGadget("cancelbutton");
    addressText = findGadget("ipaddress");
    startSharingServer(getContext());
    sharing = true;
    postDelayedKeyEvent(this, kAddressEvent, kAddressDelayMs);
    return true;
}

bool QvDialog_ShareFilesOnNetwork::handleEvent(QvKeyEvent* event) {
    if (event && event->code == kAddressEvent) {
        if (!isClosing()) updateAddress();
        return true;
    }
    return QvStdDialog::handleEvent(event);
}

void QvDialog_ShareFilesOnNetwork::setUpHostSoftKeys() {
    if (qvDialogHostHooks().setSoftKeys)
        qvDialogHostHooks().setSoftKeys(this, "Cancel", QV_KEY_SOFT_CANCEL, nullptr, QV_KEY_SOFT_OK);
}

void QvDialog_ShareFilesOnNetwork::updateAddress() {
    ++updates;
    const QvString address = sharingServerAddress();
    // A notice of the service stands as it comes; no address at all is said in words.
    if (addressText) addressText->setText(address.isEmpty() ? "Not connected" : address.c_str());
}

QvDialog_ShareFilesOnNetwork* createShareFilesDialog(QvWidget* parent) {
    if (!parent || !parent->getHostSurface()) return nullptr;
    auto* dialog = new QvDialog_ShareFilesOnNetwork(parent->getHostSurface());
    dialog->initWidget();
    if (!dialog->build(parent)) {
        dialog->release();
        return nullptr;
    }
    return dialog;
}

QvDialog_ShareFilesOnNetwork* showShareFilesDialog(QvWidget* parent) {
    QvDialog_ShareFilesOnNetwork* dialog = createShareFilesDialog(parent);
    if (dialog) dialog->open(parent);
    return dialog;
}
