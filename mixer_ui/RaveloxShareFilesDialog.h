#pragma once
// Sharing the user's files on the local network while the dialog is open: building it starts the sharing
// server, a second later it shows the address other computers reach the files at (once: whatever it shows
// then stays), and its going stops the server. A dialog whose layout does not load starts nothing.

#include "ui/QvStdDialogs.h"


class QvDialog_ShareFilesOnNetwork : public QvStdDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/sharefilesonnetwork/gui.xml";
    // Posted to the dialog itself when it was built; the address is asked when it arrives.
    static constexpr uint32_t kAddressEvent = 0x7FFF86E9;
    static constexpr int kAddressDelayMs = 1000;

    explicit QvDialog_ShareFilesOnNetwork(QvHostSurface* surface);
    ~QvDialog_ShareFilesOnNetwork() override;
    const char* getName() const override { return "QvDialog_ShareFilesOnNetwork"; }
    bool build(QvWidget* parent);
    bool handleEvent(QvKeyEvent* event) override;
    // One key, "Cancel", in the first place.
    void setUpHostSoftKeys() override;
    // Times the address was asked for.
    int addressUpdates() const { return updates; }

protected:
    bool onCancelKey() override {
        close();
        return true;
    }

private:
    void updateAddress();
    QvGadget* cancelButton = nullptr;
    QvGadget* addressText = nullptr;
    bool sharing = false;
    int updates = 0;
};

QvDialog_ShareFilesOnNetwork* createShareFilesDialog(QvWidget* parent);
// The share command: the dialog over the parent, shown. Null when it does not build.
QvDialog_ShareFilesOnNetwork* showShareFilesDialog(QvWidget* parent);
