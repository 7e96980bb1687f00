#pragma once
// The base of the FX unit editor dialogs. An editor dialog is a page inside the effect editor rather than a
// dialog of its own on the screen: it is no popup (the effect editor keeps the host's soft keys when it
// shows) and it is not shown as soon as its layout has placed it (the effect editor shows it when its page
// comes up). It stands on the sound-system context's open-dialog stack from its loaded layout until it
// closes.

#include "ui/QvDialog.h"

class QssFxDialog : public QvDialog {
public:
    explicit QssFxDialog(QvHostSurface* surface) : QvDialog(surface) {}
    // Leaves the open-dialog stack when it is still on it.
    ~QssFxDialog() override;

    bool isPopup() const override { return false; }
    bool showWhenPlaced() const override { return false; }

    // Reads the gui.xml at path with the record's handlers and context (a null record: none), sized against
    // the dialog's parent or else the surface; on success the dialog goes onto the open-dialog stack.
    bool loadLayout(const QvLayoutRequest* record, const char* path);
    void close() override;

private:
    void leaveStack();
    bool stacked = false;
};
